#include "reader/archive/file_name_safety.h"

#include <string>

#include "varrow/text.h"

namespace tarnwick::reader {

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    // Windows drops a final dot or blank ("setup.exe." would replace
    // "setup.exe") and opens a device for the reserved names whatever their
    // extension; the same archive must mean the same on every platform, so
    // these are refused everywhere.
    if (name.back() == '.' || name.back() == ' ') return false;
    std::string base = varrow::to_upper(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static constexpr std::string_view reserved[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view r : reserved)
        if (base == r) return false;
    if (base.size() == 4 && (varrow::starts_with(base, "COM") || varrow::starts_with(base, "LPT")) &&
        base[3] >= '1' && base[3] <= '9')
        return false;
    return true;
}

}  // namespace tarnwick::reader
