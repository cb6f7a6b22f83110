// Diagnostics: console text through one buffer, the history, the location that
// ERROR shows in either phase, and the fatal frames.
#include "diagnostics/diagnostics.h"

#include <algorithm>
#include <cstring>

#include "charset/charset.h"
#include "current/current.h"
#include "file_names/file_names.h"

namespace diagnostics {

int HISTORY = HISTORY_CLEAN;
bool PHASE_ONE = false;
PascalLine PASCAL_LINE;
MessageWatch* MESSAGES = nullptr;
std::int64_t MESSAGE_COUNT = 0;
std::int64_t MESSAGE_LIMIT = 0;

namespace {
ConsoleSession* session = nullptr; // the console of the run under way, if any

// The console line being written, for the message a view is told of; kept only
// while a view watches.
struct LineSeen {
    char bytes[256];
    std::size_t length = 0;
} line_seen;

void see(const char* bytes, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        if (bytes[k] == '\n') {
            line_seen.length = 0;
        } else if (line_seen.length < sizeof line_seen.bytes) {
            line_seen.bytes[line_seen.length++] = bytes[k];
        }
    }
}
} // namespace

// ---------------------------------------------------------------- the console of a run

ConsoleSession::ConsoleSession(platform::Console console, std::string_view banner)
    : console_(console), banner_(banner), previous_(session) {
    session = this;
}

ConsoleSession::~ConsoleSession() {
    // A console whose write throws (a caller that gives up on a run) must not end the
    // process from here: the exception is dropped with the text it refused.
    try {
        flush_console();
    } catch (...) {
    }
    session = previous_;
}

void flush_console() {
    if (session == nullptr || session->out_len_ == 0) return;
    // Emptied first: a write that throws is not offered the same bytes again.
    std::size_t count = session->out_len_;
    session->out_len_ = 0;
    if (session->console_.write)
        session->console_.write(session->console_.context, session->out_, count);
}

void console_bytes(const char* bytes, std::size_t count) {
    if (MESSAGES != nullptr) [[unlikely]]
        see(bytes, count);
    if (session == nullptr) return;
    char* out = session->out_;
    constexpr std::size_t room_in_all = sizeof session->out_;
    while (count > 0) {
        if (session->out_len_ == room_in_all) flush_console();
        std::size_t room = std::min(count, room_in_all - session->out_len_);
        std::memcpy(out + session->out_len_, bytes, room);
        session->out_len_ += room;
        bytes += room;
        count -= room;
    }
}

void show_banner() {
    if (session == nullptr || session->banner_shown_) return;
    session->banner_shown_ = true;
    print_utf8(session->banner_);
}

// ---------------------------------------------------------------- console text

namespace {

// Decodes one UTF-8 character at `i` and returns its CP866 byte ('?' where CP866 has none).
char next_cp866(std::string_view utf8, std::size_t& i) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) return utf8[i++];
    unsigned char b = charset::cp866_of(detail::next_utf8(utf8, i));
    return b != 0 ? static_cast<char>(b) : '?';
}

} // namespace

std::string to_cp866(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) out.push_back(next_cp866(utf8, i));
    return out;
}

void print_nl() { console_bytes("\n", 1); }

void print(Text text) { print_utf8(text.utf8()); }

void print_utf8(std::string_view text) {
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

void print_nl(Text text) {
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

namespace {

// Counts the message just shown, tells the view that watches, and ends the run when
// a view's bound on messages is passed.
void message_reported(int level) {
    ++MESSAGE_COUNT;
    if (MESSAGES != nullptr) [[unlikely]] {
        Message m;
        m.level = level;
        m.text = std::string_view(line_seen.bytes, line_seen.length);
        m.phase_one = PHASE_ONE;
        m.changing = PHASE_ONE && current::CHANGING;
        m.line = current::LINE;
        m.loc = PHASE_ONE ? current::LOC : 0;
        MESSAGES->told(MESSAGES->context, m);
    }
}

// A view's bound on messages, checked once a message is complete.
void check_message_bound() {
    if (MESSAGE_LIMIT > 0 && MESSAGE_COUNT > MESSAGE_LIMIT) [[unlikely]]
        BOUND_EXCEEDED("! Больше ", MESSAGE_LIMIT, " сообщений: чтение прервано");
}

int level_of_error = HISTORY_ERROR; // HISTORY_FATAL within a fatal frame

} // namespace

void raise_to_warning() {
    message_reported(HISTORY_WARNING);
    if (HISTORY == HISTORY_CLEAN) HISTORY = HISTORY_WARNING;
    check_message_bound();
}

namespace {

// Phase one: the line number, then the line split at the scanning position: what
// was scanned, and below it the rest, indented to where the first part ends.
void show_input_location() {
    print(current::CHANGING ? Text(". (файл изменений ") : Text(". ("));
    print("стр.");
    print_int(current::LINE);
    print(")");
    print_nl();
    int l = std::min(current::LOC, current::LIMIT);
    for (int k = 0; k < l; ++k) print_code(current::BUFFER[k]);
    print_nl();
    for (int k = 0; k < l; ++k) console_bytes(" ", 1);
    for (int k = l; k < current::LIMIT; ++k) print_code(current::BUFFER[k]);
    console_bytes(" ", 1);
}

// Phase two: the number of the Pascal line and the part of it formed so far.
void show_output_location() {
    print(". (стр.");
    print_int(current::LINE);
    print(")");
    print_nl();
    if (PASCAL_LINE.codes)
        for (int k = 0; k < *PASCAL_LINE.length; ++k) print_code(PASCAL_LINE.codes[k]);
    print("... ");
}

// The fatal frame: the message with its location, then the end of the run.
[[noreturn]] void fatal(Text opening, Text text, Text closing) {
    print_nl(opening);
    print(text);
    print(closing);
    level_of_error = HISTORY_FATAL;
    ERROR();
    level_of_error = HISTORY_ERROR;
    HISTORY = HISTORY_FATAL;
    JUMP_OUT();
}

} // namespace

void ERROR() {
    message_reported(level_of_error);
    if (PHASE_ONE)
        show_input_location();
    else
        show_output_location();
    HISTORY = HISTORY_ERROR;
    if (level_of_error != HISTORY_FATAL) check_message_bound();
}

void report(Text text) {
    print_nl(text);
    ERROR();
}

void JUMP_OUT() { throw RunEnded{}; }

void CAPACITY_EXCEEDED(Text what) { fatal("! Простите, вместимость ", what, " превышена"); }

void IMPOSSIBLE_STATE(Text where) { fatal("! Этого не может быть (", where, ")"); }

void FILE_FAILURE(Text what, const std::string& name) {
    show_banner(); // a failure may come before the banner (creating outputs, first priming)
    print_nl("! Не могу ");
    print(what);
    print(" файл ");
    print_raw(file_names::shown_name(name));
    message_reported(HISTORY_FATAL);
    HISTORY = HISTORY_FATAL;
    JUMP_OUT();
}

void BOUND_EXCEEDED(Text text, std::int64_t bound, Text rest) {
    MESSAGE_LIMIT = 0;
    print_nl(text);
    print_int(bound);
    print(rest);
    message_reported(HISTORY_FATAL);
    HISTORY = HISTORY_FATAL;
    JUMP_OUT();
}

void warn_about_ignored_console_setting() {
    std::string setting = platform::ignored_console_setting();
    if (setting.empty()) return;
    platform::write_standard_error(to_cp866("! Значение RVORPEX_CONSOLE=") +
                                   file_names::shown_name(setting) +
                                   to_cp866(" не подходит (нужно cp866 или utf-8) и не учтено.\n"));
}

} // namespace diagnostics
