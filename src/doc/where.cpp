// --where: each place asked about is answered with where its token is spelled, the
// module whose expansion wrote it and the macros it came through.
#include "doc/where.h"

#include "diagnostics/diagnostics.h"
#include "file_names/file_names.h"
#include "memory/memory.h"

namespace doc {

namespace {

using diagnostics::print;
using diagnostics::print_int;
using diagnostics::print_nl;
using diagnostics::print_raw;

// Codes go out one at a time through unsigned char, so that those from 0x80 up do not turn
// negative where char is signed.
void print_codes(std::string_view codes) {
    for (char c : codes) diagnostics::print_code(static_cast<unsigned char>(c));
}

void discard(void*, const char*, std::size_t) {}
std::size_t nothing(void*, char*, std::size_t) { return 0; }

} // namespace

void print_location(const SourceNames& names, const positions::Place& place) {
    print_raw(file_names::shown_name(place.change_file ? names.change : names.source));
    print(":");
    print_int(place.line);
    print(":");
    print_int(place.column);
    print(": ");
}

void print_module(const Reading& r, int module) {
    print("модуль ");
    print_int(module);
    // 0 stands for "no name found" and ends as the program's unnamed module. The search does not
    // stop at a match: if several names list the module as defining them, the last in module_names
    // is shown.
    NAME_POINTER p = 0;
    for (NAME_POINTER q : r.module_names)
        for (int d : r.uses[q].defined)
            if (d == module) p = q;
    if (p == 0) return print(" (программа)");
    print(" <");
    print_codes(module_name_codes(p));
    print(">");
}

void print_expansions(const SourceNames& names, const Origin& origin) {
    for (const positions::UseSite& use : origin.use_sites) {
        print_location(names, use.place);
        print("note: раскрыт макрос ");
        print_codes(module_name_codes(use.macro));
        print_nl();
    }
}

int check_where_file(const std::string& pascal) {
    // Only READABLE returns from inside the switch; the other cases print their own beginning and
    // share the ending below, which adds the file's name and gives the fatal code.
    switch (check_pascal_file(pascal)) {
        case PascalFile::READABLE: return diagnostics::HISTORY_CLEAN;
        case PascalFile::MISSING: print("! Нет Pascal-файла "); break;
        case PascalFile::NOT_A_FILE: print("! Это не Pascal-файл, а папка или устройство: "); break;
        case PascalFile::UNREADABLE: print("! Не могу прочитать файл "); break;
    }
    print_raw(file_names::shown_name(pascal));
    print_nl();
    return diagnostics::HISTORY_FATAL;
}

void print_misfit(const std::string& pascal, const SourceNames& names) {
    print("! Pascal-файл ");
    print_raw(file_names::shown_name(pascal));
    print(" не соответствует ZAQ-файлу ");
    print_raw(file_names::shown_name(names.source));
    if (!names.change.empty()) {
        print(" с файлом изменений ");
        print_raw(file_names::shown_name(names.change));
    }
    print(": rvorpex записал бы его сейчас иначе");
    print_nl();
}

Trace quiet_trace(Reading& r, const SourceNames& names, const std::string& pascal,
                  const std::vector<PascalPlace>& places) {
    // Taken before the reading, since both it and phase two may change the history. The restore
    // below is reached only on a normal return: an exception passes it by.
    int saved = diagnostics::HISTORY;
    diagnostics::ConsoleSession quiet(platform::Console{discard, nothing, nullptr}, "");
    read_source(r, names.source, names.change);
    // Has to follow read_source, because phase two works from what phase one left; the muted
    // console is still in force here.
    Trace t = trace(pascal, places);
    diagnostics::HISTORY = saved;
    return t;
}

int where(const Reading& r, const std::string& pascal, const std::vector<PascalPlace>& places,
          const SourceNames& names, const Trace& t) {
    // Checked before any origin is looked at: without a fit they are all blank, and every place
    // would seem to have no token.
    if (!t.fits) {
        print_misfit(pascal, names);
        return diagnostics::HISTORY_ERROR;
    }
    // One unanswered place is enough to make this an error; the loop still goes on to the rest,
    // and later answers do not reset it.
    int code = diagnostics::HISTORY_CLEAN;
    for (std::size_t k = 0; k < places.size(); ++k) {
        const Origin& o = t.origins[k];
        if (!o.found) {
            print_raw(file_names::shown_name(pascal));
            print(":");
            print_int(places[k].line);
            // With 120 lines counted, place 121 is past the end, while an unanswered place 40 is a
            // line without tokens. The column is left out, as any token on the line would have
            // answered whatever the column.
            print(places[k].line > t.pascal_lines
                      ? diagnostics::Text(": ! В Pascal-файле нет такой строки")
                      : diagnostics::Text(": ! В этой строке нет лексем"));
            print_nl();
            code = diagnostics::HISTORY_ERROR;
            continue;
        }
        print_location(names, o.spelled);
        print_module(r, o.module);
        print_nl();
        print_expansions(names, o);
    }
    return code;
}

} // namespace doc
