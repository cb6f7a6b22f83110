#!/usr/bin/env python3
"""Writes the three benchmark inputs of rvorpex, the same bytes for the same seed.

  commentary.zaq  about 120 MB, almost all commentary: a module start every few
                  dozen lines and a small program spread over a few modules.
  tables.zaq      a large literate program that fills the name, text, token and
                  byte tables to within a few percent of their capacities.
  expansion.zaq   a small source whose named modules and macros expand to more
                  than 100 MB of Pascal.

Files are written in CP866, the code page of ZAQ sources. Usage:
  gen.py [--seed N] [--out DIR] [--commentary-mb MB]
         [--expansion-levels N] [--expansion-fanout N]
"""

import argparse
import os
import random
import sys

# ---------------------------------------------------------------- vocabulary

ENGLISH = """
the a of to and in is that it for as with be by on not this are or from at which
an all but one were when there can more if out so what up its about into than them
only other new some could time these two may then first any like now over such our
even most after also made many before must through back years where much your way
well down should because each just those people how too little state good very make
world still own see men work long get here between both life being under never day
same another know while last might great old year off come since against go came
right used take three table value token buffer name module line pointer count index
string pool hash chain text output input scanner macro parameter segment memory byte
entry level stack state mode break flush error history change file source program
procedure function variable constant number digit letter code character identifier
section comment brace quote blank limit loop begin end case record array field list
tree node link search insert delete print write read store fetch compute scan skip
""".split()

RUSSIAN = """
это строка таблица имя модуль раздел текст файл программа процедура функция число
буква символ значение счётчик указатель память сегмент уровень стек ошибка история
изменение вывод ввод макрос параметр цепочка поиск запись чтение пробел скобка
комментарий идентификатор константа переменная массив поле список дерево узел
связь печать первый последний новый старый каждый весь только если когда потом
""".split()

VERBS = """Scan Store Print Compute Update Check Insert Remove Advance Finish Prepare Skip
Read Write Move Clear Copy Merge Sort Search Build Append Report Adjust Reset Fill
Expand Collect Combine Convert Encode Decode Emit Flush Mark Open Close Enter Leave
Handle Test Find Count Split Join Replace Look Fetch Verify Extend""".split()

OBJECTS = """the next token|the current line|a hash entry|the name table|the token memory|
the output buffer|a module name|the string pool|the change file|a numeric constant|
the parameter|the stack level|the replacement text|the byte memory|a pool string|
the line break|the current module|an identifier|the digit sequence|the sign|the chain|
the text link|the limit|the scanning position|the held value|the break point|the
comment depth|the asm block|the check sum|a character code|the module number|the
search tree|the prefix|the argument|the error count|the history|the line counter|the
source position|the output line|the semicolon point|the folded value|the code page""".replace("\n", "").split("|")

QUALIFIERS = """and advance|if it is empty|when the line ends|before the next pass|after a
failure|in both segments|for the next module|at the end of the run|unless it is full|
while the level lasts|and report any error|into the buffer|from the table|with its
length|without a break|for every digit|on the console|and keep the rest|then go
on|at once|once more|in place|as it stands|for later|where it belongs|by one|to the
front|at the top|in order|for the caller""".replace("\n", "").split("|")

KEYWORDS = """begin end if then else while do for to downto repeat until var procedure
function integer boolean char array of const type record div mod and or not program
writeln write true false""".split()


def cp866(text):
    return text.encode("cp866")


# ---------------------------------------------------------------- commentary.zaq

def prose_line(rng, width):
    """One line of commentary, at most `width` characters, in English or Russian."""
    russian = rng.random() < 0.2
    words = []
    length = 0
    while True:
        r = rng.random()
        if russian:
            w = rng.choice(RUSSIAN)
        elif r < 0.04:
            w = "|" + rng.choice(ENGLISH) + "_" + rng.choice(ENGLISH) + "|"
        elif r < 0.06:
            w = "$" + rng.choice("nmkxy") + "_" + rng.choice("ijk") + "$"
        elif r < 0.07:
            w = "\\.{" + rng.choice(ENGLISH) + "}"
        elif r < 0.08:
            w = "(" + rng.choice(ENGLISH) + ")"
        elif r < 0.085:
            w = "``" + rng.choice(ENGLISH) + "''"
        elif r < 0.088:
            w = "@^" + rng.choice(ENGLISH) + " " + rng.choice(ENGLISH) + "@>"
        elif r < 0.089:
            w = "{" + rng.choice(ENGLISH) + "}"
        elif r < 0.0895:
            w = "@@"
        else:
            w = rng.choice(ENGLISH)
        if length + len(w) + 1 > width:
            break
        words.append(w)
        length += len(w) + 1
    text = " ".join(words)
    if rng.random() < 0.3:
        text += "."
    return cp866(text)


def write_commentary(path, rng, target_bytes):
    """About `target_bytes` of commentary with a small program in it."""
    pool = [prose_line(rng, rng.randint(40, 76)) for _ in range(40000)]
    lines = [b"% Field notes: a long commentary with a small program inside.",
             b"% Everything before the first module is passed over.", b""]
    lines.append(b"@* Field notes. These notes are mostly prose; the program only counts.")
    lines += rng.choices(pool, k=20)
    lines += [b"@d note_limit=1000", b"@d bump(#)==#:=#+1", b"@d show(#)==writeln('notes: ', #)",
              b"@p program notes;", b"var notes, pages: integer;", b"begin notes := 0; pages := 0;",
              b"@<Count the notes@>;", b"if notes > note_limit then notes := note_limit;",
              b"show(notes); show(pages)", b"end.", b""]
    program_at = {2, 3000, 6000, 9000, 12000}
    size = sum(len(x) + 1 for x in lines)
    module = 1
    out = open(path, "wb")
    while size < target_bytes:
        module += 1
        body = rng.choices(pool, k=rng.randint(12, 60))
        if module % 200 == 0:
            head = b"@* " + rng.choice(ENGLISH).capitalize().encode() + b" notes."
        else:
            head = b"@ " + body[0]
            body = body[1:]
        chunk = [head] + body
        if module in program_at:
            op = b"=" if module == 2 else b"+="
            chunk += [b"@<Count the notes@>" + op,
                      b"bump(notes); pages := pages + %d; {module %d}" % (module % 7 + 1, module)]
        lines += chunk
        size += sum(len(x) + 1 for x in chunk)
        if len(lines) > 100000:
            out.write(b"\n".join(lines) + b"\n")
            lines = []
    lines.append(b"@* Index. Nothing further.")
    out.write(b"\n".join(lines) + b"\n")
    out.close()


# ---------------------------------------------------------------- tables.zaq

def wrap(text, width=72):
    """Breaks program text into lines at blanks outside quoted strings."""
    lines, line, word, quote = [], "", "", None
    for c in text + " ":
        if quote:
            word += c
            if c == quote:
                quote = None
        elif c in "'\"":
            word += c
            quote = c
        elif c == " ":
            if word:
                if line and len(line) + 1 + len(word) > width:
                    lines.append(line)
                    line = word
                else:
                    line = (line + " " + word) if line else word
            word = ""
        else:
            word += c
    if line:
        lines.append(line)
    return lines


# Where the tables end up. Each is within 2% of its capacity, with room left for
# the arguments that phase two stores while it expands macros with a parameter.
TARGET_NAMES = 3962    # of 3998 entries
TARGET_TEXTS = 1972    # of 1997 texts
TARGET_TOKS = 49250    # of 50000 bytes in each token segment
TARGET_BYTES = 44400   # of 45000 bytes in each byte segment

COLLECTIONS = ["Constants of the program", "Types of the program", "Globals of the program",
               "Procedures of the program", "Set initial values of the globals"]


class TableFiller:
    """Writes a literate program module by module, keeping an exact account of
    what each token and name costs in the tables, and steering every new text,
    name and identifier length towards the targets."""

    def __init__(self, rng):
        self.rng = rng
        self.lines = []
        self.names = {}          # byte string (with a kind prefix) -> entry number
        self.name_ptr = 1
        self.byte_ptr = [0, 0]
        self.text_ptr = 1
        self.tok_ptr = [0, 0, 0]
        self.cur = 0             # bytes of the text being built
        self.chopped = set()
        self.module_names = []
        self.module_count = 0
        self.globals = []        # ordinary identifiers declared as variables
        self.procs = []          # procedure names with their parameter count
        self.numeric = []        # numeric macros
        self.expr_macros = []    # macros without parameter standing for a value
        self.stmt_macros = []    # macros without parameter standing for a statement
        self.param_macros = []   # (name, kind): 'stmt' or 'expr'
        self.strings = []
        self.pending = []        # module names referred to but not yet defined
        self.new_name_credit = 0.0
        self.cyr_serial = 0
        for kw in KEYWORDS + ["print", "big_table", "table_size", "incr"]:
            self.chopped.add(kw.upper()[:15])
        for c in COLLECTIONS:
            self.module_names.append(c)

    # -- accounting

    def enter(self, key, length):
        if key in self.names:
            return False
        self.names[key] = self.name_ptr
        self.byte_ptr[self.name_ptr % 2] += length
        self.name_ptr += 1
        return True

    def use_id(self, ident):
        """An identifier of two or more characters in a text: two token bytes."""
        raw = cp866(ident)
        if self.enter(b"i" + raw, len(raw)):
            self.new_name_credit -= 1
        self.cur += 2
        return ident

    def use_string(self, s):
        raw = cp866(s)
        if self.enter(b"i\"" + raw, len(raw) + 1):
            self.new_name_credit -= 1
        self.cur += 2
        return '"' + s + '"'

    def use_module(self, name):
        if self.enter(b"m" + name.encode(), len(name)):
            self.new_name_credit -= 1
        self.cur += 2
        return "@<" + name + "@>"

    def lookup_module(self, name):
        """A module name in a definition heading: looked up, no token."""
        if self.enter(b"m" + name.encode(), len(name)):
            self.new_name_credit -= 1

    def bytes_(self, n):
        self.cur += n

    def close_text(self):
        self.tok_ptr[self.text_ptr % 3] += self.cur
        assert self.tok_ptr[self.text_ptr % 3] <= TARGET_TOKS + 200, self.tok_ptr
        self.text_ptr += 1
        self.cur = 0

    def texts_left(self):
        return TARGET_TEXTS - (self.text_ptr - 1)

    def wanted_text_size(self):
        """Token bytes the text being started should take, from what its segment has left."""
        seg = self.text_ptr % 3
        remaining = sum(1 for t in range(self.text_ptr, TARGET_TEXTS + 1) if t % 3 == seg)
        return max(4, (TARGET_TOKS - self.tok_ptr[seg]) // max(1, remaining))

    def wanted_name_length(self, lo, hi, scale):
        """A length for the next new name, from what its byte segment has left;
        identifiers get shorter names than strings and module names."""
        seg = self.name_ptr % 2
        left_names = max(1, (TARGET_NAMES - (self.name_ptr - 1) + 1) // 2)
        want = scale * (TARGET_BYTES - self.byte_ptr[seg]) / left_names
        want += self.rng.uniform(-4, 4)
        return int(max(lo, min(hi, round(want))))

    # -- inventing names

    def fresh_identifier(self):
        want = self.wanted_name_length(4, 24, 0.8)
        if self.rng.random() < 0.04:
            return self.fresh_cyrillic()
        for attempt in range(2000):
            if attempt % 50 == 49 and want < 24:
                want += 1  # short names run out first
            parts = [self.rng.choice(ENGLISH)]
            while len("_".join(parts)) < want - 2:
                parts.append(self.rng.choice(ENGLISH))
            ident = "_".join(parts)
            if len(ident) > want + 2:
                ident = ident[:want]
            ident = ident.strip("_")
            if len(ident) < 3 or ("i" + ident).encode() in self.names:
                continue
            chop = ident.upper()[:15]
            if chop in self.chopped:
                continue
            self.chopped.add(chop)
            return ident
        raise RuntimeError("no fresh identifier")

    def fresh_cyrillic(self):
        self.cyr_serial += 1
        word = self.rng.choice([w for w in RUSSIAN if len(w) <= 5])
        return "%s_%d" % (word, self.cyr_serial)

    def fresh_module_name(self):
        want = self.wanted_name_length(16, 70, 1.8)
        for _ in range(1000):
            name = self.rng.choice(VERBS) + " " + self.rng.choice(OBJECTS)
            while len(name) < want - 8:
                name += " " + self.rng.choice(QUALIFIERS)
            if len(name) > want:
                name = name[:want].rsplit(" ", 1)[0]  # whole words only
            if any(m.startswith(name) or name.startswith(m) for m in self.module_names):
                continue
            self.module_names.append(name)
            return name
        raise RuntimeError("no fresh module name")

    def fresh_string(self):
        want = self.wanted_name_length(4, 60, 1.3) - 1
        words = []
        while len(" ".join(words)) < want:
            words.append(self.rng.choice(ENGLISH))
        s = " ".join(words)[:want].rstrip()
        if self.rng.random() < 0.5:
            s = s.capitalize()
        self.strings.append(s)
        return s

    # -- pieces of program text; each returns source text and counts its bytes

    def want_new(self):
        return self.new_name_credit >= 1 and self.rng.random() < 0.7

    def variable(self):
        if self.want_new() or not self.globals:
            v = self.fresh_identifier()
            self.globals.append(v)
            return self.use_id(v)
        if self.rng.random() < 0.15:
            c = self.rng.choice("ijk")
            self.bytes_(1)
            return c
        return self.use_id(self.rng.choice(self.globals))

    def number(self):
        n = self.rng.choice([0, 1, 2, 3, 5, 8, 10, 16, 64, 100, 255, 256, 1000])
        self.bytes_(len(str(n)))
        return str(n)

    def operand(self):
        r = self.rng.random()
        if r < 0.5:
            return self.variable()
        if r < 0.65 and self.numeric:
            return self.use_id(self.rng.choice(self.numeric))
        if r < 0.75 and self.expr_macros:
            return self.use_id(self.rng.choice(self.expr_macros))
        if r < 0.82 and self.param_macros:
            m = [p for p, kind in self.param_macros if kind == "expr"]
            if m:
                name = self.use_id(self.rng.choice(m))
                self.bytes_(2)
                return name + "(" + self.variable() + ")"
        if r < 0.88:
            a = self.variable()
            self.bytes_(2)
            return a + "[" + self.number() + "]"
        return self.number()

    def expression(self):
        e = self.operand()
        for _ in range(self.rng.choice([0, 0, 1, 1, 2])):
            op = self.rng.choice(["+", "-", "*", "div", "mod"])
            if op in ("div", "mod"):
                e += " " + self.use_id(op) + " "
            else:
                self.bytes_(1)
                e += op if op == "*" else " " + op + " "
            e += self.operand()
        return e

    def statement(self):
        r = self.rng.random()
        if r < 0.30:
            v = self.variable()
            self.bytes_(1)
            return v + " := " + self.expression()
        if r < 0.42:
            self.use_id("if")
            a = self.variable()
            op = self.rng.choice([">", "<", "=", "<>", "<=", ">="])
            self.bytes_(1)
            b = self.expression()
            self.use_id("then")
            s = self.simple_statement()
            return "if %s %s %s then %s" % (a, op, b, s)
        if r < 0.50:
            self.use_id("while")
            a = self.variable()
            self.bytes_(1)
            b = self.expression()
            self.use_id("do")
            self.use_id("begin")
            s1 = self.simple_statement()
            self.bytes_(1)
            s2 = self.simple_statement()
            self.use_id("end")
            return "while %s < %s do begin %s; %s end" % (a, b, s1, s2)
        if r < 0.57:
            self.use_id("for")
            self.bytes_(2)  # the letter and :=
            b = self.number()
            self.use_id("to")
            e = self.expression()
            self.use_id("do")
            s = self.simple_statement()
            return "for k := %s to %s do %s" % (b, e, s)
        if r < 0.68:
            self.use_id("print")
            self.bytes_(2)
            if self.want_new() or not self.strings:
                s = self.fresh_string()
            else:
                s = self.rng.choice(self.strings)
            return "print(" + self.use_string(s) + ")"
        if r < 0.70:
            self.use_id("writeln")
            text = self.rng.choice(ENGLISH) + " " + self.rng.choice(ENGLISH) + ": "
            self.bytes_(len(text) + 2 + 3)
            return "writeln('%s', %s)" % (text, self.variable())
        return self.simple_statement()

    def simple_statement(self):
        r = self.rng.random()
        if r < 0.25 and self.param_macros:
            m = [p for p, kind in self.param_macros if kind == "stmt"]
            if m:
                name = self.use_id(self.rng.choice(m))
                self.bytes_(2)
                return name + "(" + self.variable() + ")"
        if r < 0.40 and self.stmt_macros:
            return self.use_id(self.rng.choice(self.stmt_macros))
        if r < 0.55 and self.procs:
            p, n = self.rng.choice(self.procs)
            name = self.use_id(p)
            if n == 0:
                return name
            self.bytes_(2)
            args = [self.operand()]
            if n == 2:
                self.bytes_(1)
                args.append(self.operand())
            return name + "(" + ", ".join(args) + ")"
        v = self.variable()
        self.bytes_(1)
        return v + " := " + self.expression()

    # -- layout

    def emit_statements(self, statements):
        """Statements separated by semicolons, filled into lines of at most 72."""
        text = "; ".join(statements)
        self.lines += wrap(text)

    def commentary(self, starred=False):
        self.module_count += 1
        text = []
        for _ in range(self.rng.randint(2, 6)):
            text.append(prose_line(self.rng, self.rng.randint(50, 72)).decode("cp866"))
        if starred:
            text[0] = "@* " + self.rng.choice(ENGLISH).capitalize() + ". " + text[0]
        else:
            text[0] = "@ " + text[0]
        self.lines += text

    def statements_to_size(self, size, at_least=1):
        """Statements until the text being built has about `size` bytes, `;` counted.
        Near the end, short assignments of one letter bring it close to the size."""
        out = []
        while len(out) < at_least or self.cur < size - 3:
            if out:
                self.bytes_(1)
            if len(out) >= at_least and size - self.cur < 30:
                c = self.rng.choice("ijk")
                self.bytes_(2)
                out.append("%s := %s" % (c, self.number()))
            else:
                out.append(self.statement())
        return out

    # -- modules

    def definitions(self):
        """Zero to two macro definitions in front of a Pascal part."""
        defs = []
        for _ in range(self.rng.choice([0, 0, 0, 1, 1, 2])):
            r = self.rng.random()
            name = self.fresh_identifier()
            self.enter(b"i" + cp866(name), len(cp866(name)))
            self.new_name_credit -= 1
            if r < 0.3 or self.texts_left() < len(self.pending) + 8:
                value = self.rng.choice([8, 16, 100, 255, 500, 1000, 4096, 32000])
                self.numeric.append(name)
                defs.append("@d %s=%d" % (name, value))
                continue
            self.start_text()
            if r < 0.55:
                self.bytes_(1)
                a = self.operand()
                self.bytes_(1)
                n = self.number()
                self.bytes_(1)
                self.expr_macros.append(name)
                defs.append("@d %s==(%s + %s)" % (name, a, n))
            elif r < 0.75:
                self.use_id("begin")
                a = self.simple_statement()
                self.bytes_(1)
                b = self.simple_statement()
                self.use_id("end")
                self.stmt_macros.append(name)
                defs.append("@d %s==begin %s; %s end" % (name, a, b))
            elif r < 0.9:
                self.bytes_(4)  # # := # +
                n = self.number()
                self.param_macros.append((name, "stmt"))
                defs.append("@d %s(#)==#:=#+%s" % (name, n))
            else:
                self.bytes_(9)  # ( ( # ) * ( # ) )
                self.param_macros.append((name, "expr"))
                defs.append("@d %s(#)==((#)*(#))" % name)
            self.close_text()
        return defs

    def start_text(self):
        self.new_name_credit += self.name_rate()

    def module(self, body_builder, starred=False):
        self.commentary(starred)
        for d in self.definitions():
            self.lines += wrap(d)
        self.start_text()
        self.bytes_(2)  # the module-number marker
        body_builder()
        self.close_text()
        self.lines.append("")

    def name_rate(self):
        left = TARGET_NAMES - (self.name_ptr - 1)
        return max(0.0, left / max(1, self.texts_left()))

    def heading(self, name, plus):
        self.lookup_module(name)
        return "@<" + name + "@>" + ("+=" if plus else "=")

    def program_module(self):
        self.commentary(starred=True)
        self.lines += ["@d table_size=500", "@d incr(#)==#:=#+1"]
        self.enter(b"itable_size", 10)
        self.numeric.append("table_size")
        self.enter(b"iincr", 4)
        self.param_macros.append(("incr", "stmt"))
        self.bytes_(5)  # # := # + 1
        self.close_text()
        self.bytes_(2)  # the module-number marker
        lines = ["@p %s %s;" % (self.use_id("program"), self.use_id("big_table"))]
        self.bytes_(1)
        for word, k in [("const", 0), ("type", 1), ("var", 2)]:
            lines.append("%s %s" % (self.use_id(word), self.use_module(COLLECTIONS[k])))
        lines.append(self.use_module(COLLECTIONS[3]))
        first = self.use_id("begin") + " " + self.use_module(COLLECTIONS[4]) + ";"
        self.bytes_(1)
        main = self.fresh_module_name()
        self.pending.append(main)
        lines += [first, self.use_module(main), self.use_id("end") + "."]
        self.bytes_(1)
        self.lines += lines
        self.close_text()
        self.lines.append("")
        self.procs.append(("print", 1))

    def collection_body(self, which):
        name = COLLECTIONS[which]
        short = name.split()[0] + "..."
        def build():
            size = self.wanted_text_size()
            self.lines.append("@<" + short + "@>+=")
            if which == 2:  # globals: new variables, the larger the fewer names are due
                while self.cur < size - 6 and (self.new_name_credit >= 1 or self.cur < 8):
                    v = self.fresh_identifier()
                    self.use_id(v)
                    self.globals.append(v)
                    per_name = (size - self.cur) / max(1.0, self.new_name_credit)
                    if per_name > 14 and self.cur < size - 17:
                        self.bytes_(7)  # : [ 0 .. ] ;
                        self.use_id("array")
                        n = self.number()
                        self.use_id("of")
                        t = self.use_id(self.rng.choice(["integer", "boolean", "char"]))
                        self.lines.append("%s: array [0..%s] of %s;" % (v, n, t))
                    else:
                        t = self.use_id(self.rng.choice(["integer", "boolean", "char"]))
                        self.bytes_(2)
                        self.lines.append("%s: %s; {%s}" % (v, t, self.rng.choice(ENGLISH)))
            elif which == 0:
                while self.cur < size - 6 and (self.new_name_credit >= 1 or self.cur < 8):
                    v = self.fresh_identifier()
                    self.use_id(v)
                    self.globals.append(v)
                    self.bytes_(2)
                    self.lines.append("%s = %s;" % (v, self.number()))
            elif which == 1:
                while self.cur < size - 10 and (self.new_name_credit >= 1 or self.cur < 8):
                    v = self.use_id(self.fresh_identifier())
                    self.bytes_(1)
                    self.use_id("array")
                    self.bytes_(4)
                    n = self.number()
                    self.bytes_(1)
                    self.use_id("of")
                    self.use_id("char")
                    self.lines.append("%s = array [0..%s] of char;" % (v, n))
            elif which == 3:
                p = self.fresh_identifier()
                self.use_id("procedure")
                self.use_id(p)
                body = self.fresh_module_name()
                self.pending.append(body)
                n = self.rng.choice([0, 1, 2])
                params = ""
                if n:
                    ps = [self.fresh_identifier() for _ in range(n)]
                    for q in ps:
                        self.use_id(q)
                    self.use_id("integer")
                    self.bytes_(2 + 1 + (n - 1))
                    params = "(" + ", ".join(ps) + ": integer)"
                self.bytes_(1)
                self.use_id("begin")
                ref = self.use_module(body)
                self.use_id("end")
                self.bytes_(1)
                self.lines += ["procedure %s%s;" % (p, params), "begin " + ref, "end;"]
                self.procs.append((p, n))
            else:
                self.emit_statements(self.statements_to_size(size))
        self.lookup_module(name)
        return build

    def named_body(self, name):
        def build():
            size = self.wanted_text_size()
            self.lines.append(self.heading(name, False))
            # A statement or two, then references to new modules (which keep
            # the program growing until its texts are spent), then statements.
            stmts = [self.statement() for _ in range(self.rng.choice([0, 1, 2]))]
            self.bytes_(len(stmts))  # their semicolons
            room = self.texts_left() - len(self.pending) - 4
            if room > 0 and len(self.pending) < 12 and self.rng.random() < 0.6:
                for _ in range(self.rng.choice([1, 1, 2])):
                    m = self.fresh_module_name()
                    self.pending.append(m)
                    stmts.append(self.use_module(m))
                    self.bytes_(1)
            stmts += self.statements_to_size(size)
            self.emit_statements(stmts)
        return build

    def run(self):
        self.program_module()
        for which in range(5):
            self.module(self.collection_body(which))
        while self.texts_left() > 0:
            left = self.texts_left()
            r = self.rng.random()
            starred = self.module_count % 40 == 0
            spare = left - len(self.pending)
            credit = self.new_name_credit + self.name_rate()
            if self.pending and (r < 0.55 or spare <= 2):
                self.module(self.named_body(self.pending.pop(0)), starred)
            elif spare <= 2:
                self.module(self.collection_body(4), starred)
            elif credit >= 4 and r < 0.75:
                self.module(self.collection_body(2), starred)
            elif r < 0.85 and spare > 6:
                self.module(self.collection_body(3), starred)
            elif credit >= 4 and r < 0.90:
                self.module(self.collection_body(0 if r < 0.88 else 1), starred)
            else:
                self.module(self.collection_body(4), starred)
        assert not self.pending, self.pending
        self.lines.append("@* Index. The end of the program.")

    def summary(self):
        return ("names %d, texts %d, token bytes %s, name bytes %s"
                % (self.name_ptr - 1, self.text_ptr - 1, self.tok_ptr, self.byte_ptr))


def write_tables(path, rng):
    filler = TableFiller(rng)
    filler.lines += ["% A large literate program: thousands of names, nearly two thousand texts.", ""]
    filler.run()
    with open(path, "wb") as f:
        f.write(cp866("\n".join(filler.lines) + "\n"))
    return filler.summary()


# ---------------------------------------------------------------- expansion.zaq

EXPANSION_HEAD = r"""% A small source that expands to a large Pascal program.

@* Expansion. Named modules refer to each other several times over, so that a
few hundred lines of source become a very long program. The leaf module uses
macros with and without a parameter, numeric constants that fold, strings of
the pool, quoted strings and Cyrillic identifiers.

@d table_size=64
@d count_limit=1000
@d half_limit=count_limit - 500
@d incr(#)==#:=#+1
@d decr(#)==#:=#-1
@d twice(#)==incr(#); incr(#)
@d cell(#)==table[1 + (#) mod table_size]
@d bounded(#)==if # > count_limit then # := count_limit - 1
@d show(#)==writeln('value of ', #:1, ' at step ', step:1)
@d report_total==begin print("The running total is"); show(total) end

@p program expand;
var table: array [1..table_size] of integer;
  i, j, step, total, счётчик, предел: integer;
@<Procedures of the program@>
begin step := 0; total := 0; счётчик := 0; предел := 3;
@<Level 1@>
end.

@ The procedures are small and are called from the leaf module.

@<Procedures of the program@>=
procedure print(s: integer);
begin write(s) end;
"""

LEAF = r"""@ The leaf: a block of statements that each level repeats.

@<Level %(leaf)d@>=
incr(step); twice(total); decr(счётчик);
for i := 1 to table_size do cell(i + step) := cell(i) + 3 - 1;
if total > half_limit then begin total := total - count_limit + 1; report_total end
else total := total + 2 * 3 - 4;
while счётчик < предел do begin incr(счётчик); bounded(счётчик) end;
cell(total) := (total + table_size) mod 7 + 100 - 25;
writeln('step ', step:4, ' of the expansion, ', "a pool string", ' total ', total:6);
j := -5 + 2; j := j * (-3) + count_limit - table_size;
if (j >= 0) and (j <= count_limit) then show(j) else show(count_limit - j);
repeat decr(j) until j < table_size div 2;
total := total + @"FF + @'17 - @"1F;
cell(step) := cell(step + 1) + cell(step + 2) + cell(step + 3);
if cell(1) <> cell(2) then cell(3) := cell(1) else cell(4) := cell(2);
{a comment that does not reach the output}
счётчик := счётчик mod предел; предел := предел + 1 - 1;
for i := table_size div 2 downto 1 do if cell(i) > cell(i + 1) then
  begin j := cell(i); cell(i) := cell(i + 1); cell(i + 1) := j end;
"""


def write_expansion(path, levels, fanout):
    parts = [EXPANSION_HEAD]
    for level in range(1, levels):
        refs = " ".join("@<Level %d@>;" % (level + 1) for _ in range(fanout))
        parts.append("@ Level %d repeats the next level %d times.\n\n@<Level %d@>=\n"
                     "for j := 1 to 2 do incr(table[j]);\n%s\n" % (level, fanout, level, refs))
    parts.append(LEAF % {"leaf": levels})
    parts.append("\n@* Index. Nothing more.\n")
    with open(path, "wb") as f:
        f.write(cp866("".join(parts)))


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, default=2024)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "data"))
    ap.add_argument("--commentary-mb", type=float, default=120.0)
    ap.add_argument("--expansion-levels", type=int, default=6)
    ap.add_argument("--expansion-fanout", type=int, default=10)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    write_commentary(os.path.join(args.out, "commentary.zaq"), random.Random(args.seed),
                     int(args.commentary_mb * 1e6))
    summary = write_tables(os.path.join(args.out, "tables.zaq"), random.Random(args.seed + 1))
    print("tables.zaq: planned " + summary, file=sys.stderr)
    write_expansion(os.path.join(args.out, "expansion.zaq"), args.expansion_levels, args.expansion_fanout)


if __name__ == "__main__":
    main()
