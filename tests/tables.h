// Reading what a run leaves in the name and text tables: entries by their bytes,
// the token bytes of texts, and the chains of module texts. The tables keep their
// contents after a run ends, so a test runs a tiny source and then looks here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "memory/memory.h"
#include "scan/codes.h"
#include "support.h"

namespace tables {

using memory::NAME_POINTER;
using memory::TEXT_POINTER;
using Bytes = std::vector<int>;

// Runs `source` (UTF-8, written in CP866) in a fresh folder; the tables stay filled.
inline support::RunResult run(std::string_view source) {
    support::TempDir dir;
    return support::run_source(dir, source);
}

// The byte string of entry p, as stored (CP866).
inline std::string name_of(NAME_POINTER p) {
    auto bytes = memory::name_bytes(p);
    return std::string(bytes.begin(), bytes.end());
}

// The entry whose byte string is `utf8` written in CP866; 0 when there is none.
inline NAME_POINTER find_name(std::string_view utf8) {
    std::string wanted = support::cp866(utf8);
    for (NAME_POINTER p = 1; p < memory::NAME_PTR; ++p)
        if (name_of(p) == wanted) return p;
    return 0;
}

inline Bytes text_bytes(TEXT_POINTER t) {
    const auto* seg = memory::TOK_MEM[memory::text_segment(t)];
    return Bytes(seg + memory::TOK_START[t], seg + memory::TOK_START[t + 3]);
}

// The replacement text of the macro `name`.
inline Bytes macro_body(std::string_view name) {
    return text_bytes(memory::EQUIV[find_name(name)]);
}

// The texts of a module chain, from its first text to the end-of-module mark.
inline std::vector<TEXT_POINTER> chain(TEXT_POINTER first) {
    std::vector<TEXT_POINTER> texts;
    for (TEXT_POINTER t = first; t != 0 && t < memory::MAX_TEXTS; t = memory::TEXT_LINK[t])
        texts.push_back(t);
    return texts;
}

// The module number in the marker that opens text t; 0 when it has none.
inline int marker_of(TEXT_POINTER t) {
    if (scan::text_start(t) == scan::text_end(t)) return 0;
    scan::StoredToken first = scan::token_at(t, scan::text_start(t));
    return first.kind == scan::TokenKind::MODULE_MARKER ? first.value : 0;
}

// ---------------------------------------------------------------- expected bytes

inline Bytes chars(std::string_view utf8) {
    std::string s = support::cp866(utf8);
    return Bytes(s.begin(), s.end());
}
inline Bytes token_bytes(scan::SIXTEEN_BITS token) {
    return {scan::first_byte(token), scan::second_byte(token)};
}
inline Bytes ref(NAME_POINTER p) { return token_bytes(scan::name_reference(p)); }
inline Bytes module_ref(NAME_POINTER p) { return token_bytes(scan::module_reference(p)); }
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------- console text

// The block that a phase-one error writes: the message with its line number, then the
// current line split at the scanning place, the rest indented under the scanned part
// and followed by one blank.
inline std::string located(std::string_view message, int line, std::string_view scanned,
                           std::string_view rest) {
    std::size_t width = 0;
    for (unsigned char c : scanned)
        if ((c & 0xC0) != 0x80) ++width;
    return "\n" + std::string(message) + ". (стр." + std::to_string(line) + ")\n" +
           std::string(scanned) + "\n" + std::string(width, ' ') + std::string(rest) + " ";
}

// True when the run reported no error (an error always shows its line number).
inline bool no_errors(const support::RunResult& r) {
    return r.console_utf8().find(". (стр.") == std::string::npos;
}

// How often `part` occurs in `text`.
inline int occurrences(std::string_view text, std::string_view part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace tables
