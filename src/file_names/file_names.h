// The rules of file names at start-up: the cut at 255 bytes, default extensions,
// "nul" for no change file, and the names derived for the outputs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

} // namespace file_names
