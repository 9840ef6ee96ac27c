#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finding the end of the plain part of a JSON string, shared by the reader and the writer.
namespace qcm {

inline bool ends_plain_run(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

// The first byte from `p` that ends a run of plain string bytes: a quote, a backslash or a
// control character; `end` when there is none. Bytes of 0x80 and more are left to the caller's
// UTF-8 check.
inline const char* plain_run_end(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmpeq_epi8(_mm_max_epu8(chunk, last_control), last_control));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && !ends_plain_run(static_cast<unsigned char>(*p))) ++p;
    return p;
}

}  // namespace qcm
