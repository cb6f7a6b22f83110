// The book's text: CP866 codes as UTF-8 with HTML escaping, and the Russian
// alphabetical order of names (Latin before Cyrillic, ё sorted with е).
#pragma once

#include <string>
#include <string_view>

#include "charset/charset.h"

namespace doc {

using charset::ASCII_CODE;

// The UTF-8 form of one CP866 byte, escaped for HTML text and attributes.
std::string_view html_char(ASCII_CODE c);

// Appends the codes [p, p + n) as escaped UTF-8.
void append_html(std::string& out, const ASCII_CODE* p, int n);
inline void append_html(std::string& out, std::string_view cp866) {
    append_html(out, reinterpret_cast<const ASCII_CODE*>(cp866.data()),
                static_cast<int>(cp866.size()));
}

// Appends the codes from p on as escaped UTF-8 up to the first sign of commentary
// markup (| \ @ ~ -) or to p + n; returns how many codes it took.
int append_html_to_markup(std::string& out, const ASCII_CODE* p, int n);

// The letter after "@" that opens a definition or a program part (d, e, f, p, a in
// either case, "<" or "(").
constexpr bool is_major(int c) {
    switch (c | (c >= 'A' && c <= 'Z' ? 0x20 : 0)) {
        case 'd':
        case 'e':
        case 'f':
        case 'p':
        case 'a':
        case '<':
        case '(': return true;
        default: return false;
    }
}

// Where the title of a starred module lies on the line of its "@*", from column k
// on: [from, to) without blanks at either end; the line is read on from `next`.
struct TitleSpan {
    int from;
    int to;
    int next;
};
// The title ends at the first period outside "\.{...}" and "|...|" (the period is
// the title's), at a control code that ends the commentary or opens a module
// (read from there on), or at the line's end.
TitleSpan find_title(const ASCII_CODE* b, int k, int to);

// Appends a title as plain text: typewriter text and "|...|" as their signs.
void append_plain_title(std::string& out, std::string_view cp866);

// The codes of a module name kept for its display.
inline constexpr int MAX_SHOWN_NAME = 400;

// Appends a number in decimal.
void append_int(std::string& out, long long value);

// Three-way comparison of two names in the order of the index: letters compare
// without regard to case, Latin before Cyrillic, ё with е; ties by bytes.
int russian_compare(std::string_view a, std::string_view b);

} // namespace doc
