// Origins of the Pascal tokens, for the sink of the map of positions: phase two
// tells this file what it reads, expands and appends; this file works out where each
// token was spelled and through which macros it came, follows it through the output
// buffer, and tells the sink where it landed once its line is written. Every call is
// made only while positions::SINK is set.
#pragma once

#include "charset/charset.h"
#include "memory/memory.h"
#include "positions/positions.h"

namespace output::origins {

// A run begins: nothing of the run before is known, so a message given before phase
// two points at no token.
void reset();
// Phase two begins: one level, nothing held, nothing waiting for its line.
void start();

// Where the token being handled was spelled (line 0 before the first), or the module
// name just found missing: the place a message of phase two points at.
positions::Place handled_place();
// The module name just read has no module: a message about it comes next.
void missing_module_read();

// ---------------------------------------------------------------- the expansion
// The current level is about to be left, or to begin its next text: its trace is
// worked out again. A level entered is traced when it is first read.
void level_ends();
// The macro with a parameter p has just been read; its argument is collected next.
void param_macro_named(memory::NAME_POINTER p);

// ---------------------------------------------------------------- the translator
// The token c, the one read last, is about to be handled.
void token_taken(charset::SIXTEEN_BITS c);
// The k-th character of a verbatim string, of code c, has just been read.
void verbatim_char(charset::SIXTEEN_BITS c, int k);

// ---------------------------------------------------------------- the output buffer
// What starts at an offset of the line being built.
enum class Piece {
    CONTRIBUTION, // the contribution being sent
    VALUE,        // the value held first (maybe after a blank), or one appended at once
    SIGN,         // the sign held
};
// A piece of `length` codes starts at `offset` of the line being built.
void piece_starts(Piece piece, int offset, int length = 1);
// A value, or a sign, is sent while the output machine is in `state`.
void value_sent(charset::EIGHT_BITS state);
void sign_sent(charset::EIGHT_BITS state);
// The second value held is written apart from the first: it becomes the first.
void second_value_first();
// Line `line` of the Pascal file has been written: buf[0..written-1] of the
// out_ptr codes that were in the buffer.
void line_written(std::int32_t line, int written, int out_ptr, const charset::ASCII_CODE* buf);
// The line being built is cut short to `length` codes: what lay beyond is gone.
void line_cut(int length);

} // namespace output::origins
