// The module scanner of phase one: the definitions of a module, then its Pascal
// part, stored as a text of the unnamed module or of a named one.
#include "diagnostics/diagnostics.h"
#include "input/input.h"
#include "positions/positions.h"
#include "scan/internal.h"
#include "scan/scan.h"

namespace scan {

using charset::FCYR_SIGN;
using input::LOC;

int MODULE_COUNT = 0;
EIGHT_BITS NEXT_CONTROL = 0;
bool INSERT_NUMBER = false, GINSERT_NUMBER = true;

namespace {

// Warns of an asm block left open, naming the line; the block is closed.
void asm_warning(diagnostics::Text text) {
    diagnostics::print_nl(text);
    diagnostics::print_int(input::LINE);
    diagnostics::raise_to_warning();
    diagnostics::print_nl();
    ASM_MODE = false;
}

// Skips commentary and "@f" definitions up to the next major control code. A module
// name met on the way is read, so that it can open a definition.
void skip_to_major_code() {
    while (control_value() <= SKIPPED_DEFINITION_CODE) {
        NEXT_CONTROL = SKIP_AHEAD();
        if (NEXT_CONTROL == MODULE_REF_CODE || NEXT_CONTROL == ASM_MODULE_REF_CODE) {
            LOC -= 2;
            NEXT_CONTROL = GET_NEXT();
        }
    }
}

} // namespace

void SCAN_MODULE() {
    ++MODULE_COUNT;
    if (positions::MAP) positions::module_begins(MODULE_COUNT, input::LOC - 2);
    ASM_ALL = false;
    if (ASM_MODE) asm_warning("! В предыдущем разделе нет end, закрывающего asm. Строка: ");
    NEXT_CONTROL = NULL_CODE;
    FCYR_SIGN = false;
    for (;;) {
        if (ASM_MODE) asm_warning("! В определении нет end, закрывающего asm. Строка: ");
        skip_to_major_code();
        if (!next_is(MACRO_DEFINITION_CODE)) break;
        scan_definition();
    }

    NAME_POINTER p = 0;
    switch (control_value()) {
        case PROGRAM_PART_CODE: INSERT_NUMBER = GINSERT_NUMBER; break;
        case ASM_PROGRAM_PART_CODE:
            ASM_ALL = true;
            INSERT_NUMBER = false;
            break;
        case MODULE_REF_CODE:
            INSERT_NUMBER = GINSERT_NUMBER;
            p = CUR_MODULE;
            break;
        case ASM_MODULE_REF_CODE:
            ASM_ALL = true;
            INSERT_NUMBER = false;
            p = CUR_MODULE;
            break;
        default: return; // no Pascal part, or the input has ended
    }
    if (next_is(MODULE_REF_CODE) || next_is(ASM_MODULE_REF_CODE)) {
        do NEXT_CONTROL = GET_NEXT();
        while (next_is('+'));
        if (!next_is('=') && !next_is(DOUBLE_EQUAL_CODE)) {
            diagnostics::report("! Текст Pascal отброшен, т. к. знак = опущен");
            while (!next_is(MODULE_START_CODE)) NEXT_CONTROL = SKIP_AHEAD();
            return;
        }
    }
    if (INSERT_NUMBER && MODULE_COUNT <= MAX_MODULE_NUMBER)
        memory::STORE_TWO_BYTES(module_number_marker(MODULE_COUNT));
    SCAN_REPL(MODULE_REF_CODE);
    if (positions::MAP) positions::text_in_module(CUR_REPL_TEXT, MODULE_COUNT);
    memory::append_module_text(p, CUR_REPL_TEXT);
}

} // namespace scan
