// What rvorpex-lsp answers, feature by feature: the documents and the projects
// (a source with its change file and their analysis), and each answer built as the
// protocol's JSON from plain calls on the analysis.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/analysis.h"
#include "lsp/text.h"

namespace lsp {

using json = nlohmann::json;

// ---------------------------------------------------------------- settings and documents

struct Settings {
    Encoding encoding = Encoding::UTF16;
    bool markdown = false;
    std::string compiler = "fpc";
    std::vector<std::string> compiler_args = {"-Mtp"};
    int compiler_timeout = 30; // seconds
    std::string change_file;   // "" : found beside the source
    // Takes what the client's initialization options or settings say.
    void take(const json& options);
};

// A document the editor has open: its text as the editor holds it (UTF-8).
struct Document {
    std::string uri, language, text;
    int version = 0;
};
using Documents = std::map<std::string, Document>;

// Applies one content change (the whole text, or a range replaced).
void apply_change(Document& d, const json& change, Encoding encoding);

// Paths of documents are UTF-8, as URIs spell them. On Windows a std::filesystem
// path made from a narrow string would read it in the ANSI code page, so paths go
// through these two.
std::filesystem::path fs_path(const std::string& utf8);
std::string utf8_of(const std::filesystem::path& path);

std::string path_of_uri(const std::string& uri);
std::string uri_of_path(const std::string& path);
// A change file by its name (".chg") or its language.
bool is_change_file(const std::string& path, const std::string& language);

// A message at a place of a file, apart from rvorpex's own (the compiler's, the book's,
// characters CP866 lacks), with related places.
struct Diagnostic {
    Message message;
    std::vector<std::pair<Where, std::string>> related;
};

// A source with its change file, as analysed together.
struct Project {
    std::string source_uri, change_uri, source_path;
    bool has_change = false;
    std::string cp866[2];              // the texts analysed: source [0], change file [1]
    std::vector<std::string> lines[2]; // the same, UTF-8, by line
    std::vector<Unmapped> unmapped[2];
    Analysis a;
    std::vector<Diagnostic> extra;    // the book's warnings, characters CP866 lacks
    std::vector<Diagnostic> compiler; // from the last compilation
};

// Takes the text of a file into the project (file [1] when `change`): the open
// document's, converted to CP866, else the file's bytes; false when there is none.
bool take_text(const Documents& docs, const std::string& uri, const std::string& path, Project& p,
               bool change);
// Warnings that the book gives: identifiers sharing one Pascal spelling, and one whose
// Pascal spelling is a reserved word.
void add_book_warnings(Project& p);
json diagnostics_json(const Project& p, bool change_file, const Settings& s);

// ---------------------------------------------------------------- answers

json initialize_result(const Settings& s);
json document_symbols(const Project& p, bool change_file, const Settings& s);
json folding_ranges(const Project& p, bool change_file);
json semantic_tokens(const Project& p, bool change_file, const Settings& s);

// A question at a position of a document.
struct Asked {
    const Project& p;
    bool change_file;
    int line, character; // as the client counts them
    const Settings& s;
};
json definition(const Asked& q);
json references(const Asked& q, bool with_definitions);
json hover(const Asked& q);
json completion(const Asked& q);
json prepare_rename(const Asked& q);
// The edit that renames the name at the position; `refusal` says why not.
json rename(const Asked& q, const std::string& new_name, std::string& refusal);

// What compiling a project's Pascal file gave.
struct Compiled {
    std::vector<Diagnostic> diagnostics; // the compiler's messages at their tokens
    bool not_found = false;              // the compiler could not be run
    bool timed_out = false;              // stopped after the time limit
};
// Compiles the project's Pascal file with the compiler of the settings in `folder` (a
// private temporary folder), the source's folder as unit and include path, without a
// shell, and maps its messages back to the source through the map of positions.
Compiled compile(const Project& p, const Settings& s, const std::string& folder);

} // namespace lsp
