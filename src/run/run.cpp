// The start, reset, phase one and ending that every program of the tree runs.
#include "run/run.h"

#include "charset/charset.h"
#include "file_names/file_names.h"
#include "input/input.h"
#include "memory/memory.h"
#include "output/output.h"
#include "scan/scan.h"

namespace run {

using diagnostics::HISTORY;
using diagnostics::print;
using diagnostics::print_nl;
using diagnostics::print_raw;

// HISTORY and the message count are globals that outlive a run: without this reset, finish() would
// return the grade left by the run before. PHASE_ONE is cleared too, since a run that left
// phase_one by an exception leaves it true.
void reset_all() {
    HISTORY = diagnostics::HISTORY_CLEAN;
    diagnostics::MESSAGE_COUNT = 0;
    diagnostics::PHASE_ONE = false;
    charset::reset();
    input::reset();
    memory::reset();
    scan::reset();
    output::reset();
}

// ---------------------------------------------------------------- the start

namespace {

// "Файл NAME" and the rest of the message.
void report_missing(const std::string& name, diagnostics::Text rest) {
    print("Файл ");
    print_raw(file_names::shown_name(name));
    print(rest);
    print_nl();
}

} // namespace

// Checks only that the file exists; open_inputs opens it later and reports a failure of its own. A
// missing source ends the run here by an exception, unlike a missing change file.
std::string settle_source(const std::string& name) {
    std::string source = file_names::with_extension(name, ".zaq");
    if (!platform::file_exists(source)) {
        diagnostics::show_banner();
        report_missing(source, " не существует");
        throw EarlyExit{EXIT_SOURCE_MISSING};
    }
    return source;
}

// An empty result means "no change file" to output_base, refuse_output_over_input and open_inputs.
// A missing file gives that result too, but the grade becomes HISTORY_ERROR while the run goes on.
std::string settle_change(const std::string& name, bool banner_first) {
    if (name.empty() || file_names::is_nul(name)) return std::string();
    // A three-character name carries no extension: it is the whole name.
    std::string change = name.size() == 3 ? name : file_names::with_extension(name, ".chg");
    if (platform::file_exists(change)) return change;
    if (banner_first) diagnostics::show_banner();
    report_missing(change, " не существует. Обработаю ZAQ без него.");
    HISTORY = diagnostics::HISTORY_ERROR;
    return std::string();
}

std::string output_base(const std::string& source, const std::string& change) {
    if (change.empty()) return file_names::without_ending(source);
    // The three-character rule of settle_change again: "a.b" is kept whole as the base, not cut at
    // its dot.
    return change.size() == 3 ? change : file_names::without_ending(change);
}

// To be called before the output is opened for writing, which could destroy the input. The
// platform compares the files, so two spellings of one path can still clash.
void refuse_output_over_input(const std::string& out, const std::string& source,
                              const std::string& change, bool banner_first) {
    bool clash =
        platform::same_file(out, source) || (!change.empty() && platform::same_file(out, change));
    if (!clash) return;
    if (banner_first) diagnostics::show_banner();
    print_nl("! Выходной файл ");
    print_raw(file_names::shown_name(out));
    print(" совпадает с входным файлом");
    HISTORY = diagnostics::HISTORY_FATAL;
    diagnostics::JUMP_OUT();
}

void open_inputs(const std::string& source, const std::string& change) {
    if (!input::ZAQ_FILE.open(source)) diagnostics::FILE_FAILURE("прочитать", source);
    // Without a change file the null device is opened in its place, so CHANGE_FILE is open in both
    // cases.
    if (!input::CHANGE_FILE.open(change.empty() ? std::string("nul") : change))
        diagnostics::FILE_FAILURE("прочитать", change);
}

// ---------------------------------------------------------------- phase one

void phase_one(const ModuleWatch& watch) {
    diagnostics::PHASE_ONE = true;
    scan::MODULE_COUNT = 0;
    // Skips what stands before the first module. Nothing but MODULE_START_CODE ends this loop, so
    // SKIP_AHEAD has to return it at the end of the input as well.
    do scan::NEXT_CONTROL = scan::SKIP_AHEAD();
    while (scan::NEXT_CONTROL != scan::MODULE_START_CODE);
    while (!input::INPUT_HAS_ENDED) {
        // Either hook may be null. When SCAN_MODULE throws, the hook after it is not called for
        // that module.
        if (watch.before) watch.before(watch.context);
        scan::SCAN_MODULE();
        if (watch.after) watch.after(watch.context);
    }
    input::report_leftover_change();
    diagnostics::PHASE_ONE = false;
}

// ---------------------------------------------------------------- phase two

bool program_to_write() {
    // A zero link from text 0 means there is nothing to write; the caller gets false and decides
    // whether to go on to phase two.
    if (memory::TEXT_LINK[0] != 0) return true;
    print_nl("! Не указаны данные для вывода.");
    diagnostics::raise_to_warning();
    return false;
}

void phase_two() {
    output::start_phase_two();
    output::SEND_THE_OUTPUT();
    output::finish_phase_two();
    if (output::BRACE_LEVEL != 0) {
        print_nl("! Программа закончилась внутри комментария на уровне ");
        diagnostics::print_int(output::BRACE_LEVEL);
        diagnostics::ERROR();
    }
}

ViewBounds VIEW_BOUNDS;

// The message limit is swapped for the life of the object, and the destructor restores it even
// when an exception ends the run. The consumer is kept as a bare pointer and must outlive this
// object; null means the bytes are only counted.
BoundedPascal::BoundedPascal(platform::ByteConsumer* next)
    : next_(next), saved_limit_(diagnostics::MESSAGE_LIMIT) {
    diagnostics::MESSAGE_LIMIT = VIEW_BOUNDS.messages;
}

BoundedPascal::~BoundedPascal() { diagnostics::MESSAGE_LIMIT = saved_limit_; }

void BoundedPascal::take(const unsigned char* bytes, std::size_t count) {
    if (over_) return;
    bytes_ += static_cast<std::int64_t>(count);
    // The block is counted before it is passed on. With a bound of 1000, a first block of 600 goes
    // through and a second makes 1200 and trips the bound; a total of exactly 1000 is still
    // allowed.
    if (bytes_ > VIEW_BOUNDS.pascal_bytes) {
        // Set before the report, so that a block arriving later is dropped at the top and the
        // bound is not reported twice.
        over_ = true;
        diagnostics::BOUND_EXCEEDED("! Pascal-текст длиннее ", VIEW_BOUNDS.pascal_bytes,
                                    " байт: чтение прервано");
    }
    if (next_ != nullptr) next_->take(bytes, count);
}

void view_phase_two(platform::ByteConsumer* next) {
    // PASCAL_FILE writes into this local object, so it must be closed or discarded before the
    // function is left; that is why every exception is caught, then thrown on.
    BoundedPascal bounded(next);
    output::PASCAL_FILE.open_to(bounded);
    try {
        phase_two();
        output::PASCAL_FILE.close(); // the last block may still end the run
    } catch (...) {
        output::PASCAL_FILE.discard();
        throw;
    }
}

// ---------------------------------------------------------------- the ending

diagnostics::Text final_message() {
    switch (HISTORY) {
        case diagnostics::HISTORY_CLEAN: return "(Ошибок не найдено.)";
        case diagnostics::HISTORY_WARNING: return "(Вы видите предупреждение выше?)";
        case diagnostics::HISTORY_ERROR:
            return "(Простите, но я думаю, я нашёл что-то неправильное.)";
        default: return "(Это была фатальная ошибка, мой друг.)";
    }
}

int finish() {
    print_nl(final_message());
    print_nl();
    return HISTORY;
}

} // namespace run
