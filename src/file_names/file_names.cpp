// File-name rules shared by the programs built on this tree.
#include "file_names/file_names.h"

#include <utility>

#include "charset/charset.h"

namespace file_names {

namespace {
// Folds A–Z alone, by adding 32; bytes of 128 and above pass unchanged, so Cyrillic letters in any
// encoding keep their case.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
} // namespace

std::string cut(std::string name) {
    if (name.size() > MAX_NAME_LENGTH) name.resize(MAX_NAME_LENGTH);
    return name;
}

std::string with_extension(const std::string& name, std::string_view ext) {
    std::size_t n = name.size(), e = ext.size();
    // The strict comparison asks for at least one byte before the extension: ".pas" alone becomes
    // ".pas.pas".
    if (n > e) {
        bool has = true;
        // Only the name is folded, so `ext` must be given in lower case to match.
        for (std::size_t k = 0; k < e; ++k)
            if (lower(name[n - e + k]) != ext[k]) has = false;
        if (has) return name;
    }
    // The cut falls on the joined name: 253 bytes and ".pas" make 257, leaving just ".p" of the
    // extension.
    return cut(name + std::string(ext));
}

bool is_nul(std::string_view name) {
    return name.size() == 3 && lower(name[0]) == 'n' && lower(name[1]) == 'u' &&
           lower(name[2]) == 'l';
}

std::string without_ending(const std::string& name) {
    // Takes off four bytes whatever they are: "book.zaq" gives "book", and a name of exactly four
    // gives an empty string.
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
}

// ---------------------------------------------------------------- character sets

namespace {
// Shared by the whole process: typed_name and shown_name both read it, so it must be set before
// names are converted.
NameEncoding encoding_in_use = NameEncoding::ANSI;

// UTF-8 text as CP866; a character CP866 lacks, or bytes that are not UTF-8, become
// "?". A character cut off by the end of the text is left out when `drop_cut_end`.
std::string cp866_of_utf8(std::string_view text, bool drop_cut_end) {
    std::string out;
    // The loop has no step of its own: next_utf8 moves `pos` on.
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t code = charset::next_utf8(text, pos);
        if (code == charset::UTF8_INCOMPLETE && drop_cut_end) break;
        bool readable = code != charset::UTF8_INVALID && code != charset::UTF8_INCOMPLETE;
        out.push_back(static_cast<char>(readable ? charset::cp866_page_of(code) : '?'));
    }
    return out;
}
} // namespace

NameEncoding name_encoding() { return encoding_in_use; }

void use_name_encoding(NameEncoding encoding) { encoding_in_use = encoding; }

std::string typed_name(std::string answer, platform::ConsoleEncoding console) {
    bool utf8_console = console == platform::ConsoleEncoding::UTF8;
    if (encoding_in_use == NameEncoding::UTF8) {
        if (utf8_console) return cut(std::move(answer));
        std::string name;
        // One CP866 byte can become several in UTF-8, so the cut has to follow the conversion.
        for (char c : answer) name += charset::utf8_of_cp866(static_cast<unsigned char>(c));
        return cut(std::move(name));
    }
    // TRANSWIN expects CP866, so UTF-8 input goes through that first.
    if (utf8_console) answer = cp866_of_utf8(answer, false);
    charset::TRANSWIN(answer);
    return answer;
}

std::string shown_name(std::string_view name) {
    if (encoding_in_use == NameEncoding::ANSI) return charset::TRANSDOS(std::string(name));
    // Full length is the only trace a cut leaves; in a shorter name an incomplete end shows as
    // "?".
    return cp866_of_utf8(name, name.size() >= MAX_NAME_LENGTH);
}

} // namespace file_names
