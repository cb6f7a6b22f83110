// The rules of file names at start-up: the cut at 255 bytes, default extensions,
// "nul" for no change file, the names derived for the outputs, and the character
// sets a name passes between the console and the file system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace file_names {

inline constexpr std::size_t MAX_NAME_LENGTH = 255;

// The name cut to MAX_NAME_LENGTH bytes.
std::string cut(std::string name);
// Appends the extension (".zaq", ".chg", ".pas", ".pool") unless the name ends with
// it in any letter case; the result is cut.
std::string with_extension(const std::string& name, std::string_view ext);
// "nul" in any letter case: no change file.
bool is_nul(std::string_view name);
// The name without its last four characters (an extension such as ".zaq"); empty
// when it is shorter.
std::string without_ending(const std::string& name);

// ---------------------------------------------------------------- character sets

// The character set of file names: the ANSI code page (Windows-1251 for Cyrillic
// letters, converted to and from the console's CP866 by TRANSWIN and TRANSDOS), or
// UTF-8, the names of a system whose locale is UTF-8.
enum class NameEncoding : unsigned char { ANSI, UTF8 };

// The character set of the names of the runs of this process; ANSI until the program
// chooses otherwise at its start (tests choose either).
NameEncoding name_encoding();
void use_name_encoding(NameEncoding encoding);

// A name typed at a console whose terminal has the given encoding, as a file name
// (cut to MAX_NAME_LENGTH bytes).
std::string typed_name(std::string answer, platform::ConsoleEncoding console);
// A file name as console text (CP866). A UTF-8 name shows a character CP866 lacks,
// and every stretch of bytes that is not UTF-8, as "?"; a name of MAX_NAME_LENGTH
// bytes whose cut fell inside its last character shows the name without it.
std::string shown_name(std::string_view name);

} // namespace file_names
