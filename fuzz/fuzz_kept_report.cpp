// read_kept_report over any bytes, as a kept report's file may hold anything
// that other programs on the machine wrote into it. The input is read twice:
// as it stands, and with its last four bytes replaced by the checksum of the
// rest, so that the fuzzer reaches the fields behind the checksum. Whatever
// is accepted must be written back to exactly the same bytes.
//
// Input: a kept report's file.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "post/kept_report_format.h"

namespace {

void read_and_check(std::string_view bytes) {
    const auto report = tarnwick::post::read_kept_report(bytes);
    if (!report) return;
    TW_FUZZ_CHECK(tarnwick::post::write_kept_report(*report) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = tarnwick::fuzz::as_text(data, size);
    read_and_check(input);
    if (input.size() >= 4) {
        std::string resealed(input.substr(0, input.size() - 4));
        const std::uint32_t crc = tarnwick::post::crc32(resealed);
        for (int i = 0; i < 4; ++i) resealed.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
        read_and_check(resealed);
    }
    return 0;
}
