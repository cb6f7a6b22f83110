// A stand-in for Free Pascal under Wine, for rvorpex-lsp's compiling on save. It
// reads prog.pas in its folder and answers as the compiler would for an identifier
// that is not declared: an error at the first "njetakoj" of the file. Each argument
// comes back in a warning of its own at the file's start, in UTF-8, so that the
// caller can see that the arguments (folder names in Cyrillic, blanks, quotes)
// arrived as they were sent.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string utf8(const wchar_t* w) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    for (int k = 1; k < argc; ++k)
        std::printf("prog.pas(1,1) Warning: argument %d: [%s]\r\n", k, utf8(argv[k]).c_str());
    std::ifstream in("prog.pas", std::ios::binary);
    if (!in) {
        std::printf("Fatal: Can't open file \"prog.pas\"\r\n");
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string file = text.str();
    std::size_t at = file.find("njetakoj");
    if (at == std::string::npos) return 0;
    int line = 1, column = 1;
    for (std::size_t k = 0; k < at; ++k) {
        if (file[k] == '\n') {
            ++line;
            column = 1;
        } else if (file[k] != '\r') {
            ++column;
        }
    }
    std::printf("prog.pas(%d,%d) Error: Identifier not found \"njetakoj\"\r\n", line, column);
    return 1;
}
