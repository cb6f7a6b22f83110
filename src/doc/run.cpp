// rvorpex-doc's run: the command line, the file names, the first reading with its
// reports, then the book or the answer to --where, and the exit code.
#include <charconv>
#include <memory>

#include "diagnostics/diagnostics.h"
#include "doc/messages.h"
#include "doc/reading.h"
#include "doc/run.h"
#include "doc/trace.h"
#include "doc/where.h"
#include "doc/writing.h"
#include "file_names/file_names.h"
#include "input/input.h"
#include "memory/memory.h"
#include "output/output.h"
#include "positions/positions.h"
#include "run/run.h"

namespace doc {

namespace {

using diagnostics::print;
using diagnostics::print_nl;
using diagnostics::print_raw;

constexpr diagnostics::Text BANNER = "Это rvorpex-doc, версия 1.0.\n"
                                     "Литературная программа как книга: ZAQ-файл -> HTML.\n";
constexpr diagnostics::Text VERSION = "rvorpex-doc 1.0\n";
constexpr diagnostics::Text USAGE =
    "Использование: rvorpex-doc [параметры] ZAQ-ФАЙЛ [ФАЙЛ-ИЗМЕНЕНИЙ]\n"
    "  -o ФАЙЛ              HTML-файл книги (по умолчанию: имя файла изменений или\n"
    "                       ZAQ-файла без расширения, плюс .html)\n"
    "  --where PASCAL:СТРОКА[:СТОЛБЕЦ]  откуда взялась лексема Pascal-файла,\n"
    "                       записанного rvorpex (параметр можно повторять)\n"
    "  --messages           сообщения компилятора о Pascal-файле (со стандартного\n"
    "                       ввода) с местами в ZAQ-файле и его написанием имён\n"
    "  --pascal ФАЙЛ        Pascal-файл для --messages (по умолчанию: тот, что\n"
    "                       записал бы rvorpex, в текущей папке)\n"
    "  -h, --help           эта справка\n"
    "  --version            имя и версия\n";

struct Options {
    std::string source, change, book;
    bool change_named = false;
    std::string where_file;
    std::vector<PascalPlace> where_places;
    bool where = false;
    bool messages = false;
    std::string pascal; // --pascal: the Pascal file of --messages
    bool pascal_named = false;
};

[[noreturn]] void refuse(diagnostics::Text text, std::string_view what) {
    print(text);
    print_raw(what);
    print_nl();
    throw run::EarlyExit{run::EXIT_COMMAND_LINE};
}

// A number from 1 on that makes up all of `digits`; 0 when there is none.
std::int64_t positive_number(std::string_view digits) {
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
    return n > 0 ? n : 0;
}

// "PASCAL:LINE" or "PASCAL:LINE:COLUMN". The file's name may hold colons itself
// ("C:\\prog.pas:3"): the numbers are taken from the end. Every --where names the
// same Pascal file.
void parse_where(Options& o, const std::string& value) {
    std::size_t last = value.rfind(':');
    PascalPlace place;
    std::string name;
    if (last != std::string::npos && last > 0) {
        std::int64_t n = positive_number(std::string_view(value).substr(last + 1));
        std::size_t before = value.rfind(':', last - 1);
        std::int64_t line =
            before == std::string::npos || before == 0
                ? 0
                : positive_number(std::string_view(value).substr(before + 1, last - before - 1));
        if (line > 0 && n > 0) {
            place = {line, n};
            name = value.substr(0, before);
        } else if (n > 0) {
            place = {n, 0};
            name = value.substr(0, last);
        }
    }
    if (place.line == 0) refuse("Ожидается --where PASCAL:СТРОКА[:СТОЛБЕЦ], а не ", value);
    if (o.where && name != o.where_file)
        refuse("Все --where должны называть один Pascal-файл, а не ", value);
    o.where = true;
    o.where_file = name;
    o.where_places.push_back(place);
}

Options parse(const std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "-h" || a == "--help") {
            print(USAGE);
            throw run::EarlyExit{0};
        }
        if (a == "--version") {
            print(VERSION);
            throw run::EarlyExit{0};
        }
        if (a == "--messages") {
            o.messages = true;
        } else if (a == "-o" || a == "--where" || a == "--pascal") {
            if (k + 1 == args.size()) refuse("Не хватает значения параметра ", a);
            if (a == "-o") {
                o.book = file_names::cut(args[++k]);
            } else if (a == "--pascal") {
                o.pascal = file_names::cut(args[++k]);
                o.pascal_named = true;
            } else {
                parse_where(o, args[++k]);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            refuse("Неизвестный параметр ", a);
        } else if (names.size() == 2) {
            refuse("Лишний аргумент ", a);
        } else {
            names.push_back(file_names::cut(a));
        }
    }
    if (names.empty() || names[0].empty()) {
        print(USAGE);
        throw run::EarlyExit{run::EXIT_COMMAND_LINE};
    }
    if (o.messages && o.where) refuse("Параметр --where не соединяется с ", "--messages");
    if (o.pascal_named && !o.messages) refuse("Параметр --pascal нужен только для ", "--messages");
    o.source = names[0];
    if (names.size() == 2) {
        o.change = names[1];
        o.change_named = true;
    }
    return o;
}

// The names of the files as rvorpex settles them; the book is named as rvorpex's
// Pascal file, with ".html".
void settle_names(Options& o) {
    o.source = run::settle_source(o.source);
    o.change = run::settle_change(o.change_named ? o.change : std::string(), true);
    if (o.book.empty()) o.book = file_names::cut(run::output_base(o.source, o.change) + ".html");
}

void close_everything(platform::TextOut& book) {
    input::ZAQ_FILE.close();
    input::CHANGE_FILE.close();
    book.close();
    memory::POOL.close();
    output::PASCAL_FILE.discard();
}

// The map of positions of one run: phase one records into it, phase two tells the
// sink through it.
class MapScope {
  public:
    MapScope() : map_(std::make_unique<positions::Map>()) { positions::MAP = map_.get(); }
    ~MapScope() {
        positions::MAP = nullptr;
        positions::SINK = nullptr;
    }
    MapScope(const MapScope&) = delete;
    MapScope& operator=(const MapScope&) = delete;

  private:
    std::unique_ptr<positions::Map> map_;
};

void make_the_book(const Options& o, Reading& r, ReadingTrace& trace, platform::TextOut& book) {
    run::refuse_output_over_input(o.book, o.source, o.change, false);
    if (!book.create(o.book)) diagnostics::FILE_FAILURE("создать", o.book);
    diagnostics::show_banner();
    read_source(r, o.source, o.change);
    trace.phase_two_begins(r.module_count);
    try {
        // Phase two as rvorpex runs it, with the same messages at the same places; the
        // Pascal text is dropped.
        if (run::program_to_write()) run::view_phase_two(nullptr);
    } catch (const diagnostics::RunEnded&) {
        // Phase two ended fatally (a full stack, a runaway expansion): the book still
        // shows all that phase one read, and the exit code tells of the fatal end.
    }
    trace.phase_two_ends();
    trace.book_begins();
    print_nl("Запись книги ");
    print_raw(file_names::shown_name(o.book));
    write_book(r, o.source, o.change, book, &trace);
    if (!book.close()) diagnostics::FILE_FAILURE("записать", o.book);
    print_nl("Готово.");
}

int answer_where(const Options& o, Reading& r) {
    if (int code = check_where_file(o.where_file); code != 0) return code;
    Trace t = quiet_trace(r, {o.source, o.change}, o.where_file, o.where_places);
    return where(r, o.where_file, o.where_places, {o.source, o.change}, t);
}

} // namespace

int run(const std::vector<std::string>& args, platform::Console console) {
    diagnostics::ConsoleSession session(console, BANNER.utf8());
    platform::TextOut book;
    run::reset_all();
    MapScope map;
    Options o;
    Reading r;
    ReadingTrace trace(r); // every message of the run, and the sink of phase two
    try {
        o = parse(args);
        settle_names(o);
        if (o.where || o.messages) {
            int code =
                o.where ? answer_where(o, r) : messages(r, {o.source, o.change}, o.pascal, console);
            close_everything(book);
            return code;
        }
        make_the_book(o, r, trace, book);
    } catch (const run::EarlyExit& early) {
        close_everything(book);
        return early.exit_code;
    } catch (const diagnostics::RunEnded&) {
        if (o.where) {
            close_everything(book);
            print_nl("! ZAQ-файл не прочитан до конца");
            print_nl();
            return diagnostics::HISTORY_FATAL;
        }
        // A fatal end: the ending sequence below, with what was written so far.
    }
    close_everything(book);
    return run::finish();
}

} // namespace doc
