/*
 * Decides whether a name is a dotted decimal IPv4 address by reading its four parts from the
 * front.
 */
#include "varrow/internet/transport/tls/engine.h"

namespace varrow::internet::transport::tls {

bool is_ip4_literal(std::string_view name) {
    // Four decimal parts of 1 to 3 digits each, every part at most 255.
    int parts = 0;
    while (parts < 4) {
        std::size_t digits = 0;
        unsigned value = 0;
        // Reading stops at four digits, so a long run like "00001" is rejected by the digit count
        // before the value can overflow.
        while (digits < name.size() && digits < 4 && name[digits] >= '0' && name[digits] <= '9')
            value = value * 10 + static_cast<unsigned>(name[digits++] - '0');
        if (digits == 0 || digits > 3 || value > 255) return false;
        name.remove_prefix(digits);
        ++parts;
        if (parts == 4) break;
        if (name.empty() || name.front() != '.') return false;
        name.remove_prefix(1);
    }
    // Text after the fourth part, as in "1.2.3.4.5", rejects the name.
    return name.empty();
}

}  // namespace varrow::internet::transport::tls
