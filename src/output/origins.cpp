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
NAME_POINTER names_of_phase_one = 0;           // pseudo-entries of arguments lie beyond
UseSite param_use_site[memory::MAX_NAMES + 1]; // of the macro whose argument is entry e

// ---------------------------------------------------------------- origins
// An origin is the token the sink will be told, still without its Pascal line and
// column. It points to its use sites, a list that is never changed once written:
// origins are copied for every token, the lists only when a level is traced.
using Origin = positions::WrittenToken;

Place message_place;             // where a message of phase two points: see handled_place()
Origin current;                  // of the token being handled
Origin first, second;            // of the values held
Origin sign;                     // of the sign held
Place verbatim[LINE_LENGTH + 1]; // of each character of a verbatim string
int verbatim_count = 0;

// The state of level k: the current one, or a suspended one.
const OUTPUT_STATE& state_of(int k) { return k == STACK_PTR ? CUR_STATE : STACK[k]; }

// The place of the token that ends just before the current reading position.
Place place_before(int length) { return positions::place_of(ZO, CUR_STATE.BYTE_FIELD - length); }

// What each level of the stack reads, told apart by its name: a module (its texts
// are chained), an argument (a pseudo-entry), or a macro.
enum class Level : std::uint8_t { MODULE, SIMPLE_MACRO, PARAM_MACRO, ARGUMENT };

Level kind_of(NAME_POINTER p) {
    if (memory::TEXT_LINK[memory::EQUIV[p]] != 0) return Level::MODULE;
    if (p >= names_of_phase_one) return Level::ARGUMENT;
    return memory::ILK[p] == memory::PARAM_MACRO_ILK ? Level::PARAM_MACRO : Level::SIMPLE_MACRO;
}

// The macros that led to each level, innermost first, and the module whose text
// holds the outermost of them, worked out level by level from the outermost and
// kept while those levels stay: a level's trace depends only on the levels under
// it, which are suspended while it is read. An argument is spelled on the level
// below the macro it belongs to; the arguments alive are those of the macros with
// a parameter on the stack, in the same order.
UseSite* new_use_sites(int depth);

Origin level_trace[STACK_SIZE + 1];
int params_through[STACK_SIZE + 1]; // macros with a parameter on levels 2..k
int param_level[STACK_SIZE + 1];    // the level of the n-th of them
int levels_traced = 0;              // levels 1..levels_traced have their trace

void trace_level(int k) {
    Origin& o = level_trace[k];
    int params = k > 1 ? params_through[k - 1] : 0;
    params_through[k] = params;
    NAME_POINTER p = state_of(k).NAME_FIELD;
    Level kind = k > 1 ? kind_of(p) : Level::MODULE;
    if (kind == Level::ARGUMENT) {
        int n = p - names_of_phase_one;
        if (n < params && param_level[n] < k) {
            o = level_trace[param_level[n] - 1];
            return;
        }
        kind = Level::MODULE; // an argument with no macro of its own: nothing led there
    }
    if (kind == Level::MODULE) {
        o.use_sites = 0;
        o.module = positions::module_of_text(state_of(k).REPL_FIELD);
        return;
    }
    int depth = std::min(level_trace[k - 1].use_sites + 1, STACK_SIZE);
    UseSite* list = new_use_sites(depth); // before the level under is read: it may move
    const Origin& under = level_trace[k - 1];
    if (kind == Level::PARAM_MACRO) {
        // Its pseudo-entry is the one of the same rank among the arguments alive.
        list[0] = param_use_site[names_of_phase_one + params];
        param_level[params] = k;
        params_through[k] = params + 1;
    } else {
        // The caller was suspended right after the macro's name.
        const OUTPUT_STATE& caller = state_of(k - 1);
        list[0] = UseSite{
            positions::place_of(memory::text_segment(caller.REPL_FIELD), caller.BYTE_FIELD - 2), p};
    }
    std::copy_n(under.use_site, depth - 1, list + 1);
    o.use_sites = depth;
    o.use_site = list;
    o.module = under.module;
}

// Kept out of the path of a token read on a level already traced.
[[gnu::noinline]] void trace_up_to_current() {
    for (; levels_traced < STACK_PTR; ++levels_traced) trace_level(levels_traced + 1);
}

void trace_levels(Origin& o) {
    if (levels_traced < STACK_PTR) [[unlikely]]
        trace_up_to_current();
    const Origin& t = level_trace[STACK_PTR];
    o.module = t.module;
    o.use_sites = t.use_sites;
    o.use_site = t.use_site;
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
    w.origin = o;
}

// ---------------------------------------------------------------- use-site lists
// Lists are written one after the other into one of two stores. When it is full,
// the lists still pointed to (by the levels traced, the origins held and the pieces
// waiting, at most (STACK_SIZE + 4 + WAITING_SIZE) * STACK_SIZE sites) are copied
// to the start of the other, which then takes the new ones.
constexpr int USE_SITES = 1 << 15;
static_assert((STACK_SIZE + 4 + WAITING_SIZE) * STACK_SIZE + STACK_SIZE <= USE_SITES);
UseSite use_sites[2][USE_SITES];
int use_store = 0;    // the store being written
int use_sites_in = 0; // the sites written there

UseSite* keep_sites(const UseSite* list, int depth) {
    UseSite* to = &use_sites[use_store][use_sites_in];
    std::copy_n(list, depth, to);
    use_sites_in += depth;
    return to;
}

void keep_origin(Origin& o) { o.use_site = keep_sites(o.use_site, o.use_sites); }

[[gnu::noinline]] void move_use_sites() {
    use_store = 1 - use_store;
    use_sites_in = 0;
    for (int k = 1; k <= levels_traced; ++k) keep_origin(level_trace[k]);
    for (Origin* o : {&current, &first, &second, &sign}) keep_origin(*o);
    for (int k = 0; k < waiting_count; ++k) keep_origin(waiting[k].origin);
}

// Room for a list of `depth` sites.
UseSite* new_use_sites(int depth) {
    if (use_sites_in + depth > USE_SITES) move_use_sites();
    UseSite* list = &use_sites[use_store][use_sites_in];
    use_sites_in += depth;
    return list;
}

void tell(std::int32_t line, int column, Origin& o) {
    o.pascal_line = line;
    o.pascal_column = column;
    positions::SINK->told(positions::SINK->context, o);
}

} // namespace

void start() {
    names_of_phase_one = memory::NAME_PTR;
    levels_traced = 0;
    use_sites_in = 0;
    for (Origin* o : {&current, &first, &second, &sign}) *o = Origin{};
    message_place = Place{};
    waiting_count = 0;
    verbatim_count = 0;
}

void reset() {
    start();
    names_of_phase_one = 0;
}

positions::Place handled_place() { return message_place; }

void missing_module_read() { message_place = place_before(2); }

void level_ends() { levels_traced = std::min(levels_traced, STACK_PTR - 1); }

void param_macro_named(NAME_POINTER p) {
    // Its argument will be the entry NAME_PTR.
    if (memory::NAME_PTR <= memory::MAX_NAMES)
        param_use_site[memory::NAME_PTR] = UseSite{place_before(2), p};
}

// The module whose {n:} or {:n} the code c just taken stands for; 0 when c is no
// module number. A {:n} comes when a module's text ends, and the level may by then
// read the next text of the module from its first byte: nothing of the current text
// spells it.
int module_number_taken(SIXTEEN_BITS c) {
    if (c != scan::MODULE_NUMBER_CODE || charset::FCYR_SIGN) return 0;
    return CUR_VAL < 0 ? -CUR_VAL : CUR_VAL;
}

// Where the token of code c just taken is spelled: {n:} and {:n} stand for module
// n's "@", everything else ends just before the reading position.
Place place_taken(SIXTEEN_BITS c, int module) {
    if (module != 0) return positions::module_place(module);
    bool two_bytes = charset::FCYR_SIGN || c == scan::IDENTIFIER_CODE || c == scan::NUMBER_CODE;
    return place_before(two_bytes ? 2 : 1);
}

void token_taken(SIXTEEN_BITS c) {
    verbatim_count = 0;
    int n = module_number_taken(c);
    if (n == 0 && STACK_PTR == 0) return;
    current.spelled = place_taken(c, n);
    message_place = current.spelled;
    if (n != 0) {
        current.module = n;
        current.use_sites = 0;
        return;
    }
    trace_levels(current);
}

// A verbatim string runs on to the next "@=" code, through the end of a text if
// it must: a {:n} met on the way is written as a character like any other.
void verbatim_char(SIXTEEN_BITS c, int k) {
    if (STACK_PTR == 0 || k > LINE_LENGTH) return;
    verbatim[k] = place_taken(c, module_number_taken(c));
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
    Origin o = current;
    for (int k = 0; k < length && k < verbatim_count; ++k) {
        o.spelled = verbatim[k + 1];
        wait_for_line(offset + k, false, o);
    }
    verbatim_count = 0;
}

void value_sent(EIGHT_BITS state) {
    if (state == VALUE_PENDING || state == VALUE_SIGN_PENDING || state == TWO_VALUES_PENDING)
        second = current;
    else
        first = current; // a constant folds into its first operand
}

void sign_sent(EIGHT_BITS state) {
    if (state != SIGN_PENDING && state != VALUE_SIGN_PENDING) sign = current;
}

void second_value_first() { first = second; }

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
        // A blank dropped at the cut is not written. What lies beyond 72 codes of
        // the rest stays: the rest may still be written as more lines at once.
        if (w.offset < cut) continue;
        w.offset -= cut;
        if (kept != k) {
            waiting[kept].offset = w.offset;
            waiting[kept].may_open_with_blank = false;
            waiting[kept].origin = w.origin;
        }
        ++kept;
    }
    waiting_count = kept;
}

void line_cut(int length) {
    // Text beyond a line cut short is not in the file. Pieces wait in the order of
    // the line.
    int kept = 0;
    while (kept < waiting_count && waiting[kept].offset < length) ++kept;
    waiting_count = kept;
}

} // namespace output::origins
