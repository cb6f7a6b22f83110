// The line reader (INPUT_LN) and the change-file merger (GET_LINE and its helpers).
#include "input/input.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "charset/bytes16.h"
#include "diagnostics/diagnostics.h"
#include "positions/positions.h"

namespace input {

using charset::BLANK;
using charset::XORD;

ASCII_CODE CHANGE_BUFFER[BUF_SIZE + 2];
int CHANGE_LIMIT = 0;
std::int32_t OTHER_LINE = 0, TEMP_LINE = 0;
bool INPUT_HAS_ENDED = false;
LineWatch LINE_WATCH;
ReplacedWatch REPLACED_WATCH;
platform::TextIn ZAQ_FILE;
platform::TextIn CHANGE_FILE;

void reset() {
    std::memset(BUFFER, BLANK, sizeof BUFFER);
    std::memset(CHANGE_BUFFER, BLANK, sizeof CHANGE_BUFFER);
    LIMIT = 0;
    LOC = 0;
    CHANGE_LIMIT = 0;
    CHANGING = false;
    LINE = OTHER_LINE = TEMP_LINE = 0;
    INPUT_HAS_ENDED = false;
}

namespace {

// Passes over a line end: LF, CR, or CR LF, even when a block ends between CR and LF.
void pass_line_end(platform::TextIn& f) {
    if (!f.available()) return;
    unsigned char c = *f.data();
    f.advance(1);
    if (c == '\r' && f.available() && *f.data() == '\n') f.advance(1);
}

// The number of bytes before the first LF among the n at p; n when there is none.
std::size_t before_lf(const unsigned char* p, std::size_t n) {
    const void* lf = std::memchr(p, '\n', n);
    return lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - p) : n;
}

// True when one of the n bytes at p is kept as a code other than a blank.
bool holds_nonblank(const unsigned char* p, std::size_t n) {
    return std::any_of(p, p + n, [](unsigned char c) { return XORD[c] != BLANK; });
}

// Throws away the rest of a line that filled the buffer, up to (not including) its
// line end; true when that rest holds a code other than a blank.
bool discard_to_line_end(platform::TextIn& f) {
    bool nonblank = false;
    while (f.available()) {
        const unsigned char* p = f.data();
        std::size_t n = f.size();
        std::size_t end = before_lf(p, n);
        if (const void* cr = std::memchr(p, '\r', end))
            end = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - p);
        nonblank = nonblank || holds_nonblank(p, end);
        f.advance(end);
        if (end < n) return nonblank;
    }
    return nonblank;
}

using charset::Bytes16;

// The number of leading bytes of v that XORD leaves as they are, 16 when all: the
// first control character (a line end among them) or 127 ends them.
int plain_prefix(Bytes16 v) {
    return charset::first_set(reinterpret_cast<Bytes16>((v < 32) | (v == 127)));
}

// Appends to BUFFER the codes of the bytes at p, at most n of them, up to the first
// line end; returns how many were taken. Sixteen bytes are copied at a time up to
// the next control character; those go through XORD one by one. Copied bytes past
// the line end lie beyond LIMIT, where no one reads them.
std::size_t store_codes(const unsigned char* p, std::size_t n) {
    ASCII_CODE* out = BUFFER + LIMIT;
    std::size_t i = 0;
    while (i < n) {
        if (i + 16 <= n) {
            Bytes16 v;
            std::memcpy(&v, p + i, 16);
            std::memcpy(out + i, &v, 16);
            int plain = plain_prefix(v);
            i += static_cast<std::size_t>(plain);
            if (plain == 16) continue;
        }
        unsigned char c = p[i];
        if (c == '\n' || c == '\r') break;
        out[i++] = XORD[c];
    }
    LIMIT += static_cast<int>(i);
    return i;
}

// Reads the characters of one line into BUFFER from LIMIT on; returns FINAL_LIMIT.
int read_line_codes(platform::TextIn& f, int final_limit) {
    while (f.available()) {
        // Read no further than the codes that still fit, nor past the line end.
        std::size_t n = std::min(f.size(), static_cast<std::size_t>(BUF_SIZE - LIMIT));
        int first = LIMIT;
        std::size_t taken = store_codes(f.data(), n);
        f.advance(taken);
        int last = LIMIT;
        while (last > first && BUFFER[last - 1] == BLANK) --last;
        if (last > first) final_limit = last;
        if (taken < n) return final_limit;
        if (LIMIT == BUF_SIZE) {
            // Blanks at the end of a line are dropped, so only a line whose kept
            // codes do not fit is too long.
            bool rest_kept = discard_to_line_end(f);
            if (!rest_kept && final_limit < BUF_SIZE) return final_limit;
            LIMIT = BUF_SIZE - 1;
            final_limit = std::min(final_limit, BUF_SIZE - 1);
            LOC = 0;
            diagnostics::report("! Строка входного файла слишком длиная");
            return final_limit;
        }
    }
    return final_limit;
}

// A file whose reading failed is not taken for a file that ended: the run ends
// with a fatal report naming it.
void check_read(const platform::TextIn& f) {
    if (f.read_failed()) diagnostics::FILE_FAILURE("прочитать", f.name());
}

bool opens_with_at_s(int first) {
    return LIMIT >= first + 2 && BUFFER[first] == '@' &&
           (BUFFER[first + 1] == 's' || BUFFER[first + 1] == 'S');
}

} // namespace

bool INPUT_LN(platform::TextIn& f) {
    for (;;) {
        LIMIT = 0;
        if (!f.available()) {
            check_read(f);
            return false;
        }
        bool prefixed = current::ASM_MODE || current::ASM_ALL;
        if (prefixed) {
            BUFFER[0] = '@';
            BUFFER[1] = '\\';
            LIMIT = 2;
            if (positions::MAP) positions::line_prefixed();
        }
        int final_limit = read_line_codes(f, 0);
        check_read(f);
        pass_line_end(f);
        LIMIT = final_limit;
        // Lines opening with "@s" or "@S" are dropped, unless both asm flags are set.
        if (current::ASM_MODE && current::ASM_ALL) return true;
        if (!opens_with_at_s(prefixed ? 2 : 0)) return true;
        if (positions::MAP) positions::line_dropped();
    }
}

namespace {

// Switches between the source and the change file.
void change_changing() {
    CHANGING = !CHANGING;
    TEMP_LINE = OTHER_LINE;
    OTHER_LINE = LINE;
    LINE = TEMP_LINE;
}

bool read_next(platform::TextIn& f) {
    ++LINE;
    return INPUT_LN(f);
}

// Where the codes of the current line itself begin: after the asm prefix when
// the reader put one in front of them (a line of blanks gets none).
int text_start() { return LIMIT > 0 && (current::ASM_MODE || current::ASM_ALL) ? 2 : 0; }

// The letter of a control line ("@x", "@y", "@z" in either case, lowered in the
// buffer), or 0 for any other line. The asm prefix does not hide it.
ASCII_CODE control_letter() {
    int k = text_start();
    if (LIMIT < k + 2 || BUFFER[k] != '@') return 0;
    ASCII_CODE c = BUFFER[k + 1];
    if (c == 'X' || c == 'Y' || c == 'Z') BUFFER[k + 1] = c = static_cast<ASCII_CODE>(c + 32);
    return (c == 'x' || c == 'y' || c == 'z') ? c : 0;
}

// Reports a misplaced control line, pointing after its "@" and letter.
void report_at_control(diagnostics::Text text) {
    LOC = text_start() + 2;
    diagnostics::report(text);
}

// A change line is kept as written, without the asm prefix.
void keep_as_change_line() {
    int k = text_start();
    CHANGE_LIMIT = LIMIT - k;
    std::memcpy(CHANGE_BUFFER, BUFFER + k, static_cast<std::size_t>(CHANGE_LIMIT));
    CHANGE_BUFFER[CHANGE_LIMIT] = BLANK;
}

// The end of the change file inside a replacement part stands for a z line.
void put_implied_z_line() {
    int k = 0;
    if (current::ASM_MODE || current::ASM_ALL) {
        BUFFER[k++] = '@';
        BUFFER[k++] = '\\';
    }
    BUFFER[k] = '@';
    BUFFER[k + 1] = 'z';
    LIMIT = k + 2;
}

// The current line may begin the pending change: its length and first code agree.
bool may_begin_change() {
    if (CHANGE_LIMIT == 0) return false;
    int k = text_start();
    return LIMIT - k == CHANGE_LIMIT && BUFFER[k] == CHANGE_BUFFER[0];
}

// The source line in the buffer is replaced by the change: told to the watch.
void tell_replaced(bool first) {
    if (!REPLACED_WATCH.told) return;
    int k = text_start();
    REPLACED_WATCH.told(REPLACED_WATCH.context, BUFFER + k, LIMIT - k, LINE, first);
}

} // namespace

bool LINES_DONT_MATCH() {
    int k = text_start();
    if (LIMIT - k != CHANGE_LIMIT) return true;
    return std::memcmp(BUFFER + k, CHANGE_BUFFER, static_cast<std::size_t>(CHANGE_LIMIT)) != 0;
}

void PRIME_THE_CHANGE_BUFFER() {
    CHANGE_LIMIT = 0;
    // Pass over commentary up to the next x line.
    for (;;) {
        if (!read_next(CHANGE_FILE)) return;
        ASCII_CODE c = control_letter();
        if (c == 'x') break;
        if (c != 0) report_at_control("! Где соответствующий @x?");
    }
    // Blank lines right after the x line do not count.
    do {
        if (!read_next(CHANGE_FILE)) {
            diagnostics::report("! Файл изменений закончился после @x");
            return;
        }
    } while (LIMIT == 0);
    keep_as_change_line();
}

void CHECK_CHANGE() {
    if (LINES_DONT_MATCH()) return;
    tell_replaced(true);
    std::int32_t differing = 0;
    for (;;) {
        change_changing();
        if (!read_next(CHANGE_FILE)) {
            diagnostics::report("! Файл изменений закончился до @y");
            CHANGE_LIMIT = 0;
            change_changing();
            return;
        }
        ASCII_CODE c = control_letter();
        if (c == 'x' || c == 'z') {
            report_at_control("! Где соответствующий @y?");
        } else if (c == 'y') {
            if (differing > 0) {
                LOC = text_start() + 2;
                diagnostics::print_nl("! Хмм... ");
                diagnostics::print_int(differing);
                diagnostics::print(" предыдущих строк не соответствуют стокам ZAQ-файла");
                diagnostics::ERROR();
            }
            return;
        }
        keep_as_change_line();
        change_changing();
        if (!read_next(ZAQ_FILE)) {
            diagnostics::report("! ZAQ-файл закончился до того, как закончились изменения");
            INPUT_HAS_ENDED = true;
            return;
        }
        tell_replaced(false);
        if (LINES_DONT_MATCH()) ++differing;
    }
}

void GET_LINE() {
    if (LINE_WATCH.told) LINE_WATCH.told(LINE_WATCH.context);
    for (;;) {
        if (CHANGING) {
            if (!read_next(CHANGE_FILE)) {
                diagnostics::report("! Файл изменений закончился без @z");
                put_implied_z_line();
            }
            ASCII_CODE c = control_letter();
            if (c == 'x' || c == 'y') {
                report_at_control("! Где соответствующий @z?");
            } else if (c == 'z') {
                PRIME_THE_CHANGE_BUFFER();
                change_changing();
            }
        }
        if (!CHANGING) {
            if (!read_next(ZAQ_FILE)) {
                INPUT_HAS_ENDED = true;
            } else if (may_begin_change()) {
                CHECK_CHANGE();
            }
            if (CHANGING) continue;
        }
        break;
    }
    LOC = 0;
    BUFFER[LIMIT] = BLANK;
    BUFFER[LIMIT + 1] = '@';
}

void prime_the_merger() {
    LINE = 0;
    OTHER_LINE = 0;
    CHANGING = true;
    PRIME_THE_CHANGE_BUFFER();
    CHANGING = false;
    TEMP_LINE = LINE;
    LINE = OTHER_LINE;
    OTHER_LINE = TEMP_LINE;
}

void start_reading() {
    prime_the_merger();
    LIMIT = 0;
    LOC = 1;
    BUFFER[0] = BLANK;
    INPUT_HAS_ENDED = false;
}

void report_leftover_change() {
    if (CHANGE_LIMIT == 0) return;
    std::memcpy(BUFFER, CHANGE_BUFFER, static_cast<std::size_t>(CHANGE_LIMIT + 1));
    LIMIT = CHANGE_LIMIT;
    CHANGING = true;
    LINE = OTHER_LINE;
    LOC = CHANGE_LIMIT;
    diagnostics::report("! Файл изменений не подходит к данному ZAQ-файлу");
}

} // namespace input
