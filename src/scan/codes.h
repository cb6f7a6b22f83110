// The code values of stored texts and their encoding: what phase one writes into
// token memory and phase two reads back. This is all that the output side needs
// from the scanner.
//
// How a text is stored. Text t is a run of bytes in segment t mod 3 of TOK_MEM,
// from TOK_START[t] up to TOK_START[t + 3]. A byte below 128 is a token of its own:
// a character, or one of the codes below 128. A byte of 128 or more opens a
// two-byte token; its value, (first - 128) * 256 + second, is a reference to the
// name entry of that number below MODULE_REF_OFFSET, a reference to a module name
// below MODULE_NUMBER_OFFSET, and above that the marker that opens a text of a
// numbered module. LITERAL_CHAR_PREFIX makes the byte after it a character, whatever
// its value; PARAM_MARK stands for the argument of a macro with a parameter.
// token_at reads a stored text back, token by token, for every reader outside phase two.
#pragma once

#include <cstdint>

#include "charset/charset.h"
#include "memory/memory.h"

namespace scan {

using charset::ASCII_CODE;
using charset::EIGHT_BITS;
using charset::SIXTEEN_BITS;
using memory::NAME_POINTER;
using memory::TEXT_POINTER;

// ---------------------------------------------------------------- code values
// Free internal codes 0..31 and 127 never come from input; 128..138 are told apart
// from Cyrillic bytes by FCYR_SIGN.
inline constexpr EIGHT_BITS NULL_CODE = 0;                 // "@" + anything else: no code
inline constexpr EIGHT_BITS PARAM_MARK = 0;                // the parameter "#" of a macro text
inline constexpr EIGHT_BITS LITERAL_CHAR_PREFIX = 1;       // the next byte is a character
inline constexpr EIGHT_BITS LITERAL_STRING_CODE = 2;       // "@=" ... "@>"
inline constexpr EIGHT_BITS LINE_BREAK_CODE = 3;           // "@\"
inline constexpr EIGHT_BITS COMMENT_OPEN_CODE = 9;         // "@{" and "(*"
inline constexpr EIGHT_BITS COMMENT_CLOSE_CODE = 10;       // "@}" and "*)"
inline constexpr EIGHT_BITS OCTAL_PREFIX_CODE = 12;        // "@'"
inline constexpr EIGHT_BITS HEX_PREFIX_CODE = 13;          // "@" and a double quote
inline constexpr EIGHT_BITS ASSIGN_CODE = 24;              // ":="
inline constexpr EIGHT_BITS UNEQUAL_CODE = 26;             // "<>"
inline constexpr EIGHT_BITS LESS_EQUAL_CODE = 28;          // "<="
inline constexpr EIGHT_BITS GREATER_EQUAL_CODE = 29;       // ">="
inline constexpr EIGHT_BITS DOUBLE_EQUAL_CODE = 30;        // "=="
inline constexpr EIGHT_BITS RANGE_CODE = 32;               // ".."
inline constexpr EIGHT_BITS AT_SIGN_CODE = 64;             // "@@"
inline constexpr EIGHT_BITS CHECK_SUM_CODE = 125;          // "@$"
inline constexpr EIGHT_BITS GLUE_CODE = 127;               // "@&", and after a digit
inline constexpr EIGHT_BITS NUMBER_CODE = 128;             // phase two: a value in CUR_VAL
inline constexpr EIGHT_BITS MODULE_NUMBER_CODE = 129;      // phase two: a module text begins/ends
inline constexpr EIGHT_BITS IDENTIFIER_CODE = 130;         // an identifier or a string
inline constexpr EIGHT_BITS SKIPPED_TEXT_CODE = 131;       // "@t", "@^", "@.", "@:"
inline constexpr EIGHT_BITS SKIPPED_DEFINITION_CODE = 132; // "@f"
inline constexpr EIGHT_BITS MACRO_DEFINITION_CODE = 133;   // "@d", "@e"
inline constexpr EIGHT_BITS PROGRAM_PART_CODE = 134;       // "@p"
inline constexpr EIGHT_BITS ASM_PROGRAM_PART_CODE = 135;   // "@a"
inline constexpr EIGHT_BITS MODULE_REF_CODE = 136;         // "@<"
inline constexpr EIGHT_BITS ASM_MODULE_REF_CODE = 137;     // "@("
inline constexpr EIGHT_BITS MODULE_START_CODE = 138;       // "@ ", "@*", end of input

// ---------------------------------------------------------------- two-byte tokens

// The value of a two-byte token is stored plus TWO_BYTE_TOKEN, which puts 128 or
// more in its first byte. Values fall into three ranges:
inline constexpr int TWO_BYTE_TOKEN = 128 * 256;
inline constexpr int MODULE_REF_OFFSET = 10240;    // below: a name reference
inline constexpr int MODULE_NUMBER_OFFSET = 20480; // below: a module reference; above: a marker
inline constexpr int MAX_MODULE_NUMBER = 12287;    // the last module number a marker holds

static_assert(memory::MAX_NAMES < MODULE_REF_OFFSET);
static_assert(MODULE_REF_OFFSET + memory::MAX_NAMES < MODULE_NUMBER_OFFSET);
static_assert(MODULE_NUMBER_OFFSET + MAX_MODULE_NUMBER < 32768);
static_assert(positions::MODULE_NUMBERS == MAX_MODULE_NUMBER + 1); // a place per module

// The token of a reference to name entry p (an identifier, a string or a macro).
constexpr SIXTEEN_BITS name_reference(NAME_POINTER p) {
    return static_cast<SIXTEEN_BITS>(TWO_BYTE_TOKEN + p);
}
// The token of a reference to module name p.
constexpr SIXTEEN_BITS module_reference(NAME_POINTER p) {
    return static_cast<SIXTEEN_BITS>(TWO_BYTE_TOKEN + MODULE_REF_OFFSET + p);
}
// The token that opens a text of module n.
constexpr SIXTEEN_BITS module_number_marker(int n) {
    return static_cast<SIXTEEN_BITS>(TWO_BYTE_TOKEN + MODULE_NUMBER_OFFSET + n);
}
using memory::first_byte;
using memory::second_byte;
// A byte that opens a two-byte token.
constexpr bool opens_two_byte_token(EIGHT_BITS b) { return b >= 128; }
// The value of the two-byte token that opens with `first` and goes on with `second`.
constexpr int two_byte_value(EIGHT_BITS first, EIGHT_BITS second) {
    return (first - 128) * 256 + second;
}

static_assert(name_reference(300) == 128 * 256 + 300 && first_byte(name_reference(300)) == 129);
static_assert(module_reference(1) == 168 * 256 + 1 && module_number_marker(1) == 208 * 256 + 1);
static_assert(two_byte_value(first_byte(module_reference(5)), second_byte(module_reference(5))) ==
              MODULE_REF_OFFSET + 5);

// ---------------------------------------------------------------- reading a stored text back

// What a stored token is, as its bytes tell.
enum class TokenKind : std::uint8_t {
    CODE,          // one byte below 128: a character or one of the codes above
    LITERAL_CHAR,  // LITERAL_CHAR_PREFIX and the character after it
    NAME,          // a reference to a name entry: an identifier, a string or a macro
    MODULE,        // a reference to a module name
    MODULE_MARKER, // the marker that opens a text of a numbered module
};

// One token of a stored text.
struct StoredToken {
    TokenKind kind;
    int value;  // CODE, LITERAL_CHAR: the code; NAME, MODULE: the name pointer;
                // MODULE_MARKER: the module number
    int length; // how many bytes it takes: 1 or 2
};

// The token whose bytes begin at bytes[k], in a text that ends before bytes[end]; a
// two-byte token cut short by the end reads its missing byte as 0.
constexpr StoredToken stored_token(const EIGHT_BITS* bytes, int k, int end) {
    EIGHT_BITS first = bytes[k];
    EIGHT_BITS second = k + 1 < end ? bytes[k + 1] : 0;
    if (first == LITERAL_CHAR_PREFIX) return {TokenKind::LITERAL_CHAR, second, 2};
    if (!opens_two_byte_token(first)) return {TokenKind::CODE, first, 1};
    int value = two_byte_value(first, second);
    if (value < MODULE_REF_OFFSET) return {TokenKind::NAME, value, 2};
    if (value < MODULE_NUMBER_OFFSET) return {TokenKind::MODULE, value - MODULE_REF_OFFSET, 2};
    return {TokenKind::MODULE_MARKER, value - MODULE_NUMBER_OFFSET, 2};
}

// Stored text t lies in text_bytes(t), from text_start(t) up to text_end(t).
inline const EIGHT_BITS* text_bytes(TEXT_POINTER t) {
    return memory::TOK_MEM[memory::text_segment(t)];
}
inline int text_start(TEXT_POINTER t) { return memory::TOK_START[t]; }
inline int text_end(TEXT_POINTER t) { return memory::TOK_START[t + 3]; }
// The token at place k of stored text t (text_start(t) <= k < text_end(t)).
inline StoredToken token_at(TEXT_POINTER t, int k) {
    return stored_token(text_bytes(t), k, text_end(t));
}

namespace detail {
// The kind, value and length that stored_token reads from the two bytes of `token`.
constexpr bool reads_back(SIXTEEN_BITS token, TokenKind kind, int value) {
    const EIGHT_BITS bytes[2] = {first_byte(token), second_byte(token)};
    StoredToken read = stored_token(bytes, 0, 2);
    return read.kind == kind && read.value == value && read.length == 2;
}
} // namespace detail

static_assert(detail::reads_back(name_reference(3999), TokenKind::NAME, 3999));
static_assert(detail::reads_back(module_reference(7), TokenKind::MODULE, 7));
static_assert(detail::reads_back(module_number_marker(MAX_MODULE_NUMBER), TokenKind::MODULE_MARKER,
                                 MAX_MODULE_NUMBER));

} // namespace scan
