// A report opens a console line with "!"; one that ERROR completes ends with
// ". (стр.N)" or ". (файл изменений стр.N)", and the next line shows what had been
// scanned of the line (in phase two, after "Запись выходного файла", the Pascal line
// being formed). A report without that location is a warning.
#include "lsp/messages.h"

#include <algorithm>
#include <charconv>

#include "diagnostics/diagnostics.h"

namespace lsp {

namespace {

std::vector<std::string> console_lines(const std::string& console) {
    std::vector<std::string> lines(1);
    for (char c : console) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    return lines;
}

// Reads the location at the end of a report's line into m; false when it has none.
bool read_location(std::string& line, ConsoleMessage& m) {
    static const std::string in_source = diagnostics::to_cp866(". (стр.");
    static const std::string in_change = diagnostics::to_cp866(". (файл изменений стр.");
    for (const std::string* form : {&in_change, &in_source}) {
        std::size_t at = line.rfind(*form);
        if (at == std::string::npos || line.back() != ')') continue;
        const char* first = line.data() + at + form->size();
        const char* last = line.data() + line.size() - 1;
        int number = 0;
        auto [end, ec] = std::from_chars(first, last, number);
        if (ec != std::errc() || end != last) continue;
        m.line = number;
        m.changing = form == &in_change;
        line.resize(at);
        return true;
    }
    return false;
}

} // namespace

std::vector<ConsoleMessage> read_console_messages(const std::string& console) {
    std::vector<ConsoleMessage> out;
    static const std::string writing = diagnostics::to_cp866("Запись выходного файла");
    std::vector<std::string> lines = console_lines(console);
    bool phase_two = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string line = lines[k];
        if (line == writing) phase_two = true;
        if (line.empty() || line[0] != '!') continue;
        ConsoleMessage m;
        m.phase_two = phase_two;
        m.error = read_location(line, m);
        if (m.error && k + 1 < lines.size()) m.loc = static_cast<int>(lines[k + 1].size());
        if (m.phase_two) m.loc = std::max(0, m.loc - 4); // the Pascal line goes on with "... "
        std::size_t from = line.size() > 1 && line[1] == ' ' ? 2 : 1;
        m.text = line.substr(from);
        out.push_back(m);
    }
    return out;
}

} // namespace lsp
