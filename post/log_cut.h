#pragma once
// Which parts of a log too large for the mail size limit the report keeps,
// and the line that stands where text was left out.

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::post {

// A stretch of the report's body: bytes [begin, end).
struct body_span {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool operator==(const body_span&) const = default;
};

// The line, without its line end, that stands where `left_out` bytes of the
// log (counted in the log's own encoding) were left out so that the report
// fits `limit` bytes.
std::string cut_marker(std::uint64_t left_out, std::uint64_t limit);

// The stretches of a body of body_size bytes to keep when only `budget`
// bytes of it may go (budget below body_size): its beginning, its end, and
// around each failing line (`failing`: spans of the body, most telling
// first) what comes before and after it. The failing lines themselves are
// kept whole while together they fit; otherwise the least telling ones are
// dropped. The beginning and the end get a quarter of the budget each, the
// surroundings of the failing lines the other half (two thirds of each
// one's share before it); where stretches meet, what is left over goes to
// all of them alike. The result is sorted, without overlaps or empty
// stretches, and together at most `budget` bytes.
std::vector<body_span> spans_to_keep(std::uint64_t body_size, std::vector<body_span> failing, std::uint64_t budget);

}  // namespace tarnwick::post
