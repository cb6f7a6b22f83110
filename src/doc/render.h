// Rendering of one part of a module, a line at a time: the commentary markup and
// the highlighted program text. Both keep their state from line to line and tell
// their owner of identifiers, index entries and module names through Events.
#pragma once

#include <string>
#include <string_view>

#include "charset/charset.h"
#include "doc/book.h"
#include "doc/text.h"

namespace doc {

using charset::ASCII_CODE;

// Typewriter text ("\.{...}" and "@." entries) is code in the commentary's flow,
// set without the shading of program text; it closes with "</code>".
constexpr std::string_view TYPEWRITER_OPEN = "<code class=\"tt\">";

// What the renderers report besides the HTML they write. Any pointer may be null.
struct Events {
    void* context = nullptr;
    // An identifier of the program text, underlined where a mark says it is defined:
    // where it links to.
    IdentifierLink (*identifier)(void* context, const ASCII_CODE* p, int n, Mark mark) = nullptr;
    // An index entry "@^", "@." or "@:" (kind is the character after "@").
    void (*index_entry)(void* context, char kind, const ASCII_CODE* p, int n) = nullptr;
    // Writes a module name that began with "@<" or "@(" at column `loc` of the line
    // that had `line_tag` (see Code::line_tag).
    void (*module_name)(void* context, long long line_tag, int loc, const ASCII_CODE* p, int n,
                        std::string& out) = nullptr;
};

// Pascal reserved words, in any letter case.
bool is_reserved_word(const ASCII_CODE* p, int n);

class Commentary;

// Program text: reserved words, identifiers, numbers, strings, comments and the
// control codes of program parts.
class Code {
  public:
    static constexpr int MAX_NAME = MAX_SHOWN_NAME;

    // `comments` renders the text of comments (null: as it is); `inline_bars` makes
    // "|" end the text (program text inside commentary).
    Code(Commentary* comments, bool inline_bars) : comments_(comments), inline_(inline_bars) {}
    void reset();
    // Renders line[from, to). With stop_at_major, stops at the "@" of a control code
    // that opens a definition or a program part and returns its column; else returns
    // `to` (or, inline, the column of the closing "|").
    int render(const ASCII_CODE* line, int from, int to, std::string& out, bool stop_at_major);
    // Closes whatever is open at the end of the part.
    void finish(std::string& out);
    // The next identifier is the name of a definition.
    void define_next() { mark_next_ = Mark::defined; }
    // Closes the elements left open at the end of a line, and opens them again at the
    // start of the next: a line of program text is an element of its own.
    void suspend(std::string& out) const;
    void resume(std::string& out) const;
    // Something is open that finish would close.
    bool holds_open() const { return comment_depth_ > 0 || open_text_ != 0; }
    Events events;
    long long line_tag = 0; // set by the owner for each line; told with module names

  private:
    int render_at(const ASCII_CODE* line, int k, int to, std::string& out);
    int render_control(const ASCII_CODE* line, int k, int to, std::string& out);
    int render_identifier(const ASCII_CODE* line, int k, int to, std::string& out);
    void open_link(const IdentifierLink& link, bool underlined, std::string& out);
    int render_number(const ASCII_CODE* line, int k, int to, std::string& out);
    int render_string(const ASCII_CODE* line, int k, int to, std::string& out);
    int render_comment(const ASCII_CODE* line, int k, int to, std::string& out);
    int render_until_close(const ASCII_CODE* line, int k, int to, std::string& out);
    void end_until_close(std::string& out);
    void render_commentary(const ASCII_CODE* line, int from, int to, std::string& out);
    void finish_commentary(std::string& out);

    Commentary* comments_;
    bool inline_;
    int comment_depth_ = 0;   // inside "{...}" at this depth (0: not)
    char open_text_ = 0;      // inside "@t", "@^", "@.", "@:", "@<" or "@(" until "@>"
    int name_loc_ = 0;        // column of the "@" of the module name being read
    long long name_line_ = 0; // line_tag of its line
    ASCII_CODE name_[MAX_NAME];
    int name_length_ = 0;
    Mark mark_next_ = Mark::plain; // how the next identifier stands
};

// Commentary: paragraphs are the caller's; this renders the markup within them.
class Commentary {
  public:
    explicit Commentary(Code* inline_code) : code_(inline_code) {}
    void reset();
    // Renders line[from, to) in HTML.
    void render(const ASCII_CODE* line, int from, int to, std::string& out);
    // Closes inline program text or typewriter text left open.
    void finish(std::string& out);
    // As Code::suspend and Code::resume.
    void suspend(std::string& out) const;
    void resume(std::string& out) const;
    Events events;

  private:
    int render_backslash(const ASCII_CODE* line, int k, int to, std::string& out);
    int render_at(const ASCII_CODE* line, int k, int to, std::string& out);
    int render_typewriter(const ASCII_CODE* line, int k, int to, std::string& out);

    Code* code_;
    bool in_code_ = false; // between "|" and "|"
    int tt_depth_ = 0;     // inside "\.{...}" at this brace depth (0: not)
};

} // namespace doc
