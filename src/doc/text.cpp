// CP866 to UTF-8 for the book, and the alphabetical order of its lists.
#include "doc/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "charset/bytes16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace doc {

namespace {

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
        char32_t u = charset::unicode_of_cp866(static_cast<unsigned char>(c));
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

using charset::Bytes16;
using charset::first_set;

} // namespace

std::string_view html_char(ASCII_CODE c) {
    const Entry& e = HTML_CHARS[c];
    return {e.bytes, e.length};
}

namespace {

// Each code's HTML as one 64-bit word: its bytes from the lowest on (six at most),
// their count in the top byte, and in the byte below it a mark for the signs of
// commentary markup.
constexpr std::uint64_t MARKUP_BIT = std::uint64_t{1} << 48;

constexpr std::array<std::uint64_t, 256> HTML_WORDS = [] {
    std::array<std::uint64_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const Entry& e = HTML_CHARS[c];
        std::uint64_t w = std::uint64_t{e.length} << 56;
        for (int k = 0; k < e.length; ++k)
            w |= std::uint64_t{static_cast<unsigned char>(e.bytes[k])} << (8 * k);
        for (char m : std::string_view("|\\@~-"))
            if (c == static_cast<unsigned char>(m)) w |= MARKUP_BIT;
        t[c] = w;
    }
    return t;
}();

static_assert(HTML_CHARS[static_cast<unsigned char>('"')].length == 6);

using Signed16 = signed char __attribute__((vector_size(16)));

// The bytes that are not copied as they are: control codes, 127 and the upper half
// (after adding 1, exactly the bytes that are at most 32 as signed), the signs HTML
// escapes (" and & are the bytes that or 4 makes 0x26, < and > those that or 2 makes
// 0x3E), and, when asked, the signs of commentary markup (| and ~ by or 2 as 0x7E).
template <bool MARKUP> constexpr bool is_special(unsigned char c) {
    bool s = static_cast<signed char>(c + 1) <= 32 || (c | 4) == 0x26 || (c | 2) == 0x3E;
    if (MARKUP) s = s || (c | 2) == 0x7E || c == '@' || c == '\\' || c == '-';
    return s;
}

template <bool MARKUP> constexpr bool special_rule_holds() {
    for (int c = 0; c < 256; ++c) {
        std::uint64_t w = HTML_WORDS[c];
        bool plain = (w >> 56) == 1 && (w & 0xFF) == static_cast<std::uint64_t>(c) &&
                     !(MARKUP && (w & MARKUP_BIT));
        if (is_special<MARKUP>(static_cast<unsigned char>(c)) == plain) return false;
    }
    return true;
}
static_assert(special_rule_holds<false>() && special_rule_holds<true>());

template <bool MARKUP> Bytes16 special_bytes(Bytes16 v) {
    Bytes16 next = v + 1;
    auto special = (reinterpret_cast<Signed16>(next) <= 32) | ((v | 4) == 0x26) | ((v | 2) == 0x3E);
    if constexpr (MARKUP) special |= ((v | 2) == 0x7E) | (v == '@') | (v == '\\') | (v == '-');
    return reinterpret_cast<Bytes16>(special);
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen codes of Cyrillic letters and plain ASCII at once, with the byte shuffle
// of SSSE3 where the processor has it: each letter becomes its two UTF-8 bytes, the
// lead and the trail; the other codes stay as they are.
//   А..п (0x80..0xAF): D0, code + 0x10     р..я (0xE0..0xEF): D1, code - 0x60
//   Ё (0xF0): D0 81                        ё (0xF1): D1 91
constexpr bool letter_rule_holds() {
    for (int c = 0x80; c <= 0xF1; ++c) {
        bool lower = c <= 0xAF, upper = c >= 0xE0 && c <= 0xEF;
        if (!lower && !upper && c < 0xF0) continue;
        int lead = lower || c == 0xF0 ? 0xD0 : 0xD1;
        int trail = lower ? c + 0x10 : upper ? c - 0x60 : c == 0xF0 ? 0x81 : 0x91;
        const Entry& e = HTML_CHARS[c];
        if (e.length != 2 || static_cast<unsigned char>(e.bytes[0]) != lead ||
            static_cast<unsigned char>(e.bytes[1]) != trail)
            return false;
    }
    return true;
}
static_assert(letter_rule_holds());

// The Cyrillic letters among v.
Bytes16 letters(Bytes16 v) {
    auto lower = (v - 0x80) < 0x30, upper = (v - 0xE0) < 0x12;
    return reinterpret_cast<Bytes16>(lower | upper);
}

// For each mask of letters among eight codes: the order that takes, from the codes'
// lead and trail bytes interleaved, the lead of every code and the trail of every
// letter; and how many bytes that is.
struct Compaction {
    std::array<std::array<unsigned char, 16>, 256> order{};
    std::array<unsigned char, 256> length{};
};

constexpr Compaction COMPACTION = [] {
    Compaction t;
    for (int m = 0; m < 256; ++m) {
        int n = 0;
        for (int k = 0; k < 8; ++k) {
            t.order[m][n++] = static_cast<unsigned char>(2 * k);
            if (m & (1 << k)) t.order[m][n++] = static_cast<unsigned char>(2 * k + 1);
        }
        t.length[m] = static_cast<unsigned char>(n);
        for (; n < 16; ++n) t.order[m][n] = 0x80;
    }
    return t;
}();

__attribute__((target("ssse3"))) char* letters_to_utf8(Bytes16 v, Bytes16 is_letter, char* to) {
    Bytes16 lower = reinterpret_cast<Bytes16>((v - 0x80) < 0x30);
    Bytes16 upper = reinterpret_cast<Bytes16>((v - 0xE0) < 0x10);
    Bytes16 big_yo = reinterpret_cast<Bytes16>(v == 0xF0);
    Bytes16 small_yo = reinterpret_cast<Bytes16>(v == 0xF1);
    Bytes16 lead = ((lower | big_yo) & 0xD0) | ((upper | small_yo) & 0xD1) | (~is_letter & v);
    Bytes16 trail =
        (lower & (v + 0x10)) | (upper & (v - 0x60)) | (big_yo & 0x81) | (small_yo & 0x91);
    __m128i lead_bytes = reinterpret_cast<__m128i>(lead);
    __m128i trail_bytes = reinterpret_cast<__m128i>(trail);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(is_letter)));
    __m128i halves[2] = {_mm_unpacklo_epi8(lead_bytes, trail_bytes),
                         _mm_unpackhi_epi8(lead_bytes, trail_bytes)};
    for (int h = 0; h < 2; ++h) {
        unsigned m = (mask >> (8 * h)) & 0xFF;
        __m128i order;
        std::memcpy(&order, COMPACTION.order[m].data(), 16);
        __m128i bytes = _mm_shuffle_epi8(halves[h], order);
        std::memcpy(to, &bytes, 16);
        to += COMPACTION.length[m];
    }
    return to;
}

const bool HAS_SSSE3 = __builtin_cpu_supports("ssse3");

// Sixteen codes, of which the first `count` are the text's, converted at once when
// every special one among them is a Cyrillic letter and the processor can; false
// when not.
[[gnu::always_inline]] inline bool letters_at_once(Bytes16 v, Bytes16 special, int count,
                                                   char*& to) {
    if (!HAS_SSSE3) return false;
    Bytes16 is_letter = letters(v);
    if (first_set(special & ~is_letter) != 16) return false;
    to = letters_to_utf8(v, is_letter, to) - (16 - count);
    return true;
}
#endif

// The sixteen codes from `from` on in the text [p, end), or its last few followed by
// blanks, which are plain: taken from a window that holds the last sixteen codes and
// blanks after them. `count` tells how many are the text's; 0 for a text shorter than
// sixteen, which is converted code by code.
[[gnu::always_inline]] inline Bytes16 next_sixteen(const ASCII_CODE* p, const ASCII_CODE* from,
                                                   const ASCII_CODE* end, int& count) {
    Bytes16 v{};
    count = 16;
    if (end - from >= 16) {
        std::memcpy(&v, from, 16);
    } else if (end - p >= 16) {
        count = static_cast<int>(end - from);
        unsigned char window[32];
        std::memcpy(window, end - 16, 16);
        std::memset(window + 16, ' ', 16);
        std::memcpy(&v, window + 16 - count, 16);
    } else {
        count = 0;
    }
    return v;
}

// Converts through a block on the stack, appended whole: one append per block, not
// per character. Plain ASCII is copied sixteen bytes at a time up to the first other
// byte; the next sixteen bytes at most take one word of HTML_WORDS each, stored
// whole (its unused bytes are overwritten next). With MARKUP, stops before the first
// sign of markup.
template <bool MARKUP> int convert(std::string& out, const ASCII_CODE* p, int n) {
    constexpr std::size_t BLOCK = 1024;
    char block[BLOCK + 16 * 8];
    char* to = block;
    const ASCII_CODE* from = p;
    const ASCII_CODE* end = p + n;
    while (from < end) {
        if (to > block + BLOCK) {
            out.append(block, static_cast<std::size_t>(to - block));
            to = block;
        }
        int count;
        Bytes16 v = next_sixteen(p, from, end, count);
        Bytes16 special = special_bytes<MARKUP>(v);
        int plain = count > 0 ? first_set(special) : 0;
        if (count > 0 && plain >= count) {
            std::memcpy(to, &v, 16);
            to += count;
            from += count;
            continue;
        }
#if defined(__x86_64__) || defined(__i386__)
        if (count > 0 && letters_at_once(v, special, count, to)) {
            from += count;
            continue;
        }
#endif
        if (plain > 0) {
            std::memcpy(to, &v, 16);
            to += plain;
            from += plain;
        }
        const ASCII_CODE* stop = end - from > 16 ? from + 16 : end;
        do {
            std::uint64_t w = HTML_WORDS[*from];
            if (MARKUP && (w & MARKUP_BIT)) {
                out.append(block, static_cast<std::size_t>(to - block));
                return static_cast<int>(from - p);
            }
            std::memcpy(to, &w, 8);
            to += w >> 56;
        } while (++from < stop);
    }
    out.append(block, static_cast<std::size_t>(to - block));
    return n;
}

} // namespace

void append_html(std::string& out, const ASCII_CODE* p, int n) {
    if constexpr (std::endian::native == std::endian::little) {
        convert<false>(out, p, n);
    } else {
        for (int k = 0; k < n; ++k) out += html_char(p[k]);
    }
}

int append_html_to_markup(std::string& out, const ASCII_CODE* p, int n) {
    if constexpr (std::endian::native == std::endian::little) {
        return convert<true>(out, p, n);
    } else {
        int k = 0;
        for (; k < n && !(HTML_WORDS[p[k]] & MARKUP_BIT); ++k) out += html_char(p[k]);
        return k;
    }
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

namespace {

// An "@" and the sign after it that end a title: a code that ends the commentary,
// or one that opens a module.
bool ends_title(const ASCII_CODE* b, int k, int to) {
    if (b[k] != '@' || k + 1 >= to) return false;
    ASCII_CODE c = b[k + 1];
    return is_major(c) || c == charset::BLANK || c == '*';
}

bool opens_typewriter(const ASCII_CODE* b, int k, int to) {
    return k + 2 < to && b[k] == '\\' && b[k + 1] == '.' && b[k + 2] == '{';
}

} // namespace

TitleSpan find_title(const ASCII_CODE* b, int k, int to) {
    while (k < to && b[k] == charset::BLANK) ++k;
    TitleSpan t{k, to, to};
    int braces = 0; // inside "\.{...}" at this depth (0: not)
    bool code = false;
    for (int j = k; j < to;) {
        if (ends_title(b, j, to)) {
            t.to = t.next = j;
            break;
        }
        ASCII_CODE c = b[j];
        if (c == '@') {
            j += 2; // the scanner takes "@" with the sign after it
        } else if (braces > 0) {
            if (c == '\\' && j + 1 < to && b[j + 1] != '@')
                ++j;
            else if (c == '{')
                ++braces;
            else if (c == '}')
                --braces;
            ++j;
        } else if (c == '|') {
            code = !code;
            ++j;
        } else if (!code && opens_typewriter(b, j, to)) {
            braces = 1;
            j += 3;
        } else if (!code && c == '.') {
            t.to = j;
            t.next = j + 1;
            break;
        } else {
            ++j;
        }
    }
    t.to = std::min(t.to, to);
    t.next = std::min(t.next, to);
    while (t.to > t.from && b[t.to - 1] == charset::BLANK) --t.to;
    return t;
}

void append_plain_title(std::string& out, std::string_view cp866) {
    const auto* b = reinterpret_cast<const ASCII_CODE*>(cp866.data());
    int to = static_cast<int>(cp866.size());
    int braces = 0;
    for (int k = 0; k < to; ++k) {
        ASCII_CODE c = b[k];
        if (braces > 0) {
            if (c == '\\' && k + 1 < to) {
                c = b[++k];
            } else if (c == '{') {
                ++braces;
            } else if (c == '}' && --braces == 0) {
                continue;
            }
        } else if (opens_typewriter(b, k, to)) {
            braces = 1;
            k += 2;
            continue;
        } else if (c == '|') {
            continue;
        }
        out += html_char(c);
    }
}

} // namespace doc
