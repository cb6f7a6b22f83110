// rvorpex-doc's reading of the source. What the first reading keeps (module starts,
// module names as rvorpex resolved them, cross references), and the later readings
// that deliver the same lines again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "memory/memory.h"
#include "platform/platform.h"

namespace doc {

using memory::NAME_POINTER;

// ---------------------------------------------------------------- what the reading keeps
// Lines are counted as GET_LINE delivers them, both files merged: the first line is 1.

// Where a module begins: the line holding its "@ " or "@*", and the column of the "@".
struct ModuleStart {
    std::int64_t merged;
    std::int32_t line; // its number in its own file
    bool changing;     // the line came from the change file
    bool starred;
    std::uint8_t loc;
};

// A module name as rvorpex read it: where its "@<" stood and what it resolved to.
struct NameRead {
    std::int64_t merged;
    std::uint8_t loc;
    bool clean;        // resolved without a message
    NAME_POINTER name; // 0: unknown or incompatible
};

// A line read while the scanner was in assembler: the line reader takes such
// lines differently, so a later reading repeats the scanner's state.
struct AsmLine {
    std::int64_t merged;
    bool mode, all; // ASM_MODE, ASM_ALL
};

// Definitions and uses of one module name, as module numbers in order.
struct NameUse {
    std::vector<int> defined; // the first is where the name is defined, the rest continue it
    std::vector<int> used;
};

struct Reading {
    std::vector<ModuleStart> starts;        // module N at starts[N - 1]
    std::vector<NameRead> names_read;       // in the order of the source
    std::vector<AsmLine> asm_lines;         // in the order of the source
    std::vector<NameUse> uses;              // by name pointer, for module names
    std::vector<NAME_POINTER> module_names; // every module name
    std::vector<bool> numbered;             // module N writes "{N:}" into the Pascal file
    std::vector<int> next_in_chain;         // the module whose text follows module N's text
    std::vector<std::string> titles;        // the title of starred module N (codes)
    std::vector<bool> changed;              // module N holds a line of the change file
    std::vector<std::string> macro_names;   // names of numeric and textual macros, sorted
    std::vector<std::string> identifiers;   // every other identifier rvorpex read, sorted
    int module_count = 0;
    std::int64_t merged = 0; // lines delivered so far
};

// The full name of a module name entry, as codes.
std::string module_name_codes(NAME_POINTER p);

// Reading the input again after the first reading: opens both files afresh with
// the console muted, and delivers the same lines as the first reading did.
class Rereading {
  public:
    Rereading(const Reading& reading, const std::string& source, const std::string& change);
    ~Rereading();
    Rereading(const Rereading&) = delete;
    Rereading& operator=(const Rereading&) = delete;
    // The next line into BUFFER; false at the end of the input.
    bool next_line();
    std::int64_t merged() const { return merged_; }
    int first_column() const { return prefixed_ ? 2 : 0; } // after the assembler prefix

  private:
    const Reading& reading_;
    std::size_t asm_next_ = 0;
    std::int64_t merged_ = 0;
    bool prefixed_ = false;
    int saved_history_;
    diagnostics::MessageWatch* watch_; // the view's watch, deaf to the repeated reports
    diagnostics::ConsoleSession quiet_;
};

// Phase one of rvorpex on the named files (change empty: none), with its reports,
// and everything the book needs from it.
void read_source(Reading& r, const std::string& source, const std::string& change);
// Marks the modules that hold a line of the change file.
void find_changed_modules(Reading& r, const std::string& source, const std::string& change);

} // namespace doc
