// The driver: start-up with the four file names, the two phases, the ending
// sequence, and the diagnostics (console text, history, locations, fatal ends).
#include "rvorpex.h"

#include <algorithm>
#include <cstring>

#include "charset/charset.h"
#include "input/input.h"
#include "memory/memory.h"
#include "output/output.h"
#include "scan/scan.h"

namespace rvorpex {

int HISTORY = HISTORY_CLEAN;
bool PHASE_ONE = false;
std::string TZAQ_FILE, TCHANGE_FILE, TPASCAL_FILE, TPOOL;
bool FCHANGE_FILE = false;

namespace {

// Thrown to end a run; only run() catches it.
struct EndOfRun {
    int exit_code;
};

constexpr const char* BANNER_LINE_1 = "Это rvorpex, версия 1.0.";
constexpr const char* BANNER_LINE_2 =
    "Литературное программирование на Pascal: ZAQ-файл -> Pascal и пул строк.";
constexpr std::size_t MAX_NAME_LENGTH = 255;

// ---------------------------------------------------------------- the run's surroundings

struct RunContext {
    platform::Console console;
    platform::PromptReader* prompts = nullptr;
    char out[4096];
    std::size_t out_len = 0;
    bool banner_shown = false;
    bool pool_created = false;
    bool output_failure_reported = false;
};

RunContext* context = nullptr;

void flush_console() {
    if (context && context->out_len > 0) {
        if (context->console.write)
            context->console.write(context->console.context, context->out, context->out_len);
        context->out_len = 0;
    }
}

void console_bytes(const char* p, std::size_t n) {
    if (!context) return;
    while (n > 0) {
        if (context->out_len == sizeof context->out) flush_console();
        std::size_t room = std::min(n, sizeof context->out - context->out_len);
        std::memcpy(context->out + context->out_len, p, room);
        context->out_len += room;
        p += room;
        n -= room;
    }
}

void print_line(std::string_view text) {
    print(text);
    print_nl();
}

void print_banner() {
    if (!context || context->banner_shown) return;
    context->banner_shown = true;
    print_line(BANNER_LINE_1);
    print_line(BANNER_LINE_2);
}

const char* final_message() {
    switch (HISTORY) {
        case HISTORY_CLEAN: return "(Ошибок не найдено.)";
        case HISTORY_WARNING: return "(Вы видите предупреждение выше?)";
        case HISTORY_ERROR: return "(Простите, но я думаю, я нашёл что-то неправильное.)";
        default: return "(Это была фатальная ошибка, мой друг.)";
    }
}

// Closes an output file; one whose writes or close failed is reported once, as a
// fatal error, before the final message.
void close_output(platform::TextOut& file, const std::string& name) {
    if (!file.close() && !context->output_failure_reported) {
        context->output_failure_reported = true;
        print_nl("! Не могу записать файл ");
        print_raw(charset::TRANSDOS(name));
        HISTORY = HISTORY_FATAL;
    }
}

// The ending sequence of every run, normal or fatal.
void end_the_run() {
    if (memory::STRING_PTR > 256) {
        print_nl();
        print_int(memory::STRING_PTR - 256);
        print(" строк записано в файл строкового пула.");
        memory::write_check_sum_line();
    }
    close_output(output::PASCAL_FILE, TPASCAL_FILE);
    close_output(memory::POOL, TPOOL);
    print_nl(final_message());
    input::ZAQ_FILE.close();
    input::CHANGE_FILE.close();
    print_nl();
    if (memory::STRING_PTR == 256 && context->pool_created) platform::delete_file(TPOOL);
}

// ---------------------------------------------------------------- file names

std::string cut(std::string name) {
    if (name.size() > MAX_NAME_LENGTH) name.resize(MAX_NAME_LENGTH);
    return name;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Appends the extension (".zaq", ".chg", ".pas", ".pool") unless the name ends with it
// in any letter case.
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

std::string ask(const char* prompt) {
    print_nl(prompt);
    flush_console();
    std::string answer = context->prompts->read_line();
    charset::TRANSWIN(answer);
    return answer;
}

bool is_nul(const std::string& name) {
    return name.size() == 3 && lower(name[0]) == 'n' && lower(name[1]) == 'u' &&
           lower(name[2]) == 'l';
}

std::string without_ending(const std::string& name) {
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
}

void settle_source_name(const std::vector<std::string>& args) {
    TZAQ_FILE.clear();
    std::string name = args.empty() ? ask("Введите имя zaq-файла: ") : args[0];
    if (name.empty()) throw EndOfRun{10};
    TZAQ_FILE = with_extension(name, ".zaq");
    if (!platform::file_exists(TZAQ_FILE)) {
        print_banner();
        print("Файл ");
        print_raw(charset::TRANSDOS(TZAQ_FILE));
        print_line(" не существует");
        throw EndOfRun{11};
    }
}

void settle_change_name(const std::vector<std::string>& args) {
    FCHANGE_FILE = false;
    TCHANGE_FILE.clear();
    std::string name = args.size() < 2 ? ask("Введите имя chg-файла: ") : args[1];
    if (name.empty()) return;
    FCHANGE_FILE = true;
    if (name.size() == 3) {
        if (is_nul(name)) {
            FCHANGE_FILE = false;
            return;
        }
        TCHANGE_FILE = name;
    } else {
        TCHANGE_FILE = with_extension(name, ".chg");
    }
    if (!platform::file_exists(TCHANGE_FILE)) {
        print("Файл ");
        print_raw(charset::TRANSDOS(TCHANGE_FILE));
        print_line(" не существует. Обработаю ZAQ без него.");
        FCHANGE_FILE = false;
        TCHANGE_FILE.clear();
        HISTORY = HISTORY_ERROR;
    }
}

void settle_output_names(const std::vector<std::string>& args) {
    std::string pascal;
    if (args.size() >= 3)
        pascal = args[2];
    else if (FCHANGE_FILE)
        // A three-character change-file name carries no extension: all of it names the output.
        pascal = TCHANGE_FILE.size() == 3 ? TCHANGE_FILE : without_ending(TCHANGE_FILE);
    else
        pascal = without_ending(TZAQ_FILE);
    TPASCAL_FILE = with_extension(pascal, ".pas");
    TPOOL = with_extension(args.size() >= 4 ? args[3] : without_ending(TPASCAL_FILE), ".pool");
}

// An output that is an input under another name would destroy that input.
void refuse_output_over_input(const std::string& out) {
    bool clash = platform::same_file(out, TZAQ_FILE) ||
                 (FCHANGE_FILE && platform::same_file(out, TCHANGE_FILE));
    if (!clash) return;
    print_banner();
    print_nl("! Выходной файл ");
    print_raw(charset::TRANSDOS(out));
    print(" совпадает с входным файлом");
    HISTORY = HISTORY_FATAL;
    JUMP_OUT();
}

void create_outputs() {
    refuse_output_over_input(TPASCAL_FILE);
    refuse_output_over_input(TPOOL);
    if (!output::PASCAL_FILE.create(TPASCAL_FILE)) FILE_FAILURE("создать", TPASCAL_FILE);
    if (!memory::POOL.create(TPOOL)) FILE_FAILURE("создать", TPOOL);
    context->pool_created = true;
}

void INITIALIZE(const std::vector<std::string>& args) {
    HISTORY = HISTORY_CLEAN;
    charset::build_tables();
    settle_source_name(args);
    settle_change_name(args);
    settle_output_names(args);
    create_outputs();
    memory::reset();
    scan::reset();
}

// ---------------------------------------------------------------- the driver

void OPEN_INPUT() {
    if (!input::ZAQ_FILE.open(TZAQ_FILE)) FILE_FAILURE("прочитать", TZAQ_FILE);
    if (!input::CHANGE_FILE.open(FCHANGE_FILE ? TCHANGE_FILE : std::string("nul")))
        FILE_FAILURE("прочитать", TCHANGE_FILE);
}

void prime_the_merger() {
    input::LINE = 0;
    input::OTHER_LINE = 0;
    input::CHANGING = true;
    input::PRIME_THE_CHANGE_BUFFER();
    input::CHANGING = false;
    input::TEMP_LINE = input::LINE;
    input::LINE = input::OTHER_LINE;
    input::OTHER_LINE = input::TEMP_LINE;
}

void empty_line_buffer() {
    input::LIMIT = 0;
    input::LOC = 1;
    input::BUFFER[0] = charset::BLANK;
    input::INPUT_HAS_ENDED = false;
}

void phase_one() {
    PHASE_ONE = true;
    scan::MODULE_COUNT = 0;
    do scan::NEXT_CONTROL = scan::SKIP_AHEAD();
    while (scan::NEXT_CONTROL != scan::MODULE_START_CODE);
    while (!input::INPUT_HAS_ENDED) scan::SCAN_MODULE();
}

void report_leftover_change() {
    if (input::CHANGE_LIMIT == 0) return;
    std::memcpy(input::BUFFER, input::CHANGE_BUFFER,
                static_cast<std::size_t>(input::CHANGE_LIMIT + 1));
    input::LIMIT = input::CHANGE_LIMIT;
    input::CHANGING = true;
    input::LINE = input::OTHER_LINE;
    input::LOC = input::CHANGE_LIMIT;
    print_nl("! Файл изменений не подходит к данному ZAQ-файлу");
    ERROR();
}

void phase_two() {
    print_nl("Запись выходного файла");
    output::start_phase_two();
    output::SEND_THE_OUTPUT();
    output::finish_phase_two();
    if (output::BRACE_LEVEL != 0) {
        print_nl("! Программа закончилась внутри комментария на уровне ");
        print_int(output::BRACE_LEVEL);
        ERROR();
    }
    print_nl("Готово.");
    print_nl();
}

void run_the_program(const std::vector<std::string>& args) {
    INITIALIZE(args);
    OPEN_INPUT();
    prime_the_merger();
    empty_line_buffer();
    print_banner();
    phase_one();
    report_leftover_change();
    PHASE_ONE = false;
    if (memory::TEXT_LINK[0] == 0) {
        print_nl("! Не указаны данные для вывода.");
        raise_to_warning();
    } else {
        phase_two();
    }
    end_the_run();
}

// Every subsystem starts a run from fresh state.
void reset_all() {
    HISTORY = HISTORY_CLEAN;
    PHASE_ONE = false;
    TZAQ_FILE.clear();
    TCHANGE_FILE.clear();
    TPASCAL_FILE.clear();
    TPOOL.clear();
    FCHANGE_FILE = false;
    charset::build_tables();
    charset::CYR_SIGN = 0;
    charset::FCYR_SIGN = false;
    input::reset();
    memory::reset();
    scan::reset();
    output::reset();
}

void close_everything() {
    input::ZAQ_FILE.close();
    input::CHANGE_FILE.close();
    output::PASCAL_FILE.close();
    memory::POOL.close();
}

// A console made of strings: writes append to `text`, reads take from `input`.
struct StringConsole {
    std::string* text;
    std::string_view input;
    std::size_t pos = 0;
};

} // namespace

// ---------------------------------------------------------------- console text

namespace {

// Decodes one UTF-8 character at `i` and returns its CP866 byte ('?' where CP866 has none).
char next_cp866(std::string_view utf8, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
        ++i;
        return static_cast<char>(c);
    }
    std::size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : 2;
    unsigned code = c & (0xFFu >> (len + 1));
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (code >= 0x410 && code <= 0x43F) return static_cast<char>(128 + (code - 0x410));
    if (code >= 0x440 && code <= 0x44F) return static_cast<char>(224 + (code - 0x440));
    if (code == 0x401) return static_cast<char>(240);
    if (code == 0x451) return static_cast<char>(241);
    return '?';
}

} // namespace

std::string to_cp866(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) out.push_back(next_cp866(utf8, i));
    return out;
}

void print_nl() { console_bytes("\n", 1); }

void print(std::string_view text) {
    char chunk[128];
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        chunk[n++] = next_cp866(text, i);
        if (n == sizeof chunk) {
            console_bytes(chunk, n);
            n = 0;
        }
    }
    console_bytes(chunk, n);
}

void print_nl(std::string_view text) {
    print_nl();
    print(text);
}

void print_int(std::int64_t value) {
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    std::uint64_t v =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    if (negative) console_bytes("-", 1);
    while (n > 0) console_bytes(&digits[--n], 1);
}

void print_code(unsigned char code) {
    char c = static_cast<char>(charset::XCHR[code]);
    console_bytes(&c, 1);
}

void print_raw(std::string_view bytes) { console_bytes(bytes.data(), bytes.size()); }

// ---------------------------------------------------------------- reporting

void raise_to_warning() {
    if (HISTORY == HISTORY_CLEAN) HISTORY = HISTORY_WARNING;
}

void ERROR() {
    if (PHASE_ONE) {
        print(input::CHANGING ? ". (файл изменений " : ". (");
        print("стр.");
        print_int(input::LINE);
        print(")");
        print_nl();
        int l = std::min(input::LOC, input::LIMIT);
        for (int k = 0; k < l; ++k) print_code(input::BUFFER[k]);
        print_nl();
        for (int k = 0; k < l; ++k) console_bytes(" ", 1);
        for (int k = l; k < input::LIMIT; ++k) print_code(input::BUFFER[k]);
        console_bytes(" ", 1);
    } else {
        print(". (стр.");
        print_int(input::LINE);
        print(")");
        print_nl();
        for (int k = 0; k < output::OUT_PTR; ++k) print_code(output::OUT_BUF[k]);
        print("... ");
    }
    HISTORY = HISTORY_ERROR;
}

void JUMP_OUT() {
    end_the_run();
    throw EndOfRun{HISTORY};
}

namespace {

// The fatal frame: the message with its location, then the end of the run.
[[noreturn]] void fatal(std::string_view opening, std::string_view text, std::string_view closing) {
    print_nl(opening);
    print(text);
    print(closing);
    ERROR();
    HISTORY = HISTORY_FATAL;
    JUMP_OUT();
}

} // namespace

void CAPACITY_EXCEEDED(std::string_view what) {
    fatal("! Простите, вместимость ", what, " превышена");
}

void IMPOSSIBLE_STATE(std::string_view where) { fatal("! Этого не может быть (", where, ")"); }

void FILE_FAILURE(std::string_view what, const std::string& name) {
    print_banner(); // a failure may come before the banner (creating outputs, first priming)
    print_nl("! Не могу ");
    print(what);
    print(" файл ");
    print_raw(charset::TRANSDOS(name));
    HISTORY = HISTORY_FATAL;
    JUMP_OUT();
}

// ---------------------------------------------------------------- running

int run(const std::vector<std::string>& raw_args, platform::Console console) {
    std::vector<std::string> args;
    for (std::size_t k = 0; k < raw_args.size() && k < 4; ++k) args.push_back(cut(raw_args[k]));
    platform::PromptReader prompts(console);
    RunContext run_context;
    run_context.console = console;
    run_context.prompts = &prompts;
    context = &run_context;
    reset_all();
    int exit_code;
    try {
        run_the_program(args);
        exit_code = HISTORY;
    } catch (const EndOfRun& end) {
        exit_code = end.exit_code;
    }
    close_everything();
    flush_console();
    context = nullptr;
    return exit_code;
}

int run(const std::vector<std::string>& args, std::string_view standard_input,
        std::string& console_text) {
    StringConsole strings{&console_text, standard_input};
    platform::Console console{[](void* p, const char* bytes, std::size_t count) {
                                  static_cast<StringConsole*>(p)->text->append(bytes, count);
                              },
                              [](void* p, char* bytes, std::size_t count) -> std::size_t {
                                  auto* s = static_cast<StringConsole*>(p);
                                  std::size_t n = std::min(count, s->input.size() - s->pos);
                                  std::memcpy(bytes, s->input.data() + s->pos, n);
                                  s->pos += n;
                                  return n;
                              },
                              &strings};
    return run(args, console);
}

} // namespace rvorpex
