// The driver: start-up with the four file names, the two phases and the ending
// sequence of every run, normal or fatal.
#include "rvorpex.h"

#include "diagnostics/diagnostics.h"
#include "file_names/file_names.h"
#include "input/input.h"
#include "memory/memory.h"
#include "output/output.h"
#include "run/run.h"

namespace rvorpex {

using diagnostics::HISTORY;
using diagnostics::HISTORY_FATAL;
using diagnostics::print;
using diagnostics::print_int;
using diagnostics::print_nl;
using diagnostics::print_raw;

namespace {

std::string TZAQ_FILE, TCHANGE_FILE, TPASCAL_FILE, TPOOL; // the four file names
bool FCHANGE_FILE = false;                                // a change file is in use

constexpr diagnostics::Text BANNER =
    "Это rvorpex, версия 1.0.\n"
    "Литературное программирование на Pascal: ZAQ-файл -> Pascal и пул строк.\n";

// The answer to a single argument -h, --help or /?, after the banner.
constexpr std::string_view USAGE =
    "\n"
    "Вызов:\n"
    "  rvorpex [zaq-файл [chg-файл [pascal-файл [файл-пула]]]]\n"
    "  rvorpex -h | --help | /?     эта справка\n"
    "  rvorpex --version            имя и версия\n"
    "\n"
    "Аргумент     Расширение  Если не задан\n"
    "zaq-файл     .zaq        спрашивается: Введите имя zaq-файла:\n"
    "chg-файл     .chg        спрашивается: Введите имя chg-файла:\n"
    "                         (пустой ответ или nul - без файла изменений)\n"
    "pascal-файл  .pas        имя chg-файла, если он есть, иначе zaq-файла,\n"
    "                         без последних четырёх символов\n"
    "файл-пула    .pool       имя pascal-файла без последних четырёх символов\n"
    "\n"
    "Расширение добавляется, если имя не кончается им (в любом регистре букв).\n"
    "Имена длиннее 255 байт обрезаются. Файл --help.zaq задайте как ./--help.\n"
    "\n"
    "Коды выхода:\n"
    "  0   ошибок нет\n"
    "  1   предупреждение\n"
    "  2   найдена ошибка, выходные файлы всё же записаны\n"
    "  3   фатальная ошибка: таблица переполнена или файл не создать,\n"
    "      не прочитать, не записать\n"
    "  10  не задано имя zaq-файла\n"
    "  11  zaq-файла нет\n";

// What the driver keeps about one run beyond the files.
struct RunContext {
    platform::PromptReader* prompts = nullptr;
    platform::ConsoleEncoding console_encoding = platform::ConsoleEncoding::CP866; // of answers
    bool started = false; // the start-up is over: the inputs are open
    bool output_failure_reported = false;
};

RunContext* context = nullptr;

// An output whose writes, close or move failed is reported once, as a fatal error,
// before the final message.
void report_output(bool written, const std::string& name) {
    if (!written && !context->output_failure_reported) {
        context->output_failure_reported = true;
        print_nl("! Не могу записать файл ");
        print_raw(file_names::shown_name(name));
        HISTORY = HISTORY_FATAL;
    }
}

// A run that ends at start-up leaves the outputs as they stood: what it began of
// them is discarded.
void discard_outputs() {
    output::PASCAL_FILE.discard();
    memory::POOL.discard();
}

// The ending sequence of every run, normal or fatal.
int end_the_run() {
    if (memory::STRING_PTR > 256) {
        print_nl();
        print_int(memory::STRING_PTR - 256);
        print(" строк записано в файл строкового пула.");
        memory::write_check_sum_line();
    }
    if (context->started) {
        report_output(output::PASCAL_FILE.close(), TPASCAL_FILE);
        // A pool without a string is taken away; one written in place (a device, a
        // pipe) is only closed.
        bool no_string = memory::STRING_PTR == 256;
        report_output(no_string ? memory::POOL.drop() : memory::POOL.close(), TPOOL);
    } else {
        discard_outputs();
    }
    input::ZAQ_FILE.close();
    input::CHANGE_FILE.close();
    return run::finish();
}

// ---------------------------------------------------------------- file names

using file_names::with_extension;
using file_names::without_ending;

std::string ask(diagnostics::Text prompt) {
    print_nl(prompt);
    diagnostics::flush_console();
    return file_names::typed_name(context->prompts->read_line(), context->console_encoding);
}

void settle_source_name(const std::vector<std::string>& args) {
    TZAQ_FILE.clear();
    std::string name = args.empty() ? ask("Введите имя zaq-файла: ") : args[0];
    if (name.empty()) throw run::EarlyExit{run::EXIT_COMMAND_LINE};
    TZAQ_FILE = run::settle_source(name);
}

void settle_change_name(const std::vector<std::string>& args) {
    FCHANGE_FILE = false;
    TCHANGE_FILE.clear();
    std::string name = args.size() < 2 ? ask("Введите имя chg-файла: ") : args[1];
    TCHANGE_FILE = run::settle_change(name, false);
    FCHANGE_FILE = !TCHANGE_FILE.empty();
}

void settle_output_names(const std::vector<std::string>& args) {
    std::string pascal = args.size() >= 3 ? args[2] : run::output_base(TZAQ_FILE, TCHANGE_FILE);
    TPASCAL_FILE = with_extension(pascal, ".pas");
    TPOOL = with_extension(args.size() >= 4 ? args[3] : without_ending(TPASCAL_FILE), ".pool");
}

// An output that is an input under another name would destroy that input.
void refuse_output_over_input(const std::string& out) {
    run::refuse_output_over_input(out, TZAQ_FILE, TCHANGE_FILE, true);
}

// The two outputs as one file would lose the program: the pool is written over it,
// or deleted with it when it holds no string. Names made equal by the cut at 255, and
// a pool name that leads to the Pascal file, are refused.
void refuse_outputs_that_coincide() {
    if (TPOOL != TPASCAL_FILE && !platform::same_file(TPOOL, TPASCAL_FILE) &&
        !output::PASCAL_FILE.ends_up_as(TPOOL))
        return;
    diagnostics::show_banner();
    print_nl("! Выходные файлы совпадают: ");
    print_raw(file_names::shown_name(TPOOL));
    HISTORY = HISTORY_FATAL;
    diagnostics::JUMP_OUT();
}

void create_outputs() {
    refuse_output_over_input(TPASCAL_FILE);
    refuse_output_over_input(TPOOL);
    refuse_outputs_that_coincide();
    if (!output::PASCAL_FILE.create(TPASCAL_FILE))
        diagnostics::FILE_FAILURE("создать", TPASCAL_FILE);
    // A pool name that spells the new Pascal file another way ("./x.pas", or a letter
    // case the file system does not tell apart) is found only once that file is begun.
    refuse_outputs_that_coincide();
    if (!memory::POOL.create(TPOOL)) diagnostics::FILE_FAILURE("создать", TPOOL);
}

// ---------------------------------------------------------------- the driver

// Every subsystem starts a run from fresh state.
void reset_all() {
    TZAQ_FILE.clear();
    TCHANGE_FILE.clear();
    TPASCAL_FILE.clear();
    TPOOL.clear();
    FCHANGE_FILE = false;
    run::reset_all();
}

void INITIALIZE(const std::vector<std::string>& args) {
    reset_all();
    settle_source_name(args);
    settle_change_name(args);
    settle_output_names(args);
    create_outputs();
}

void OPEN_INPUT() { run::open_inputs(TZAQ_FILE, TCHANGE_FILE); }

void phase_two() {
    print_nl("Запись выходного файла");
    run::phase_two();
    print_nl("Готово.");
    print_nl();
}

// Start-up, the two phases and what lies between them; the ending sequence follows
// in run(), after a normal end as after JUMP_OUT.
void run_the_program(const std::vector<std::string>& args) {
    INITIALIZE(args);
    OPEN_INPUT();
    context->started = true;
    input::start_reading();
    diagnostics::show_banner();
    run::phase_one();
    if (run::program_to_write()) phase_two();
}

void close_everything() {
    input::ZAQ_FILE.close();
    input::CHANGE_FILE.close();
    if (!context->started) discard_outputs();
    output::PASCAL_FILE.close();
    memory::POOL.close();
}

// The surroundings of one run: the console, the prompt reader and the driver's
// context are installed for as long as it lives, and on every way out (a foreign
// exception included) the files are closed and the console text written.
class RunScope {
  public:
    explicit RunScope(platform::Console console)
        : console_(console, BANNER.utf8()), prompts_(console), previous_(context) {
        context_.prompts = &prompts_;
        context_.console_encoding = console.encoding;
        context = &context_;
    }
    ~RunScope() {
        close_everything();
        context = previous_;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

  private:
    diagnostics::ConsoleSession console_;
    platform::PromptReader prompts_;
    RunContext context_;
    RunContext* previous_;
};

// A single argument -h, --help or /? shows the banner and the usage, --version the
// first banner line; true when the argument was one of these. Any other argument,
// and any of these beside another, is a file name.
bool answered_a_question(const std::vector<std::string>& args) {
    if (args.size() != 1) return false;
    const std::string& word = args[0];
    if (word == "--version") {
        std::string_view banner = BANNER.utf8();
        print(banner.substr(0, banner.find('\n') + 1));
    } else if (word == "-h" || word == "--help" || word == "/?") {
        print(BANNER);
        print(USAGE);
    } else {
        return false;
    }
    return true;
}

} // namespace

int run(const std::vector<std::string>& raw_args, platform::Console console) {
    std::vector<std::string> args;
    for (std::size_t k = 0; k < raw_args.size() && k < 4; ++k)
        args.push_back(file_names::cut(raw_args[k]));
    RunScope scope(console);
    if (answered_a_question(raw_args)) return 0;
    try {
        run_the_program(args);
    } catch (const diagnostics::RunEnded&) {
        // A fatal end: the ending sequence below, with what was written so far.
    } catch (const run::EarlyExit& early) {
        return early.exit_code;
    }
    return end_the_run();
}

} // namespace rvorpex
