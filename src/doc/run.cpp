// rvorpex-doc's run: the command line, the file names, the first reading with its
// reports, then the book or the answer to --where, and the exit code.
#include <charconv>
#include <memory>

#include "diagnostics/diagnostics.h"
#include "doc/reading.h"
#include "doc/run.h"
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

using diagnostics::HISTORY;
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
    "  --where PASCAL:СТРОКА  откуда взялась строка Pascal-файла, записанного rvorpex\n"
    "  -h, --help           эта справка\n"
    "  --version            имя и версия\n";

struct Options {
    std::string source, change, book;
    bool change_named = false;
    std::string where_file;
    long where_line = 0;
    bool where = false;
};

[[noreturn]] void refuse(diagnostics::Text text, std::string_view what) {
    print(text);
    print_raw(what);
    print_nl();
    throw run::EarlyExit{run::EXIT_COMMAND_LINE};
}

// "PASCAL:LINE": the file and a line number from 1 on.
void parse_where(Options& o, const std::string& value) {
    std::size_t colon = value.rfind(':');
    long line = 0;
    if (colon != std::string::npos && colon > 0) {
        const char* first = value.data() + colon + 1;
        const char* last = value.data() + value.size();
        auto [end, ec] = std::from_chars(first, last, line);
        if (ec != std::errc() || end != last || first == last) line = 0;
    }
    if (line <= 0) refuse("Ожидается --where PASCAL:СТРОКА, а не ", value);
    o.where = true;
    o.where_file = value.substr(0, colon);
    o.where_line = line;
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
        if (a == "-o" || a == "--where") {
            if (k + 1 == args.size()) refuse("Не хватает значения параметра ", a);
            if (a == "-o")
                o.book = file_names::cut(args[++k]);
            else
                parse_where(o, args[++k]);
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

// Phase two as rvorpex runs it, with the same messages at the same places, but with
// the Pascal text handed to `pascal` (none: dropped) instead of a file, and bounded.
void write_program(platform::ByteConsumer* pascal) {
    if (!run::program_to_write()) return;
    run::BoundedPascal bounded(pascal);
    output::PASCAL_FILE.open_to(bounded);
    run::phase_two();
    output::PASCAL_FILE.close();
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

void make_the_book(const Options& o, Reading& r, platform::TextOut& book) {
    run::refuse_output_over_input(o.book, o.source, o.change, false);
    if (!book.create(o.book)) diagnostics::FILE_FAILURE("создать", o.book);
    diagnostics::show_banner();
    read_source(r, o.source, o.change);
    try {
        write_program(nullptr);
    } catch (const diagnostics::RunEnded&) {
        // Phase two ended fatally (a full stack, a runaway expansion): the book still
        // shows all that phase one read, and the exit code tells of the fatal end.
    }
    print_nl("Запись книги ");
    print_raw(file_names::shown_name(o.book));
    write_book(r, o.source, o.change, book);
    if (!book.close()) diagnostics::FILE_FAILURE("записать", o.book);
    print_nl("Готово.");
}

void discard(void*, const char*, std::size_t) {}
std::size_t nothing(void*, char*, std::size_t) { return 0; }

int answer_where(const Options& o, Reading& r) {
    {
        // The reading's own reports are not asked for here.
        diagnostics::ConsoleSession quiet(platform::Console{discard, nothing, nullptr}, "");
        int saved = HISTORY;
        read_source(r, o.source, o.change);
        HISTORY = saved;
    }
    return where(r, o.where_file, o.where_line, o.source, o.change);
}

} // namespace

int run(const std::vector<std::string>& args, platform::Console console) {
    diagnostics::ConsoleSession session(console, BANNER.utf8());
    platform::TextOut book;
    run::reset_all();
    MapScope map;
    Options o;
    Reading r;
    try {
        o = parse(args);
        settle_names(o);
        if (o.where) {
            int code = answer_where(o, r);
            close_everything(book);
            return code;
        }
        make_the_book(o, r, book);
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
