// The rvorpex program: runs the whole job once on the process console, with file
// names in the character set of the locale.
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "file_names/file_names.h"
#include "rvorpex.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    file_names::use_name_encoding(platform::locale_is_utf8() ? file_names::NameEncoding::UTF8
                                                             : file_names::NameEncoding::ANSI);
    platform::Console console = platform::process_console();
    diagnostics::warn_about_ignored_console_setting();
    return rvorpex::run(args, console);
}
