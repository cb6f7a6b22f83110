// CP866 to UTF-8 for the book, and the alphabetical order of its lists.
#include "doc/text.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace doc {

namespace {

// clang-format off
// The Unicode characters of the upper half of CP866, sixteen to a row.
constexpr std::array<std::uint16_t, 128> CP866_HIGH = {
    //  x0      x1      x2      x3      x4      x5      x6      x7      x8      x9      xA      xB      xC      xD      xE      xF
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 8x
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 9x
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // Ax
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // Bx
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // Cx
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // Dx
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // Ex
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0, // Fx
};
// clang-format on

struct Entry {
    char bytes[7];
    unsigned char length;
};

constexpr Entry make_entry(int c) {
    Entry e{};
    auto put = [&e](const char* s) {
        while (*s) e.bytes[e.length++] = *s++;
    };
    if (c == '&')
        put("&amp;");
    else if (c == '<')
        put("&lt;");
    else if (c == '>')
        put("&gt;");
    else if (c == '"')
        put("&quot;");
    else if (c < 32 || c == 127)
        put(" ");
    else if (c < 128)
        e.bytes[e.length++] = static_cast<char>(c);
    else {
        unsigned u = CP866_HIGH[c - 128];
        if (u < 0x800) {
            e.bytes[e.length++] = static_cast<char>(0xC0 | (u >> 6));
        } else {
            e.bytes[e.length++] = static_cast<char>(0xE0 | (u >> 12));
            e.bytes[e.length++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        e.bytes[e.length++] = static_cast<char>(0x80 | (u & 0x3F));
    }
    return e;
}

constexpr std::array<Entry, 256> HTML_CHARS = [] {
    std::array<Entry, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = make_entry(c);
    return t;
}();

static_assert(HTML_CHARS[0x80].length == 2 && HTML_CHARS[0xB0].length == 3);

// The place of a byte in the alphabet: digits and "_", then Latin letters
// (either case), then Cyrillic letters (either case, ё as е), then the rest.
constexpr int alphabet_rank(int c) {
    if (c == '_') return 1;
    if (c >= '0' && c <= '9') return 2 + (c - '0');
    if (c >= 'a' && c <= 'z') return 20 + (c - 'a');
    if (c >= 'A' && c <= 'Z') return 20 + (c - 'A');
    if (c == 0xF0 || c == 0xF1) return 60 + 5; // Ё ё with Е е
    if (c >= 0x80 && c <= 0x9F) return 60 + (c - 0x80);
    if (c >= 0xA0 && c <= 0xAF) return 60 + (c - 0xA0);
    if (c >= 0xE0 && c <= 0xEF) return 60 + 16 + (c - 0xE0);
    if (c < 128) return c < '0' ? 0 : 12; // other ASCII signs before letters
    return 100 + c;
}

constexpr std::array<int, 256> RANK = [] {
    std::array<int, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = alphabet_rank(c);
    return t;
}();

// Sixteen bytes at once: GCC and Clang turn operations on this type into vector
// instructions wherever the processor has them.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

} // namespace

std::string_view html_char(ASCII_CODE c) {
    const Entry& e = HTML_CHARS[c];
    return {e.bytes, e.length};
}

// Converts through a block on the stack, appended whole: one append per block,
// not per character. Sixteen plain ASCII bytes are copied at once.
void append_html(std::string& out, const ASCII_CODE* p, int n) {
    char block[1024];
    std::size_t used = 0;
    int k = 0;
    while (k < n) {
        if (used > sizeof block - 16 * sizeof(Entry)) {
            out.append(block, used);
            used = 0;
        }
        if (k + 16 <= n) {
            Bytes16 v;
            std::memcpy(&v, p + k, 16);
            auto special =
                (v < 32) | (v >= 127) | (v == '&') | (v == '<') | (v == '>') | (v == '"');
            std::uint64_t half[2];
            std::memcpy(half, &special, sizeof half);
            if ((half[0] | half[1]) == 0) {
                std::memcpy(block + used, &v, 16);
                used += 16;
                k += 16;
                continue;
            }
        }
        int end = std::min(n, k + 16);
        for (; k < end; ++k) {
            const Entry& e = HTML_CHARS[p[k]];
            std::memcpy(block + used, e.bytes, sizeof e.bytes);
            used += e.length;
        }
    }
    out.append(block, used);
}

void append_int(std::string& out, long long value) { out += std::to_string(value); }

int russian_compare(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        int x = RANK[static_cast<unsigned char>(a[k])], y = RANK[static_cast<unsigned char>(b[k])];
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace doc
