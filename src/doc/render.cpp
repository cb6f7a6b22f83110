// The two renderers of module parts: commentary markup and highlighted program text.
#include "doc/render.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "doc/text.h"
#include "scan/scan.h"

namespace doc {

namespace {

// These are spelled as UTF-8 bytes and appended to the output directly, without passing through
// html_char or append_html.
constexpr std::string_view NO_BREAK_SPACE = "\xC2\xA0";
constexpr std::string_view EM_DASH = "\xE2\x80\x94";
constexpr std::string_view EN_DASH = "\xE2\x80\x93";
constexpr std::string_view IDENTICAL = "\xE2\x89\xA1";   // ≡
constexpr std::string_view LEFT_ANGLE = "\xE2\x9F\xA8";  // ⟨
constexpr std::string_view RIGHT_ANGLE = "\xE2\x9F\xA9"; // ⟩

using scan::ID_CHARS;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
// The code is used as an index into ID_CHARS, so it must not be negative. Digits are ruled out
// here because they may continue an identifier but not start one.
bool is_id_start(int c) { return ID_CHARS[c] && !is_digit(c); }
// Only capitals count: after @" the text 1F is taken whole, while 1f stops after the 1.
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'A' && c <= 'F'); }
bool is_ascii_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The column of the "@>" that closes a control text begun before `k`; `to` if none.
int find_close(const ASCII_CODE* line, int k, int to) {
    // Both signs must lie before `to`, so a match is at most `to` - 2 and the result `to` can only
    // mean that none was found.
    for (; k + 1 < to; ++k)
        if (line[k] == '@' && line[k + 1] == '>') return k;
    return to;
}

// A quiet rendering of a control code that has no text of its own.
void quiet(std::string& out, std::string_view code, std::string_view title) {
    // Both arguments go out as they are, so a caller passes them already escaped, as with the
    // "&amp;" of "@&".
    out += "<span class=\"q\" title=\"";
    out += title;
    out += "\">";
    out += code;
    out += "</span>";
}

// Words added here must be in lower case, letters only, and at most 14 long: is_reserved_word
// rejects longer ones before it looks, and RESERVED_LENGTHS has 16 bits for each letter.
constexpr std::string_view RESERVED[] = {"absolute",   "and",
                                         "array",      "asm",
                                         "begin",      "case",
                                         "const",      "constructor",
                                         "destructor", "div",
                                         "do",         "downto",
                                         "else",       "end",
                                         "external",   "file",
                                         "for",        "forward",
                                         "function",   "goto",
                                         "if",         "implementation",
                                         "in",         "inherited",
                                         "inline",     "interface",
                                         "label",      "mod",
                                         "nil",        "not",
                                         "object",     "of",
                                         "or",         "packed",
                                         "procedure",  "program",
                                         "record",     "repeat",
                                         "set",        "shl",
                                         "shr",        "string",
                                         "then",       "to",
                                         "type",       "unit",
                                         "until",      "uses",
                                         "var",        "while",
                                         "with",       "xor"};

// For each first letter, the lengths of the reserved words that begin with it, as
// bits: most identifiers are told apart by these two alone.
constexpr std::array<std::uint16_t, 26> RESERVED_LENGTHS = [] {
    std::array<std::uint16_t, 26> t{};
    // For "a" the words absolute, and, array and asm set bits 8, 3 and 5, which gives 256 + 8 + 32
    // = 296.
    for (std::string_view r : RESERVED) t[r[0] - 'a'] |= static_cast<std::uint16_t>(1 << r.size());
    return t;
}();

} // namespace

bool is_reserved_word(const ASCII_CODE* p, int n) {
    // The bounds on n keep the shift below within 16 bits and the copy within `lower`; the letter
    // test keeps the table index within 0..25.
    if (n < 2 || n > 14 || !is_ascii_letter(p[0])) return false;
    // Setting bit 0x20 turns a capital into its small letter. "Andy" fails here, as no word in "a"
    // has length 4; "add" passes, since "and" has length 3, and is refused only by the search of
    // the list.
    if (!(RESERVED_LENGTHS[(p[0] | 0x20) - 'a'] & (1 << n))) return false;
    char lower[16];
    for (int k = 0; k < n; ++k) {
        int c = p[k];
        if (!is_ascii_letter(c)) return false;
        lower[k] = static_cast<char>(c | 0x20);
    }
    std::string_view word(lower, static_cast<std::size_t>(n));
    for (std::string_view r : RESERVED)
        if (r == word) return true;
    return false;
}

// ---------------------------------------------------------------- program text

void Code::reset() {
    // Only what carries over from line to line is cleared. The place of a name needs no clearing,
    // because render_at sets it whenever it opens one.
    comment_depth_ = 0;
    open_text_ = 0;
    name_length_ = 0;
    mark_next_ = Mark::plain;
}

// Renders columns `from` up to `to` and returns where it stopped: `to` when all was taken,
// otherwise the column of the "|" or "@" that the caller must handle. A comment or control text
// left open by the line before is continued first; at most one of the two is open, since
// render_comment never opens a control text.
int Code::render(const ASCII_CODE* line, int from, int to, std::string& out, bool stop_at_major) {
    int k = from;
    if (open_text_ != 0) k = render_until_close(line, k, to, out);
    if (comment_depth_ > 0 && k < to) k = render_comment(line, k, to, out);
    while (k < to) {
        ASCII_CODE c = line[k];
        ASCII_CODE next = k + 1 < to ? line[k + 1] : charset::BLANK;
        // Strings and comments are consumed whole by their own methods, so a bar inside them does
        // not end inline code.
        if (inline_ && c == '|') return k;
        if (c == '@') {
            // This comes before render_at, so that nothing of the major code has been written when
            // the caller takes over at its "@".
            if (stop_at_major && is_major(next)) return k;
            k = render_at(line, k, to, out);
        } else if (is_id_start(c)) {
            k = render_identifier(line, k, to, out);
        } else if (is_digit(c)) {
            k = render_number(line, k, to, out);
        } else if (c == '\'' || c == '"') {
            k = render_string(line, k, to, out);
        } else if (c == '{') {
            out += "<span class=\"cm\">{";
            // The opening brace is counted here and skipped by passing k + 1; render_comment would
            // otherwise count it a second time.
            comment_depth_ = 1;
            k = render_comment(line, k + 1, to, out);
        } else if (c == '/' && next == '/') {
            out += "<span class=\"cm\">";
            // Such a comment ends with the range, so it leaves no state behind, and its text is
            // escaped only, not set as commentary.
            append_html(out, line + k, to - k);
            out += "</span>";
            k = to;
        } else if ((c == '(' && next == '*') || (c == '*' && next == ')')) {
            // These pairs are only shown as marks: no comment is opened, and what stands between
            // them is still rendered as program text.
            quiet(out, c == '(' ? "(*" : "*)", "комментарий в Pascal");
            k += 2;
        } else if (c == '=' && next == '=') {
            out += IDENTICAL;
            k += 2;
        } else {
            out += html_char(c);
            ++k;
        }
    }
    return to;
}

void Code::finish(std::string& out) {
    if (comment_depth_ > 0) {
        // Commentary goes first because its elements are nested inside the comment's span.
        finish_commentary(out);
        out += "</span>";
    }
    // A name or index entry that never met its "@>" is still reported with the text collected so
    // far.
    if (open_text_ != 0) end_until_close(out);
    reset();
}

void Code::suspend(std::string& out) const {
    // Only a comment or an open "@t" has an element open in the output. The other control texts
    // write nothing until they end, so there is nothing to close for them.
    if (comment_depth_ == 0 && open_text_ != 't') return;
    // Inner elements close before the span, and resume() opens them in the reverse order. Neither
    // changes the state, so the rendering goes on as if it had not been interrupted.
    if (comments_) comments_->suspend(out);
    out += "</span>";
}

void Code::resume(std::string& out) const {
    if (comment_depth_ > 0)
        out += "<span class=\"cm\">";
    else if (open_text_ == 't')
        out += "<span class=\"tx\">";
    else
        return;
    if (comments_) comments_->resume(out);
}

void Code::render_commentary(const ASCII_CODE* line, int from, int to, std::string& out) {
    // Without a Commentary the text is escaped and its markup is shown as typed.
    if (comments_)
        comments_->render(line, from, to, out);
    else
        append_html(out, line + from, to - from);
}

void Code::finish_commentary(std::string& out) {
    if (comments_) comments_->finish(out);
}

int Code::render_identifier(const ASCII_CODE* line, int k, int to, std::string& out) {
    int start = k;
    ASCII_CODE seen = 0; // any code of the upper half sets its top bit
    while (k < to && ID_CHARS[line[k]]) seen |= line[k++];
    int n = k - start;
    // A reserved word is not reported and leaves mark_next_ as it is, so in "@!procedure p" the
    // mark falls on p.
    if (is_reserved_word(line + start, n)) {
        out += "<b>";
        append_html(out, line + start, n);
        out += "</b>";
        return k;
    }
    IdentifierLink link;
    if (events.identifier) link = events.identifier(events.context, line + start, n, mark_next_);
    open_link(link, mark_next_ != Mark::plain, out);
    // Letters, digits and "_" of ASCII are their own HTML.
    if (seen < 128)
        out.append(reinterpret_cast<const char*>(line + start), static_cast<std::size_t>(n));
    else
        append_html(out, line + start, n);
    // This must mirror open_link: a link to another place wraps the italic element, while an
    // anchor or an unlinked identifier is the italic element alone.
    out += link.anchor != 0 && !link.here ? "</i></a>" : "</i>";
    mark_next_ = Mark::plain;
    return k;
}

// An identifier opens as a link to where it is defined, or, where it is defined, as
// the anchor; either with its Pascal spelling as a tooltip.
void Code::open_link(const IdentifierLink& link, bool underlined, std::string& out) {
    if (link.anchor == 0) {
        out += underlined ? "<i class=\"df\">" : "<i>";
        return;
    }
    // Anchor 12 gives the id "d12" at the definition and a link to "#d12" elsewhere. The
    // definition itself takes the class "df" whether or not it was marked.
    out += link.here ? "<i class=\"df\" id=\"d" : "<a href=\"#d";
    append_int(out, link.anchor);
    out += "\" title=\"";
    if (link.macro)
        out += "макрос";
    else
        append_html(out, link.spelling);
    out += link.here ? "\">" : underlined ? "\"><i class=\"df\">" : "\"><i>";
}

int Code::render_number(const ASCII_CODE* line, int k, int to, std::string& out) {
    int start = k;
    while (k < to && is_digit(line[k])) ++k;
    // A point belongs to the number only when a digit follows, so in "1..5" the number ends after
    // 1 and the two points are left to render().
    if (k + 1 < to && line[k] == '.' && is_digit(line[k + 1])) {
        ++k;
        while (k < to && is_digit(line[k])) ++k;
    }
    // The exponent is taken only when it has a digit: "3.14e-5" is one number, but "2end" is the
    // number 2 and then the word "end".
    if (k < to && (line[k] == 'e' || line[k] == 'E')) {
        int j = k + 1;
        if (j < to && (line[j] == '+' || line[j] == '-')) ++j;
        if (j < to && is_digit(line[j])) {
            k = j;
            while (k < to && is_digit(line[k])) ++k;
        }
    }
    out += "<span class=\"nm\">";
    append_html(out, line + start, k - start);
    out += "</span>";
    return k;
}

int Code::render_string(const ASCII_CODE* line, int k, int to, std::string& out) {
    ASCII_CODE quote = line[k];
    int j = k + 1;
    while (j < to) {
        if (line[j] == quote) {
            // A doubled quote stands for one inside the string, so 'don''t' is a single string.
            // One that is not closed runs to `to` and is not continued on the next line.
            if (j + 1 < to && line[j + 1] == quote) {
                j += 2;
                continue;
            }
            ++j;
            break;
        }
        ++j;
    }
    out += quote == '"' ? "<span class=\"st pool\">" : "<span class=\"st\">";
    append_html(out, line + k, j - k);
    out += "</span>";
    return j;
}

// The text of a comment "{...}" from k on, set as commentary: braces nest, and a
// backslash or "@" takes the character after it along.
int Code::render_comment(const ASCII_CODE* line, int k, int to, std::string& out) {
    // The braces are matched first and the stretch is then handed to the commentary in one piece.
    // In "{a {b} c}" the depth goes 1, 2, 1, 0, and it is kept between calls, so a comment may
    // span lines.
    int j = k;
    while (j < to) {
        ASCII_CODE c = line[j++];
        if (c == '@') {
            if (j < to) ++j;
        } else if (c == '\\') {
            // An "@" after a backslash is left for the next step, where it takes its own follower
            // along; in "\@}" the brace is therefore not counted.
            if (j < to && line[j] != '@') ++j;
        } else if (c == '{') {
            ++comment_depth_;
        } else if (c == '}') {
            if (--comment_depth_ == 0) {
                // The range ends before the closing brace, at j - 1. Whatever the commentary still
                // has open is finished before the brace and the end of the span are written.
                render_commentary(line, k, j - 1, out);
                finish_commentary(out);
                out += "}</span>";
                return j;
            }
        }
    }
    // The comment goes on past this range: the depth stays above 0 and the span stays open for the
    // next call.
    render_commentary(line, k, to, out);
    return to;
}

int Code::render_at(const ASCII_CODE* line, int k, int to, std::string& out) {
    ASCII_CODE c = k + 1 < to ? line[k + 1] : charset::BLANK;
    switch (c) {
        case '\'':
        case '"': {
            // The prefix is replaced by a subscript for the base: @'17 is shown as 17 with a small
            // 8.
            int j = k + 2;
            while (j < to &&
                   (c == '"' ? is_hex_digit(line[j]) : (line[j] >= '0' && line[j] <= '7')))
                ++j;
            out += "<span class=\"nm\">";
            append_html(out, line + k + 2, j - k - 2);
            out += c == '"' ? "<sub>16</sub></span>" : "<sub>8</sub></span>";
            return j;
        }
        case '=': {
            int j = k + 2;
            // "@@" is stepped over as a pair, so in "@=a@@b@>" the text is "a@@b". An "@" before
            // another sign ends the text, whatever that sign is.
            while (j + 1 < to && !(line[j] == '@' && line[j + 1] != '@'))
                j += line[j] == '@' ? 2 : 1;
            bool closed = j + 1 < to && line[j] == '@';
            // Without an end, the text takes the rest of the range, including a lone "@" in its
            // last column.
            if (!closed) j = to;
            int end = closed ? j + 2 : to;
            out += "<span class=\"lt\">";
            append_html(out, line + k + 2, j - k - 2);
            out += "</span>";
            return end;
        }
        case 't':
        case 'T':
        case '^':
        case '.':
        case ':':
        case '<':
        case '(':
            open_text_ = static_cast<char>(c == 'T' ? 't' : c);
            // The place of the "@" is remembered because the "@>" may come on a later line, and
            // the module_name event is given the place where the name began.
            name_loc_ = k;
            name_line_ = line_tag;
            name_length_ = 0;
            if (open_text_ == 't') out += "<span class=\"tx\">";
            return render_until_close(line, k + 2, to, out);
        case '!':
            quiet(out, "@!", "определение в указателе");
            mark_next_ = Mark::marked;
            return k + 2;
        case '\\': quiet(out, "@\\", "разрыв строки"); return k + 2;
        case '&': quiet(out, "@&amp;", "склейка"); return k + 2;
        case '$': quiet(out, "@$", "контрольная сумма пула"); return k + 2;
        case '{': quiet(out, "@{", "открывающая скобка комментария"); return k + 2;
        case '}': quiet(out, "@}", "закрывающая скобка комментария"); return k + 2;
        case '@': out += '@'; return k + 2;
        default:
            out += '@';
            if (k + 1 < to) out += html_char(c);
            // An "@" in the last column has no follower: k + 2 would then be one past `to`, so the
            // result is held to `to`.
            return k + 2 <= to ? k + 2 : to;
    }
}

// The text of an open "@t", "@^", "@.", "@:", "@<" or "@(" from k up to its "@>".
int Code::render_until_close(const ASCII_CODE* line, int k, int to, std::string& out) {
    // Text of "@t" is written as it is read; the text of the others is gathered in name_ and
    // delivered by end_until_close.
    int close = find_close(line, k, to);
    if (open_text_ == 't') {
        render_commentary(line, k, close, out);
    } else {
        // An opening line enters at column 2 or later, so k is 0 only on a continuation line. The
        // line break then counts as one space between words.
        if (name_length_ > 0 && k == 0 && name_length_ < MAX_NAME) name_[name_length_++] = ' ';
        // A name that is too long is cut at MAX_NAME, but its close was already found above, so
        // rendering still goes on at the right column.
        for (int j = k; j < close && name_length_ < MAX_NAME; ++j) {
            // Leading spaces are dropped and runs become one: "  a   b" is kept as "a b". A space
            // left at the end is removed in end_until_close.
            if (line[j] == ' ' && (name_length_ == 0 || name_[name_length_ - 1] == ' ')) continue;
            name_[name_length_++] = line[j];
        }
    }
    // open_text_ stays set here, which makes the next call of render() continue this text.
    if (close == to) return to;
    end_until_close(out);
    open_text_ = 0;
    return close + 2;
}

void Code::end_until_close(std::string& out) {
    while (name_length_ > 0 && name_[name_length_ - 1] == ' ') --name_length_;
    switch (open_text_) {
        case 't':
            finish_commentary(out);
            out += "</span>";
            break;
        case '<':
        case '(':
            if (events.module_name) {
                // The handler writes the reference into `out` itself; the plain form in angle
                // brackets below serves only when there is no handler.
                events.module_name(events.context, name_line_, name_loc_, name_, name_length_, out);
            } else {
                out += "<span class=\"mr\">";
                out += LEFT_ANGLE;
                append_html(out, name_, name_length_);
                out += RIGHT_ANGLE;
                out += "</span>";
            }
            break;
        default:
            // Index entries leave no trace in the rendered text; they are only reported.
            if (events.index_entry)
                events.index_entry(events.context, open_text_, name_, name_length_);
            break;
    }
    open_text_ = 0;
    name_length_ = 0;
}

// ---------------------------------------------------------------- commentary

void Commentary::reset() {
    in_code_ = false;
    tt_depth_ = 0;
    // Resetting runs one way, from commentary to its code. Code::reset does not call back into a
    // Commentary, so this cannot loop.
    code_->reset();
}

void Commentary::render(const ASCII_CODE* line, int from, int to, std::string& out) {
    int k = from;
    // Typewriter text and code are never open together, as "\.{" is recognised only outside code
    // and "|" has no meaning inside typewriter text.
    if (tt_depth_ > 0) k = render_typewriter(line, k, to, out);
    while (k < to) {
        if (in_code_) {
            k = code_->render(line, k, to, out, false);
            // With stop_at_major false, the closing bar is the only thing that stops the code
            // early. It is stepped over here; otherwise the code stays open for the next line.
            if (k < to) {
                code_->finish(out);
                out += "</code>";
                in_code_ = false;
                ++k;
            }
            continue;
        }
        ASCII_CODE c = line[k];
        ASCII_CODE next = k + 1 < to ? line[k + 1] : charset::BLANK;
        switch (c) {
            case '|':
                out += "<code>";
                in_code_ = true;
                // Each stretch of code starts afresh, so nothing is inherited from an earlier one.
                code_->reset();
                ++k;
                break;
            case '\\': k = render_backslash(line, k, to, out); break;
            case '@': k = render_at(line, k, to, out); break;
            case '~':
                out += NO_BREAK_SPACE;
                ++k;
                break;
            case '-':
                // Three hyphens are tested before two, or "---" would come out as an en dash and a
                // hyphen. Four give an em dash and a hyphen.
                if (next == '-' && k + 2 < to && line[k + 2] == '-') {
                    out += EM_DASH;
                    k += 3;
                } else if (next == '-') {
                    out += EN_DASH;
                    k += 2;
                } else {
                    out += '-';
                    ++k;
                }
                break;
            // The call returns how many codes it took, and the loop moves on by that number, so it
            // has to be above 0.
            default: k += append_html_to_markup(out, line + k, to - k);
        }
    }
}

void Commentary::finish(std::string& out) {
    if (in_code_) {
        // The code finishes first, as it may have a comment's span open inside the code element.
        code_->finish(out);
        out += "</code>";
    }
    if (tt_depth_ > 0) out += "</code>";
    in_code_ = false;
    tt_depth_ = 0;
}

void Commentary::suspend(std::string& out) const {
    // The closing order is that of finish(), but the flags stay set so that resume() knows what to
    // open again.
    if (in_code_) {
        code_->suspend(out);
        out += "</code>";
    }
    if (tt_depth_ > 0) out += "</code>";
}

void Commentary::resume(std::string& out) const {
    // One element is opened whatever the depth, since inner braces are plain text; the depth
    // itself is kept so that the closing brace is still found.
    if (tt_depth_ > 0) out += TYPEWRITER_OPEN;
    if (in_code_) {
        out += "<code>";
        code_->resume(out);
    }
}

int Commentary::render_backslash(const ASCII_CODE* line, int k, int to, std::string& out) {
    if (k + 2 < to && line[k + 1] == '.' && line[k + 2] == '{') {
        out += TYPEWRITER_OPEN;
        tt_depth_ = 1;
        return render_typewriter(line, k + 3, to, out);
    }
    int j = k + 1;
    while (j < to && is_ascii_letter(line[j])) ++j;
    // The sign is taken along with its backslash, so the bar of "\|" does not open code. Control
    // words such as "\TeX" are shown as typed.
    if (j == k + 1 && j < to) ++j; // a backslash and one sign
    append_html(out, line + k, j - k);
    return j;
}

// Typewriter text up to the brace that closes "\.{": a backslash takes the
// character after it as it is.
int Commentary::render_typewriter(const ASCII_CODE* line, int k, int to, std::string& out) {
    while (k < to) {
        ASCII_CODE c = line[k];
        // An escaped brace is shown but not counted: "\.{a\}b}" gives "a}b". A backslash in the
        // last column is shown as itself.
        if (c == '\\' && k + 1 < to) {
            out += html_char(line[k + 1]);
            k += 2;
            continue;
        }
        ++k;
        if (c == '{') {
            // Inner braces are counted and shown; the one that brings the depth to 0 closes the
            // element and is not shown.
            ++tt_depth_;
        } else if (c == '}' && --tt_depth_ == 0) {
            out += "</code>";
            return k;
        }
        out += html_char(c);
    }
    return to;
}

int Commentary::render_at(const ASCII_CODE* line, int k, int to, std::string& out) {
    ASCII_CODE c = k + 1 < to ? line[k + 1] : charset::BLANK;
    if (c == '@') {
        out += '@';
        return k + 2;
    }
    if (c == '^' || c == '.' || c == ':' || c == 't' || c == 'T') {
        // Unlike in Code, a control text here is not carried to the next line: without an "@>" it
        // ends with the range.
        int close = find_close(line, k + 2, to);
        if (c == 't' || c == 'T')
            append_html(out, line + k + 2, close - k - 2);
        else if (events.index_entry)
            events.index_entry(events.context, static_cast<char>(c), line + k + 2, close - k - 2);
        return close == to ? to : close + 2;
    }
    out += '@';
    if (k + 1 < to) out += html_char(c);
    return k + 2 <= to ? k + 2 : to;
}

} // namespace doc
