// Sixteen bytes at once, for the scans that look for the few bytes needing work
// in long runs of plain text (the line reader, the book's text). GCC and Clang
// turn operations on this type into vector instructions wherever the processor
// has them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace charset {

using Bytes16 = unsigned char __attribute__((vector_size(16)));

// The index of the first byte of a mask (bytes of 0 or 255) that is set, 16 when none.
inline int first_set(Bytes16 mask) {
#if defined(__SSE2__)
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(mask)));
    return bits != 0 ? std::countr_zero(bits) : 16;
#else
    std::uint64_t half[2];
    std::memcpy(half, &mask, sizeof half);
    if constexpr (std::endian::native == std::endian::little) {
        if (half[0] != 0) return std::countr_zero(half[0]) / 8;
        if (half[1] != 0) return 8 + std::countr_zero(half[1]) / 8;
        return 16;
    } else {
        int k = 0;
        while (k < 16 && mask[k] == 0) ++k;
        return k;
    }
#endif
}

} // namespace charset
