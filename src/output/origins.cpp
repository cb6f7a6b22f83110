// Origins of the Pascal tokens for the sink of the map of positions. Each level of
// the output stack is known as a module's text, a macro's text (with the place of
// the name that called it) or an argument (spelled where its macro was called). A
// token's origin is read off the map and these levels when the translator takes it;
// it waits with its offset in the line being built until FLUSH_BUFFER writes that
// line, and is then told to the sink with its line and column in the Pascal file.
#include "output/origins.h"

#include <algorithm>

#include "output/output.h"
#include "positions/positions.h"
#include "scan/codes.h"

namespace output::origins {

using positions::Place;
using positions::UseSite;

namespace {

// ---------------------------------------------------------------- levels
enum class Level : std::uint8_t { MODULE, MACRO, ARGUMENT };

struct LevelOrigin {
    Level kind = Level::MODULE;
    int parent = 0;   // the level whose text holds the use site, or the argument
    UseSite use_site; // for a macro: where its name stands
};
LevelOrigin levels[STACK_SIZE + 1];
int argument_parent[memory::MAX_NAMES + 1]; // the level an argument was written on
NAME_POINTER names_of_phase_one = 0;        // pseudo-entries of arguments lie beyond
NAME_POINTER param_macro = 0;               // a macro with a parameter just named...
UseSite param_use_site;                     // ...and where

// ---------------------------------------------------------------- origins
struct Origin {
    Place spelled;
    int module = 0;
    int depth = 0;
    UseSite use_site[STACK_SIZE];
};

void copy_origin(Origin& to, const Origin& from) {
    to.spelled = from.spelled;
    to.module = from.module;
    to.depth = from.depth;
    std::copy_n(from.use_site, from.depth, to.use_site);
}

Origin current;                  // of the token being handled
Origin first, second;            // of the values held
Origin sign;                     // of the sign held
Place verbatim[LINE_LENGTH + 1]; // of each character of a verbatim string
int verbatim_count = 0;

// The state of level k: the current one, or a suspended one.
const OUTPUT_STATE& state_of(int k) { return k == STACK_PTR ? CUR_STATE : STACK[k]; }

// The place of the token that ends just before the current reading position.
Place place_before(int length) { return positions::place_of(ZO, CUR_STATE.BYTE_FIELD - length); }

// The macros that led to the current level, innermost first, and the module whose
// text holds the outermost of them.
void trace_levels(Origin& o) {
    o.depth = 0;
    int k = STACK_PTR;
    while (k > 1 && levels[k].kind != Level::MODULE) {
        if (levels[k].kind == Level::MACRO && o.depth < STACK_SIZE)
            o.use_site[o.depth++] = levels[k].use_site;
        int parent = levels[k].parent;
        if (parent >= k || parent < 1) break;
        k = parent;
    }
    o.module = positions::module_of_text(state_of(k).REPL_FIELD);
}

// ---------------------------------------------------------------- waiting pieces
struct Waiting {
    int offset = 0;
    bool may_open_with_blank = false; // a value written after its separating blank
    Origin origin;
};
constexpr int WAITING_SIZE = 2 * OUT_BUF_SIZE; // each piece holds a code of the buffer
Waiting waiting[WAITING_SIZE];
int waiting_count = 0;

void wait_for_line(int offset, bool may_open_with_blank, const Origin& o) {
    if (waiting_count == WAITING_SIZE) return; // cannot happen: see WAITING_SIZE
    Waiting& w = waiting[waiting_count++];
    w.offset = offset;
    w.may_open_with_blank = may_open_with_blank;
    copy_origin(w.origin, o);
}

void tell(std::int32_t line, int column, const Origin& o) {
    positions::WrittenToken t;
    t.pascal_line = line;
    t.pascal_column = column;
    t.spelled = o.spelled;
    t.module = o.module;
    t.use_sites = o.depth;
    t.use_site = o.use_site;
    positions::SINK->told(positions::SINK->context, t);
}

} // namespace

void start() {
    levels[1] = LevelOrigin{};
    names_of_phase_one = memory::NAME_PTR;
    param_macro = 0;
    waiting_count = 0;
    verbatim_count = 0;
}

void param_macro_named(NAME_POINTER p) {
    param_macro = p;
    param_use_site = UseSite{place_before(2), p};
}

void level_pushed(NAME_POINTER p) {
    int k = STACK_PTR;
    LevelOrigin& level = levels[k];
    level.parent = k - 1;
    if (p == param_macro) {
        // Its argument, entered last, was written on the level below.
        level.kind = Level::MACRO;
        level.use_site = param_use_site;
        argument_parent[memory::NAME_PTR - 1] = k - 1;
        param_macro = 0;
        return;
    }
    if (p >= names_of_phase_one) {
        level.kind = Level::ARGUMENT;
        level.parent = argument_parent[p];
        return;
    }
    // A macro without parameter or a module: told apart by the reference just read.
    const OUTPUT_STATE& caller = STACK[k - 1];
    int seg = memory::text_segment(caller.REPL_FIELD);
    int at = caller.BYTE_FIELD - 2;
    if (at >= memory::TOK_START[caller.REPL_FIELD] &&
        memory::TOK_MEM[seg][at] < scan::MODULE_REF_OFFSET / 256 + 128) {
        level.kind = Level::MACRO;
        level.use_site = UseSite{positions::place_of(seg, at), p};
    } else {
        level.kind = Level::MODULE;
    }
}

void token_taken(SIXTEEN_BITS c) {
    verbatim_count = 0;
    if (c == scan::MODULE_NUMBER_CODE && !charset::FCYR_SIGN) {
        // {n:} and {:n} stand for module n's "@".
        int n = CUR_VAL < 0 ? -CUR_VAL : CUR_VAL;
        current.spelled = positions::module_place(n);
        current.module = n;
        current.depth = 0;
        return;
    }
    if (STACK_PTR == 0) return;
    bool two_bytes = charset::FCYR_SIGN || c == scan::IDENTIFIER_CODE || c == scan::NUMBER_CODE;
    current.spelled = place_before(two_bytes ? 2 : 1);
    trace_levels(current);
}

void verbatim_char(int k) {
    if (STACK_PTR == 0 || k > LINE_LENGTH) return;
    verbatim[k] = place_before(charset::FCYR_SIGN ? 2 : 1);
    verbatim_count = k;
}

void piece_starts(Piece piece, int offset, int length) {
    switch (piece) {
        case Piece::VALUE: wait_for_line(offset, true, first); return;
        case Piece::SIGN: wait_for_line(offset, false, sign); return;
        case Piece::CONTRIBUTION: break;
    }
    if (length <= 0) return;
    if (verbatim_count == 0) {
        wait_for_line(offset, false, current);
        return;
    }
    // Each character of verbatim text stands for its own character.
    Origin o;
    copy_origin(o, current);
    for (int k = 0; k < length && k < verbatim_count; ++k) {
        o.spelled = verbatim[k + 1];
        wait_for_line(offset + k, false, o);
    }
    verbatim_count = 0;
}

void value_sent(EIGHT_BITS state) {
    if (state == VALUE_PENDING || state == VALUE_SIGN_PENDING || state == TWO_VALUES_PENDING)
        copy_origin(second, current);
    else
        copy_origin(first, current); // a constant folds into its first operand
}

void sign_sent(EIGHT_BITS state) {
    if (state != SIGN_PENDING && state != VALUE_SIGN_PENDING) copy_origin(sign, current);
}

void second_value_first() { copy_origin(first, second); }

void line_written(std::int32_t line, int written, int out_ptr, const ASCII_CODE* buf) {
    int cut = written;
    if (cut < out_ptr && buf[cut] == ' ') ++cut;
    int kept = 0;
    for (int k = 0; k < waiting_count; ++k) {
        Waiting& w = waiting[k];
        if (w.may_open_with_blank && w.offset < out_ptr && buf[w.offset] == ' ') ++w.offset;
        w.may_open_with_blank = false;
        if (w.offset < written) {
            tell(line, w.offset + 1, w.origin);
            continue;
        }
        // A blank dropped at the cut, or text beyond a line cut short, is not written.
        if (w.offset < cut || w.offset - cut >= LINE_LENGTH) continue;
        w.offset -= cut;
        if (kept != k) {
            waiting[kept].offset = w.offset;
            waiting[kept].may_open_with_blank = false;
            copy_origin(waiting[kept].origin, w.origin);
        }
        ++kept;
    }
    waiting_count = kept;
}

} // namespace output::origins
