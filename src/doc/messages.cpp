// --messages: the compiler's output is kept in a private temporary file while the
// places of its messages are collected, the source is read and those places traced
// once, and the output is read again and written out with each message in source
// terms. Memory stays bounded: a line is held only up to LONGEST_MESSAGE bytes.
#include "doc/messages.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <unordered_map>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "file_names/file_names.h"
#include "memory/memory.h"
#include "output/output.h"
#include "run/run.h"

namespace doc {

namespace {

using charset::ASCII_CODE;
using charset::SIXTEEN_BITS;
using diagnostics::print;
using diagnostics::print_int;
using diagnostics::print_nl;
using diagnostics::print_raw;

constexpr std::size_t BLOCK = 1 << 16; // standard input and the temporary file are read so

// ---------------------------------------------------------------- locations

// A number of one or more digits at `i`, from 1 on; `i` moves past it.
bool number_at(std::string_view s, std::size_t& i, std::int64_t& n) {
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), n);
    if (ec != std::errc() || n <= 0) return false;
    i = static_cast<std::size_t>(end - s.data());
    return true;
}

bool char_at(std::string_view s, std::size_t i, char c) { return i < s.size() && s[i] == c; }

// "(LINE)" or "(LINE,COL)" at `open`, then " " or ": ".
bool parenthesised_location(std::string_view line, std::size_t open, Located& m) {
    std::size_t i = open + 1;
    std::int64_t l = 0, c = 0;
    if (!number_at(line, i, l)) return false;
    if (char_at(line, i, ',') && !number_at(line, ++i, c)) return false;
    if (!char_at(line, i++, ')')) return false;
    if (char_at(line, i, ':') && char_at(line, i + 1, ' '))
        i += 2;
    else if (char_at(line, i, ' '))
        i += 1;
    else if (i != line.size())
        return false;
    m = {line.substr(0, open), l, c, line.substr(i)};
    return true;
}

// ":LINE:COL:" at `colon`, then maybe one blank.
bool colon_location(std::string_view line, std::size_t colon, Located& m) {
    std::size_t i = colon + 1;
    std::int64_t l = 0, c = 0;
    if (!number_at(line, i, l) || !char_at(line, i, ':')) return false;
    if (!number_at(line, ++i, c) || !char_at(line, i++, ':')) return false;
    if (char_at(line, i, ' ')) ++i;
    m = {line.substr(0, colon), l, c, line.substr(i)};
    return true;
}

// The name of a file without its folder.
std::string_view without_folder(std::string_view name) {
    std::size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// A line without its line end (LF, or CR LF).
std::string_view without_line_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Whether a message's file is the Pascal file: by its name, by its name without the
// folder (as Free Pascal names it), or as another name of the same file.
class PascalName {
  public:
    explicit PascalName(const std::string& pascal)
        : pascal_(pascal), bare_(without_folder(pascal)) {}
    bool named_by(std::string_view file) {
        if (file == last_) return last_named_;
        last_ = file;
        last_named_ = file == pascal_ || file == bare_ || platform::same_file(last_, pascal_);
        return last_named_;
    }

  private:
    std::string pascal_, bare_;
    std::string last_;
    bool last_named_ = false;
};

// ---------------------------------------------------------------- lines in pieces

// Takes the lines that a splitter hands on.
class LineTaker {
  public:
    virtual void line(std::string_view whole) = 0;  // a line with its end, if any
    virtual void piece(std::string_view bytes) = 0; // part of a line too long to hold

  protected:
    ~LineTaker() = default;
};

// Cuts a stream of blocks into lines: a line of at most LONGEST_MESSAGE bytes is
// handed on whole, a longer one in pieces as they come.
class LineSplitter {
  public:
    explicit LineSplitter(LineTaker& taker) : taker_(taker) {}

    void take(std::string_view bytes) {
        while (!bytes.empty()) {
            std::size_t end = bytes.find('\n');
            bool ends = end != std::string_view::npos;
            std::string_view part = bytes.substr(0, ends ? end + 1 : bytes.size());
            bytes.remove_prefix(part.size());
            add(part, ends);
        }
    }
    // The last line, when the input does not end with a line end.
    void finish() {
        if (!held_.empty()) taker_.line(held_);
        held_.clear();
        long_ = false;
    }

  private:
    void add(std::string_view part, bool ends) {
        if (!long_ && held_.size() + part.size() <= LONGEST_MESSAGE) {
            held_.append(part);
            if (ends) finish();
            return;
        }
        if (!held_.empty()) taker_.piece(held_);
        held_.clear();
        taker_.piece(part);
        long_ = !ends;
    }

    LineTaker& taker_;
    std::string held_;
    bool long_ = false; // the line being read is handed on in pieces
};

// ---------------------------------------------------------------- the first reading

// Collects the places of the messages on the Pascal file, up to MOST_MESSAGES.
class Collector final : public LineTaker {
  public:
    explicit Collector(const std::string& pascal) : pascal_(pascal) {}
    void line(std::string_view whole) override {
        Located m;
        if (!locate(without_line_end(whole), m) || !pascal_.named_by(m.file)) return;
        if (places.size() < MOST_MESSAGES)
            places.push_back({m.line, m.column});
        else
            past_bound = true;
    }
    void piece(std::string_view) override {}

    std::vector<PascalPlace> places;
    bool past_bound = false;

  private:
    PascalName pascal_;
};

// When the temporary file fails: what it holds up to `kept`, then the block it did not
// take, then the rest of standard input, all unchanged.
void pass_on_unchanged(platform::ScratchFile& file, std::uint64_t kept, std::string_view block,
                       platform::Console input) {
    print("! Не могу записать временный файл: сообщения оставлены как есть");
    print_nl();
    std::unique_ptr<char[]> buffer(new char[BLOCK]);
    if (file.rewind())
        while (kept > 0) {
            std::size_t n = file.read(
                buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(kept, BLOCK)));
            if (n == 0) break;
            print_raw({buffer.get(), n});
            kept -= n;
        }
    print_raw(block);
    while (std::size_t n = input.read(input.context, buffer.get(), BLOCK))
        print_raw({buffer.get(), n});
}

// Keeps standard input in the temporary file while the collector reads it; when the
// file fails, everything passes on unchanged and the answer is false.
bool keep_input(platform::Console input, platform::ScratchFile& file, Collector& collector) {
    LineSplitter lines(collector);
    std::unique_ptr<char[]> block(new char[BLOCK]);
    std::uint64_t kept = 0;
    bool made = file.create();
    while (std::size_t n = input.read(input.context, block.get(), BLOCK)) {
        if (!made || !file.write(block.get(), n)) {
            pass_on_unchanged(file, made ? kept : 0, {block.get(), n}, input);
            return false;
        }
        kept += n;
        lines.take({block.get(), n});
    }
    lines.finish();
    return true;
}

// ---------------------------------------------------------------- source spellings

// The source identifiers by their Pascal spelling, Latin letters made small as
// Pascal compares identifiers; aliases share one spelling.
class SourceSpellings {
  public:
    SourceSpellings() {
        for (SIXTEEN_BITS head : memory::HASH)
            for (memory::NAME_POINTER p = head; p != 0; p = memory::LINK[p])
                if (memory::ILK[p] == memory::ORDINARY_ILK) add(p);
    }
    // The identifiers spelled `word` in Pascal; null for none, and when the word is
    // already their source spelling, letter case aside (a Latin identifier).
    const std::vector<memory::NAME_POINTER>* of(std::string_view word) const {
        std::string key = folded(word);
        auto found = by_spelling_.find(key);
        if (found == by_spelling_.end()) return nullptr;
        for (memory::NAME_POINTER p : found->second)
            if (folded(codes_of(p)) != key) return &found->second;
        return nullptr;
    }

  private:
    static std::string folded(std::string_view text) {
        std::string s(text);
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return s;
    }
    static std::string codes_of(memory::NAME_POINTER p) {
        auto bytes = memory::name_bytes(p);
        return std::string(bytes.begin(), bytes.end());
    }
    // One entry per identifier that differs from the others in more than letter case.
    void add(memory::NAME_POINTER p) {
        std::string text = codes_of(p);
        ASCII_CODE spelled[output::MAX_ID_LENGTH + 2];
        int n = output::spell_identifier(reinterpret_cast<const ASCII_CODE*>(text.data()),
                                         static_cast<int>(text.size()), spelled);
        std::string key =
            folded({reinterpret_cast<const char*>(spelled), static_cast<std::size_t>(n)});
        std::vector<memory::NAME_POINTER>& alike = by_spelling_[key];
        for (memory::NAME_POINTER q : alike)
            if (folded(codes_of(q)) == folded(text)) return;
        alike.push_back(p);
        std::sort(alike.begin(), alike.end());
    }

    std::unordered_map<std::string, std::vector<memory::NAME_POINTER>> by_spelling_;
};

// ---------------------------------------------------------------- the second reading

bool starts_word(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool in_word(char c) { return starts_word(c) || (c >= '0' && c <= '9'); }

// Writes each message on the Pascal file in source terms and every other line as it is.
class Writer final : public LineTaker {
  public:
    Writer(const Reading& r, const SourceNames& names, const std::string& pascal, const Trace& t)
        : r_(r), names_(names), pascal_(pascal), trace_(t) {}

    void line(std::string_view whole) override {
        Located m;
        if (locate(without_line_end(whole), m) && pascal_.named_by(m.file)) {
            std::size_t k = next_++;
            if (trace_.fits && k < trace_.origins.size() && trace_.origins[k].found)
                return write_message(m, trace_.origins[k]);
        }
        print_raw(whole);
    }
    void piece(std::string_view bytes) override { print_raw(bytes); }

  private:
    void write_message(const Located& m, const Origin& o) {
        print_location(names_, o.spelled);
        write_words(m.words);
        print(m.words.empty() ? diagnostics::Text("(") : diagnostics::Text(" ("));
        print_module(r_, o.module);
        print(")");
        print_nl();
        print_expansions(names_, o);
    }

    // The compiler's words, with each identifier quoted in them ("x", 'x', `x') in its
    // source spelling, aliases joined by "/".
    void write_words(std::string_view words) {
        char quote = 0; // the quote open, if any
        for (std::size_t i = 0; i < words.size();) {
            char c = words[i];
            if (!in_word(c)) {
                quote = next_quote(quote, words, i);
                print_raw(words.substr(i++, 1));
                continue;
            }
            std::size_t end = i;
            while (end < words.size() && in_word(words[end])) ++end;
            write_word(words.substr(i, end - i), quote != 0);
            i = end;
        }
    }

    // The quote open after the character at i: a double quote opens and closes its
    // own; a single quote or a backquote opens after a non-letter (not "can't"), and
    // a single quote closes either.
    static char next_quote(char open, std::string_view words, std::size_t i) {
        char c = words[i];
        if (open == '"') return c == '"' ? 0 : open;
        if (open != 0) return c == '\'' ? 0 : open;
        if (c == '"') return c;
        if ((c == '\'' || c == '`') && (i == 0 || !in_word(words[i - 1]))) return c;
        return 0;
    }

    void write_word(std::string_view word, bool quoted) {
        const std::vector<memory::NAME_POINTER>* names =
            quoted && starts_word(word[0]) ? spellings().of(word) : nullptr;
        if (names == nullptr) return print_raw(word);
        for (std::size_t k = 0; k < names->size(); ++k) {
            if (k > 0) print("/");
            for (ASCII_CODE code : memory::name_bytes((*names)[k])) diagnostics::print_code(code);
        }
    }

    const SourceSpellings& spellings() {
        if (!spellings_) spellings_ = std::make_unique<SourceSpellings>();
        return *spellings_;
    }

    const Reading& r_;
    const SourceNames& names_;
    PascalName pascal_;
    const Trace& trace_;
    std::size_t next_ = 0; // the number of the next message on the Pascal file
    std::unique_ptr<SourceSpellings> spellings_;
};

// The second reading: every line of the temporary file, through the writer.
void write_again(platform::ScratchFile& kept, Writer& writer) {
    LineSplitter lines(writer);
    std::unique_ptr<char[]> block(new char[BLOCK]);
    if (!kept.rewind()) return;
    while (std::size_t n = kept.read(block.get(), BLOCK)) lines.take({block.get(), n});
    lines.finish();
}

// The places traced, or a message and the exit code when the Pascal file cannot be
// read, does not fit the source, or the reading ends fatally.
int trace_places(Reading& r, const SourceNames& names, const std::string& pascal,
                 const std::vector<PascalPlace>& places, Trace& t) {
    if (int code = check_where_file(pascal); code != 0) return code;
    try {
        t = quiet_trace(r, names, pascal, places);
    } catch (const diagnostics::RunEnded&) {
        print("! ZAQ-файл не прочитан до конца: сообщения оставлены как есть");
        print_nl();
        return diagnostics::HISTORY_FATAL;
    }
    if (t.fits) return diagnostics::HISTORY_CLEAN;
    print_misfit(pascal, names);
    return diagnostics::HISTORY_ERROR;
}

} // namespace

bool locate(std::string_view line, Located& m) {
    for (std::size_t k = 1; k < line.size(); ++k) {
        if (line[k] == '(' && parenthesised_location(line, k, m)) return true;
        if (line[k] == ':' && colon_location(line, k, m)) return true;
    }
    return false;
}

int messages(Reading& r, const SourceNames& names, const std::string& pascal_named,
             platform::Console input) {
    std::string pascal =
        pascal_named.empty()
            ? file_names::cut(run::output_base(names.source, names.change) + ".pas")
            : pascal_named;
    platform::ScratchFile kept;
    Collector collector(pascal);
    if (!keep_input(input, kept, collector)) return diagnostics::HISTORY_FATAL;
    Trace t;
    int code = diagnostics::HISTORY_CLEAN;
    if (!collector.places.empty()) code = trace_places(r, names, pascal, collector.places, t);
    Writer writer(r, names, pascal, t);
    write_again(kept, writer);
    if (collector.past_bound) {
        print("! Больше ");
        print_int(static_cast<std::int64_t>(MOST_MESSAGES));
        print(" сообщений о Pascal-файле: остальные оставлены как есть");
        print_nl();
    }
    return code;
}

} // namespace doc
