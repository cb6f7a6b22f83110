// rvorpex-doc: the literate program as an HTML book, on the process console, with
// file names in the character set of the locale.
#include "diagnostics/diagnostics.h"
#include "doc/run.h"
#include "file_names/file_names.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    file_names::use_name_encoding(platform::locale_is_utf8() ? file_names::NameEncoding::UTF8
                                                             : file_names::NameEncoding::ANSI);
    platform::Console console = platform::process_console();
    diagnostics::warn_about_ignored_console_setting();
    return doc::run(args, console);
}
