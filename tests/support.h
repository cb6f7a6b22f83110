// Helpers for the tests: temporary folders, whole runs in-process, and the
// conversion of console text between CP866 and UTF-8 for readable expectations.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "file_names/file_names.h"
#include "platform/platform.h"

namespace support {

// ---------------------------------------------------------------- console texts
// What many tests expect on the console, in UTF-8: the banner, and the final
// messages with the line end that closes them.
inline const std::string BANNER = "Это rvorpex, версия 1.0.\n"
                                  "Литературное программирование на Pascal: ZAQ-файл -> Pascal и "
                                  "пул строк.\n";
inline const std::string FINAL_CLEAN = "(Ошибок не найдено.)\n";
inline const std::string FINAL_WARNED = "(Вы видите предупреждение выше?)\n";
inline const std::string FINAL_ERRED = "(Простите, но я думаю, я нашёл что-то неправильное.)\n";
inline const std::string FINAL_FATAL = "(Это была фатальная ошибка, мой друг.)\n";

// ---------------------------------------------------------------- runs and files

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const; // "" when missing
    bool exists(std::string_view name) const;

  private:
    std::filesystem::path path_;
};

struct RunResult {
    int exit_code = -1;
    std::string console; // raw bytes, CP866
    std::string console_utf8() const;
};

// Runs the program in-process: standard input given as bytes, console text collected.
// `terminal` is the encoding of the terminal the answers are typed at; the console
// text is collected as the program writes it, in CP866.
int run_with_strings(const std::vector<std::string>& args, std::string_view standard_input,
                     std::string& console_text,
                     platform::ConsoleEncoding terminal = platform::ConsoleEncoding::CP866);

// Runs the program in-process with `dir` as the working folder.
RunResult run_in(const TempDir& dir, const std::vector<std::string>& args,
                 std::string_view standard_input = "",
                 platform::ConsoleEncoding terminal = platform::ConsoleEncoding::CP866);

// File names in the given character set for as long as this lives, as in a process
// whose locale has that character set; then back to what was in use before.
class NameEncodingScope {
  public:
    explicit NameEncodingScope(file_names::NameEncoding encoding)
        : previous_(file_names::name_encoding()) {
        file_names::use_name_encoding(encoding);
    }
    ~NameEncodingScope() { file_names::use_name_encoding(previous_); }
    NameEncodingScope(const NameEncodingScope&) = delete;
    NameEncodingScope& operator=(const NameEncodingScope&) = delete;

  private:
    file_names::NameEncoding previous_;
};

// Writes `source` (UTF-8, converted to CP866) as prog.zaq, and `change` as fix.chg
// when given, then runs "prog.zaq fix.chg|nul prog.pas prog.pool".
RunResult run_source(const TempDir& dir, std::string_view source_utf8,
                     std::string_view change_utf8 = {}, bool with_change = false);

std::string cp866(std::string_view utf8);       // UTF-8 text to CP866 bytes
std::string utf8(std::string_view cp866_bytes); // CP866 bytes to UTF-8 text

// The file's bytes ("" when missing).
std::string read_file(const std::filesystem::path& p);

} // namespace support
