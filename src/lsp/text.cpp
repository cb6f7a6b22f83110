// Conversions between the editor's Unicode text and rvorpex's CP866, and between
// code point indexes and position units.
#include "lsp/text.h"

#include <algorithm>
#include <array>

#include "charset/charset.h"

namespace lsp {

namespace {

// Position units of one character.
int units_of(char32_t code, std::size_t utf8_length, Encoding encoding) {
    // An emoji such as U+1F600 counts 4 in UTF-8, 1 in UTF-32 and 2 in UTF-16, where it takes a
    // surrogate pair. Values from 0x110000 on are no Unicode characters and count as one.
    switch (encoding) {
        case Encoding::UTF8: return static_cast<int>(utf8_length);
        case Encoding::UTF32: return 1;
        default: return code >= 0x10000 && code < 0x110000 ? 2 : 1;
    }
}

} // namespace

namespace {

// The CP866 byte of each character of the Basic Multilingual Plane, 0 where none.
const std::array<unsigned char, 0x10000>& cp866_table() {
    // Built on the first call and kept, so later conversions cost one lookup per character. Byte 0
    // is left out of the loop because 0 marks "no such character".
    static const std::array<unsigned char, 0x10000> table = [] {
        std::array<unsigned char, 0x10000> t{};
        for (int b = 1; b < 256; ++b)
            t[charset::unicode_of_cp866(static_cast<unsigned char>(b))] =
                static_cast<unsigned char>(b);
        return t;
    }();
    return table;
}

} // namespace

Cp866Text to_cp866(std::string_view utf8) {
    const auto& table = cp866_table();
    Cp866Text out;
    // Enough for the whole result: a character takes at least one byte in UTF-8 and gives exactly
    // one here.
    out.bytes.reserve(utf8.size());
    int line = 0, index = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t code = charset::next_utf8(utf8, pos);
        unsigned char byte = code < 0x80      ? static_cast<unsigned char>(code)
                             : code < 0x10000 ? table[code]
                                              : 0;
        // Characters below 0x80 are exempt, so a NUL in the text stays a NUL and is not taken for
        // a missing one. A "?" the user typed is not listed either.
        if (code >= 0x80 && byte == 0) {
            out.unmapped.push_back({line, index, code});
            byte = '?';
        }
        out.bytes += static_cast<char>(byte);
        ++index;
        bool crlf = code == '\r' && pos < utf8.size() && utf8[pos] == '\n';
        if ((code == '\n' || code == '\r') && !crlf) {
            ++line;
            index = 0;
        }
    }
    return out;
}

std::string to_utf8(std::string_view cp866) {
    std::string out;
    out.reserve(cp866.size());
    // The cast matters where char is signed: a byte from 128 on would otherwise be negative.
    for (char c : cp866) out += charset::utf8_of_cp866(static_cast<unsigned char>(c));
    return out;
}

// A plain loop: find_first_of looks each byte up in the set of two with a call.
std::size_t line_end(std::string_view text, std::size_t from) {
    std::size_t k = from;
    while (k < text.size() && text[k] != '\n' && text[k] != '\r') ++k;
    return k;
}

std::size_t next_line(std::string_view text, std::size_t end) {
    if (end >= text.size()) return text.size();
    // Steps over CR LF as one: in "a\r\nb" an end of 1 gives 3.
    return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    // Counts LF alone, so for a text with lone CRs the reserve is merely too small and the vector
    // grows.
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t from = 0;
    for (std::size_t k = line_end(text, from); k < text.size(); k = line_end(text, from)) {
        lines.emplace_back(text.substr(from, k - from));
        from = next_line(text, k);
    }
    // What follows the last line end is a line too, even when empty: "a\n" gives "a" and "", and
    // an empty text gives one empty line.
    lines.emplace_back(text.substr(from));
    return lines;
}

int units_before(std::string_view line, int index, Encoding encoding) {
    int units = 0;
    std::size_t pos = 0;
    // An index past the end gives the units of the whole line. For "a", U+1F600, "b" and index 2
    // the result is 3 in UTF-16, 5 in UTF-8 and 2 in UTF-32.
    for (int k = 0; k < index && pos < line.size(); ++k) {
        std::size_t from = pos;
        char32_t code = charset::next_utf8(line, pos);
        units += units_of(code, pos - from, encoding);
    }
    return units;
}

int index_at(std::string_view line, int units, Encoding encoding) {
    int index = 0, seen = 0;
    // A position inside a character moves to the one after it: with U+1F600 first and 1 UTF-16
    // unit asked, seen jumps from 0 to 2 and the index is 1.
    for (std::size_t pos = 0; pos < line.size() && seen < units; ++index) {
        std::size_t from = pos;
        char32_t code = charset::next_utf8(line, pos);
        seen += units_of(code, pos - from, encoding);
    }
    return index;
}

int code_points(std::string_view line) {
    int n = 0;
    // next_utf8() moves pos on, so the loop header has no step for it.
    for (std::size_t pos = 0; pos < line.size(); ++n) charset::next_utf8(line, pos);
    return n;
}

} // namespace lsp
