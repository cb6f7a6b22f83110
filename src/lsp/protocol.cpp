// The framing of messages: headers up to an empty line, Content-Length bytes of body.
#include "lsp/protocol.h"

#include <cctype>
#include <charconv>

namespace lsp {

namespace {

// One header line without its CR LF; false at the end of the input.
bool header_line(std::istream& in, std::string& line, bool& any) {
    line.clear();
    int c;
    while ((c = in.get()) != std::char_traits<char>::eof()) {
        // Stays set across calls, so read_message can tell an input that ends between messages
        // from one that ends inside a header.
        any = true;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        // Beyond 1024 characters the rest of the line is read but dropped, so a line without end
        // cannot fill memory.
        if (line.size() < 1024) line += static_cast<char>(c);
    }
    return false;
}

bool is_content_length(const std::string& name) {
    static const std::string expected = "content-length";
    if (name.size() != expected.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(name[k])) != expected[k]) return false;
    return true;
}

} // namespace

Read read_message(std::istream& in, std::string& body, std::string& error) {
    std::string line;
    long long length = -1;
    bool any = false, bad = false;
    for (;;) {
        if (!header_line(in, line, any)) {
            // An end after a bad line also counts as END, though error is already set.
            if (!any || bad) return Read::END;
            error = "input ended in a header";
            return Read::BAD_HEADER;
        }
        if (line.empty()) break;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            bad = true;
            error = "header line without ':'";
            // Reading goes on to the empty line, so the next call starts past this header.
            continue;
        }
        if (!is_content_length(line.substr(0, colon))) continue;
        std::size_t first = line.find_first_not_of(' ', colon + 1);
        const char* from = line.data() + (first == std::string::npos ? line.size() : first);
        const char* to = line.data() + line.size();
        auto [end, ec] = std::from_chars(from, to, length);
        // "12" passes; "12x", "12 ", "-5", an empty value and one too big for long long do not. Of
        // several valid lengths the last counts.
        if (ec != std::errc() || end != to || length < 0) {
            bad = true;
            error = "Content-Length is not a number";
        }
    }
    if (bad) return Read::BAD_HEADER;
    if (length < 0) {
        error = "no Content-Length";
        return Read::BAD_HEADER;
    }
    if (static_cast<unsigned long long>(length) > MAX_BODY) {
        // Skips the body, or its bytes would be read as the next header.
        in.ignore(length);
        error = "body too long";
        return Read::BAD_HEADER;
    }
    body.resize(static_cast<std::size_t>(length));
    in.read(body.data(), length);
    // The input ended within the body, so no further message can follow.
    if (in.gcount() != length) return Read::END;
    return Read::MESSAGE;
}

void write_message(std::ostream& out, const std::string& body) {
    // The length counts bytes, not characters: a two-byte UTF-8 letter adds 2.
    out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    out.flush();
}

} // namespace lsp
