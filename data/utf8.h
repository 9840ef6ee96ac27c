#pragma once

#include <cstddef>
#include <string_view>

namespace qcm {

// Length of the well-formed UTF-8 sequence that starts at text[i] (a byte of 0x80 or more),
// 0 when the bytes there are not one (an overlong form, a surrogate, past U+10FFFF, cut short).
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    auto in = [&](std::size_t k, unsigned lo, unsigned hi) {
        if (k >= text.size())
            return false;
        const auto byte = static_cast<unsigned char>(text[k]);
        return byte >= lo && byte <= hi;
    };
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xC2 && c <= 0xDF)
        return in(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const bool ok =
            in(i + 1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) && in(i + 2, 0x80, 0xBF);
        return ok ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const bool ok = in(i + 1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) &&
                        in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF);
        return ok ? 4 : 0;
    }
    return 0;
}

// Where the first byte that is not well-formed UTF-8 is; text.size() when there is none.
inline std::size_t first_invalid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0)
            return i;
        i += length;
    }
    return i;
}

}  // namespace qcm
