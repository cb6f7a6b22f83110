// Reading rvorpex's reports back from the console text of a run: each message with
// the location it shows.
#pragma once

#include <string>
#include <vector>

namespace lsp {

// A report as the console showed it (CP866).
struct ConsoleMessage {
    bool error = false;     // shown with its location, so counted as an error
    std::string text;       // from its "!", without the location
    bool changing = false;  // the location is in the change file
    int line = 0;           // rvorpex's line number; 0: no location shown
    int loc = 0;            // how much of the line was scanned
    bool phase_two = false; // the line is a line of the Pascal file
};

std::vector<ConsoleMessage> read_console_messages(const std::string& console);

} // namespace lsp
