// Tells how the running program's own path and the temporary folder read in
// the ANSI code page: what the ANSI calls give and what the system layer
// gives, and whether each names something there. Appends to $TW_TEST_LOG:
//   module_a <TAB> GetModuleFileNameA       module_a_opens <TAB> 0 or 1
//   module <TAB> module_path()              module_opens <TAB> 0 or 1
//   temp_a <TAB> GetTempPathA               temp_a_exists <TAB> 0 or 1
//   temp <TAB> temp_folder()                temp_exists <TAB> 0 or 1
#include <string>

#include "tests/reader/programs/test_log.h"
#include "varrow/system/file.h"
#include "varrow/system/folders.h"
#include "varrow/system/program_entry.h"
#include "varrow/system/win32.h"

namespace {

bool opens(const std::string& path) { return varrow::system::file::open_for_reading(path).is_open(); }

bool is_folder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string line(const char* key, const std::string& value) { return std::string(key) + "\t" + value + "\n"; }
std::string line(const char* key, bool value) { return line(key, std::string(value ? "1" : "0")); }

}  // namespace

int varrow::system::program_main(const std::string&) {
    char buffer[MAX_PATH + 1] = {};
    const DWORD module_length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    const std::string module_a(buffer, module_length < MAX_PATH ? module_length : 0);
    const DWORD temp_length = GetTempPathA(MAX_PATH + 1, buffer);
    const std::string temp_a(buffer, temp_length <= MAX_PATH ? temp_length : 0);
    const std::string module = varrow::system::module_path();
    const std::string temp = varrow::system::temp_folder();
    tarnwick::reader::testing::append_to_test_log(
        line("module_a", module_a) + line("module_a_opens", opens(module_a)) + line("module", module) +
        line("module_opens", opens(module)) + line("temp_a", temp_a) + line("temp_a_exists", is_folder(temp_a)) +
        line("temp", temp) + line("temp_exists", is_folder(temp)));
    return 0;
}
