// Expansion, the first stage of phase two: GET_OUTPUT walks the stored texts
// through a stack of levels, entering macros and modules and collecting the
// arguments of macros with a parameter. Its fast path is in output/internal.h.
#include <cstring>

#include "diagnostics/diagnostics.h"
#include "output/internal.h"
#include "output/origins.h"
#include "output/output.h"
#include "positions/positions.h"

namespace output {

using charset::FCYR_SIGN;
using memory::EQUIV;
using memory::ILK;
using memory::NAME_PTR;
using memory::TEXT_LINK;
using memory::TEXT_PTR;
using memory::TOK_MEM;
using memory::TOK_START;
using scan::IDENTIFIER_CODE;
using scan::LITERAL_CHAR_PREFIX;
using scan::MODULE_NUMBER_CODE;
using scan::MODULE_NUMBER_OFFSET;
using scan::MODULE_REF_OFFSET;
using scan::NUMBER_CODE;
using scan::PARAM_MARK;

OUTPUT_STATE CUR_STATE;
OUTPUT_STATE STACK[STACK_SIZE + 1];
int STACK_PTR = 0;
int ZO = 0;
std::int32_t CUR_VAL = 0;

void reset_expansion() {
    CUR_STATE = OUTPUT_STATE{};
    STACK_PTR = 0;
    ZO = 0;
    CUR_VAL = 0;
}

namespace {

// Reads the text t from its beginning on the current level.
void enter_text(TEXT_POINTER t) {
    if (t >= TEXT_PTR) diagnostics::IMPOSSIBLE_STATE("output: text");
    CUR_STATE.REPL_FIELD = t;
    ZO = memory::text_segment(t);
    CUR_STATE.BYTE_FIELD = TOK_START[t];
    CUR_STATE.END_FIELD = TOK_START[t + 3];
}

EIGHT_BITS next_byte() { return TOK_MEM[ZO][CUR_STATE.BYTE_FIELD++]; }

} // namespace

void start_expansion() {
    STACK_PTR = 1;
    CUR_STATE.NAME_FIELD = 0;
    CUR_STATE.MOD_FIELD = 0;
    enter_text(TEXT_LINK[0]);
}

// ---------------------------------------------------------------- the output stack

void PUSH_LEVEL(NAME_POINTER p) {
    if (STACK_PTR == STACK_SIZE) diagnostics::CAPACITY_EXCEEDED("стека");
    STACK[STACK_PTR++] = CUR_STATE;
    CUR_STATE.NAME_FIELD = p;
    CUR_STATE.MOD_FIELD = 0;
    enter_text(EQUIV[p]);
}

void POP_LEVEL() {
    if (positions::SINK) [[unlikely]]
        origins::level_ends();
    SIXTEEN_BITS l = TEXT_LINK[CUR_STATE.REPL_FIELD];
    if (l == 0) {
        if (ILK[CUR_STATE.NAME_FIELD] == memory::PARAM_MACRO_ILK) {
            // The expansion of a macro with a parameter ends: release its argument.
            memory::release_argument();
        }
    } else if (l < memory::MAX_TEXTS) {
        enter_text(l);
        CUR_STATE.MOD_FIELD = 0;
        return;
    }
    if (--STACK_PTR > 0) {
        CUR_STATE = STACK[STACK_PTR];
        ZO = memory::text_segment(CUR_STATE.REPL_FIELD);
    }
}

namespace {

// Appends one byte to the argument being collected.
void append_to_argument(EIGHT_BITS b) {
    // The byte keeps the place where it was spelled, read just before.
    if (positions::MAP) [[unlikely]]
        positions::mark_copy_of(ZO, CUR_STATE.BYTE_FIELD - 1);
    memory::append_token_byte(b);
}

// Copies a token of two bytes, unless the text ends between them.
bool copy_pair(EIGHT_BITS first) {
    if (text_exhausted()) return false;
    append_to_argument(first);
    append_to_argument(next_byte());
    return true;
}

// Copies the bytes of the argument up to its closing ")", which is not stored. An
// argument ends at the latest with the text that holds its "(".
void copy_argument() {
    long balance = 1;
    while (!text_exhausted()) {
        EIGHT_BITS b = next_byte();
        if (b == PARAM_MARK) {
            // The argument of the macro being read: the entry entered last.
            if (positions::MAP) [[unlikely]]
                positions::mark_copy_of(ZO, CUR_STATE.BYTE_FIELD - 1);
            memory::STORE_TWO_BYTES(scan::name_reference(static_cast<NAME_POINTER>(NAME_PTR - 1)));
        } else if (b == LITERAL_CHAR_PREFIX || scan::opens_two_byte_token(b)) {
            if (!copy_pair(b)) return;
        } else if (b == '(') {
            ++balance;
            append_to_argument(b);
        } else if (b == ')') {
            if (--balance == 0) return;
            append_to_argument(b);
        } else if (b == '\'') {
            // A quoted string is copied byte for byte up to its closing "'", without
            // looking at what the bytes mean: one may be the second byte of a name.
            append_to_argument(b);
            while (!text_exhausted()) {
                EIGHT_BITS s = next_byte();
                append_to_argument(s);
                if (s == '\'') break;
            }
        } else {
            append_to_argument(b);
        }
    }
}

// Collects the argument of the macro m into a temporary text and pseudo-entry;
// false when no argument follows.
bool collect_argument(NAME_POINTER m) {
    while (text_exhausted() && STACK_PTR > 0) POP_LEVEL();
    if (STACK_PTR == 0 || TOK_MEM[ZO][CUR_STATE.BYTE_FIELD] != '(') {
        diagnostics::print_nl("! Не дан параметр для ");
        memory::PRINT_ID(m);
        diagnostics::ERROR();
        return false;
    }
    ++CUR_STATE.BYTE_FIELD;
    copy_argument();
    memory::enter_argument();
    return true;
}

} // namespace

// Everything GET_OUTPUT does beyond its fast path: levels that end, literal
// characters, macros, modules and module numbers. Kept out of line so that the
// common case stays short.
[[gnu::noinline]] SIXTEEN_BITS get_output_slowly() {
    for (;;) {
        if (STACK_PTR == 0) {
            FCYR_SIGN = false;
            return 0;
        }
        if (text_exhausted()) {
            CUR_VAL = -static_cast<std::int32_t>(CUR_STATE.MOD_FIELD);
            POP_LEVEL();
            if (CUR_VAL != 0) {
                FCYR_SIGN = false;
                return MODULE_NUMBER_CODE;
            }
            continue;
        }
        EIGHT_BITS a = next_byte();
        if (a == LITERAL_CHAR_PREFIX) {
            if (text_exhausted()) diagnostics::IMPOSSIBLE_STATE("output: literal character");
            FCYR_SIGN = true;
            return next_byte();
        }
        FCYR_SIGN = false;
        if (!scan::opens_two_byte_token(a)) {
            if (a != PARAM_MARK) return a;
            PUSH_LEVEL(static_cast<NAME_POINTER>(NAME_PTR - 1));
            continue;
        }
        if (text_exhausted()) diagnostics::IMPOSSIBLE_STATE("output: two-byte token");
        int v = scan::two_byte_value(a, next_byte());
        if (v < MODULE_REF_OFFSET) {
            if (v >= NAME_PTR) diagnostics::IMPOSSIBLE_STATE("output: name");
            NAME_POINTER p = static_cast<NAME_POINTER>(v);
            switch (ILK[p]) {
                case memory::ORDINARY_ILK: CUR_VAL = p; return IDENTIFIER_CODE;
                case memory::NUMERIC_ILK:
                    CUR_VAL = memory::numeric_value(EQUIV[p]);
                    return NUMBER_CODE;
                case memory::SIMPLE_MACRO_ILK: PUSH_LEVEL(p); continue;
                case memory::PARAM_MACRO_ILK:
                    if (positions::SINK) [[unlikely]]
                        origins::param_macro_named(p);
                    if (collect_argument(p)) PUSH_LEVEL(p);
                    continue;
                default: diagnostics::IMPOSSIBLE_STATE("output");
            }
        }
        if (v < MODULE_NUMBER_OFFSET) {
            int p = v - MODULE_REF_OFFSET;
            if (p >= NAME_PTR) diagnostics::IMPOSSIBLE_STATE("output: module name");
            if (EQUIV[p] != 0) {
                PUSH_LEVEL(static_cast<NAME_POINTER>(p));
            } else if (p != 0) {
                if (positions::SINK) [[unlikely]]
                    origins::missing_module_read();
                diagnostics::print_nl("! Отсутствует: <");
                memory::PRINT_ID(static_cast<NAME_POINTER>(p));
                diagnostics::print(">");
                diagnostics::ERROR();
            }
            continue;
        }
        CUR_VAL = v - MODULE_NUMBER_OFFSET;
        CUR_STATE.MOD_FIELD = static_cast<SIXTEEN_BITS>(CUR_VAL);
        return MODULE_NUMBER_CODE;
    }
}

SIXTEEN_BITS GET_OUTPUT() { return next_output(); }

} // namespace output
