// The editor's text and rvorpex's: Unicode (UTF-8 as JSON brings it) to CP866 and
// back, lines as an editor counts them, and columns in the units of the position
// encoding that the client and the server agreed on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lsp {

enum class Encoding { UTF16, UTF8, UTF32 };

// A character of the editor's text that CP866 lacks: its 0-based line and character
// index (code points), and the character itself.
struct Unmapped {
    int line = 0;
    int index = 0;
    char32_t code = 0;
};

// The CP866 form of a UTF-8 text, one byte per character; a character CP866 lacks
// becomes "?" there and is listed, so that it is shown and never silently changed.
struct Cp866Text {
    std::string bytes;
    std::vector<Unmapped> unmapped;
};
Cp866Text to_cp866(std::string_view utf8);
// The UTF-8 form of a CP866 text.
std::string to_utf8(std::string_view cp866);

// The lines of a text (LF, CR or CR LF end a line).
std::vector<std::string> split_lines(std::string_view text);
// Where the line that begins at `from` ends (its CR or LF; the text's size when none),
// and where the next line begins.
std::size_t line_end(std::string_view text, std::size_t from);
std::size_t next_line(std::string_view text, std::size_t end);

// The position units before code point `index` of a UTF-8 line.
int units_before(std::string_view line, int index, Encoding encoding);
// The code point index at position units `units` of a UTF-8 line (past the end: its
// number of code points).
int index_at(std::string_view line, int units, Encoding encoding);
// The number of code points of a UTF-8 line.
int code_points(std::string_view line);

} // namespace lsp
