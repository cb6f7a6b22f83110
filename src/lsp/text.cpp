// Conversions between the editor's Unicode text and rvorpex's CP866, and between
// code point indexes and position units.
#include "lsp/text.h"

#include "charset/charset.h"

namespace lsp {

namespace {

// Position units of one character.
int units_of(char32_t code, std::size_t utf8_length, Encoding encoding) {
    switch (encoding) {
        case Encoding::UTF8: return static_cast<int>(utf8_length);
        case Encoding::UTF32: return 1;
        default: return code >= 0x10000 && code < 0x110000 ? 2 : 1;
    }
}

} // namespace

Cp866Text to_cp866(std::string_view utf8) {
    Cp866Text out;
    out.bytes.reserve(utf8.size());
    int line = 0, index = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t code = charset::next_utf8(utf8, pos);
        unsigned char byte =
            code < 0x80 ? static_cast<unsigned char>(code) : charset::cp866_page_of(code);
        if (code >= 0x80 && (byte == '?' || charset::unicode_of_cp866(byte) != code)) {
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
    for (char c : cp866) out += charset::utf8_of_cp866(static_cast<unsigned char>(c));
    return out;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (std::size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

int units_before(std::string_view line, int index, Encoding encoding) {
    int units = 0;
    std::size_t pos = 0;
    for (int k = 0; k < index && pos < line.size(); ++k) {
        std::size_t from = pos;
        char32_t code = charset::next_utf8(line, pos);
        units += units_of(code, pos - from, encoding);
    }
    return units;
}

int index_at(std::string_view line, int units, Encoding encoding) {
    int index = 0, seen = 0;
    for (std::size_t pos = 0; pos < line.size() && seen < units; ++index) {
        std::size_t from = pos;
        char32_t code = charset::next_utf8(line, pos);
        seen += units_of(code, pos - from, encoding);
    }
    return index;
}

int code_points(std::string_view line) {
    int n = 0;
    for (std::size_t pos = 0; pos < line.size(); ++n) charset::next_utf8(line, pos);
    return n;
}

} // namespace lsp
