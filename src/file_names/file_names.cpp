// File-name rules shared by the programs built on this tree.
#include "file_names/file_names.h"

namespace file_names {

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
} // namespace

std::string cut(std::string name) {
    if (name.size() > MAX_NAME_LENGTH) name.resize(MAX_NAME_LENGTH);
    return name;
}

std::string with_extension(const std::string& name, std::string_view ext) {
    std::size_t n = name.size(), e = ext.size();
    if (n > e) {
        bool has = true;
        for (std::size_t k = 0; k < e; ++k)
            if (lower(name[n - e + k]) != ext[k]) has = false;
        if (has) return name;
    }
    return cut(name + std::string(ext));
}

bool is_nul(std::string_view name) {
    return name.size() == 3 && lower(name[0]) == 'n' && lower(name[1]) == 'u' &&
           lower(name[2]) == 'l';
}

std::string without_ending(const std::string& name) {
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
}

} // namespace file_names
