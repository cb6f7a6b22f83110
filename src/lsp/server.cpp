// The protocol layer of rvorpex-lsp: JSON in, plain calls on the analysis, JSON out.
// Single-threaded: a change only marks its source for analysis, and the analysis
// runs when no newer message is waiting, so a newer edit supersedes an older one.
#include "lsp/server.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "lsp/analysis.h"
#include "lsp/features.h"
#include "lsp/protocol.h"
#include "lsp/text.h"
#include "platform/platform.h"

namespace lsp {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// A request whose parameters do not fit what the method takes.
struct BadParams {
    std::string what;
};
// A method the server does not know.
struct UnknownMethod {};
// A request that cannot be carried out, with a message for the user.
struct Refused {
    std::string what;
};

// Holds the state of one session. Open texts live in docs_, and finished analyses in projects_
// under the source's URI. An edit puts a source in pending_; analyse() turns it into a Project,
// stores that and publishes its messages. Requests then read the stored Project, so they must run
// after analyse_pending().
class Server {
  public:
    Server(std::ostream& out, std::function<bool()> newer_input)
        : out_(out), newer_input_(std::move(newer_input)) {}
    // folder_ stays empty until folder() first makes one, so a session without an analysis or a
    // compile ends here with an empty name.
    ~Server() { platform::remove_folder(folder_); }
    // Handles one message body; false once the client has said exit.
    bool handle(const std::string& body);
    // The id is null because no body was read, so there is no request to name in the answer.
    void bad_header(const std::string& error) {
        send_error(nullptr, PARSE_ERROR, "bad header: " + error);
    }
    bool has_pending() const { return !pending_.empty(); }
    // Analyses the sources whose text changed; between messages an analysis gives way
    // to a newer edit (`interruptible`), for a request it runs to its end.
    void analyse_pending(bool interruptible = false);
    // The exit code is 0 when a shutdown request came before the end, and 1 when the client left
    // or the input closed without one.
    int exit_code() const { return shut_down_ ? 0 : 1; }
    // Sets the same flag that save() sets when the compiler is not found, so save() returns before
    // it reaches compile().
    void never_compile() { compiler_off_ = true; }

  private:
    void send(const json& message) {
        // The replace handler puts U+FFFD for bytes that are not valid UTF-8. With the default
        // handler dump() would throw, and the message would be lost.
        write_message(out_, message.dump(-1, ' ', false, json::error_handler_t::replace));
    }
    void send_result(const json& id, const json& result) {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
    }
    void send_error(const json& id, int code, const std::string& message) {
        send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
    }
    void notify(const std::string& method, const json& params) {
        send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    json request(const std::string& method, const json& params);
    void notification(const std::string& method, const json& params);
    json initialize(const json& params);

    void open(const json& params);
    void change(const json& params);
    void close(const json& params);
    void save(const json& params);
    void mark_for_analysis(const std::string& uri);
    void analyse(const std::string& source_uri, bool interruptible = false);
    void publish(const Project& p);

    // The project and file of a document; throws Refused when it has none.
    std::pair<const Project*, bool> project_of(const std::string& uri);
    // Empty when no change file is found, or when several could be meant and none of them is named
    // after the source.
    std::string change_path_for(const std::string& source_path);
    // The URI of a file: the open document's, as its client spelled it, else one made.
    std::string uri_for_path(const std::string& path) const;
    std::string source_path_for(const std::string& change_path);
    std::string folder();

    std::ostream& out_;
    std::function<bool()> newer_input_; // a message waits to be read
    // Keyed by the URI as the client spelled it; use uri_for_path() to get from a path to a key.
    Documents docs_;
    Settings settings_;
    std::map<std::string, Project> projects_; // by the source's URI
    // Being a set, it holds a source once however many edits came in, so a burst of typing costs
    // one analysis.
    std::set<std::string> pending_;           // sources whose text changed
    std::string folder_;
    // Both flags go from false to true and stay there: initialized_ is set by initialize(),
    // shut_down_ by the shutdown request.
    bool initialized_ = false, shut_down_ = false;
    bool compiler_off_ = false; // the compiler was not found
};

// ---------------------------------------------------------------- messages

bool Server::handle(const std::string& body) {
    // With exceptions turned off, a syntax error gives a discarded value, which the next test
    // catches.
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        send_error(nullptr, PARSE_ERROR, "malformed JSON");
        return true;
    }
    if (!message.is_object()) {
        send_error(nullptr, INVALID_REQUEST, "a message is a JSON object");
        return true;
    }
    json id = message.contains("id") ? message["id"] : json();
    // An id that is neither an integer nor a string does not count. With "id": 1.5 has_id is false
    // although an id is there, so the message is refused below with a null id and not taken for a
    // notification.
    bool has_id = message.contains("id") && (id.is_number_integer() || id.is_string());
    auto method = message.find("method");
    if (method == message.end()) return true; // a response to nothing we asked
    if (!method->is_string() || (message.contains("id") && !has_id)) {
        send_error(has_id ? id : json(), INVALID_REQUEST, "not a request or notification");
        return true;
    }
    std::string name = *method;
    json params = message.contains("params") ? message["params"] : json::object();
    if (!has_id) {
        // Tested before the initialized and shut-down checks, so exit ends the session in any
        // state.
        if (name == "exit") return false;
        try {
            // BadParams, Refused and UnknownMethod do not derive from std::exception, so they need
            // handlers of their own. One that escaped here would end the serve loop.
            notification(name, params);
        } catch (const std::exception&) {
            // A notification has no answer; a bad one is dropped.
        } catch (const BadParams&) {
        } catch (const Refused&) {
        } catch (const UnknownMethod&) {
        }
        return true;
    }
    if (!initialized_ && name != "initialize") {
        send_error(id, SERVER_NOT_INITIALIZED, "the server is not initialized");
        return true;
    }
    // Notifications have returned by now, so after shutdown requests are refused while exit still
    // gets through.
    if (shut_down_) {
        send_error(id, INVALID_REQUEST, "the server is shut down");
        return true;
    }
    try {
        // Stands inside the try so that a failed analysis is answered as this request's error and
        // the client is not left waiting for its id.
        analyse_pending(); // a request answers on the current text
        // request() runs to its end before anything is sent, so one that throws gets an error
        // answer and no result.
        send_result(id, request(name, params));
    } catch (const UnknownMethod&) {
        send_error(id, METHOD_NOT_FOUND, "unknown method " + name);
    } catch (const BadParams& e) {
        send_error(id, INVALID_PARAMS, e.what);
    } catch (const Refused& e) {
        send_error(id, REQUEST_FAILED, e.what);
    } catch (const json::exception& e) {
        // A missing key or a wrong type in the parameters ends here, thrown by at() or get(). This
        // handler must precede the next one, because json::exception derives from std::exception.
        send_error(id, INVALID_PARAMS, e.what());
    } catch (const std::exception& e) {
        send_error(id, INTERNAL_ERROR, e.what());
    }
    return true;
}

// Returns the result itself; failures leave as exceptions, which handle() turns into error codes.
json Server::request(const std::string& method, const json& params) {
    if (method == "initialize") return initialize(params);
    if (method == "shutdown") {
        shut_down_ = true;
        // Becomes a JSON null: the answer must still carry a result member, even with nothing to
        // say.
        return nullptr;
    }
    // Comes after initialize and shutdown, so shutdown may come with params of any kind. An
    // unknown method with array params is reported as bad parameters, not as unknown.
    if (!params.is_object()) throw BadParams{"params must be an object"};
    if (method == "textDocument/documentSymbol" || method == "textDocument/foldingRange" ||
        method == "textDocument/semanticTokens/full") {
        std::string uri = params.at("textDocument").at("uri").get<std::string>();
        analyse_pending();
        // in_change tells which of the project's two texts the URI names: false for the source,
        // true for its change file.
        auto [project, in_change] = project_of(uri);
        if (method == "textDocument/documentSymbol")
            return document_symbols(*project, in_change, settings_);
        if (method == "textDocument/foldingRange") return folding_ranges(*project, in_change);
        return semantic_tokens(*project, in_change, settings_);
    }
    if (method == "textDocument/definition" || method == "textDocument/declaration" ||
        method == "textDocument/references" || method == "textDocument/hover" ||
        method == "textDocument/completion" || method == "textDocument/rename" ||
        method == "textDocument/prepareRename") {
        std::string uri = params.at("textDocument").at("uri").get<std::string>();
        const json& position = params.at("position");
        int line = position.at("line").get<int>(), character = position.at("character").get<int>();
        // The upper ends are not tested here: a line or character past the text goes on to the
        // feature functions as it is.
        if (line < 0 || character < 0) throw BadParams{"a position is not negative"};
        analyse_pending();
        auto [project, in_change] = project_of(uri);
        Asked asked{*project, in_change, line, character, settings_};
        if (method == "textDocument/hover") return hover(asked);
        if (method == "textDocument/completion") return completion(asked);
        if (method == "textDocument/references") {
            // A missing context asks for no declarations, while a context without the member
            // counts as true. A context that is not an object makes value() throw, which is
            // answered as invalid parameters.
            bool declarations =
                params.contains("context") && params["context"].value("includeDeclaration", true);
            return references(asked, declarations);
        }
        if (method == "textDocument/rename") {
            std::string new_name = params.at("newName").get<std::string>();
            std::string refusal;
            json edit = rename(asked, new_name, refusal);
            // A non-empty refusal outweighs the edit: the client gets REQUEST_FAILED with that
            // text and applies nothing.
            if (!refusal.empty()) throw Refused{refusal};
            return edit;
        }
        if (method == "textDocument/prepareRename") return prepare_rename(asked);
        // What remains is definition and declaration, which share one answer.
        return definition(asked);
    }
    throw UnknownMethod{};
}

// A method not listed here falls through without an error, since a notification has no answer to
// carry one.
void Server::notification(const std::string& method, const json& params) {
    if (method == "textDocument/didOpen")
        open(params);
    else if (method == "textDocument/didChange")
        change(params);
    else if (method == "textDocument/didClose")
        close(params);
    else if (method == "textDocument/didSave")
        save(params);
    else if (method == "workspace/didChangeConfiguration") {
        if (params.contains("settings") && params["settings"].is_object())
            settings_.take(params["settings"]);
    }
}

json Server::initialize(const json& params) {
    if (!params.is_object()) throw BadParams{"params must be an object"};
    initialized_ = true;
    // UTF-16 is what the protocol assumes when the client offers no encodings, so it is set first
    // and replaced only by an offer below.
    settings_.encoding = Encoding::UTF16;
    const json* general = nullptr;
    if (params.contains("capabilities") && params["capabilities"].is_object() &&
        params["capabilities"].contains("general"))
        general = &params["capabilities"]["general"];
    if (general && general->contains("positionEncodings") &&
        (*general)["positionEncodings"].is_array()) {
        const json& offered = (*general)["positionEncodings"];
        auto has = [&](const char* e) {
            return std::find(offered.begin(), offered.end(), e) != offered.end();
        };
        // UTF-32 is preferred whatever the order of the client's list: its units are code points,
        // so a column equals an index and needs no conversion.
        if (has("utf-32"))
            settings_.encoding = Encoding::UTF32;
        else if (has("utf-8"))
            settings_.encoding = Encoding::UTF8;
    }
    try {
        // Any missing level of this chain makes at() throw, and the handler below then settles on
        // plain text.
        const json& formats =
            params.at("capabilities").at("textDocument").at("hover").at("contentFormat");
        settings_.markdown = std::find(formats.begin(), formats.end(), "markdown") != formats.end();
    } catch (const json::exception&) {
        settings_.markdown = false;
    }
    if (params.contains("initializationOptions") && params["initializationOptions"].is_object())
        settings_.take(params["initializationOptions"]);
    return initialize_result(settings_);
}

// ---------------------------------------------------------------- documents

void Server::open(const json& params) {
    // The uri and text are required and read with at(); the language and version have defaults.
    // docs_ is written after all of them are read, so a malformed message leaves the documents as
    // they were. Opening a known URI again replaces its text.
    const json& d = params.at("textDocument");
    Document doc;
    doc.uri = d.at("uri").get<std::string>();
    doc.language = d.value("languageId", "");
    doc.version = d.value("version", 0);
    doc.text = d.at("text").get<std::string>();
    docs_[doc.uri] = doc;
    mark_for_analysis(doc.uri);
}

void Server::change(const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto found = docs_.find(uri);
    // Without the opening text there is nothing to apply an edit to, so a change to an unknown
    // document is dropped.
    if (found == docs_.end()) return;
    // The order matters: the positions of a change refer to the text as the changes before it left
    // it.
    for (const json& c : params.at("contentChanges"))
        apply_change(found->second, c, settings_.encoding);
    found->second.version = params["textDocument"].value("version", found->second.version);
    mark_for_analysis(uri);
}

void Server::close(const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    // Erased first, so that whatever follows no longer sees the editor's text. A closed change
    // file is then marked, and its source is analysed again without the unsaved edits.
    docs_.erase(uri);
    auto p = projects_.find(uri);
    if (p != projects_.end()) {
        // An empty list is how the protocol takes messages off the screen; the client keeps the
        // last list it got for a URI.
        notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
        // A change file that is still open in the editor keeps its messages when its source
        // closes.
        if (!p->second.change_uri.empty() && !docs_.count(p->second.change_uri))
            notify("textDocument/publishDiagnostics",
                   {{"uri", p->second.change_uri}, {"diagnostics", json::array()}});
        projects_.erase(p);
        // Without this a waiting edit would have the closed source analysed again and its messages
        // would come back.
        pending_.erase(uri);
    } else {
        mark_for_analysis(uri);
    }
}

void Server::save(const json& params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (!docs_.count(uri)) mark_for_analysis(uri); // an open document is analysed already
    // Runs without giving way, so the projects compiled below match the saved text.
    analyse_pending();
    if (compiler_off_) return;
    for (auto& [source, project] : projects_) {
        // The saved file may be a source or a change file. One change file can serve several
        // sources, and then each of those projects is compiled.
        if (source != uri && project.change_uri != uri) continue;
        Compiled c = compile(project, settings_, folder());
        if (c.not_found) {
            // Set before the message goes out, so the user is told once and later saves skip the
            // compiler for the rest of the session.
            compiler_off_ = true;
            std::string said = "Компилятор " + settings_.compiler +
                               " не найден: проверка при сохранении выключена";
            notify("window/showMessage", {{"type", 2}, {"message", said}});
            return;
        }
        if (c.timed_out)
            notify("window/showMessage",
                   {{"type", 2},
                    {"message", "Компилятор " + settings_.compiler +
                                    " остановлен: он работал дольше " +
                                    std::to_string(settings_.compiler_timeout) + " с"}});
        // The list from the last compile is replaced, not added to. The whole set is then
        // published again, since a new list for a URI replaces the one the client shows.
        project.compiler = std::move(c.diagnostics);
        publish(project);
    }
}

// A change to a source is analysed as it is; a change to a change file, with its source.
void Server::mark_for_analysis(const std::string& uri) {
    std::string path = path_of_uri(uri);
    // The language is known while the document is open; for a closed one the path alone decides.
    // The count() test also keeps operator[] from adding an empty document.
    bool is_change = is_change_file(path, docs_.count(uri) ? docs_[uri].language : "");
    if (!is_change) {
        if (docs_.count(uri)) pending_.insert(uri);
        return;
    }
    // First the sources already analysed with this change file, then the source that would take it
    // now. The second step finds a change file that has just been opened or created and belongs to
    // no project yet.
    for (auto& [source, project] : projects_)
        if (project.change_uri == uri) pending_.insert(source);
    std::string source = source_path_for(path);
    if (!source.empty()) {
        std::string source_uri = uri_for_path(source);
        // A source that is closed but has a project is left out here; if it uses this change file,
        // the loop above has marked it.
        if (docs_.count(source_uri) || !projects_.count(source_uri)) pending_.insert(source_uri);
    }
}

void Server::analyse_pending(bool interruptible) {
    std::set<std::string> sources;
    // The set is emptied by a swap because analyse() puts a superseded source back into pending_;
    // inserting into the set being walked would mix this round with the next.
    sources.swap(pending_);
    for (const std::string& s : sources) analyse(s, interruptible);
}

// Builds a new Project aside and stores it when the analysis is complete. The steps depend on each
// other: the texts first, then the change file's URI, then the analysis of both.
void Server::analyse(const std::string& source_uri, bool interruptible) {
    Project p;
    p.source_uri = source_uri;
    std::string source_path = path_of_uri(source_uri);
    // With no text for the source nothing is analysed, and a project stored earlier stays in
    // place.
    if (!take_text(docs_, source_uri, source_path, p, false)) return;
    std::string change_path = change_path_for(source_path);
    if (!change_path.empty()) {
        p.change_uri = uri_for_path(change_path);
        p.has_change = take_text(docs_, p.change_uri, change_path, p, true);
        // An empty change_uri means "no change file" to the rest of the class, so it must not keep
        // the name of a file whose text could not be had.
        if (!p.has_change) p.change_uri.clear();
    }
    auto old = projects_.find(source_uri);
    // When the source now has another change file or none, the old file's messages are taken down
    // here, as publish() will no longer mention it. With "a.chg" before and "" now, an empty list
    // goes to a.chg.
    if (old != projects_.end() && old->second.change_uri != p.change_uri &&
        !old->second.change_uri.empty())
        notify("textDocument/publishDiagnostics",
               {{"uri", old->second.change_uri}, {"diagnostics", json::array()}});
    p.source_path = source_path;
    // The earlier analysis is handed over for reuse, or null the first time. The pointer holds
    // because projects_ is not changed before the call returns.
    Analysis* recycled = old == projects_.end() ? nullptr : &old->second.a;
    // The lsp:: is needed, since the member of the same name hides the free function. An empty
    // function in place of newer_input_ means there is no newer edit to ask about.
    p.a = lsp::analyse(p.cp866[0], p.cp866[1], p.has_change, folder(),
                       interruptible ? newer_input_ : std::function<bool()>(), recycled);
    if (p.a.superseded) {
        // Neither stored nor published. The source goes back into the set, and serve() tries again
        // when the input is quiet.
        pending_.insert(source_uri); // analysed again once the newer edit is in
        return;
    }
    add_book_warnings(p);
    // The new Project takes nothing from the old one's compiler list, so messages of the last
    // compile go away with the first analysis after it. p is moved from here, hence the next line
    // reads from the map.
    projects_[source_uri] = std::move(p);
    publish(projects_[source_uri]);
}

void Server::publish(const Project& p) {
    notify("textDocument/publishDiagnostics",
           {{"uri", p.source_uri}, {"diagnostics", diagnostics_json(p, false, settings_)}});
    if (!p.change_uri.empty())
        notify("textDocument/publishDiagnostics",
               {{"uri", p.change_uri}, {"diagnostics", diagnostics_json(p, true, settings_)}});
}

// Looks for the URI first as a source, then as a change file. When several sources share a change
// file, the first in URI order is taken. The pointer goes into projects_ and is good until that
// entry is erased.
std::pair<const Project*, bool> Server::project_of(const std::string& uri) {
    auto found = projects_.find(uri);
    if (found != projects_.end()) return {&found->second, false};
    for (const auto& [source, project] : projects_)
        if (project.change_uri == uri) return {&project, true};
    if (docs_.count(uri)) {
        // An open document without a project is analysed on the spot as a source; if that stores
        // no project, the request is refused.
        analyse(uri);
        found = projects_.find(uri);
        if (found != projects_.end()) return {&found->second, false};
    }
    throw Refused{"no source is known for " + uri};
}

// ---------------------------------------------------------------- files

std::string Server::folder() {
    // Made on first use, and made again if something removed it during the session. Callers
    // therefore ask for it each time and keep no copy.
    if (folder_.empty() || !fs::exists(folder_)) folder_ = platform::make_private_folder();
    if (folder_.empty()) throw Refused{"no temporary folder could be made"};
    return folder_;
}

std::string Server::uri_for_path(const std::string& path) const {
    // Two spellings of a URI can name one file, so paths are compared and not URIs. A freshly made
    // spelling would miss the open document in docs_ and the project in projects_.
    for (const auto& [uri, doc] : docs_)
        if (path_of_uri(uri) == path) return uri;
    return uri_of_path(path);
}

std::string Server::change_path_for(const std::string& source_path) {
    fs::path source = fs_path(source_path);
    fs::path dir = source.parent_path();
    if (!settings_.change_file.empty()) {
        fs::path named = fs_path(settings_.change_file);
        // A relative setting counts from the source's folder: "../x.chg" for /w/src/a.zaq gives
        // /w/x.chg. Normalizing matters because source_path_for() compares the result as a string.
        // Whether the file exists is not tested; analyse() copes with a missing one.
        return utf8_of((named.is_absolute() ? named : dir / named).lexically_normal());
    }
    fs::path beside = source;
    beside.replace_extension(".chg");
    // For a.zaq this is a.chg. An open document counts even if it was never written to disk.
    if (docs_.count(uri_for_path(utf8_of(beside))) || fs::is_regular_file(beside))
        return utf8_of(beside);
    // A file that is both on disk and open is found twice, and the set keeps it as one. Otherwise
    // it would look like two candidates and be turned down.
    std::set<std::string> found;
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields an empty range instead of an exception.
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file(ec) && is_change_file(utf8_of(entry.path()), ""))
            found.insert(utf8_of(entry.path()));
    for (const auto& [uri, doc] : docs_) {
        std::string path = path_of_uri(uri);
        if (fs_path(path).parent_path() == dir && is_change_file(path, doc.language))
            found.insert(path);
    }
    // With two or more candidates the source is taken to have no change file, rather than one
    // picked by chance.
    return found.size() == 1 ? *found.begin() : std::string();
}

// The inverse of change_path_for(). Open sources are asked first, through that very function, so a
// change_file setting is respected; the disk is searched after that.
std::string Server::source_path_for(const std::string& change_path) {
    for (const auto& [uri, doc] : docs_) {
        std::string path = path_of_uri(uri);
        if (!is_change_file(path, doc.language) && change_path_for(path) == change_path)
            return path;
    }
    fs::path change = fs_path(change_path);
    fs::path beside = change;
    beside.replace_extension(".zaq");
    // x.chg leads to x.zaq beside it; failing that, a lone source in the folder is taken.
    if (fs::is_regular_file(beside)) return utf8_of(beside);
    std::set<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(change.parent_path(), ec)) {
        std::string ext = utf8_of(entry.path().extension());
        if (entry.is_regular_file(ec) && (ext == ".zaq" || ext == ".ZAQ"))
            found.insert(utf8_of(entry.path()));
    }
    return found.size() == 1 ? *found.begin() : std::string();
}

} // namespace

int serve(std::istream& in, std::ostream& out, bool may_compile) {
    // True when bytes are already waiting in the stream's buffer, so asking does not block. The
    // lambda refers to `in`, which outlives the server.
    Server server(out, [&in] { return in.rdbuf()->in_avail() > 0; });
    if (!may_compile) server.never_compile();
    std::string body, error;
    for (;;) {
        // Reading comes before analysis while input is waiting, so a run of edits is taken in
        // first. This must stand before read_message(), which may block: an analysis left for
        // later would wait until the client's next message.
        if (server.has_pending() && in.rdbuf()->in_avail() <= 0) server.analyse_pending(true);
        Read r = read_message(in, body, error);
        if (r == Read::END) break;
        if (r == Read::BAD_HEADER) {
            server.bad_header(error);
            // A bad header is answered and reading goes on from where the stream now stands; the
            // session does not end.
            continue;
        }
        if (!server.handle(body)) return server.exit_code();
    }
    return server.exit_code();
}

} // namespace lsp
