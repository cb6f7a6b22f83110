// --where: reads the "{N:}" and "{:N}" markers of the Pascal file up to the line
// asked for, and names the module with the line where it begins in its file.
#include "doc/where.h"

#include <vector>

#include "diagnostics/diagnostics.h"
#include "file_names/file_names.h"

namespace doc {

namespace {

using diagnostics::print;
using diagnostics::print_int;
using diagnostics::print_nl;
using diagnostics::print_raw;

// Reads the markers of one line; `stack` holds the modules open.
class MarkerReader {
  public:
    explicit MarkerReader(PascalModule& result) : result_(result) {}
    std::vector<int> stack;
    int first_opened = 0; // the first module opened on the current line

    void start_line() {
        first_opened = 0;
        in_marker_ = false;
        quoted_ = false;
    }
    void take(unsigned char c) {
        if (quoted_) {
            quoted_ = c != '\'';
            return;
        }
        if (c == '\'') {
            quoted_ = true;
            return;
        }
        if (c == '{') {
            in_marker_ = true;
            marker_.clear();
            return;
        }
        if (!in_marker_) return;
        if (c == '}') {
            in_marker_ = false;
            read_marker();
        } else if (marker_.size() < 16) {
            marker_ += static_cast<char>(c);
        } else {
            in_marker_ = false;
        }
    }

  private:
    // "N:" opens module N, ":N" closes it; anything else is no marker.
    void read_marker() {
        bool opens = marker_.size() >= 2 && marker_.back() == ':';
        bool closes = marker_.size() >= 2 && marker_.front() == ':';
        if (opens == closes) return;
        std::string digits = opens ? marker_.substr(0, marker_.size() - 1) : marker_.substr(1);
        int n = 0;
        for (char d : digits) {
            if (d < '0' || d > '9' || n > 1000000) return;
            n = n * 10 + (d - '0');
        }
        if (n > result_.highest) result_.highest = n;
        if (opens) {
            stack.push_back(n);
            if (first_opened == 0) first_opened = n;
            result_.last_closed = 0;
        } else if (!stack.empty() && stack.back() == n) {
            stack.pop_back();
            result_.last_closed = stack.empty() ? n : 0;
        } else {
            result_.mismatch = true;
        }
    }
    PascalModule& result_;
    std::string marker_;
    bool in_marker_ = false;
    bool quoted_ = false;
};

} // namespace

PascalModule module_of_line(platform::TextIn& pascal, long line) {
    PascalModule result;
    MarkerReader markers(result);
    long current = 1;
    int open_at_start = 0;
    bool line_has_bytes = false;
    markers.start_line();
    while (pascal.available()) {
        unsigned char c = *pascal.data();
        pascal.advance(1);
        if (!line_has_bytes) {
            line_has_bytes = true;
            if (current == line) open_at_start = markers.stack.empty() ? 0 : markers.stack.back();
        }
        if (c == '\n') {
            if (current == line) break;
            ++current;
            line_has_bytes = false;
            markers.start_line();
            continue;
        }
        markers.take(c);
    }
    if (current < line || !line_has_bytes) {
        result.past_end = true;
        return result;
    }
    result.module = open_at_start != 0 ? open_at_start : markers.first_opened;
    if (result.module != 0) result.last_closed = 0;
    return result;
}

int where(const Reading& r, const std::string& pascal, long line, const std::string& source,
          const std::string& change) {
    platform::TextIn file;
    if (!file.open(pascal)) {
        print("! Не могу прочитать файл ");
        print_raw(file_names::shown_name(pascal));
        print_nl();
        return diagnostics::HISTORY_ERROR;
    }
    PascalModule m = module_of_line(file, line);
    file.close();
    auto fail = [&](diagnostics::Text text) {
        print(text);
        print_nl();
        return diagnostics::HISTORY_ERROR;
    };
    if (m.past_end) return fail("! В Pascal-файле нет такой строки");
    if (m.mismatch || m.highest > r.module_count || (m.module != 0 && !r.is_numbered(m.module)))
        return fail("! Pascal-файл не соответствует ZAQ-файлу");
    // Assembler parts of the program carry no markers: a line between the program's
    // modules belongs to the part that follows the module closed last.
    if (m.module == 0 && m.last_closed != 0) {
        int next = r.next_in_chain_of(m.last_closed);
        if (next != 0 && !r.is_numbered(next)) m.module = next;
    }
    if (m.module == 0) return fail("! Эта строка Pascal-файла не относится ни к одному модулю");
    ModuleStart s = r.starts.at(static_cast<std::size_t>(m.module) - 1);
    std::int32_t own_line = line_in_own_file(r, s.merged, source, change);
    print_raw(file_names::shown_name(s.has(CHANGING) ? change : source));
    print(":");
    print_int(own_line);
    print(": модуль ");
    print_int(m.module);
    NAME_POINTER p = 0;
    for (NAME_POINTER q : r.module_names)
        for (int d : r.uses[q].defined)
            if (d == m.module) p = q;
    if (p != 0) {
        print(" <");
        std::string name = module_name_codes(p);
        for (char c : name) diagnostics::print_code(static_cast<unsigned char>(c));
        print(">");
    } else {
        print(" (программа)");
    }
    print_nl();
    return diagnostics::HISTORY_CLEAN;
}

} // namespace doc
