/*
 * Chooses the stretches of an oversized log body to keep. Failing spans are dropped until they fit
 * the budget. One growth factor is then found by bisection, so that the failing spans widened on
 * both sides, plus a head and a tail of the body, cover no more than the budget once merged.
 * merged normalises spans and covered measures their union, so overlapping stretches are never
 * counted twice.
 */
#include "post/log_cut.h"

#include <algorithm>


namespace tarnwick::post {

namespace {

// Sorts and joins the stretches that overlap or touch; drops empty ones.
std::vector<body_span> merged(std::vector<body_span> spans) {
    std::erase_if(spans, [](const body_span& s) { return s.begin >= s.end; });
    std::sort(spans.begin(), spans.end(), [](const body_span& a, const body_span& b) { return a.begin < b.begin; });
    std::vector<body_span> out;
    for (const body_span& s : spans) {
        // Touching spans join too: [0,5) and [5,9) become [0,9).
        if (!out.empty() && s.begin <= out.back().end)
            out.back().end = std::max(out.back().end, s.end);
        else
            out.push_back(s);
    }
    return out;
}

std::uint64_t covered(const std::vector<body_span>& spans) {
    std::uint64_t total = 0;
    for (const body_span& s : merged(spans)) total += s.end - s.begin;
    return total;
}

}  // namespace

std::string cut_marker(std::uint64_t left_out, std::uint64_t limit) {
    return "[... " + std::to_string(left_out) +
           " bytes of the log left out here so that the report fits the mail size limit of " + std::to_string(limit) +
           " bytes ...]";
}

std::vector<body_span> spans_to_keep(std::uint64_t body_size, std::vector<body_span> failing, std::uint64_t budget) {
    for (body_span& f : failing) f.end = std::min(f.end, body_size);
    while (!failing.empty() && covered(failing) > budget) failing.pop_back();

    // Every stretch grows with one factor; the largest factor whose
    // stretches cover no more than the budget is found by halving.
    const double count = static_cast<double>(failing.size());
    const auto spans_for = [&](double factor) {
        const auto grown = [&](double weight) {
            return static_cast<std::uint64_t>(std::min(factor * weight, static_cast<double>(body_size)));
        };
        std::vector<body_span> spans = failing;
        for (body_span& s : spans) {
            // With n spans and factor f, each span grows by 4f/(3n) before and 2f/(3n) after, and
            // the head and the tail by f each. For n=2 and f=300 that is 200 before, 100 after,
            // and 300 for the head and for the tail. With n=0 the loop never runs, so the weights
            // are never computed.
            const std::uint64_t before = grown(4.0 / (3.0 * count));
            s.begin = s.begin > before ? s.begin - before : 0;
            s.end = std::min(body_size, s.end + grown(2.0 / (3.0 * count)));
        }
        spans.push_back({0, grown(1.0)});
        // grown never exceeds body_size, so this begin cannot wrap below 0.
        spans.push_back({body_size - grown(1.0), body_size});
        return spans;
    };
    double low = 0.0;
    double high = static_cast<double>(body_size);
    // low always fits: at factor 0 the head and tail are empty and are dropped, leaving
    // covered(failing), which is at most the budget.
    for (int i = 0; i < 64; ++i) {
        const double middle = (low + high) / 2;
        (covered(spans_for(middle)) <= budget ? low : high) = middle;
    }
    // The result comes from merged, so it is sorted, with no overlaps and no empty spans.
    return merged(spans_for(low));
}

}  // namespace tarnwick::post
