// What the three files of phase two share among themselves: the fast path of the
// token fetch, inlined into the translator, and the starting values of each stage.
#pragma once

#include <cstdint>

#include "charset/charset.h"
#include "memory/memory.h"
#include "output/output.h"
#include "scan/codes.h"

namespace output {

// The text of the current level has been read to its end.
inline bool text_exhausted() { return CUR_STATE.BYTE_FIELD >= CUR_STATE.END_FIELD; }

// GET_OUTPUT beyond its fast path (expansion.cpp).
SIXTEEN_BITS get_output_slowly();

// GET_OUTPUT, inlined into the translator, which takes every token through it. The
// common cases first: a one-byte token, or an identifier or a number of the current
// text; everything else goes the slow way.
[[gnu::always_inline]] inline SIXTEEN_BITS next_output() {
    if (STACK_PTR > 0 && !text_exhausted()) {
        const EIGHT_BITS* t = &memory::TOK_MEM[ZO][CUR_STATE.BYTE_FIELD];
        if (t[0] > scan::LITERAL_CHAR_PREFIX && !scan::opens_two_byte_token(t[0])) {
            ++CUR_STATE.BYTE_FIELD;
            charset::FCYR_SIGN = false;
            return t[0];
        }
        if (scan::opens_two_byte_token(t[0]) && CUR_STATE.BYTE_FIELD + 1 < CUR_STATE.END_FIELD) {
            int p = scan::two_byte_value(t[0], t[1]);
            if (p < memory::NAME_PTR && memory::ILK[p] <= memory::NUMERIC_ILK) {
                CUR_STATE.BYTE_FIELD += 2;
                charset::FCYR_SIGN = false;
                if (memory::ILK[p] == memory::NUMERIC_ILK) {
                    CUR_VAL = memory::numeric_value(memory::EQUIV[p]);
                    return scan::NUMBER_CODE;
                }
                CUR_VAL = p;
                return scan::IDENTIFIER_CODE;
            }
        }
    }
    return get_output_slowly();
}

// One level, reading the first text of the unnamed module.
void start_expansion();

void reset_expansion(); // starting values of the expansion stage
void reset_buffer();    // starting values of the output buffer

} // namespace output
