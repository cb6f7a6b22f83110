// The answers of rvorpex-lsp, each from the analysis of a project.
#include "lsp/features.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "charset/charset.h"
#include "platform/platform.h"

namespace lsp {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- settings and documents

void Settings::take(const json& o) {
    // A key that is absent or has the wrong JSON type leaves the setting at its earlier value, so
    // a client may send part of the settings without resetting the rest.
    if (o.contains("compiler") && o["compiler"].is_string()) compiler = o["compiler"];
    // An array replaces the whole earlier list rather than adding to it. An empty array therefore
    // clears the arguments, and elements that are not strings are skipped.
    if (o.contains("compilerArgs") && o["compilerArgs"].is_array()) {
        compiler_args.clear();
        for (const json& a : o["compilerArgs"])
            if (a.is_string()) compiler_args.push_back(a);
    }
    // Whole numbers outside the range are pulled to its nearer end instead of being refused: 0
    // becomes 1 and 9000 becomes 3600.
    if (o.contains("compilerTimeout") && o["compilerTimeout"].is_number_integer())
        compiler_timeout = std::clamp(o["compilerTimeout"].get<int>(), 1, 3600);
    if (o.contains("changeFile") && o["changeFile"].is_string()) change_file = o["changeFile"];
}

namespace {

// The byte offset of a position in a UTF-8 text.
std::size_t offset_of(const std::string& text, int line, int character, Encoding e) {
    // Line and character come in zero-based, as the protocol sends them. The loop steps over
    // `line` line ends, so `at` finishes on the first byte of the wanted line.
    std::size_t at = 0;
    for (int l = 0; l < line && at < text.size(); ++l) {
        std::size_t end = line_end(text, at);
        // The last line has no terminator, so a line number beyond it lands at the end of the
        // text. An edit past the end then appends instead of reading outside the buffer.
        if (end == text.size()) return text.size();
        at = next_line(text, end);
    }
    std::string_view line_text(text.data() + at, line_end(text, at) - at);
    // Two conversions are needed: from the client's units to a count of code points, then from
    // code points to bytes. With UTF-16 and the line "жx", character 1 is code point 1, and
    // stepping over "ж" gives byte offset 2.
    int index = index_at(line_text, character, e);
    std::size_t pos = 0;
    for (int k = 0; k < index && pos < line_text.size(); ++k) charset::next_utf8(line_text, pos);
    return at + pos;
}

// Returns -1 for a character that is no hexadecimal digit, which path_of_uri uses to tell a real
// escape from a stray "%". Both cases are accepted: 'C' is lowered to 'c' and gives 12.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

// Applies one change of a didChange notification. The positions of a change refer to the text left
// by the changes before it, so a list of them has to be applied in the order received.
void apply_change(Document& d, const json& change, Encoding encoding) {
    std::string text = change.at("text").get<std::string>();
    // A change without a range carries the complete new text of the document.
    if (!change.contains("range")) {
        d.text = std::move(text);
        return;
    }
    const json& r = change["range"];
    // Both offsets are taken from the text before it is altered; replacing first would shift the
    // second one.
    std::size_t from =
        offset_of(d.text, r.at("start").at("line"), r["start"].at("character"), encoding);
    std::size_t to = offset_of(d.text, r.at("end").at("line"), r["end"].at("character"), encoding);
    // A reversed range is put in order, since `to - from` is unsigned and would otherwise wrap to
    // a huge count.
    if (to < from) std::swap(from, to);
    d.text.replace(from, to - from, text);
}

// Going through u8string makes the path constructor read the bytes as UTF-8. From a plain
// std::string it would use the platform's narrow encoding, which on Windows can spoil Cyrillic
// names.
fs::path fs_path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The counterpart of fs_path: the result is UTF-8 on every platform, unlike path::string().
std::string utf8_of(const fs::path& path) {
    std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::string path_of_uri(const std::string& uri) {
    std::string rest = uri.rfind("file://", 0) == 0 ? uri.substr(7) : uri;
    std::string path;
    for (std::size_t k = 0; k < rest.size(); ++k) {
        // The bound on k + 2 makes sure both digits exist before they are read. A "%" that is not
        // followed by two hexadecimal digits is kept as an ordinary character.
        if (rest[k] == '%' && k + 2 < rest.size() && hex_digit(rest[k + 1]) >= 0 &&
            hex_digit(rest[k + 2]) >= 0) {
            path += static_cast<char>(hex_digit(rest[k + 1]) * 16 + hex_digit(rest[k + 2]));
            // With the loop's own increment this passes the three characters of the escape.
            k += 2;
        } else {
            path += rest[k];
        }
    }
    // "/C:/folder" on Windows is "C:/folder".
    if (path.size() > 2 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
    return path;
}

// Inverse of path_of_uri for absolute paths. Bytes outside the kept set are escaped singly, so
// "ж", the bytes D0 B6, becomes "%D0%B6".
std::string uri_of_path(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    if (!path.empty() && path[0] != '/') uri += '/';
    // The unsigned type matters: a negative char would break both isalnum and the index `c >> 4`.
    for (unsigned char c : path) {
        if (c == '\\') c = '/'; // a Windows path
        if (std::isalnum(c) || std::strchr("/-._~:", c))
            uri += static_cast<char>(c);
        else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// The editor's language id decides first; failing that, the extension does, compared without
// regard to case, so ".CHG" counts too.
bool is_change_file(const std::string& path, const std::string& language) {
    if (language == "zaq-change" || language == "zaqchange") return true;
    std::string ext = utf8_of(fs_path(path).extension());
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".chg";
}

// Fills slot 0 (source) or 1 (change file) of the project. Text open in the editor takes
// precedence over the file on disk, so unsaved edits are analysed. Returns false when the document
// is neither open nor readable.
bool take_text(const Documents& docs, const std::string& uri, const std::string& path, Project& p,
               bool change) {
    int f = change ? 1 : 0;
    auto open = docs.find(uri);
    if (open != docs.end()) {
        // The editor's text is UTF-8 while the analysis wants CP866. Characters that have no CP866
        // code are set aside here, and add_book_warnings reports them later.
        Cp866Text t = to_cp866(open->second.text);
        p.cp866[f] = std::move(t.bytes);
        p.unmapped[f] = std::move(t.unmapped);
        // The lines are kept from the editor's own text, not from the converted bytes, because
        // positions sent back must be counted in what the client holds.
        p.lines[f] = split_lines(open->second.text);
        return true;
    }
    // A file on disk is taken as CP866 already; binary mode keeps its bytes and line ends
    // unchanged.
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    p.cp866[f] = bytes.str();
    p.lines[f] = split_lines(to_utf8(p.cp866[f]));
    return true;
}

// ---------------------------------------------------------------- places

namespace {

const std::string& line_text(const Project& p, bool change_file, int line) {
    static const std::string none;
    const auto& lines = p.lines[change_file ? 1 : 0];
    return line >= 1 && line <= static_cast<int>(lines.size())
               ? lines[static_cast<std::size_t>(line - 1)]
               : none;
}

json position_json(const Project& p, bool change_file, int line, int index, const Settings& s) {
    int units = units_before(line_text(p, change_file, line), index, s.encoding);
    return {{"line", std::max(line - 1, 0)}, {"character", units}};
}

// The end is exclusive: column 5 with length 3 covers code point indices 4 to 7, the last one not
// included.
json range_json(const Project& p, const Where& w, const Settings& s) {
    return {{"start", position_json(p, w.change_file, w.line, w.column - 1, s)},
            {"end", position_json(p, w.change_file, w.line, w.column - 1 + w.length, s)}};
}

std::string uri_of(const Project& p, bool change_file) {
    return change_file ? p.change_uri : p.source_uri;
}

json location_json(const Project& p, const Where& w, const Settings& s) {
    return {{"uri", uri_of(p, w.change_file)}, {"range", range_json(p, w, s)}};
}

// Looks at a single byte of UTF-8. Lead and continuation bytes are both 0x80 or above, so a walk
// over bytes cannot stop in the middle of a Cyrillic letter. Other non-ASCII characters count as
// word characters as well.
bool word_char(const std::string& line, std::size_t k) {
    unsigned char c = static_cast<unsigned char>(line[k]);
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// A message's place widened to the token that ends where the scan stood, or the line.
Where token_ending_at(const Project& p, Where w) {
    const std::string& line = line_text(p, w.change_file, w.line);
    // The column is that of the scan, one past the token, so column - 1 is the number of code
    // points before it. It is limited to the line's length in case the scan stood beyond it.
    int end = std::min(w.column - 1, code_points(line));
    // A place that already has a length is an exact span and passes through untouched.
    if (w.length > 0 || end < 0) return w;
    // With nothing before the scan there is no token to mark, so the whole line is. Callers use
    // column 1 with length 0 to ask for this.
    if (end == 0) return {w.change_file, w.line, 1, code_points(line)};
    // From the code point index to bytes and back, over the word characters before it.
    std::size_t pos = 0;
    // Holds the byte offset of each code point before the scan, so that the walk back can go by
    // characters while word_char reads bytes. For "x := foo" and column 9, end is 8 and start
    // falls to 5, which gives column 6 and length 3.
    std::vector<std::size_t> starts;
    for (int k = 0; k < end; ++k) {
        starts.push_back(pos);
        charset::next_utf8(line, pos);
    }
    int start = end;
    while (start > 0 && word_char(line, starts[static_cast<std::size_t>(start - 1)])) --start;
    // The scan stood after a character that is not part of a word, such as an operator; that one
    // character is marked, so the range is not empty.
    if (start == end) start = end - 1;
    // Takes in the "@" before the token: for "@d" and column 3, start goes from 1 to 0 and both
    // characters are marked.
    if (start > 0 && line[starts[static_cast<std::size_t>(start - 1)]] == '@')
        --start; // a control code
    return {w.change_file, w.line, start + 1, end - start};
}

} // namespace

// ---------------------------------------------------------------- diagnostics

namespace {

// The entries have to be in lower case, because they are compared with the result of lower_ascii.
// The search is linear, so their order does not matter.
constexpr const char* RESERVED[] = {"and",
                                    "array",
                                    "asm",
                                    "begin",
                                    "case",
                                    "const",
                                    "constructor",
                                    "destructor",
                                    "div",
                                    "do",
                                    "downto",
                                    "else",
                                    "end",
                                    "file",
                                    "for",
                                    "function",
                                    "goto",
                                    "if",
                                    "implementation",
                                    "in",
                                    "inherited",
                                    "inline",
                                    "interface",
                                    "label",
                                    "mod",
                                    "nil",
                                    "not",
                                    "object",
                                    "of",
                                    "or",
                                    "packed",
                                    "procedure",
                                    "program",
                                    "record",
                                    "repeat",
                                    "set",
                                    "shl",
                                    "shr",
                                    "string",
                                    "then",
                                    "to",
                                    "type",
                                    "unit",
                                    "until",
                                    "uses",
                                    "var",
                                    "while",
                                    "with",
                                    "xor"};

std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool has_non_ascii(const std::string& s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Gives the first entry in the order of the occurrence list, or null when the name has none. The
// pointer leads into the analysis and is good only while that list is unchanged.
const Occurrence* first_occurrence(const Analysis& a, int name) {
    for (const Occurrence& o : a.occurrences)
        if (o.name == name) return &o;
    return nullptr;
}

// A name without an occurrence has no place to show, so its warning is dropped. The text is added
// to p.extra and p.a is left alone, which lets callers hold references into the name table across
// the call.
void warn_at(Project& p, int name, const std::string& text) {
    const Occurrence* o = first_occurrence(p.a, name);
    if (o) p.extra.push_back({{Severity::WARNING, text, o->at}, {}});
}

std::string hex_of(char32_t code) {
    std::ostringstream s;
    s << "U+" << std::uppercase << std::hex;
    // The width applies to the next output only, so it must be set after "U+" has been written.
    // The code 0xAB gives "U+00AB"; longer codes are not cut.
    s.width(4);
    s.fill('0');
    s << static_cast<unsigned>(code);
    return s.str();
}

// Encodes one code point: 0x20AC takes the three-byte branch and gives E2 82 AC. From 0x110000 up
// no branch applies and the result is empty.
std::string utf8_of_code(char32_t c) {
    std::string out;
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

// Finds names that are distinct in the source but meet in Pascal, and reports characters lost in
// CP866. It adds to p.extra without clearing it, so a second call on the same project would repeat
// the warnings.
void add_book_warnings(Project& p) {
    // The key is lowered because Pascal ignores case: identifiers whose Pascal spellings differ
    // only in case collide too.
    std::map<std::string, std::vector<int>> by_pascal;
    for (const auto& [ptr, n] : p.a.names)
        if (n.kind == NameKind::IDENTIFIER && !n.pascal.empty())
            by_pascal[lower_ascii(n.pascal)].push_back(ptr);
    for (const auto& [pascal, names] : by_pascal) {
        // A shared spelling is reported only if at least one name of the group has a non-ASCII
        // character. Names written wholly in ASCII may share a Pascal spelling without a warning
        // here.
        bool cyrillic = std::any_of(names.begin(), names.end(),
                                    [&](int q) { return has_non_ascii(p.a.names.at(q).spelling); });
        if (names.size() > 1 && cyrillic)
            for (int q : names) {
                // Each name of the group gets its own warning listing the rest: for names a, b and
                // c, the one at b lists "a, c".
                std::string others;
                for (int r : names)
                    if (r != q) others += (others.empty() ? "" : ", ") + p.a.names.at(r).spelling;
                warn_at(p, q,
                        "Идентификатор " + p.a.names.at(q).spelling + " пишется в Pascal как " +
                            p.a.names.at(q).pascal + ", так же как " + others);
            }
        // `pascal` is the lowered key of the group, so it can be compared with RESERVED as it is.
        // This check runs for groups of one name as well.
        for (int q : names) {
            const Name& n = p.a.names.at(q);
            if (has_non_ascii(n.spelling) &&
                std::find(std::begin(RESERVED), std::end(RESERVED), pascal) != std::end(RESERVED))
                warn_at(p, q,
                        "Идентификатор " + n.spelling +
                            " пишется в Pascal как зарезервированное слово " + n.pascal);
        }
    }
    // Index 1 is the change file. The recorded line and index are zero-based, hence the + 1; the
    // length of 1 marks just the character itself.
    for (int f = 0; f < 2; ++f)
        for (const Unmapped& u : p.unmapped[f])
            p.extra.push_back({{Severity::ERROR,
                                "Знака «" + utf8_of_code(u.code) + "» (" + hex_of(u.code) +
                                    ") нет в CP866; rvorpex прочтёт вместо него «?»",
                                {f == 1, u.line + 1, u.index + 1, 1}},
                               {}});
}

// More messages than an editor can usefully list are summed up in one.
constexpr std::size_t MAX_SHOWN_MESSAGES = 1000;

// Builds the list for one of the two files from three sources: messages of the analysis, the
// server's own warnings and the compiler's. The `source` label tells the user which of them spoke.
json diagnostics_json(const Project& p, bool change_file, const Settings& s) {
    json out = json::array();
    auto add = [&](const Message& m, const std::vector<std::pair<Where, std::string>>* related,
                   const char* source) {
        if (m.where.change_file != change_file || m.where.line < 1) return;
        json d = {{"range", range_json(p, token_ending_at(p, m.where), s)},
                  {"severity", m.severity == Severity::ERROR ? 1 : 2},
                  {"source", source},
                  {"message", m.text}};
        if (related && !related->empty()) {
            json r = json::array();
            for (const auto& [w, text] : *related)
                r.push_back({{"location", location_json(p, w, s)}, {"message", text}});
            d["relatedInformation"] = r;
        }
        out.push_back(d);
    };
    std::size_t shown = 0, in_file = 0;
    for (const Message& m : p.a.messages) {
        if (m.where.change_file != change_file) continue;
        // The last message is recognised by its address, so the loop must go on taking messages by
        // reference; a copy would never match.
        bool last = &m == &p.a.messages.back(); // a fatal end is always shown
        // The counter goes up for each message of this file, shown or not, because the summary
        // below needs the full number.
        if (++in_file <= MAX_SHOWN_MESSAGES || last) add(m, nullptr, "rvorpex");
    }
    // With 1200 messages the first 1000 are listed, and the summary gives 1000 out of 1200. Its
    // place, column 1 with length 0, is widened by token_ending_at to the whole first line.
    if (in_file > MAX_SHOWN_MESSAGES) {
        shown = MAX_SHOWN_MESSAGES;
        add({Severity::WARNING,
             "Показаны первые " + std::to_string(shown) + " сообщений rvorpex из " +
                 std::to_string(in_file),
             {change_file, 1, 1, 0}},
            nullptr, "rvorpex-lsp");
    }
    // The limit does not apply to these two lists.
    for (const Diagnostic& d : p.extra) add(d.message, &d.related, "rvorpex-lsp");
    for (const Diagnostic& d : p.compiler) add(d.message, &d.related, "pascal");
    return out;
}

// ---------------------------------------------------------------- structure

json initialize_result(const Settings& s) {
    // The name sent here must agree with s.encoding, by which positions are converted both ways;
    // otherwise columns drift on lines with non-ASCII text.
    const char* encoding = s.encoding == Encoding::UTF32  ? "utf-32"
                           : s.encoding == Encoding::UTF8 ? "utf-8"
                                                          : "utf-16";
    // Change kind 2 is incremental synchronisation, which apply_change carries out. The order of
    // the token types is a contract: token_type returns indices into that list, and
    // semantic_tokens uses 3, "keyword", for control codes. A new type belongs at the end.
    return {{"capabilities",
             {{"positionEncoding", encoding},
              {"textDocumentSync",
               {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
              {"documentSymbolProvider", true},
              {"foldingRangeProvider", true},
              {"definitionProvider", true},
              {"declarationProvider", true},
              {"referencesProvider", true},
              {"hoverProvider", true},
              {"completionProvider", {{"triggerCharacters", {"@", "<"}}}},
              {"renameProvider", {{"prepareProvider", true}}},
              {"semanticTokensProvider",
               {{"legend",
                 {{"tokenTypes", {"namespace", "macro", "variable", "keyword"}},
                  {"tokenModifiers", json::array()}}},
                {"full", true}}}}},
            {"serverInfo", {{"name", "rvorpex-lsp"}, {"version", "1.0"}}}};
}

namespace {

// Builds titles such as "5. Intro <Main>": the number, then the title of a starred module, then
// the name it defines, if there is one. The number is 1-based, so module n sits at index n - 1.
std::string module_title(const Analysis& a, int n) {
    const Module& m = a.modules[static_cast<std::size_t>(n - 1)];
    std::string title = std::to_string(n) + ".";
    if (m.starred && !m.title.empty()) title += " " + m.title;
    if (m.defines) {
        auto name = a.names.find(m.defines);
        if (name != a.names.end()) title += " <" + name->second.spelling + ">";
    }
    return title;
}

// The range runs from the start of the module's first line to the end of last_line, which keeps
// the selection range inside it, as the protocol requires. Kind 3 is a namespace and 2 a module.
// The empty children array is there for document_symbols to fill.
json module_symbol(const Project& p, int n, int last_line, const Settings& s) {
    const Module& m = p.a.modules[static_cast<std::size_t>(n - 1)];
    int end_index = code_points(line_text(p, m.at.change_file, last_line));
    json range = {{"start", position_json(p, m.at.change_file, m.at.line, 0, s)},
                  {"end", position_json(p, m.at.change_file, last_line, end_index, s)}};
    return {{"name", module_title(p.a, n)},
            {"kind", m.starred ? 3 : 2},
            {"range", range},
            {"selectionRange", range_json(p, m.at, s)},
            {"children", json::array()}};
}

} // namespace

// Makes a tree of two levels, starred modules with the plain ones after them as children. If
// module 2 of 1 to 4 is starred, the top level holds 1 and 2, and 3 and 4 go under 2.
json document_symbols(const Project& p, bool change_file, const Settings& s) {
    json out = json::array();
    // Points into the last element of `out`. Adding to the array may move its elements, so the
    // pointer is set anew after each push at the top level and not used in between.
    json* chapter = nullptr;
    for (std::size_t k = 0; k < p.a.modules.size(); ++k) {
        const Module& m = p.a.modules[k];
        // Modules of the other file are passed over without ending the current chapter.
        if (m.at.change_file != change_file || m.at.line < 1) continue;
        json symbol = module_symbol(p, static_cast<int>(k + 1), m.last_line, s);
        // Plain modules before the first starred one have no parent and stay at the top level. For
        // a child, the chapter's end is moved along with it, since a parent's range has to enclose
        // its children.
        if (m.starred || !chapter) {
            out.push_back(symbol);
            chapter = m.starred ? &out.back() : nullptr;
        } else {
            (*chapter)["children"].push_back(symbol);
            (*chapter)["range"]["end"] = symbol["range"]["end"];
        }
    }
    return out;
}

json folding_ranges(const Project& p, bool change_file) {
    json out = json::array();
    for (const Module& m : p.a.modules) {
        if (m.at.change_file != change_file || m.at.line < 1) continue;
        if (m.last_line > m.at.line)
            out.push_back(
                {{"startLine", m.at.line - 1}, {"endLine", m.last_line - 1}, {"kind", "region"}});
        // The commentary's fold starts a line below the module's: editors keep one
        // fold per start line (VS Code drops the later ones), so folded it shows the
        // module's first two lines.
        if (m.commentary_last > m.at.line + 1)
            out.push_back({{"startLine", m.at.line},
                           {"endLine", m.commentary_last - 1},
                           {"kind", "comment"}});
    }
    return out;
}

namespace {

// The letters after "@" that make a control code, for highlighting.
constexpr std::string_view CONTROL_LETTERS = " *dDeEfFpPaA<(tT^.:=\\{}'\"$&@!>";

// The numbers are indices into the legend sent by initialize_result; -1 means that the name gets
// no token.
int token_type(const Name& n) {
    switch (n.kind) {
        case NameKind::MODULE: return 0;
        case NameKind::NUMERIC_MACRO:
        case NameKind::SIMPLE_MACRO:
        case NameKind::PARAM_MACRO: return 1;
        // Identifiers written wholly in ASCII are left without a token; those with a non-ASCII
        // letter are marked as variables.
        case NameKind::IDENTIFIER: return has_non_ascii(n.spelling) ? 2 : -1;
        default: return -1;
    }
}

} // namespace

// Collects tokens from two sources, the recorded names and a scan of the text for control codes,
// then sorts them and writes them in the protocol's relative form of five numbers per token. The
// sort is needed because each token is placed relative to the one before.
json semantic_tokens(const Project& p, bool change_file, const Settings& s) {
    struct Token {
        int line, index, length, type;
    };
    std::vector<Token> tokens;
    for (const Occurrence& o : p.a.occurrences) {
        if (o.at.change_file != change_file) continue;
        auto n = p.a.names.find(o.name);
        int type = n == p.a.names.end() ? -1 : token_type(n->second);
        if (type >= 0) tokens.push_back({o.at.line, o.at.column - 1, o.at.length, type});
    }
    const auto& lines = p.lines[change_file ? 1 : 0];
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::string& text = lines[l];
        // Counts code points while `pos` counts bytes; both have to move together, or tokens slip
        // on lines with Cyrillic text.
        int index = 0;
        for (std::size_t pos = 0; pos < text.size(); ++index) {
            std::size_t at = pos;
            char32_t c = charset::next_utf8(text, pos);
            // The letter after "@" is ASCII and takes one byte, so one step of pos and index
            // passes it. Taking both characters at once also means that in "@@d" the pair "@@" is
            // the code and "d" is plain text.
            if (c == '@' && pos < text.size() &&
                CONTROL_LETTERS.find(text[pos]) != std::string_view::npos) {
                tokens.push_back({static_cast<int>(l + 1), index, 2, 3});
                ++pos;
                ++index;
            }
            (void)at;
        }
    }
    std::sort(tokens.begin(), tokens.end(), [](const Token& x, const Token& y) {
        return std::tie(x.line, x.index) < std::tie(y.line, y.index);
    });
    json data = json::array();
    int last_line = 1, last_start = 0, covered_line = 0, covered_to = -1;
    for (const Token& t : tokens) {
        if (t.line == covered_line && t.index < covered_to) continue; // inside a module name
        const std::string& text = line_text(p, change_file, t.line);
        int start = units_before(text, t.index, s.encoding);
        // The length is the difference of two converted positions, because a code point may take
        // more than one unit in UTF-8 or UTF-16.
        int length = units_before(text, t.index + t.length, s.encoding) - start;
        data.push_back(t.line - last_line);
        data.push_back(t.line == last_line ? start - last_start : start);
        data.push_back(length);
        data.push_back(t.type);
        // The modifier bits; the legend declares no modifiers, so they stay 0.
        data.push_back(0);
        last_line = t.line;
        last_start = start;
        covered_line = t.line;
        covered_to = t.index + t.length;
    }
    return {{"data", data}};
}

// ---------------------------------------------------------------- questions at a position

namespace {

// Shared by the requests that ask about a name at the cursor. The client's zero-based position
// becomes the 1-based line and column of the analysis. The pointer leads into q.p.a, and null
// means that no name stands there.
const Occurrence* asked_occurrence(const Asked& q) {
    const std::string& text = line_text(q.p, q.change_file, q.line + 1);
    int index = index_at(text, q.character, q.s.encoding);
    return occurrence_at(q.p.a, q.change_file, q.line + 1, index + 1);
}

// Where a name is defined: the modules that define a module name, the "@d" of a macro,
// the "@d" or "@!" places of an identifier.
std::vector<Where> definitions_of(const Analysis& a, int name) {
    std::vector<Where> out;
    auto n = a.names.find(name);
    if (n == a.names.end()) return out;
    for (const Occurrence* o : occurrences_of(a, name))
        if (o->defines) out.push_back(o->at);
    // With no occurrence marked as a definition, the start of each defining module serves instead.
    // Module numbers are 1-based, hence m - 1.
    if (n->second.kind == NameKind::MODULE && out.empty())
        for (int m : n->second.defined_in)
            out.push_back(a.modules[static_cast<std::size_t>(m - 1)].at);
    return out;
}

std::string join_numbers(const std::vector<int>& numbers) {
    std::string out;
    for (int k : numbers) out += (out.empty() ? "" : ", ") + std::to_string(k);
    return out;
}

// The lines of the Pascal file that module m produced, at most a screenful.
std::string pascal_of_module(const Analysis& a, int m, bool markdown) {
    constexpr int MAX_LINES = 12;
    auto [first, last] = pascal_lines_of(a, m);
    if (first == 0) return "";
    // The Pascal text is split while still in CP866, and only the lines that are shown get
    // converted to UTF-8.
    std::vector<std::string> lines = split_lines(a.pascal_file);
    std::string out = "\n\nМодуль " + std::to_string(m) + " в Pascal, строки " +
                      std::to_string(first) + (last > first ? "–" + std::to_string(last) : "") +
                      ":\n\n" + (markdown ? "```pascal\n" : "");
    for (int l = first;
         l <= std::min(last, first + MAX_LINES - 1) && l <= static_cast<int>(lines.size()); ++l)
        out += to_utf8(lines[static_cast<std::size_t>(l - 1)]) + "\n";
    if (last >= first + MAX_LINES) out += "...\n";
    return out + (markdown ? "```" : "");
}

std::string hover_text(const Analysis& a, const Name& n, int name, bool markdown) {
    // Left empty for plain text, so the same expressions serve both formats without stray marks on
    // screen.
    std::string code = markdown ? "`" : "";
    std::string bold = markdown ? "**" : "";
    std::string out;
    switch (n.kind) {
        case NameKind::MODULE: {
            out = bold + "<" + n.spelling + ">" + bold;
            if (!n.defined_in.empty()) out += ", модуль " + std::to_string(n.defined_in.front());
            out += "\n\n";
            out += n.defined_in.empty()
                       ? "Не определён."
                       : "Определяется в модулях: " + join_numbers(n.defined_in) + ".";
            if (!n.used_in.empty())
                out += "\n\nИспользуется в модулях: " + join_numbers(n.used_in) + ".";
            // A name may be defined in several modules; the Pascal text of each is appended, and
            // those that produced none add nothing.
            for (int m : n.defined_in) out += pascal_of_module(a, m, markdown);
            break;
        }
        case NameKind::NUMERIC_MACRO:
            out = bold + n.spelling + bold + " — числовой макрос, значение " + code +
                  std::to_string(n.value) + code;
            break;
        case NameKind::SIMPLE_MACRO:
        case NameKind::PARAM_MACRO:
            out = bold + n.spelling + bold + " — макрос:\n\n" + (markdown ? "```\n" : "") +
                  n.spelling + (n.kind == NameKind::PARAM_MACRO ? "(#)" : "") +
                  " == " + n.replacement + (markdown ? "\n```" : "");
            break;
        default: {
            out = bold + n.spelling + bold + " — в Pascal " + code + n.pascal + code;
            std::string others;
            // Looks for other identifiers with the same Pascal spelling, ignoring case. Unlike
            // add_book_warnings it also tells of groups written wholly in ASCII, since here the
            // user has asked about the name.
            for (const auto& [q, m] : a.names)
                if (q != name && m.kind == NameKind::IDENTIFIER &&
                    lower_ascii(m.pascal) == lower_ascii(n.pascal))
                    others += (others.empty() ? "" : ", ") + m.spelling;
            if (!others.empty()) out += "\n\nВнимание: так же пишется в Pascal " + others + ".";
            if (std::find(std::begin(RESERVED), std::end(RESERVED), lower_ascii(n.pascal)) !=
                std::end(RESERVED))
                out += "\n\nВнимание: в Pascal это зарезервированное слово.";
        }
    }
    return out;
}

} // namespace

// An empty array, not an error, is the answer when no name stands at the position or it has no
// known definition.
json definition(const Asked& q) {
    const Occurrence* o = asked_occurrence(q);
    json out = json::array();
    if (!o) return out;
    for (const Where& w : definitions_of(q.p.a, o->name)) out.push_back(location_json(q.p, w, q.s));
    return out;
}

// Definitions are left out unless asked for; the flag corresponds to the request's
// includeDeclaration.
json references(const Asked& q, bool with_definitions) {
    const Occurrence* o = asked_occurrence(q);
    json out = json::array();
    if (!o) return out;
    for (const Occurrence* r : occurrences_of(q.p.a, o->name))
        if (with_definitions || !r->defines) out.push_back(location_json(q.p, r->at, q.s));
    return out;
}

// A null result tells the client to show nothing. The range returned is that of the whole
// occurrence, so the editor can highlight it while the hover is open.
json hover(const Asked& q) {
    const Occurrence* o = asked_occurrence(q);
    if (!o) return nullptr;
    auto n = q.p.a.names.find(o->name);
    if (n == q.p.a.names.end()) return nullptr;
    return {{"contents",
             {{"kind", q.s.markdown ? "markdown" : "plaintext"},
              {"value", hover_text(q.p.a, n->second, o->name, q.s.markdown)}}},
            {"range", range_json(q.p, o->at, q.s)}};
}

namespace {

// The code is stored without its "@". Completion shows the "@" in the label but inserts only the
// code, because the user has typed the "@" already.
struct ControlCode {
    const char* code;
    const char* description;
};
constexpr ControlCode CONTROL_CODES[] = {
    {" ", "Начало нового модуля"},
    {"*", "Начало новой главы: модуль со звёздочкой и заголовком"},
    {"d", "Определение макроса или числовой константы"},
    {"e", "Определение макроса на ассемблере"},
    {"f", "Определение формата (rvorpex его пропускает)"},
    {"p", "Текст Pascal безымянного модуля"},
    {"a", "Текст безымянного модуля, целиком на ассемблере"},
    {"<", "Имя модуля, до @>"},
    {"(", "Имя модуля на ассемблере, до @>"},
    {"t", "Управляющий текст, до @> (rvorpex его пропускает)"},
    {"^", "Элемент указателя, до @>"},
    {".", "Элемент указателя моноширинным шрифтом, до @>"},
    {":", "Элемент указателя для макроса, до @>"},
    {"=", "Дословная строка, до @>: попадает в Pascal знак в знак"},
    {"\\", "Конец строки Pascal"},
    {"{", "Открывает комментарий в Pascal"},
    {"}", "Закрывает комментарий в Pascal"},
    {"'", "Восьмеричная константа"},
    {"\"", "Шестнадцатеричная константа"},
    {"$", "Контрольная сумма пула строк"},
    {"&", "Склеивает лексемы без пробела"},
    {"@", "Сам знак @"},
    {"!", "Отмечает место определения идентификатора"},
};

} // namespace

// Chooses among three cases, tested in this order: inside an unfinished module name, straight
// after an "@", or in an ordinary word. The first has to come before the others, because words
// inside a module name must not be completed as identifiers.
json completion(const Asked& q) {
    const std::string& text = line_text(q.p, q.change_file, q.line + 1);
    int index = index_at(text, q.character, q.s.encoding);
    std::size_t cut = 0;
    for (int k = 0; k < index && cut < text.size(); ++k) charset::next_utf8(text, cut);
    std::string before = text.substr(0, cut);
    json items = json::array();
    // The position just after the "@" of the last "@<" or "@(", whichever is later. A match gives
    // at least 1, so 0 is free to mean none. In "  @<Rea" the pair is at 2, open is 3 and the
    // prefix starts at 4.
    std::size_t open =
        std::max(before.rfind("@<") == std::string::npos ? 0 : before.rfind("@<") + 1,
                 before.rfind("@(") == std::string::npos ? 0 : before.rfind("@(") + 1);
    // A "@>" after the opening means that the name is finished and the cursor stands outside it.
    if (open > 0 && before.find("@>", open) == std::string::npos) {
        std::string prefix = before.substr(open + 1);
        // A prefix of blanks only becomes empty: find_first_not_of gives npos then, and erase
        // removes everything.
        prefix.erase(0, prefix.find_first_not_of(' '));
        for (int name : module_names_starting(q.p.a, prefix)) {
            const Name& n = q.p.a.names.at(name);
            // Only the rest of the name is inserted, followed by its closing code: after "Rea",
            // the name "Read a line" inserts "d a line@>". Kind 9 is a module.
            items.push_back({{"label", n.spelling},
                             {"kind", 9},
                             {"insertText", n.spelling.substr(prefix.size()) + "@>"},
                             {"detail", n.defined_in.empty()
                                            ? std::string("модуль")
                                            : "модуль " + std::to_string(n.defined_in.front())}});
        }
        return items;
    }
    if (!before.empty() && before.back() == '@') {
        for (const ControlCode& c : CONTROL_CODES)
            items.push_back({{"label", std::string("@") + c.code},
                             {"kind", 14},
                             {"insertText", c.code},
                             {"detail", c.description}});
        return items;
    }
    // Walks back over bytes. All bytes of a multi-byte character pass word_char, so the prefix
    // begins on a character boundary.
    std::size_t start = before.size();
    while (start > 0 && word_char(before, start - 1)) --start;
    std::string prefix = before.substr(start);
    for (const auto& [p, n] : q.p.a.names) {
        if (n.kind == NameKind::MODULE || n.kind == NameKind::STRING) continue;
        // The comparison respects case, and an empty prefix lets all the remaining names through.
        if (n.spelling.compare(0, prefix.size(), prefix) != 0) continue;
        bool macro = n.kind != NameKind::IDENTIFIER;
        // Kind 21 is a constant, used for macros, and 6 is a variable.
        items.push_back({{"label", n.spelling},
                         {"kind", macro ? 21 : 6},
                         {"detail", macro ? "макрос" : "Pascal: " + n.pascal}});
    }
    return items;
}

namespace {

// The range that renaming an occurrence replaces: a module name inside its "@<" "@>".
Where renamed_part(const Occurrence& o, const Name& n) {
    Where w = o.at;
    // The two codes take four columns, so a name at column 5 with length 12 becomes column 7 with
    // length 8. A shorter occurrence is left as it is, which keeps the length from going negative.
    if (n.kind == NameKind::MODULE && w.length >= 4) {
        w.column += 2;
        w.length -= 4;
    }
    return w;
}

// Whether `word` stands in `line` as a whole word.
bool has_word(const std::string& line, const std::string& word) {
    // After a hit inside a longer word the search goes on from the next byte: for "count" in
    // "count1 count" the hit at 0 fails on the "1" and the one at 7 succeeds.
    for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        bool open = at == 0 || !word_char(line, at - 1);
        bool closed = at + word.size() >= line.size() || !word_char(line, at + word.size());
        if (open && closed) return true;
    }
    return false;
}

// A line of the source that the change file matches, so that rvorpex reads the change
// file's lines in its place, and that writes the name: renaming it there would make
// the change file stop matching. 0 when there is none.
int matched_line(const Project& p, const std::string& spelling) {
    if (!p.has_change) return 0;
    const auto& lines = p.lines[0];
    for (std::size_t l = 1; l <= lines.size(); ++l) {
        const std::string& text = lines[l - 1];
        // Flags are indexed by the 1-based line, whereas `lines` starts at 0. A line beyond the
        // end of the flags counts as not read.
        bool read = l < p.a.source_line_read.size() && p.a.source_line_read[l];
        // An unread line that begins with "@s" or "@S" does not stand in the way of a rename.
        bool dropped = text.size() >= 2 && text[0] == '@' && (text[1] == 's' || text[1] == 'S');
        if (!read && !dropped && has_word(text, spelling)) return static_cast<int>(l);
    }
    return 0;
}

} // namespace

// Null tells the client that nothing here can be renamed. Otherwise the range is the part rename
// would replace, so for a module name the editor's box leaves out the surrounding codes.
json prepare_rename(const Asked& q) {
    const Occurrence* o = asked_occurrence(q);
    if (!o) return nullptr;
    const Name& n = q.p.a.names.at(o->name);
    if (n.kind == NameKind::STRING) return nullptr;
    return range_json(q.p, renamed_part(*o, n), q.s);
}

// Returns either the edits or null with `refusal` set to the text for the user. The checks come
// before the first edit is built, so a refused rename yields no partial set of changes.
json rename(const Asked& q, const std::string& new_name, std::string& refusal) {
    const Occurrence* o = asked_occurrence(q);
    if (!o) {
        refusal = "Здесь нет имени, которое можно переименовать.";
        return nullptr;
    }
    if (!to_cp866(new_name).unmapped.empty() || new_name.empty()) {
        refusal = "Новое имя пусто или содержит знак, которого нет в CP866.";
        return nullptr;
    }
    // After a fatal end the list of occurrences may stop short, and renaming from it would leave
    // some uses with the old name.
    if (q.p.a.fatal) {
        refusal = "Разбор закончился фатальной ошибкой: сначала исправьте её.";
        return nullptr;
    }
    const Name& n = q.p.a.names.at(o->name);
    std::vector<const Occurrence*> touched = occurrences_of(q.p.a, o->name);
    if (int line = matched_line(q.p, n.spelling)) {
        refusal = "Переименование отменено: строку " + std::to_string(line) +
                  " ZAQ-файла заменяет файл изменений, и он перестал бы к ней подходить.";
        return nullptr;
    }
    // Edits are grouped by file, since a name may occur in both the source and the change file. An
    // abbreviated module name is replaced by the full new name like the others.
    json changes = json::object();
    for (const Occurrence* t : touched) {
        json edit = {{"range", range_json(q.p, renamed_part(*t, n), q.s)}, {"newText", new_name}};
        changes[uri_of(q.p, t->at.change_file)].push_back(edit);
    }
    return {{"changes", changes}};
}

// ---------------------------------------------------------------- compiling

namespace {

// "FILE(LINE,COL) Kind: text" of Free Pascal, for the Pascal file; false for other lines.
struct CompilerLine {
    int line = 0, column = 0;
    bool error = false;
    std::string text;
};
bool read_compiler_line(const std::string& line, CompilerLine& out) {
    // Searched for anywhere in the line, so a path before the file name does no harm. The name
    // must stay the same as the one compile writes.
    std::size_t open = line.find("prog.pas(");
    if (open == std::string::npos) return false;
    std::size_t at = open + 9;
    // Reads digits and moves the cursor past them; false when there are none. The value is capped
    // after each digit, and 16777216 * 10 + 9 still fits an int, so a long run of digits cannot
    // overflow.
    auto number = [&](int& value) {
        std::size_t from = at;
        value = 0;
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
            value = std::min(value * 10 + (line[at++] - '0'), 1 << 24);
        return at > from;
    };
    if (!number(out.line)) return false;
    // The column may be missing, as in "prog.pas(12) "; the start of the line is assumed then.
    out.column = 1;
    if (at < line.size() && line[at] == ',') {
        ++at;
        if (!number(out.column)) return false;
    }
    if (line.compare(at, 2, ") ") != 0) return false;
    std::string rest = line.substr(at + 2);
    for (const char* kind : {"Error: ", "Fatal: ", "Warning: "})
        if (rest.rfind(kind, 0) == 0) {
            // Errors and fatal errors are both shown as errors. Other kinds of message, such as
            // notes and hints, match no entry and are dropped.
            out.error = kind[0] != 'W';
            out.text = rest.substr(std::strlen(kind));
            return true;
        }
    return false;
}

// The compiler's text with every identifier that the source spells otherwise spelled
// as the source spells it.
std::string in_source_terms(std::string text, const Analysis& a) {
    // emplace keeps the first entry, so when several identifiers share a Pascal spelling, the one
    // with the lowest name pointer is used.
    std::map<std::string, std::string> source_of; // lower-case Pascal spelling -> source's
    for (const auto& [q, n] : a.names)
        if (n.kind == NameKind::IDENTIFIER && !n.pascal.empty() && n.pascal != n.spelling)
            source_of.emplace(lower_ascii(n.pascal), n.spelling);
    std::string out;
    for (std::size_t k = 0; k < text.size();) {
        std::size_t end = k;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        // No word begins here: the character is copied as it is, which keeps the message's
        // punctuation and spacing.
        if (end == k) {
            out += text[k++];
            continue;
        }
        std::string word = text.substr(k, end - k);
        auto found = source_of.find(lower_ascii(word));
        out += found == source_of.end() ? word : found->second;
        k = end;
    }
    return out;
}

// A place widened to the word that begins there (at least one character).
Where word_at(const Project& p, Where w) {
    // Takes w.column as the first character of the word and replaces whatever length w had.
    // Columns are stepped through as code points, while word_char tests the byte at `pos`.
    const std::string& text = line_text(p, w.change_file, w.line);
    std::size_t pos = 0;
    int index = 0;
    for (; index < w.column - 1 && pos < text.size(); ++index) charset::next_utf8(text, pos);
    int length = 0;
    while (pos < text.size() && word_char(text, pos)) {
        charset::next_utf8(text, pos);
        ++length;
    }
    // An operator or a place past the end of the line still gets a length of 1. A length above
    // zero also makes token_ending_at keep this place instead of searching backwards from it.
    w.length = std::max(length, 1);
    return w;
}

// The place of the Pascal token at a line and column, the word spelled there.
Where source_place(const Project& p, int line, int column) {
    const PascalToken* t = pascal_token_at(p.a, line, column);
    return !t || t->spelled().line < 1 ? Where{} : word_at(p, t->spelled());
}

} // namespace

// Writes the Pascal text, runs the compiler on it and turns its messages back into places of the
// source. An empty result with no flag set means that no compiler is configured, that the analysis
// ended fatally, or that the compiler reported nothing recognised.
Compiled compile(const Project& p, const Settings& s, const std::string& folder) {
    Compiled c;
    if (s.compiler.empty() || p.a.fatal) return c;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the compiler starts. Binary mode keeps the bytes and line ends on which the Pascal positions
    // rest.
    std::ofstream(fs::path(folder) / "prog.pas", std::ios::binary)
        .write(p.a.pascal_file.data(), static_cast<std::streamsize>(p.a.pascal_file.size()));
    // The compiler runs in the work folder, so the folder of the source is passed for units (-Fu)
    // and include files (-Fi); otherwise those lying beside the source would not be found.
    std::string dir = utf8_of(fs_path(p.source_path).parent_path().make_preferred());
    std::vector<std::string> args = {s.compiler};
    args.insert(args.end(), s.compiler_args.begin(), s.compiler_args.end());
    args.push_back("-Fu" + dir);
    args.push_back("-Fi" + dir);
    args.push_back("prog.pas");
    platform::ProgramRun run = platform::run_program(args, folder, s.compiler_timeout);
    if (!run.started) {
        c.not_found = true;
        return c;
    }
    // A run that timed out is not thrown away: the messages it printed before that are still read
    // below.
    c.timed_out = run.timed_out;
    for (const std::string& line : split_lines(run.output)) {
        CompilerLine m;
        // Besides unrecognised lines this drops the compiler's closing count of errors, which
        // concerns no particular place.
        if (!read_compiler_line(line, m) || m.text.rfind("There were ", 0) == 0) continue;
        Where at = source_place(p, m.line, m.column);
        // The message is kept even when its place cannot be traced: it goes to the first line of
        // the source, which token_ending_at marks as a whole.
        if (at.line < 1) at = {false, 1, 1, 0};
        Diagnostic d{
            {m.error ? Severity::ERROR : Severity::WARNING, in_source_terms(m.text, p.a), at}, {}};
        // When the token came out of macros, their use sites are attached, innermost first, so the
        // user can follow the expansion outwards. They occupy `uses` consecutive entries of
        // use_sites from first_use on.
        if (const PascalToken* t = pascal_token_at(p.a, m.line, m.column))
            for (std::uint32_t k = 0; k < t->uses; ++k) {
                Where use = word_at(p, p.a.use_sites[t->first_use + k]);
                // The occurrence at the use site supplies the macro's name; without one the entry
                // keeps its general wording.
                const Occurrence* o = occurrence_at(p.a, use.change_file, use.line, use.column);
                auto name = o ? p.a.names.find(o->name) : p.a.names.end();
                d.related.push_back(
                    {use,
                     "раскрытие макроса" +
                         (name == p.a.names.end() ? std::string() : " " + name->second.spelling)});
            }
        c.diagnostics.push_back(d);
    }
    return c;
}

} // namespace lsp
