// --where: places of the Pascal file that rvorpex wrote, traced to the source through
// the map of positions; and how an origin is shown, in the form editors jump to.
#pragma once

#include <string>
#include <vector>

#include "doc/reading.h"
#include "doc/trace.h"

namespace doc {

// The names of the source and the change file as they are shown in locations.
struct SourceNames {
    std::string source, change;
};

// "FILE:LINE:COLUMN: " of a place in the source or the change file.
void print_location(const SourceNames& names, const positions::Place& place);
// "модуль N <Name>", or "модуль N (программа)" for the unnamed module.
void print_module(const Reading& r, int module);
// One line per macro expansion that led to a token, innermost first:
// "FILE:LINE:COLUMN: note: раскрыт макрос NAME".
void print_expansions(const SourceNames& names, const Origin& origin);

// "! Pascal-файл ... не соответствует ZAQ-файлу ...": the Pascal file no longer fits.
void print_misfit(const std::string& pascal, const SourceNames& names);

// The source read and the places of `pascal` traced with the console muted: the
// reading's own reports are not asked for, and the history stays as it was. A fatal
// end of the reading or of phase two ends it as ever (RunEnded).
Trace quiet_trace(Reading& r, const SourceNames& names, const std::string& pascal,
                  const std::vector<PascalPlace>& places);

// Before anything is read: the Pascal file can be read, or a message and exit code 3.
int check_where_file(const std::string& pascal);

// Answers each place of `pascal`, in order, from its trace; 0 when every one is
// answered, 2 when the file does not fit the source or a place has no token.
int where(const Reading& r, const std::string& pascal, const std::vector<PascalPlace>& places,
          const SourceNames& names, const Trace& t);

} // namespace doc
