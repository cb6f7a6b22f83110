// rvorpex-doc's reading of the source. What the first reading keeps (module starts,
// module names as rvorpex resolved them, cross references), and the later readings
// that deliver the same lines again.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "memory/memory.h"
#include "platform/platform.h"

namespace doc {

using memory::NAME_POINTER;

// ---------------------------------------------------------------- what the reading keeps
// Lines are counted as GET_LINE delivers them, both files merged: the first line is 1.

// A place on a line of the input, counted as the first reading counted lines, with
// three marks whose meaning is the owner's.
struct Place {
    std::int64_t merged = 0;
    int loc = 0; // the column of the "@"
    unsigned marks = 0;
    bool has(unsigned mark) const { return (marks & mark) != 0; }
};

// Places in the order of the input, in two bytes a place, so that a source of
// millions of one-line modules stays small: the column, and one byte of the three
// marks and the lines since the place before (from 0 to 30; 31: the line is kept
// apart). Every 64th place keeps its line in full, so that any place is found in a
// few steps.
class Places {
  public:
    static constexpr unsigned MARKS = 7;
    void add(const Place& p);
    std::size_t size() const { return packed_.size(); }
    Place at(std::size_t k) const;
    unsigned marks(std::size_t k) const { return (packed_[k] >> MARK_SHIFT) & MARKS; }
    void add_marks(std::size_t k, unsigned marks) {
        packed_[k] = static_cast<std::uint16_t>(packed_[k] | (marks << MARK_SHIFT));
    }
    static const Places& empty() {
        static const Places none;
        return none;
    }
    // Reads the places in order, one step a place.
    class Cursor {
      public:
        explicit Cursor(const Places& s) : s_(&s) {}
        bool done() const { return k_ >= s_->size(); }
        std::size_t index() const { return k_; } // of the place next() gives
        Place peek() const { return s_->decode(k_, line_after(k_)); }
        Place next();

      private:
        std::uint32_t line_after(std::size_t k) const;
        const Places* s_;
        std::size_t k_ = 0, apart_ = 0;
        std::uint32_t line_ = 0;
    };

  private:
    Place decode(std::size_t k, std::uint32_t line) const;
    static constexpr int MARK_SHIFT = 8;
    static constexpr int DELTA_SHIFT = 11;
    static constexpr std::uint16_t DELTA_APART = 31;
    static constexpr std::size_t BLOCK = 64;
    std::deque<std::uint16_t> packed_;
    std::deque<std::uint32_t> block_line_;                      // places k * BLOCK
    std::deque<std::pair<std::uint32_t, std::uint32_t>> apart_; // place index, line
    std::uint32_t last_ = 0;
};

// Where a module begins: the line holding its "@ " or "@*", and the column of the
// "@"; module N is place N - 1 of the starts.
using ModuleStart = Place;
using ModuleStarts = Places;
inline constexpr unsigned STARRED = 1;  // the module opens with "@*"
inline constexpr unsigned CHANGING = 2; // its line came from the change file
inline constexpr unsigned CHANGED = 4;  // it holds a line of the change file, or lost one to it

// Where the scanner opened a part of a module (scan::PartOpened), its kind in the
// marks' two low bits; a definition it rejected carries REJECTED.
inline constexpr unsigned PART_KIND = 3;
inline constexpr unsigned REJECTED = 4;

// The titles of starred modules, in the order of the modules, kept whole each in
// chunks of bytes: a title costs its codes and one byte.
class Titles {
  public:
    void add(std::string_view title);
    static const Titles& empty() {
        static const Titles none;
        return none;
    }
    // Reads the titles in order.
    class Cursor {
      public:
        explicit Cursor(const Titles& t) : t_(&t) {}
        std::string_view next();

      private:
        const Titles* t_;
        std::size_t chunk_ = 0, at_ = 0;
    };

  private:
    static constexpr std::size_t CHUNK = 1 << 16;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::size_t> used_;
};

// A module name as rvorpex read it: where its "@<" stood and what it resolved to.
struct NameRead {
    std::uint32_t merged;
    NAME_POINTER name; // 0: unknown or incompatible
    std::uint8_t loc;
    bool clean; // resolved without a message
};

// Lines read while the scanner was in assembler, as runs of lines in one state: the
// line reader takes such lines differently, so a later reading repeats the
// scanner's state.
struct AsmLines {
    std::int64_t first, last;
    bool mode, all; // ASM_MODE, ASM_ALL
};

// Definitions and uses of one module name, as module numbers in order.
struct NameUse {
    std::vector<int> defined; // the first is where the name is defined, the rest continue it
    std::vector<int> used;
};

struct Reading {
    ModuleStarts starts;                    // module N at starts.at(N - 1)
    Places parts;                           // where parts of modules open, in order
    Titles titles;                          // of the starred modules, in order
    std::string first_title;                // the first title that is not empty
    int chapter_count = 0;                  // starred modules
    std::deque<NameRead> names_read;        // in the order of the source
    std::vector<AsmLines> asm_lines;        // in the order of the source
    std::vector<NameUse> uses;              // by name pointer, for module names
    std::vector<NAME_POINTER> module_names; // every module name
    std::vector<int> numbered;              // the modules that write "{N:}", in order
    std::vector<std::pair<int, int>>
        next_in_chain;                    // module, the module whose text follows its text
    std::vector<std::string> macro_names; // names of numeric and textual macros, sorted
    std::vector<std::string> identifiers; // every other identifier rvorpex read, sorted
    int module_count = 0;
    std::int64_t merged = 0; // lines delivered so far

    // The last lines delivered, by their number in their own file, so that a module
    // name read over several lines is placed at the line of its "@<".
    struct RecentLine {
        std::int32_t line = 0;
        bool changing = false;
    };
    static constexpr std::size_t RECENT = 1024; // more than a name of LONGEST_NAME codes spans
    std::array<RecentLine, RECENT> recent{};
    // The merged number of `line` of the source or the change file, if it is recent.
    std::int64_t recent_merged(std::int32_t line, bool changing) const;

    bool is_numbered(int module) const;
    int next_in_chain_of(int module) const; // 0: none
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
