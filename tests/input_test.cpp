// The line reader and the change-file merger. The reader is driven directly on
// temporary files; each merger fixture is driven twice: directly through GET_LINE,
// to see every line delivered with its file and line number, and as a whole run
// (the fixtures hold commentary only), to see every message with its location.
#include <gtest/gtest.h>

#include <optional>

#include "charset/charset.h"
#include "diagnostics/diagnostics.h"
#include "input/input.h"
#include "scan/scan.h"
#include "support.h"

namespace {

using support::cp866;
using support::TempDir;

using support::BANNER;

// Views the internal codes as raw bytes and turns them into UTF-8, so that lines read from CP866
// files can be compared with the UTF-8 text of the fixtures. The length is passed along, since a
// delivered line is not taken to end with a zero byte.
std::string codes(const input::ASCII_CODE* p, int count) {
    return support::utf8(
        std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(count)));
}

// Fresh reader state, as a run has it before its first line.
void fresh_input() {
    // The reader's state, the two asm flags and the message history live in three different
    // modules, so all three are put back here. Without this a flag or an error left by an earlier
    // test would change what the next one sees.
    input::reset();
    scan::ASM_MODE = scan::ASM_ALL = false;
    diagnostics::HISTORY = diagnostics::HISTORY_CLEAN;
}

// ================================================================ the line reader

struct ReadCase {
    // The cases are filled by position, so the order of these fields matters: a new one belongs at
    // the end, with a default, or the numbers and flags in the table shift to the wrong member.
    std::string name;
    std::string bytes;
    std::vector<std::string> lines; // as delivered, internal codes shown as bytes
    int reports = 0;                // over-long lines reported
    bool asm_mode = false, asm_all = false;
    // Keeps the table small: the ten-megabyte cases store only the count 10 << 20 and the few
    // bytes that follow the x's.
    int x_count = 0; // the file opens with this many x's, written when the test runs
};

std::string times(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

// The lines of a text whose lines end with CR, the last one perhaps without.
std::vector<std::string> cr_split(const std::string& text) {
    // Works out the expected lines without the reader under test. Only CR separates lines here, so
    // a text holding LF must not be passed in.
    std::vector<std::string> lines;
    std::size_t p = 0;
    // Each round takes the text up to the next CR and goes on behind it, so two CRs in a row give
    // an empty line.
    for (std::size_t q; (q = text.find('\r', p)) != std::string::npos; p = q + 1)
        lines.push_back(text.substr(p, q - p));
    // After a final CR, p equals the size and nothing is added: "one\rtwo\r" gives two lines, not
    // a third empty one. An unfinished last line is kept.
    if (p < text.size()) lines.push_back(text.substr(p));
    return lines;
}

std::vector<ReadCase> read_cases() {
    // The byte values are split at 128 because one line holding them all would exceed the 149
    // characters a line may have. The lower half gives 125 bytes, the upper half 128.
    std::string all_bytes_low, all_bytes_high, expected_low, expected_high;
    for (int b = 0; b < 256; ++b) {
        // LF, CR and Ctrl-Z (26) end a line or the file, so they cannot stand inside one; they
        // have cases of their own.
        if (b == '\n' || b == '\r' || b == 26) continue;
        // The other control codes and 127 are expected as blanks. Those at the start of the line
        // stay, as only blanks at its end are dropped.
        char code = static_cast<char>((b < 32 || b == 127) ? ' ' : b);
        (b < 128 ? all_bytes_low : all_bytes_high).push_back(static_cast<char>(b));
        (b < 128 ? expected_low : expected_high).push_back(code);
    }
    expected_low.pop_back(); // 127 ends the line as a trailing blank

    // 5461 lines of twelve bytes, then "abc": its CR is the last byte of the first
    // 64 KiB block and its LF the first byte of the next.
    std::string straddling;
    // The arithmetic: 5461 * 12 = 65532, so "abc" takes offsets 65532 to 65534, CR is at 65535 and
    // LF at 65536. A reader that forgot the CR at the block change would deliver an extra empty
    // line before "tail".
    std::vector<std::string> straddling_lines;
    for (int k = 0; k < 5461; ++k)
        straddling += "abcdefghij\r\n", straddling_lines.push_back("abcdefghij");
    straddling += "abc\r\ntail";
    straddling_lines.insert(straddling_lines.end(), {"abc", "tail"});
    // CR-only lines over several blocks, and the same cut by a Ctrl-Z in the second block.
    std::string crs;
    // The lines differ in number and length, so one lost, doubled or joined at a block change
    // shows up in the comparison.
    for (int k = 0; k < 20000; ++k) crs.append("l").append(std::to_string(k)).append("\r");
    // Offset 70000 lies past the first 65536 bytes. The cut falls inside line "l11587", so the
    // last expected line is just "l". "\x1a" is a literal of its own because the "a" of "after"
    // would otherwise be read as another hex digit of the escape.
    std::string z_late = crs.substr(0, 70000) + "\x1a" + "after\r";

    // The longest line that is delivered whole. One more character that is not a trailing blank
    // causes a report, and the rest of the line is skipped up to its end.
    std::string a149 = times(149, 'a');
    // The asm prefix takes two of the 149 characters, so 147 of the text remain and a 148th is
    // reported. An empty line gets no prefix. Lines starting with @s are dropped with no asm flag
    // or just one set, but kept with both. In the case with blanks at the cut, 140 a's and 9
    // blanks fit; those blanks are then dropped, yet the z further on still makes the line too
    // long.
    std::vector<ReadCase> cases = {
        {"line_feeds", "one\ntwo\n", {"one", "two"}},
        {"carriage_returns", "one\rtwo\rthree", {"one", "two", "three"}},
        {"cr_lf", "one\r\ntwo\r\n", {"one", "two"}},
        {"mixed_line_ends", "a\r\r\nb\n\rc", {"a", "", "b", "", "c"}},
        {"last_line_without_line_end", "a\nlast", {"a", "last"}},
        {"empty_file", "", {}},
        {"one_line_end", "\n", {""}},
        {"trailing_blanks_and_tabs", "text \t  \n   \n\t\n", {"text", "", ""}},
        {"tab_and_controls_inside", "a\tb\x01\x1f\x7f" + std::string(1, '\0') + "c", {"a b    c"}},
        {"nul_bytes", std::string("\0\0a\0\n", 5), {"  a"}},
        {"every_byte", all_bytes_low + "\n" + all_bytes_high, {expected_low, expected_high}},
        {"ctrl_z_ends_the_line_and_the_file",
         "ab\x1a"
         "cd\nef\n",
         {"ab"}},
        {"ctrl_z_first", "\x1a\nab\n", {}},
        {"ctrl_z_after_a_line_end", "ab\r\x1a\n", {"ab"}},
        {"ctrl_z_in_a_later_block", z_late, cr_split(crs.substr(0, 70000))},
        {"cr_lf_across_blocks", straddling, straddling_lines},
        {"cr_only_file", crs, cr_split(crs)},
        {"line_of_149", a149 + "\nnext", {a149, "next"}},
        {"line_of_150", a149 + "b\nnext", {a149, "next"}, 1},
        {"line_of_151_ended_by_cr_lf", a149 + "bc\r\nnext", {a149, "next"}, 1},
        {"over_long_with_blanks_at_the_cut",
         times(140, 'a') + times(20, ' ') + "z\nnext",
         {times(140, 'a'), "next"},
         1},
        // Blanks at a line's end are dropped before its length counts.
        {"blanks_past_the_buffer_are_not_too_long",
         "begin writeln(1)" + times(140, ' ') + "\nnext",
         {"begin writeln(1)", "next"}},
        {"line_of_149_then_blanks_and_controls", a149 + " \t\x01\x7f  \r\nnext", {a149, "next"}},
        {"line_of_149_then_a_megabyte_of_blanks",
         times(1 << 20, ' ') + "\nnext",
         {times(149, 'x'), "next"},
         0,
         false,
         false,
         149},
        {"ten_megabyte_line", "\nafter", {times(149, 'x'), "after"}, 1, false, false, 10 << 20},
        {"ten_megabyte_line_without_line_end", "", {times(149, 'x')}, 1, false, false, 10 << 20},
        {"at_s_lines_dropped",
         "@sfoo\n@S\nkept\n @sx\nab@sx\n@\n@s",
         {"kept", " @sx", "ab@sx", "@"}},
        {"asm_prefix", "mov ax, bx\n   \n", {"@\\mov ax, bx", ""}, 0, true},
        {"asm_prefix_147_characters", times(147, 'm') + "\n", {"@\\" + times(147, 'm')}, 0, true},
        {"asm_prefix_148_characters", times(148, 'm') + "\n", {"@\\" + times(147, 'm')}, 1, true},
        {"asm_prefix_147_characters_then_blanks",
         times(147, 'm') + times(30, ' ') + "\n",
         {"@\\" + times(147, 'm')},
         0,
         true},
        {"asm_mode_drops_at_s_after_prefix", "@sfoo\nx\n", {"@\\x"}, 0, true},
        {"asm_all_drops_at_s_after_prefix", "@Sfoo\nx\n", {"@\\x"}, 0, false, true},
        {"both_asm_flags_keep_at_s", "@sfoo\n", {"@\\@sfoo"}, 0, true, true},
    };
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class Reader : public ::testing::TestWithParam<ReadCase> {};

// Reads the file to its end with INPUT_LN alone, without the merger, collecting the lines and
// counting the reports, and compares both only after the reader has finished.
TEST_P(Reader, DeliversItsLines) {
    const ReadCase& c = GetParam();
    TempDir dir;
    dir.write("in.txt", times(c.x_count, 'x') + c.bytes);
    fresh_input();
    ASSERT_TRUE(input::ZAQ_FILE.open(dir.file("in.txt")));
    // Set after fresh_input, which clears both flags, and before the first read, since the prefix
    // is added while a line is read.
    scan::ASM_MODE = c.asm_mode;
    scan::ASM_ALL = c.asm_all;
    std::vector<std::string> lines;
    int reports = 0;
    while (input::INPUT_LN(input::ZAQ_FILE)) {
        // Copied at once, because the next call of INPUT_LN fills the same BUFFER again. LIMIT is
        // the length of the line.
        lines.emplace_back(reinterpret_cast<const char*>(input::BUFFER),
                           static_cast<std::size_t>(input::LIMIT));
        // The history only tells that an error happened, not how many. Setting it back to clean
        // after each line lets every over-long line count once.
        if (diagnostics::HISTORY == diagnostics::HISTORY_ERROR)
            ++reports, diagnostics::HISTORY = diagnostics::HISTORY_CLEAN;
        // One surplus line is let through so that the comparison below can show it; a second one
        // stops the test, so a reader that never reports the end cannot loop forever.
        ASSERT_LE(lines.size(), c.lines.size() + 1) << "too many lines";
    }
    EXPECT_EQ(input::LIMIT, 0);
    EXPECT_FALSE(input::INPUT_LN(input::ZAQ_FILE)) << "the end stays the end";
    input::ZAQ_FILE.close();
    // The flags are globals shared by the tests of this process, so they must not stay set.
    scan::ASM_MODE = scan::ASM_ALL = false;
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(reports, c.reports);
}

// The case name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, Reader, ::testing::ValuesIn(read_cases()),
                         [](const auto& info) { return info.param.name; });

// ================================================================ the merger

struct MergeCase {
    // Filled by position like ReadCase. The expected console text is kept in two pieces, primed
    // and body, because the banner is printed between them.
    std::string name;
    std::string source;                // UTF-8, written in CP866
    // No value and an empty string are different cases: the first passes "nul" as the file name,
    // the second creates a change file of zero bytes.
    std::optional<std::string> change; // none: no change file
    std::vector<std::string>
        lines;                // each delivered line: "s3 text" (source) or "c5 text" (change file)
    // Empty when every change was used up or the change file ended.
    std::string pending = ""; // the change left over after the source ended, "c7 text"
    // Messages given while the merger is primed look different: the location is a bare line
    // number, without naming the change file, and "... " stands in place of the line's text.
    std::string primed = "";  // console text before the banner
    std::string body = "";    // console text of phase one and of the leftover check
    int exit_code = 1;        // of the whole run; 1 is the no-program warning alone
    // The default -1 is never reached by the counter, so the mode stays off. 0 sets it after
    // priming but before the first line is delivered; with 2, "begin" and "xor ax" still come
    // plain and "nop" comes with the prefix.
    int asm_after = -1;       // direct run only: ASM_MODE is set after this many lines,
                              // and exit_code is the history the merger leaves
};

// Four different one-letter lines, so an expected "s3 c" shows at a glance which source line came
// through and that its number is right.
const std::string S4 = "a\nb\nc\nd\n";

std::string hmm(int n, int line, const std::string& rest) {
    return "\n! Хмм... " + std::to_string(n) +
           " предыдущих строк не соответствуют стокам ZAQ-файла. (файл изменений стр." +
           std::to_string(line) + ")\n@y\n  " + rest + " ";
}

// `letter` is the control code that was expected, `control` the one found, always given in lower
// case because the merger shows it so, even for "@Z". A stray @z in the match part is also
// compared as a line: it uses up source line c, which is why hmm(1, ...) follows there.
std::string where_is(char letter, int line, const std::string& control, const std::string& rest) {
    return "\n! Где соответствующий @" + std::string(1, letter) + "?. (файл изменений стр." +
           std::to_string(line) + ")\n" + control + "\n  " + rest + " ";
}

// Here the whole line counts as scanned, so the second line holds only blanks, one for each
// character. The width is taken from the byte count, so `text` must be ASCII.
std::string leftover(int line, const std::string& text) {
    return "\n! Файл изменений не подходит к данному ZAQ-файлу. (файл изменений стр." +
           std::to_string(line) + ")\n" + text + "\n" + std::string(text.size(), ' ') + " ";
}

// Nothing of the line has been scanned when this is reported, so the first context line is empty
// and the cut text follows in full. `where` is the complete location, as both the source and the
// change file can cause it.
std::string too_long(const std::string& where, const std::string& cut) {
    return "\n! Строка входного файла слишком длиная. (" + where + ")\n\n" + cut + " ";
}

std::vector<MergeCase> merge_cases() {
    std::string b149 = times(149, 'B'), z149 = times(149, 'z'), q149 = times(149, 'q');
    return {
        {"no_change_file", "a\nb\n\n  c  \n", std::nullopt, {"s1 a", "s2 b", "s3 ", "s4   c"}},
        {"empty_change_file", S4, "", {"s1 a", "s2 b", "s3 c", "s4 d"}},
        {"commentary_only", S4, "notes\n  more notes\n", {"s1 a", "s2 b", "s3 c", "s4 d"}},
        {"replace",
         S4,
         "Notes before.\n@x\nb\nc\n@y\nB\nC2\nC3\n@z\nNotes after.\n",
         {"s1 a", "c6 B", "c7 C2", "c8 C3", "s4 d"}},
        {"delete", S4, "@x\nb\nc\n@y\n@z\n", {"s1 a", "s4 d"}},
        {"second_match_line_differs",
         S4,
         "@x\nb\nX\n@y новый текст\nB\n@z\n",
         {"s1 a", "c5 B", "s4 d"},
         "",
         "",
         hmm(1, 4, " новый текст"),
         2},
        {"two_match_lines_differ", S4, "@x\na\nX\nY\n@y\n@z\n", {"s4 d"}, "", "", hmm(2, 5, ""), 2},
        {"blank_lines_after_x", S4, "@x\n\n \t \nb\n@y\nB\n@z\n", {"s1 a", "c6 B", "s3 c", "s4 d"}},
        {"blank_line_inside_match",
         "a\nb\n\nc\n",
         "@x\nb\n\n@y\nB\n@z\n",
         {"s1 a", "c5 B", "s4 c"}},
        {"blank_match_line_against_text",
         S4,
         "@x\nb\n\n@y\nB\n@z\n",
         {"s1 a", "c5 B", "s4 d"},
         "",
         "",
         hmm(1, 4, ""),
         2},
        {"trailing_blanks_do_not_count",
         S4,
         "@x\nb   \t\n@y\nB\n@z\n",
         {"s1 a", "c4 B", "s3 c", "s4 d"}},
        {"tab_matches_a_blank", "a\nb c\n", "@x\nb\tc\n@y\nB\n@z\n", {"s1 a", "c4 B"}},
        {"letter_case_counts",
         S4,
         "@x\nB\n@y\nX\n@z\n",
         {"s1 a", "s2 b", "s3 c", "s4 d"},
         "c2 B",
         "",
         leftover(2, "B"),
         2},
        {"changes_in_source_order",
         S4,
         "@x\na\n@y\nA\n@z\n@x\nc\n@y\nC\n@z\n",
         {"c4 A", "s2 b", "c9 C", "s4 d"}},
        {"change_before_the_previous_never_applies",
         S4,
         "@x\nc\n@y\nC\n@z\n@x\na\n@y\nA\n@z\n@x\nd\n@y\nD\n@z\n",
         {"s1 a", "s2 b", "c4 C", "s4 d"},
         "c7 a",
         "",
         leftover(7, "a"),
         2},
        {"first_occurrence_applies",
         "a\nb\na\nb\n",
         "@x\na\nb\n@y\nAB\n@z\n",
         {"c5 AB", "s3 a", "s4 b"}},
        {"match_part_of_blank_lines_waits_for_its_y_line",
         S4,
         "@x\n\n\n@y\nB\n@z\n",
         {"s1 a", "s2 b", "s3 c", "s4 d"},
         "c4 @y",
         "",
         leftover(4, "@y"),
         2},
        {"ends_after_x",
         S4,
         "@x\n\n",
         {"s1 a", "s2 b", "s3 c", "s4 d"},
         "",
         "\n! Файл изменений закончился после @x. (стр.3)\n... ",
         "",
         2},
        {"ends_after_a_later_x",
         S4,
         "@x\na\n@y\nA\n@z\n@x\n",
         {"c4 A", "s2 b", "s3 c", "s4 d"},
         "",
         "",
         "\n! Файл изменений закончился после @x. (файл изменений стр.7)\n\n ",
         2},
        {"ends_in_match_part",
         S4,
         "@x\nb\nc\n",
         {"s1 a", "s3 ", "s4 d"},
         "",
         "",
         "\n! Файл изменений закончился до @y. (файл изменений стр.4)\n\n ",
         2},
        {"ends_in_replacement_part",
         S4,
         "@x\nb\n@y\nB\n",
         {"s1 a", "c4 B", "s3 c", "s4 d"},
         "",
         "",
         "\n! Файл изменений закончился без @z. (файл изменений стр.5)\n\n ",
         2},
        {"only_control_lines",
         S4,
         "@y\n@Z\n@x\n",
         {"s1 a", "s2 b", "s3 c", "s4 d"},
         "",
         "\n! Где соответствующий @x?. (стр.1)\n... \n! Где соответствующий @x?. (стр.2)\n... "
         "\n! Файл изменений закончился после @x. (стр.4)\n... ",
         "",
         2},
        {"upper_case_control_letters", S4, "@X\nb\n@Y\nB\n@Z\n", {"s1 a", "c4 B", "s3 c", "s4 d"}},
        {"text_on_control_lines",
         S4,
         "@x first change\nb\n@y: and\nB\n@z done\n",
         {"s1 a", "c4 B", "s3 c", "s4 d"}},
        {"at_sign_alone_is_an_ordinary_line",
         "a\n@\nc\n",
         "@\n@x\n@\n@y\nAT\n@z\n",
         {"s1 a", "c5 AT", "s3 c"}},
        {"y_line_between_changes",
         S4,
         "@x\na\n@y\nA\n@z\n@y stray\n@x\nc\n@y\nC\n@z\n",
         {"c4 A", "s2 b", "c10 C", "s4 d"},
         "",
         "",
         where_is('x', 6, "@y", " stray"),
         2},
        {"z_line_in_match_part",
         S4,
         "@x\nb\n@Z\n@y\nB\n@z\n",
         {"s1 a", "c5 B", "s4 d"},
         "",
         "",
         where_is('y', 3, "@z", "") + hmm(1, 4, ""),
         2},
        {"x_and_y_lines_in_replacement_part",
         S4,
         "@x\nb\n@y\nB\n@Y again\n@x\n@z\n",
         {"s1 a", "c4 B", "c5 @y again", "c6 @x", "s3 c", "s4 d"},
         "",
         "",
         where_is('z', 5, "@y", " again") + where_is('z', 6, "@x", ""),
         2},
        {"source_ends_while_matching",
         "a\nb\n",
         "@x\nb\nc\n@y\nB\n@z\n",
         {"s1 a"},
         "c3 c",
         "",
         "\n! ZAQ-файл закончился до того, как закончились изменения. (стр.3)\n\n " +
             leftover(3, "c"),
         2},
        {"dropped_lines_in_the_change_file",
         S4,
         "@s note\n@x\n@S hidden\nb\n@y\n@sB\nB\n@z\n",
         {"s1 a", "c4 B", "s3 c", "s4 d"}},
        {"over_long_replacement_line",
         S4,
         "@x\nb\n@y\n" + b149 + "BB\n@z\n",
         {"s1 a", "c4 " + b149, "s3 c", "s4 d"},
         "",
         "",
         too_long("файл изменений стр.4", b149),
         2},
        {"over_long_line_after_dropped_lines",
         "@s dropped\n@S\na\n" + z149 + "z\n",
         std::nullopt,
         {"s1 a", "s2 " + z149},
         "",
         "",
         too_long("стр.2", z149),
         2},
        {"over_long_line_while_priming",
         S4,
         "@x\n" + q149 + "qqqq\n@y\n@z\n",
         {"s1 a", "s2 b", "s3 c", "s4 d"},
         "c2 " + q149,
         "\n! Строка входного файла слишком длиная. (стр.2)\n... ",
         leftover(2, q149),
         2},
        // The asm prefix stands in front of change-file lines too, but control lines
        // are recognised and lines compared without it (direct runs only).
        {"asm_source_line_matches_a_plain_change",
         "mov ax\nnop\n",
         "@x\nmov ax\n@y\nxor ax\n@z\n",
         {"c4 @\\xor ax", "s2 @\\nop"},
         "",
         "",
         "",
         0,
         0},
        {"asm_change_line_holding_the_prefix_matches_nothing",
         "mov ax\nnop\n",
         "@x\n@\\mov ax\n@y\nxor ax\n@z\n",
         {"s1 @\\mov ax", "s2 @\\nop"},
         "c2 @\\mov ax",
         "",
         "",
         0,
         0},
        {"asm_z_line_ends_the_replacement",
         "begin\nmov ax\nnop\n",
         "@x\nmov ax\n@y\nxor ax\n\n@z\n",
         {"s1 begin", "c4 xor ax", "c5 ", "s3 @\\nop"},
         "",
         "",
         "",
         0,
         2},
        {"asm_match_part_and_the_next_change",
         "mov ax\nmov bx\nnop\nret\n",
         "@x\nmov ax\nmov bx\n@Y\nxor ax\n@Z\n@X\nret\n@y\n@z\n",
         {"c5 @\\xor ax", "s3 @\\nop"},
         "",
         "",
         "",
         0,
         0},
        {"asm_match_part_counts_differences",
         "mov ax\nmov bx\nnop\n",
         "@x\nmov ax\nmov cx\n@y\n@z\n",
         {"s3 @\\nop"},
         "",
         "",
         "",
         2,
         0},
    };
}

// Drives the merger as the driver does: priming, then GET_LINE until the source ends.
std::vector<std::string> merge(const TempDir& dir, const MergeCase& c, std::string& pending) {
    fresh_input();
    EXPECT_TRUE(input::ZAQ_FILE.open(dir.file("prog.zaq")));
    // "nul" is the Windows null device: it opens like a file and ends at once, which stands for
    // having no changes.
    EXPECT_TRUE(input::CHANGE_FILE.open(c.change ? dir.file("fix.chg") : "nul"));
    // Must come before the first GET_LINE, as it reads ahead to the first change. ASM_MODE is
    // still off here, so the first match line is stored without a prefix.
    input::prime_the_merger();
    std::vector<std::string> lines;
    // The bound only stops a merger that never reports the end; the fixtures deliver a handful of
    // lines.
    for (int delivered = 0; delivered < 1000; ++delivered) {
        if (delivered == c.asm_after) scan::ASM_MODE = true;
        input::GET_LINE();
        // The end is found by a call that delivers nothing, so this is tested before the buffer is
        // looked at.
        if (input::INPUT_HAS_ENDED) {
            EXPECT_EQ(input::LIMIT, 0);
            break;
        }
        EXPECT_EQ(input::LOC, 0);
        // A delivered line is followed by a blank and an @ beyond LIMIT, so the buffer needs two
        // places more than the longest line, 151 for 149 characters.
        EXPECT_EQ(input::BUFFER[input::LIMIT], ' ');
        EXPECT_EQ(input::BUFFER[input::LIMIT + 1], '@');
        // CHANGING and LINE describe the line just delivered and must be read before the next
        // GET_LINE: LINE counts in the change file while CHANGING is set, otherwise in the source.
        std::string line = input::CHANGING ? "c" : "s";
        line.append(std::to_string(input::LINE)).append(" ");
        lines.push_back(line.append(codes(input::BUFFER, input::LIMIT)));
    }
    // After the source has ended, LINE belongs to the source, so the change file's position is
    // taken from OTHER_LINE. A CHANGE_LIMIT of 0 means no change is waiting.
    pending = input::CHANGE_LIMIT == 0 ? ""
                                       : "c" + std::to_string(input::OTHER_LINE) + " " +
                                             codes(input::CHANGE_BUFFER, input::CHANGE_LIMIT);
    // The file objects are globals, and the same files are read again by the whole run that
    // follows.
    input::ZAQ_FILE.close();
    input::CHANGE_FILE.close();
    scan::ASM_MODE = false;
    return lines;
}

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class Merger : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merger, DeliversItsLinesAndReportsWithLocations) {
    const MergeCase& c = GetParam();
    TempDir dir;
    // The fixtures are written in UTF-8, but the program reads CP866; without the conversion each
    // Cyrillic letter would arrive as two characters.
    dir.write("prog.zaq", cp866(c.source));
    if (c.change) dir.write("fix.chg", cp866(*c.change));

    std::string pending;
    // merge fills `pending` as it returns, so this check has to stay ahead of the next one.
    EXPECT_EQ(merge(dir, c, pending), c.lines);
    EXPECT_EQ(pending, c.pending);
    // A whole run offers no way to switch ASM_MODE on after a given line, so these cases end here.
    // The history was cleared at the start of merge, so it holds only what the merger caused.
    if (c.asm_after >= 0) {
        EXPECT_EQ(diagnostics::HISTORY, c.exit_code);
        return;
    }

    auto r =
        support::run_in(dir, {"prog.zaq", c.change ? "fix.chg" : "nul", "prog.pas", "prog.pool"});
    // Only exit codes 1 and 2 occur among the whole runs; a case expecting 0 or 3 would need
    // another final message here.
    const std::string& final_message =
        c.exit_code == 1 ? support::FINAL_WARNED : support::FINAL_ERRED;
    // The console is compared in full rather than searched, so an extra message or a wrong order
    // fails too. The warning about missing output data comes in every run, as the fixtures contain
    // no program text.
    EXPECT_EQ(r.console_utf8(),
              c.primed + BANNER + c.body + "\n! Не указаны данные для вывода.\n" + final_message);
    EXPECT_EQ(r.exit_code, c.exit_code);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Merger, ::testing::ValuesIn(merge_cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
