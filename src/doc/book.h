// What the book holds, apart from how it is spelled: the front with its chapters,
// each module with its parts (commentary, definitions, a program part with its
// header and its used-in and see-also lists), the module names, and the index with
// its aliases. Book decides all of that while the source is read again; a
// BookForm, the seam, spells it (HTML in writing.cpp; a plain text or Markdown form
// would implement the same calls).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "charset/charset.h"
#include "doc/reading.h"
#include "doc/reading_trace.h"

namespace doc {

using charset::ASCII_CODE;

// ---------------------------------------------------------------- what a form is told

// A chapter: a starred module and its title (codes).
struct Chapter {
    int module = 0;
    std::string_view title;
};

// The chapters of the book in the order of the source, read from the first reading
// one at a time.
class ChapterList {
  public:
    explicit ChapterList(const Reading* r = nullptr) : r_(r) {}
    class Iterator {
      public:
        explicit Iterator(const Reading* r);
        const Chapter& operator*() const { return current_; }
        Iterator& operator++() {
            advance();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return done_ != other.done_; }

      private:
        void advance();
        ModuleStarts::Cursor starts_;
        Titles::Cursor titles_;
        Chapter current_;
        bool done_;
    };
    Iterator begin() const { return Iterator(r_); }
    Iterator end() const { return Iterator(nullptr); }
    bool empty() const { return r_ == nullptr || r_->chapter_count == 0; }

  private:
    const Reading* r_;
};

// A message of the run as the book shows it.
struct ShownMessage {
    int id;                // its number in the book, from 1
    int level;             // diagnostics::HISTORY_WARNING, _ERROR or _FATAL
    std::string_view text; // CP866, as the console gives it from its "!", without its place
    std::string_view file; // the name of the file it stands in (CP866); empty: no place
    std::int32_t line;     // its line there, as an editor counts it
    bool at_line;          // it stands beside a line of the book
};

// The front of the book.
struct Front {
    std::string source;                 // the source's name as shown (CP866)
    std::string change;                 // the change file's name as shown; empty: none
    int modules = 0;                    // how many modules the book holds
    const std::string* title = nullptr; // the first chapter's title (codes); null: none
    ChapterList chapters;               // in the order of the source
    std::vector<ShownMessage> messages; // the messages of the reading and of phase two
    std::int64_t messages_not_kept = 0; // messages past those, only counted
};

// The head of module n.
struct ModuleHead {
    int module;
    bool starred;
    std::string_view title; // starred: its title (codes)
    bool changed;           // it holds a line of the change file
};

// The lines of the source that the change file replaced, shown in a module: their
// codes, each line ended by a line feed, and the runs of their numbers in the source.
struct ReplacedLines {
    std::string text;
    std::vector<std::pair<std::int32_t, std::int32_t>> runs; // first and last number
    bool empty() const { return runs.empty(); }
};

// A module name as the book shows it: as written when it did not resolve cleanly,
// else its full name, with the module that defines it when one does.
struct NameShown {
    enum class State { unresolved, undefined, defined } state;
    const ASCII_CODE* text; // codes
    int length;
    int module; // defined: the module that defines it
};

// What a definition opens with.
enum class Definition { macro, assembler_macro, format };

// The header of a program part.
struct ProgramHead {
    bool named;
    NameShown name; // named: the module name it defines
    bool assembler;
    bool continues; // an earlier module defined the same name
};

// How an identifier of program text stands: plain, as the name a definition ("@d",
// "@e") defines, or marked "@!" as defined there.
enum class Mark : std::uint8_t { plain, defined, marked };

// Where an identifier links to. Every identifier of the program has its anchor, a
// number: the place where it is defined holds it, which may be this identifier
// itself; an identifier defined nowhere has it on its index entry.
struct IdentifierLink {
    int anchor = 0;            // 0: no link
    bool here = false;         // this identifier is where it is defined
    bool macro = false;        // a macro's name, which never reaches the Pascal file
    std::string_view spelling; // else its Pascal spelling
};

// One entry of the index: an identifier (kind 'i') or an entry "@^", "@." or "@:".
struct IndexEntry {
    std::string_view key;                   // its kind, then its text as codes
    std::vector<std::uint32_t> refs;        // module * 2, plus 1 where underlined
    int id = 0;                             // its number in the book, from 1
    std::vector<const IndexEntry*> aliases; // written alike in Pascal: linked once a group
    bool reserved = false;                  // an identifier written as a reserved word in Pascal
    // An identifier: its anchor (0: none given yet); whether a place where it is
    // defined holds it (else the entry does); its kind and Pascal spelling.
    int anchor = 0;
    bool anchored = false;
    bool macro = false;
    std::string spelling;
    char kind() const { return key[0]; }
    std::string_view text() const { return key.substr(1); }
};

// The index in its order, handed to a form one entry at a time.
class IndexList {
  public:
    virtual ~IndexList() = default;
    // Calls `visit` for every entry in order; an entry lasts for its call only.
    virtual void for_each(const std::function<void(const IndexEntry&)>& visit) const = 0;
};

// Entries "@^", "@." and "@:" as they were met, in chunks of bytes, each its key and
// its module in a few bytes more than its text: a source of a million such entries
// stays small. Sorted once, at the end.
class EntryLog {
  public:
    void add(std::string_view key, std::uint32_t module);
    void sort();
    std::size_t size() const { return at_.size(); }
    std::string_view key(std::size_t k) const; // in sorted order once sorted
    std::uint32_t module(std::size_t k) const;

  private:
    static constexpr std::size_t CHUNK = 1 << 16;
    static constexpr std::size_t LONG_KEY = 255; // a length byte that four more follow
    // The longest key kept: a record fits in a chunk (a longer key is cut there).
    static constexpr std::size_t LONGEST_KEY = CHUNK - 16;
    const char* record(std::size_t k) const { return at(at_[k]); }
    const char* at(std::uint32_t offset) const {
        return chunks_[offset / CHUNK].get() + offset % CHUNK;
    }
    static std::string_view key_at(const char* record);
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = CHUNK;
    std::deque<std::uint32_t> at_; // where each record begins
};

// One line of the list of module names.
struct NameLine {
    NameShown shown;
    const NameUse* use;
};

// ---------------------------------------------------------------- the seam

class Book;

// A form of the book: how it is spelled. Book calls these in the order of the book;
// the texts handed over are lines of the source, which the form renders and, through
// the Book it was opened with, reports the identifiers, index entries and module
// names found in them.
class BookForm {
  public:
    virtual ~BookForm() = default;
    // The front, before the opening text; `book` answers the form until the end.
    virtual void open_book(Book& book, const Front& front) = 0;
    // A module begins with its head; the one before it, if any, has been closed.
    virtual void open_module(const ModuleHead& head) = 0;
    virtual void close_module() = 0;
    // The source lines that the change file replaced in this module, last before it
    // closes; not called for a module that lost none.
    virtual void replaced(const ReplacedLines& lines) = 0;
    // Commentary, in paragraphs; a paragraph is always closed before anything else.
    virtual void open_paragraph() = 0;
    virtual void commentary(const ASCII_CODE* line, int from, int to) = 0;
    virtual void close_paragraph() = 0;
    // Definitions: each opens with its kind; `continues` after one in the same block;
    // `rejected`: rvorpex rejected it (its name is no definition).
    virtual void open_definition(Definition kind, bool continues, bool rejected) = 0;
    // Program text of definitions, up to where the next part opens.
    virtual void definition_text(const ASCII_CODE* line, int from, int to) = 0;
    virtual void close_definitions() = 0;
    // The program part, which runs to the end of its module, opens with its header.
    virtual void open_program(const ProgramHead& head) = 0;
    // Program text; `first`: the first text of the part (blank lines before it are dropped).
    virtual void program_text(const ASCII_CODE* line, int from, int to, bool first) = 0;
    // `use`: the used-in and see-also lists to show; null: none.
    virtual void close_program(const NameUse* use) = 0;
    // The end of a line of the source.
    virtual void line_end() = 0;
    // The module names in order, the index in order, and the end.
    virtual void close_book(const std::vector<NameLine>& names, const IndexList& index) = 0;

    // ---- the map (a form that does not show it ignores these)
    // The messages that stand at the line just handed over, before its end; at the
    // end of the book, those whose line was not met.
    virtual void messages_at_line(const std::vector<const ShownMessage*>& /*here*/) {}
    // The lines of the Pascal file that the module being closed produced, in order;
    // `not_kept` more ranges; `program`: it has a program part.
    virtual void module_lines(const std::vector<LineRange>& /*ranges*/, std::int32_t /*not_kept*/,
                              bool /*program*/) {}
    // The book's own messages (aliases), before close_book.
    virtual void book_messages(const std::vector<ShownMessage>& /*messages*/) {}
};

// ---------------------------------------------------------------- the book

// Builds the book from the lines of a second reading and hands it to a form.
class Book {
  public:
    // `trace`: the messages and the Pascal lines of the run; null: none shown.
    Book(const Reading& r, BookForm& form, const std::string& source, const std::string& change,
         const ReadingTrace* trace = nullptr);
    // The front of the book, before the first line.
    void begin();
    // One line of the source: codes line[from, to), the `merged`th line of the input;
    // `changing`: it came from the change file.
    void line(const ASCII_CODE* b, int from, int to, std::int64_t merged, bool changing = false);
    // A line of the source that the change file replaced, before the next line: number
    // `number` of the source, codes p[0, n); `first`: the first line of its change.
    void replaced_line(const ASCII_CODE* p, int n, std::int32_t number, bool first);
    // The end of the input: the last module, the module names and the index.
    void end();

    // ---- what a form asks and reports while it renders a text it was given
    // The line being read, counted as the first reading counted it.
    std::int64_t merged() const { return merged_; }
    // An identifier of program text, entered in the index (underlined where a mark
    // says it is defined), and where it links to.
    IdentifierLink identifier(const ASCII_CODE* p, int n, Mark mark);
    // An identifier of "|...|" in commentary: where it links to, if rvorpex read it
    // in the program; not entered in the index.
    IdentifierLink mention(const ASCII_CODE* p, int n);
    // An index entry "@^", "@." or "@:".
    void index_entry(char kind, const ASCII_CODE* p, int n) { add_to_index(kind, p, n, false); }
    // A module name read in program text, at column `loc` of the `merged`th line;
    // valid until the next call.
    NameShown module_name(std::int64_t merged, int loc, const ASCII_CODE* written, int n);

  private:
    enum class Part { front, commentary, definitions, header, program };

    void begin_module(int n, const ModuleStart& s, const ASCII_CODE* b, int& k, int to);
    void end_module();
    void segment(const ASCII_CODE* b, int from, int to);
    int commentary_run(const ASCII_CODE* b, int k, int to);
    int definitions_run(const ASCII_CODE* b, int k, int to);
    int header_run(const ASCII_CODE* b, int k, int to);
    int program_run(const ASCII_CODE* b, int k, int to);
    int next_part_at(int k, int to);
    int open_part(const ASCII_CODE* b, int k, int to);
    void open_definition(Definition kind, bool rejected);
    void open_header(int k, bool assembler);
    void open_program(bool named, bool assembler);
    void close_part();
    void open_paragraph();
    void close_paragraph();
    void end_of_line();
    void place_replaced(const ASCII_CODE* b, int from, int to, std::int64_t merged, bool changing);
    void hold_replaced();

    const NameRead* name_read_at(std::int64_t merged, int loc);
    NameShown shown(NAME_POINTER p, bool clean, const ASCII_CODE* written, int n,
                    std::string& full);
    IndexEntry* add_to_index(char kind, const ASCII_CODE* p, int n, bool underlined);
    IdentifierLink link_of(IndexEntry& e, Mark mark);
    std::vector<NameLine> name_lines(std::vector<std::string>& full);
    bool append_blanks_as_one(const ASCII_CODE* p, int n);
    class Index;
    void order_index();
    // An identifier of the index with its Pascal spelling and its text, letter case
    // aside.
    struct SpelledEntry {
        std::string pascal;
        std::string text;
        IndexEntry* entry;
    };
    void find_aliases(std::vector<IndexEntry*>& entries);
    void report_group(std::span<const SpelledEntry> group);
    void warn_of_group(std::span<const SpelledEntry> group, bool reserved);
    bool is_macro_name(std::string_view text) const;

    ShownMessage shown_message(std::size_t k) const;
    void place_messages(Front& front);
    void tell_messages_here();
    void tell_module_lines();

    const Reading& r_;
    BookForm& form_;
    std::string source_, change_;

    Part part_ = Part::front;
    int module_ = 0;
    ModuleStarts::Cursor starts_;
    Titles::Cursor titles_;
    Places::Cursor parts_;
    std::size_t next_name_ = 0;
    std::int64_t merged_ = 0;
    bool paragraph_open_ = false;
    bool program_empty_ = false;    // nothing of the program part written yet
    NAME_POINTER program_name_ = 0; // the name this module's program part defines first
    // The module name that opens a program part, while it is read.
    std::int64_t header_line_ = 0;
    int header_loc_ = 0;
    bool header_assembler_ = false;
    std::string header_name_;
    std::string full_name_; // the full name module_name showed last

    std::unordered_map<std::string, IndexEntry> identifiers_;
    std::vector<IndexEntry*> identifiers_in_order_;
    EntryLog entries_; // "@^", "@." and "@:"
    std::string key_;
    int anchors_ = 0; // anchors given so far
    // Replaced lines not yet placed, and those placed in the module open.
    ReplacedLines replaced_pending_, replaced_held_;

    // The map: messages waiting for their line, and the module's Pascal lines.
    const ReadingTrace* trace_;
    std::string source_shown_, change_shown_;
    bool had_program_ = false;            // the module open has a program part
    std::vector<std::size_t> by_reading_; // messages placed by the reading's count, in order
    std::vector<std::size_t> in_file_[2]; // phase-two messages by their line: source, change file
    std::size_t next_by_reading_ = 0;
    std::size_t next_in_file_[2] = {0, 0};
    std::int32_t dropped_before_[2] = {0, 0}; // "@s" lines the map had counted before this reading
    std::vector<const ShownMessage*> here_;
    std::vector<ShownMessage> shown_;
};

// The Pascal spelling of an index entry that shows one (an identifier with Cyrillic
// letters); empty for the others.
std::string pascal_spelling(const IndexEntry& e);

// Reads the input again, line by line, into `book`.
void read_into(Book& book, const Reading& reading, const std::string& source,
               const std::string& change);

} // namespace doc
