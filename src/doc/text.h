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

// Appends a number in decimal.
void append_int(std::string& out, long long value);

// Three-way comparison of two names in the order of the index: letters compare
// without regard to case, Latin before Cyrillic, ё with е; ties by bytes.
int russian_compare(std::string_view a, std::string_view b);

} // namespace doc
