// The language server's analysis: rvorpex's own phase one run on a source and its
// change file (CP866), watched, with the map of positions; what it learnt is copied
// out into plain records that the features ask with plain C++ calls. No JSON here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lsp {

// A place in the source or change file: the line and column as an editor counts them
// (1-based; one column per CP866 byte, so per character), and how many columns it takes.
struct Where {
    bool change_file = false;
    int line = 0; // 0: nowhere
    int column = 1;
    int length = 0;
};

enum class Severity { ERROR, WARNING };

// A message for the editor, in UTF-8.
struct Message {
    Severity severity;
    std::string text;
    Where where;
};

// A module as phase one met it.
struct Module {
    Where at; // its "@ " or "@*"
    bool starred = false;
    std::string title; // of a starred module, UTF-8
    int defines = 0;   // the module name it defines; 0: the unnamed module or none
    int last_line = 0; // the last line that belongs to it, in the file of `at`
    // The last line of its commentary, in the file of `at`: the line before the one where
    // the scanner opened its first part (a definition, a format definition, a program
    // part), or the line read last from this file when that part opened in the other
    // one; last_line when it has no part.
    int commentary_last = 0;
};

enum class NameKind { IDENTIFIER, NUMERIC_MACRO, SIMPLE_MACRO, PARAM_MACRO, STRING, MODULE };

// An entry of the name table that the source writes somewhere.
struct Name {
    NameKind kind = NameKind::IDENTIFIER;
    std::string spelling;        // UTF-8; the full name of a module name
    std::string pascal;          // an identifier's Pascal spelling
    int value = 0;               // a numeric macro's value
    std::string replacement;     // a textual macro's replacement, UTF-8, read back
    std::vector<int> defined_in; // a module name: the modules that define it, in order
    std::vector<int> used_in;    // a module name: the modules that use it
};

// A name written in the source: where, which name, and whether it is a definition
// there (the name of "@d"/"@e", an identifier after "@!", a module name opening a
// module's Pascal part).
struct Occurrence {
    Where at;
    int name = 0;
    bool defines = false;
    bool abbreviated = false; // a module name written with "..."
};

// A token of the Pascal file and where it came from, packed: an analysis keeps one
// for every token of the Pascal file.
struct PascalToken {
    std::int32_t line = 0;           // in the Pascal file, 1-based
    std::uint32_t spelled_line = 0;  // where its characters are spelled (0: unknown), with
    std::uint32_t first_use = 0;     // CHANGE_FILE in the top bit; its macro use sites in
    std::uint16_t module = 0;        // Analysis::use_sites, innermost first; the module
    std::uint8_t column = 0;         // at its outermost use site; its column in the Pascal
    std::uint8_t spelled_column = 0; // file and in its source line; how many use sites
    std::uint8_t uses = 0;
    static constexpr std::uint32_t CHANGE_FILE = 0x80000000u;
    Where spelled() const {
        return {(spelled_line & CHANGE_FILE) != 0, static_cast<int>(spelled_line & ~CHANGE_FILE),
                spelled_column, 0};
    }
};

// The most tokens of the Pascal file that an analysis keeps: past them it ends as at
// a bound of a view (the core's own bounds on messages and Pascal bytes hold too).
inline constexpr std::size_t MAX_PASCAL_TOKENS = 1000000;

struct Analysis {
    std::vector<Message> messages;
    std::vector<Module> modules; // module n at modules[n - 1]
    std::map<int, Name> names;   // by name pointer; module names included
    std::vector<Occurrence> occurrences;
    std::vector<bool> source_line_read; // by the editor's line: phase one read it from the source
    std::vector<PascalToken> pascal;    // in the order of the Pascal file
    std::vector<Where> use_sites;
    std::string pascal_file; // CP866, as rvorpex wrote it
    bool fatal = false;
    bool superseded = false; // a newer edit came first: nothing to answer
};

// Analyses `source` and, when `has_change`, `change` (both CP866), writing them as
// files into `folder` (a private temporary folder) first: rvorpex's phase one and
// phase two, bounded as for every view, the Pascal text kept and the pool file
// written there. `newer` is asked now and then whether a newer edit waits; if so the
// analysis stops, superseded. Never throws.
// `recycled`, an earlier analysis that is done with, lends its buffers, so that an
// analysis after an edit takes no fresh memory.
Analysis analyse(const std::string& source, const std::string& change, bool has_change,
                 const std::string& folder, const std::function<bool()>& newer = {},
                 Analysis* recycled = nullptr);

// ---------------------------------------------------------------- questions

// The occurrence at a line and column of one file, or null.
const Occurrence* occurrence_at(const Analysis& a, bool change_file, int line, int column);
// Every occurrence of a name.
std::vector<const Occurrence*> occurrences_of(const Analysis& a, int name);
// The module whose lines hold this line of this file; 0 when none.
int module_at(const Analysis& a, bool change_file, int line);
// The Pascal token at or last before a line and column of the Pascal file; null when none.
const PascalToken* pascal_token_at(const Analysis& a, int line, int column);
// The first and last Pascal lines that module n produced; {0, 0} when none.
std::pair<int, int> pascal_lines_of(const Analysis& a, int module);

// The module names that begin with `prefix` (UTF-8), as rvorpex matches an abbreviation.
std::vector<int> module_names_starting(const Analysis& a, const std::string& prefix);

} // namespace lsp
