#pragma once
// Test texts that stand for all of Unicode: every scalar value from `first`
// below `dense_below`, then every `step`-th one up to U+10FFFF, surrogates
// skipped and supplementary characters written as surrogate pairs.

#include <string>

inline std::u16string sampled_unicode(char32_t first, char32_t dense_below, char32_t step) {
    std::u16string text;
    for (char32_t cp = first; cp <= 0x10FFFF; cp += (cp < dense_below ? 1 : step)) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp < 0x10000) {
            text.push_back(static_cast<char16_t>(cp));
        } else {
            text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return text;
}
