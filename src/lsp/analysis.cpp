// The analysis: rvorpex's phase one over files written into a private folder, with
// the map of positions and the watches on lines, modules, module names, definitions
// and the parts of modules; then the tables are read back into plain records before
// the next analysis resets them.
#include "lsp/analysis.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "charset/charset.h"
#include "current/current.h"
#include "diagnostics/diagnostics.h"
#include "doc/text.h"
#include "input/input.h"
#include "lsp/text.h"
#include "memory/memory.h"
#include "output/origins.h"
#include "output/output.h"
#include "positions/positions.h"
#include "run/run.h"
#include "scan/codes.h"
#include "scan/scan.h"

namespace lsp {

namespace {

using memory::NAME_POINTER;
using memory::TEXT_POINTER;

// ---------------------------------------------------------------- text

std::string utf8_of(const unsigned char* bytes, std::size_t n) {
    std::string out;
    for (std::size_t k = 0; k < n; ++k) out += charset::utf8_of_cp866(bytes[k]);
    return out;
}
std::string utf8_of(std::string_view cp866) {
    return utf8_of(reinterpret_cast<const unsigned char*>(cp866.data()), cp866.size());
}
std::string name_codes(NAME_POINTER p) {
    auto bytes = memory::name_bytes(p);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---------------------------------------------------------------- watching phase one

// A definition's name as phase one met it.
struct DefinitionMet {
    Where at;
    std::string codes;
};

struct Watched {
    Analysis& a;
    std::vector<DefinitionMet> definitions;
    struct NameRead {
        Where at;
        NAME_POINTER name;
        bool abbreviated;
    };
    std::vector<NameRead> names_read;
    int last_read[2] = {0, 0}; // the editor's line read last from the source, the change file
    // By module - 1: the line of the module's own file where its commentary stops, that
    // is where its first part opened; 0: no part opened.
    std::vector<int> commentary_stops;
};

// The place of BUFFER[from..to-1] of the current line, from the map's own reckoning.
Where place_in_line(int from, int to) {
    positions::Map& m = *positions::MAP;
    std::uint32_t line = m.mark_line;
    std::uint8_t column = m.mark_column;
    positions::mark(from);
    Where w{(m.mark_line & positions::CHANGE_FILE_BIT) != 0,
            static_cast<int>(m.mark_line & ~positions::CHANGE_FILE_BIT), m.mark_column,
            std::max(0, to - from)};
    m.mark_line = line;
    m.mark_column = column;
    return w;
}

void on_line(void* context) {
    // Told before each line is read: the line read last is the current one.
    auto& w = *static_cast<Watched*>(context);
    if (current::LINE < 1) return;
    int editor = current::LINE + positions::MAP->lines_dropped[current::CHANGING];
    w.last_read[current::CHANGING ? 1 : 0] = editor;
    if (current::CHANGING) return;
    auto& read = w.a.source_line_read;
    auto line = static_cast<std::size_t>(editor);
    if (read.size() <= line) read.resize(line + 1, false);
    read[line] = true;
}

void on_name(void* context, const scan::ModuleNameRead& read) {
    auto& w = *static_cast<Watched*>(context);
    int end = std::min(current::LOC, current::LIMIT);
    w.names_read.push_back({place_in_line(read.loc, end), read.name, read.abbreviated});
}

// Where the scanner opened the first part of each module: there its commentary stops.
// A program part opened by a module name stands at that name's "@". A part opened in
// the other file than the module's "@" stops the commentary after the line read last
// from the module's file.
void on_part(void* context, scan::PartOpened part, int loc) {
    auto& w = *static_cast<Watched*>(context);
    int module = scan::MODULE_COUNT;
    if (part == scan::PartOpened::definition_rejected || module < 1 ||
        module >= positions::MODULE_NUMBERS)
        return;
    auto index = static_cast<std::size_t>(module - 1);
    if (w.commentary_stops.size() <= index) w.commentary_stops.resize(index + 1, 0);
    int& stop = w.commentary_stops[index];
    if (stop > 0) return;
    Where at = part == scan::PartOpened::named_program && !w.names_read.empty()
                   ? w.names_read.back().at
                   : place_in_line(std::max(loc, 0), std::max(loc, 0));
    bool module_in_change = (positions::MAP->module_line[module] & positions::CHANGE_FILE_BIT) != 0;
    stop = at.change_file == module_in_change ? at.line : w.last_read[module_in_change ? 1 : 0] + 1;
}

void on_definition(void* context) {
    auto& w = *static_cast<Watched*>(context);
    std::string codes(reinterpret_cast<const char*>(&current::BUFFER[scan::ID_FIRST]),
                      static_cast<std::size_t>(scan::ID_LOC - scan::ID_FIRST));
    w.definitions.push_back({place_in_line(scan::ID_FIRST, scan::ID_LOC), codes});
}

// Installs the watches for as long as it lives, on every way out.
struct Watching {
    explicit Watching(Watched& w) {
        input::LINE_WATCH = {on_line, &w};
        scan::MODULE_NAME_WATCH = {on_name, &w};
        scan::DEFINITION_WATCH = {on_definition, &w};
        scan::PART_WATCH = {on_part, &w};
    }
    ~Watching() {
        input::LINE_WATCH = {};
        scan::MODULE_NAME_WATCH = {};
        scan::DEFINITION_WATCH = {};
        scan::PART_WATCH = {};
    }
};

// ---------------------------------------------------------------- reading the tables back

// Every module name, from the tree of names (lesser names in LINK, greater in ILK).
std::vector<NAME_POINTER> module_names() {
    std::vector<NAME_POINTER> names, stack;
    NAME_POINTER p = memory::ILK[0];
    while (p != 0 || !stack.empty()) {
        while (p != 0) {
            stack.push_back(p);
            p = memory::LINK[p];
        }
        p = stack.back();
        stack.pop_back();
        names.push_back(p);
        p = memory::ILK[p];
    }
    return names;
}

std::string pascal_spelling(NAME_POINTER p) {
    auto bytes = memory::name_bytes(p);
    charset::ASCII_CODE out[output::MAX_ID_LENGTH + 2];
    int n = output::spell_identifier(bytes.data(), static_cast<int>(bytes.size()), out);
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

// The spelling of a one-byte code of a stored text, as the source may write it.
std::string code_spelling(int code) {
    switch (code) {
        case scan::PARAM_MARK: return "#";
        case scan::ASSIGN_CODE: return ":=";
        case scan::UNEQUAL_CODE: return "<>";
        case scan::LESS_EQUAL_CODE: return "<=";
        case scan::GREATER_EQUAL_CODE: return ">=";
        case scan::DOUBLE_EQUAL_CODE: return "==";
        case scan::RANGE_CODE: return "..";
        case scan::COMMENT_OPEN_CODE: return "{";
        case scan::COMMENT_CLOSE_CODE: return "}";
        case scan::AT_SIGN_CODE: return "@";
        case scan::CHECK_SUM_CODE: return "@$";
        case scan::GLUE_CODE: return "";
        case scan::LINE_BREAK_CODE: return "@\\";
        case scan::OCTAL_PREFIX_CODE: return "@'";
        case scan::HEX_PREFIX_CODE: return "@\"";
        case scan::LITERAL_STRING_CODE: return "";
        default: return code >= 32 && code < 127 ? std::string(1, static_cast<char>(code)) : "";
    }
}

// A stored text read back as the source would write it, blanks between words.
std::string text_spelling(TEXT_POINTER t) {
    std::string out;
    bool word_before = false;
    for (int k = scan::text_start(t), end = scan::text_end(t); k < end;) {
        scan::StoredToken token = scan::token_at(t, k);
        k += token.length;
        std::string piece;
        bool word = false;
        switch (token.kind) {
            case scan::TokenKind::NAME:
                piece = utf8_of(name_codes(static_cast<NAME_POINTER>(token.value)));
                word = true;
                break;
            case scan::TokenKind::MODULE:
                piece = "@<" + utf8_of(name_codes(static_cast<NAME_POINTER>(token.value))) + "@>";
                break;
            case scan::TokenKind::LITERAL_CHAR:
                piece =
                    std::string(charset::utf8_of_cp866(static_cast<unsigned char>(token.value)));
                break;
            case scan::TokenKind::CODE: {
                piece = code_spelling(token.value);
                word =
                    token.value < 128 && scan::is_id_char(static_cast<unsigned char>(token.value));
                break;
            }
            case scan::TokenKind::MODULE_MARKER: break;
        }
        if (word && word_before) out += ' ';
        out += piece;
        word_before = word;
    }
    return out;
}

NameKind kind_of(NAME_POINTER p) {
    switch (memory::ILK[p]) {
        case memory::NUMERIC_ILK:
            return memory::name_bytes(p)[0] == '"' ? NameKind::STRING : NameKind::NUMERIC_MACRO;
        case memory::SIMPLE_MACRO_ILK: return NameKind::SIMPLE_MACRO;
        case memory::PARAM_MACRO_ILK: return NameKind::PARAM_MACRO;
        default: return NameKind::IDENTIFIER;
    }
}

Name name_entry(NAME_POINTER p) {
    Name n;
    n.kind = kind_of(p);
    n.spelling = utf8_of(name_codes(p));
    if (n.kind == NameKind::IDENTIFIER) n.pascal = pascal_spelling(p);
    if (n.kind == NameKind::NUMERIC_MACRO) n.value = memory::numeric_value(memory::EQUIV[p]);
    if (n.kind == NameKind::SIMPLE_MACRO || n.kind == NameKind::PARAM_MACRO) {
        TEXT_POINTER t = memory::EQUIV[p];
        if (t > 0 && t < memory::TEXT_PTR) n.replacement = text_spelling(t);
    }
    return n;
}

// "@!" just before a place marks a place where the identifier there is defined.
bool marked_as_defined(const std::vector<std::string>* lines, const positions::Place& place) {
    const auto& file = lines[place.change_file ? 1 : 0];
    if (place.line > static_cast<int>(file.size()) || place.column < 3) return false;
    const std::string& l = file[static_cast<std::size_t>(place.line - 1)];
    std::size_t c = static_cast<std::size_t>(place.column - 1);
    return c <= l.size() && l[c - 2] == '@' && l[c - 1] == '!';
}

// A one-letter identifier is stored as its letter and has no name entry: it is known
// by minus its code.
Name letter_entry(int code) {
    Name n;
    auto letter = static_cast<charset::ASCII_CODE>(code);
    n.spelling = utf8_of(&letter, 1);
    charset::ASCII_CODE out[output::MAX_ID_LENGTH + 2];
    int length = output::spell_identifier(&letter, 1, out);
    n.pascal.assign(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
    return n;
}

// The identifier or macro that a token of a stored text names (minus the code of a
// one-letter identifier), 0 for none; `quoted` and `literal` follow the strings.
int named_by(const scan::StoredToken& token, bool& quoted, bool& literal) {
    if (token.kind == scan::TokenKind::CODE && token.value == scan::LITERAL_STRING_CODE && !quoted)
        literal = !literal;
    else if (token.kind == scan::TokenKind::CODE && token.value == '\'' && !literal)
        quoted = !quoted;
    if (quoted || literal) return 0;
    bool letter =
        (token.value >= 'a' && token.value <= 'z') || (token.value >= 'A' && token.value <= 'Z');
    if (token.kind == scan::TokenKind::CODE && letter) return -token.value;
    if (token.kind == scan::TokenKind::LITERAL_CHAR && token.value >= 128) return -token.value;
    if (token.kind != scan::TokenKind::NAME || token.value <= 0 || token.value >= memory::NAME_PTR)
        return 0;
    auto bytes = memory::name_bytes(static_cast<NAME_POINTER>(token.value));
    return bytes.empty() || bytes[0] == '"' ? 0 : token.value;
}

// The names that stored texts refer to, each at the place the map gives it.
void collect_text_names(Analysis& a, const std::vector<std::string>* lines) {
    // Names already entered, looked up without the tree: a one-letter identifier is
    // minus its code, so the codes come first.
    std::vector<bool> entered(memory::NAME_PTR + 256u);
    for (const auto& [p, n] : a.names)
        if (p > -256 && p < memory::NAME_PTR) entered[static_cast<std::size_t>(p + 256)] = true;
    for (TEXT_POINTER t = 1; t < memory::TEXT_PTR; ++t) {
        int segment = memory::text_segment(t);
        bool quoted = false, literal = false;
        for (int k = scan::text_start(t), end = scan::text_end(t); k < end;) {
            scan::StoredToken token = scan::token_at(t, k);
            int name = named_by(token, quoted, literal);
            positions::Place place =
                name != 0 ? positions::place_of(segment, k) : positions::Place{};
            if (place.line > 0) {
                if (!entered[static_cast<std::size_t>(name + 256)]) {
                    entered[static_cast<std::size_t>(name + 256)] = true;
                    a.names.emplace(name, name < 0 ? letter_entry(-name)
                                                   : name_entry(static_cast<NAME_POINTER>(name)));
                }
                int length = name < 0
                                 ? 1
                                 : static_cast<int>(
                                       memory::name_bytes(static_cast<NAME_POINTER>(name)).size());
                Where w{place.change_file, place.line, place.column, length};
                a.occurrences.push_back({w, name, marked_as_defined(lines, place), false});
            }
            k += token.length;
        }
    }
}

// The last line of a module's commentary, from the line where it stops.
int commentary_last(const Module& m, int stop) {
    if (stop < 1) return m.last_line;
    return std::clamp(stop - 1, m.at.line, m.last_line);
}

void collect_modules(Analysis& a, const Watched& w, const std::vector<std::string>* lines) {
    int count = scan::MODULE_COUNT;
    a.modules.resize(static_cast<std::size_t>(std::max(0, count)));
    for (int n = 1; n <= count && n < positions::MODULE_NUMBERS; ++n) {
        Module& m = a.modules[static_cast<std::size_t>(n - 1)];
        positions::Place p = positions::module_place(n);
        m.at = {p.change_file, p.line, p.column, 2};
        const auto& file = lines[p.change_file ? 1 : 0];
        if (p.line < 1 || p.line > static_cast<int>(file.size())) continue;
        const std::string& text = file[static_cast<std::size_t>(p.line - 1)];
        std::size_t at = static_cast<std::size_t>(p.column); // just after the "@"
        m.starred = at < text.size() && text[at] == '*';
        if (m.starred) {
            // The title as the book finds it, on the codes of the line.
            std::vector<charset::ASCII_CODE> codes(text.size() + 2, charset::BLANK);
            for (std::size_t k = 0; k < text.size(); ++k)
                codes[k] = charset::XORD[static_cast<unsigned char>(text[k])];
            doc::TitleSpan t = doc::find_title(codes.data(), static_cast<int>(at + 1),
                                               static_cast<int>(text.size()));
            m.title = utf8_of(text.substr(static_cast<std::size_t>(t.from),
                                          static_cast<std::size_t>(t.to - t.from)));
        }
    }
    for (std::size_t n = 0; n < a.modules.size(); ++n) {
        Module& m = a.modules[n];
        int last = static_cast<int>(lines[m.at.change_file ? 1 : 0].size());
        for (std::size_t k = n + 1; k < a.modules.size(); ++k)
            if (a.modules[k].at.change_file == m.at.change_file &&
                a.modules[k].at.line > m.at.line) {
                last = a.modules[k].at.line - 1;
                break;
            }
        m.last_line = std::max(m.at.line, last);
        m.commentary_last =
            commentary_last(m, n < w.commentary_stops.size() ? w.commentary_stops[n] : 0);
    }
}

void collect_module_names(Analysis& a, const Watched& w) {
    for (NAME_POINTER p : module_names()) {
        Name n;
        n.kind = NameKind::MODULE;
        n.spelling = utf8_of(name_codes(p));
        for (TEXT_POINTER t = memory::EQUIV[p]; t != 0 && t < memory::MAX_TEXTS;
             t = memory::TEXT_LINK[t]) {
            int module = positions::module_of_text(t);
            if (module > 0) {
                n.defined_in.push_back(module);
                if (static_cast<std::size_t>(module) <= a.modules.size())
                    a.modules[static_cast<std::size_t>(module - 1)].defines = p;
            }
        }
        a.names[p] = n;
    }
    for (const auto& read : w.names_read) {
        if (read.name == 0 || !a.names.count(read.name)) continue;
        int module = module_at(a, read.at.change_file, read.at.line);
        Name& n = a.names[read.name];
        bool defines =
            module > 0 && a.modules[static_cast<std::size_t>(module - 1)].defines == read.name;
        if (!defines && module > 0) n.used_in.push_back(module);
        a.occurrences.push_back({read.at, read.name, defines, read.abbreviated});
    }
    for (auto& [p, n] : a.names) {
        std::sort(n.used_in.begin(), n.used_in.end());
        n.used_in.erase(std::unique(n.used_in.begin(), n.used_in.end()), n.used_in.end());
    }
}

void collect_definitions(Analysis& a, const Watched& w) {
    std::map<std::string, NAME_POINTER> by_codes;
    for (NAME_POINTER p = 1; p < memory::NAME_PTR; ++p) {
        auto known = a.names.find(p);
        if (known == a.names.end() || known->second.kind != NameKind::MODULE)
            by_codes.emplace(name_codes(p), p);
    }
    for (const auto& d : w.definitions) {
        auto found = by_codes.find(d.codes);
        if (found == by_codes.end()) continue;
        NAME_POINTER p = found->second;
        if (!a.names.count(p)) a.names.emplace(p, name_entry(p));
        a.occurrences.push_back({d.at, p, true, false});
    }
}

// The word that begins at a place of the source or change file (at least one code).
Where word_from(const std::vector<std::string>* lines, Where w) {
    const auto& file = lines[w.change_file ? 1 : 0];
    w.length = 1;
    if (w.line < 1 || w.line > static_cast<int>(file.size())) return w;
    const std::string& text = file[static_cast<std::size_t>(w.line - 1)];
    std::size_t k = static_cast<std::size_t>(std::max(w.column - 1, 0));
    while (k < text.size() && scan::is_id_char(static_cast<unsigned char>(text[k]))) ++k;
    w.length = std::max(1, static_cast<int>(k) - (w.column - 1));
    return w;
}

// The module name "@<...@>" that begins at a place, to its "@>" on the same line; the
// word there when it is no module name.
Where module_name_from(const std::vector<std::string>* lines, Where w) {
    w = word_from(lines, w);
    const auto& file = lines[w.change_file ? 1 : 0];
    if (w.line < 1 || w.line > static_cast<int>(file.size())) return w;
    const std::string& text = file[static_cast<std::size_t>(w.line - 1)];
    std::size_t k = static_cast<std::size_t>(std::max(w.column - 1, 0));
    if (k >= text.size() || text.compare(k, 2, "@<") != 0) return w;
    std::size_t end = text.find("@>", k + 2);
    w.length = static_cast<int>((end == std::string::npos ? text.size() : end + 2) - k);
    return w;
}

// What the analysis watches while the core runs: the analysis it fills, the texts'
// lines, and whether a newer edit waits.
struct Running {
    Analysis& a;
    const std::vector<std::string>* lines;
    const std::function<bool()>& newer;
    // Messages of phase two: which, and the Pascal line and column formed when it came.
    struct InPascal {
        std::size_t message;
        int line, column;
    };
    std::vector<InPascal> in_pascal;
    // The console of the run: only its last complete line and the one being written.
    struct LastLine {
        std::string last_line, line;
    } console;
};

// A message of phase two stands at the word that spelled the Pascal token formed last
// before it; the tokens are all known once the run is over.
void place_in_pascal(Running& r) {
    for (const Running::InPascal& m : r.in_pascal) {
        const PascalToken* t = pascal_token_at(r.a, m.line, std::max(m.column, 1));
        if (t && t->spelled().line > 0)
            r.a.messages[m.message].where = word_from(r.lines, t->spelled());
    }
}

// Every message as the core reports it. In phase one it stands where the scan stood
// in the current line (a message widens to the token that ends there); in phase two
// at the word of the token being handled (a module name found missing is its own
// word), or else at the token of the Pascal file formed last (place_in_pascal).
void on_message(void* context, const diagnostics::Message& m) {
    auto& r = *static_cast<Running*>(context);
    std::string_view text = m.text;
    if (text.empty()) {
        // A warning given after its line was ended ("... Строка: N"): that line.
        diagnostics::flush_console();
        text = r.console.last_line;
    }
    if (text.rfind("! ", 0) == 0) text.remove_prefix(2);
    Message message{m.level == diagnostics::HISTORY_WARNING ? Severity::WARNING : Severity::ERROR,
                    utf8_of(text),
                    {false, 1, 1, 0}};
    if (m.phase_one) {
        message.where = place_in_line(m.loc, m.loc);
        message.where.length = 0;
        if (message.where.line < 1) message.where = {m.changing, std::max(m.line, 1), 1, 0};
    } else if (positions::Place at = output::origins::handled_place(); at.line > 0) {
        // The token being handled, or the module name found missing.
        message.where = module_name_from(r.lines, {at.change_file, at.line, at.column, 0});
    } else {
        const diagnostics::PascalLine& formed = diagnostics::PASCAL_LINE;
        int column = formed.length ? *formed.length : 0;
        r.in_pascal.push_back({r.a.messages.size(), m.line, column});
    }
    r.a.messages.push_back(message);
}

// The Pascal text of the run, kept whole.
struct PascalKept final : platform::ByteConsumer {
    std::string& text;
    explicit PascalKept(std::string& t) : text(t) {}
    void take(const unsigned char* bytes, std::size_t count) override {
        text.append(reinterpret_cast<const char*>(bytes), count);
    }
};

// Every token of the Pascal file with its origin. Past MAX_PASCAL_TOKENS the run ends
// as a view's bound; a newer edit that waits ends it too, the analysis superseded.
void on_token(void* context, const positions::WrittenToken& t) {
    auto& r = *static_cast<Running*>(context);
    Analysis& a = r.a;
    if (a.pascal.size() % 4096 == 4095 && r.newer && r.newer()) {
        a.superseded = true;
        diagnostics::JUMP_OUT();
    }
    if (a.pascal.size() >= MAX_PASCAL_TOKENS)
        diagnostics::BOUND_EXCEEDED("! Больше ", static_cast<std::int64_t>(MAX_PASCAL_TOKENS),
                                    " лексем Pascal: чтение прервано");
    PascalToken token;
    token.line = t.pascal_line;
    token.column = static_cast<std::uint8_t>(std::clamp(t.pascal_column, 0, 255));
    token.spelled_line = static_cast<std::uint32_t>(std::max(t.spelled.line, 0)) |
                         (t.spelled.change_file ? PascalToken::CHANGE_FILE : 0);
    token.spelled_column = static_cast<std::uint8_t>(std::clamp(t.spelled.column, 0, 255));
    token.module = static_cast<std::uint16_t>(t.module);
    token.first_use = static_cast<std::uint32_t>(a.use_sites.size());
    token.uses = static_cast<std::uint8_t>(std::min(t.use_sites, 255));
    for (int k = 0; k < token.uses; ++k) {
        const positions::Place& p = t.use_site[k].place;
        a.use_sites.push_back({p.change_file, p.line, p.column, 0});
    }
    a.pascal.push_back(token);
}

// Phase one, then phase two as the book runs it: bounded, into the kept Pascal text
// (and the pool file into the private folder).
void run_the_core(Running& r, const std::string& source, const std::string& change,
                  const std::string& pool) {
    run::open_inputs(source, change);
    input::start_reading();
    run::phase_one();
    if (!run::program_to_write()) return;
    if (!memory::POOL.create(pool)) diagnostics::FILE_FAILURE("создать", pool);
    PascalKept kept(r.a.pascal_file);
    run::view_phase_two(&kept);
    memory::POOL.close();
}

void close_everything() {
    input::ZAQ_FILE.close();
    input::CHANGE_FILE.close();
    output::PASCAL_FILE.discard();
    memory::POOL.close();
}

// The buffers of a finished analysis, emptied, for the next one.
void take_buffers(Analysis& a, Analysis& old) {
    a.pascal = std::move(old.pascal);
    a.pascal.clear();
    a.use_sites = std::move(old.use_sites);
    a.use_sites.clear();
    a.occurrences = std::move(old.occurrences);
    a.occurrences.clear();
    a.pascal_file = std::move(old.pascal_file);
    a.pascal_file.clear();
}

void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Keeps the console's last complete line that is not empty.
void keep_last_line(void* context, const char* bytes, std::size_t count) {
    auto& c = *static_cast<Running::LastLine*>(context);
    for (std::size_t k = 0; k < count; ++k) {
        if (bytes[k] != '\n') {
            if (c.line.size() < 256) c.line += bytes[k];
        } else if (!c.line.empty()) {
            c.last_line.swap(c.line);
            c.line.clear();
        }
    }
}
std::size_t nothing(void*, char*, std::size_t) { return 0; }

} // namespace

Analysis analyse(const std::string& source, const std::string& change, bool has_change,
                 const std::string& folder, const std::function<bool()>& newer,
                 Analysis* recycled) {
    Analysis a;
    if (recycled) take_buffers(a, *recycled);
    std::string source_name = folder + "/prog.zaq";
    std::string change_name = has_change ? folder + "/prog.chg" : std::string();
    write_file(source_name, source);
    if (has_change) write_file(change_name, change);
    const std::vector<std::string> lines[2] = {split_lines(source), split_lines(change)};

    static std::unique_ptr<positions::Map> map = std::make_unique<positions::Map>();
    std::memset(map.get(), 0, sizeof(positions::Map));
    run::reset_all();
    Watched w{a, {}, {}, {0, 0}, {}};
    Running running{a, lines, newer, {}, {}};
    positions::Sink sink{on_token, &running};
    diagnostics::MessageWatch messages{on_message, &running};
    positions::MAP = map.get();
    positions::SINK = &sink;
    diagnostics::MESSAGES = &messages;
    // Room for the Pascal tokens and text at once: pages are only taken as they are written.
    a.pascal.reserve(std::min(MAX_PASCAL_TOKENS, source.size() + change.size()));
    a.pascal_file.reserve(source.size() + change.size());
    {
        diagnostics::ConsoleSession quiet(
            platform::Console{keep_last_line, nothing, &running.console}, "");
        Watching watching(w);
        try {
            run_the_core(running, source_name, change_name, folder + "/prog.pool");
        } catch (const diagnostics::RunEnded&) {
            // A fatal end: what was read so far is answered all the same.
        }
        close_everything();
    }
    diagnostics::MESSAGES = nullptr;
    positions::SINK = nullptr;
    a.fatal = diagnostics::HISTORY == diagnostics::HISTORY_FATAL;
    place_in_pascal(running);
    collect_modules(a, w, lines);
    collect_module_names(a, w);
    collect_definitions(a, w);
    collect_text_names(a, lines);
    positions::MAP = nullptr;
    std::sort(a.occurrences.begin(), a.occurrences.end(),
              [](const Occurrence& x, const Occurrence& y) {
                  return std::tie(x.at.change_file, x.at.line, x.at.column) <
                         std::tie(y.at.change_file, y.at.line, y.at.column);
              });
    return a;
}

// ---------------------------------------------------------------- questions

const Occurrence* occurrence_at(const Analysis& a, bool change_file, int line, int column) {
    for (const Occurrence& o : a.occurrences)
        if (o.at.change_file == change_file && o.at.line == line && column >= o.at.column &&
            column < o.at.column + std::max(o.at.length, 1))
            return &o;
    return nullptr;
}

std::vector<const Occurrence*> occurrences_of(const Analysis& a, int name) {
    std::vector<const Occurrence*> out;
    for (const Occurrence& o : a.occurrences)
        if (o.name == name) out.push_back(&o);
    return out;
}

int module_at(const Analysis& a, bool change_file, int line) {
    for (std::size_t n = a.modules.size(); n-- > 0;) {
        const Module& m = a.modules[n];
        if (m.at.change_file == change_file && m.at.line <= line && line <= m.last_line)
            return static_cast<int>(n + 1);
    }
    return 0;
}

const PascalToken* pascal_token_at(const Analysis& a, int line, int column) {
    auto after = std::upper_bound(a.pascal.begin(), a.pascal.end(), std::make_pair(line, column),
                                  [](const std::pair<int, int>& at, const PascalToken& t) {
                                      return at < std::make_pair(static_cast<int>(t.line),
                                                                 static_cast<int>(t.column));
                                  });
    return after == a.pascal.begin() ? nullptr : &*(after - 1);
}

std::pair<int, int> pascal_lines_of(const Analysis& a, int module) {
    std::pair<int, int> lines{0, 0};
    for (const PascalToken& t : a.pascal)
        if (t.module == module) {
            if (lines.first == 0) lines.first = t.line;
            lines.second = t.line;
        }
    return lines;
}

std::vector<int> module_names_starting(const Analysis& a, const std::string& prefix) {
    std::vector<int> out;
    for (const auto& [p, n] : a.names)
        if (n.kind == NameKind::MODULE && n.spelling.compare(0, prefix.size(), prefix) == 0)
            out.push_back(p);
    return out;
}

} // namespace lsp
