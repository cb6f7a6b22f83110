"""rvorpex-lsp as an editor meets it: the real server process over pipes, with the
Content-Length framing of the protocol. Each answer is checked to the position.

Usage: protocol_test.py RVORPEX_LSP SOURCE_DIR
"""
import json
import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SERVER = sys.argv[1] if len(sys.argv) > 1 else "build/rvorpex-lsp"
ROOT = sys.argv[2] if len(sys.argv) > 2 else "."
TIMEOUT = 30


class Client:
    """A client that speaks to one server process."""

    def __init__(self, encodings=None, options=None):
        self.proc = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buffer = b""
        self.notes = []
        self.next_id = 0
        caps = {"textDocument": {"hover": {"contentFormat": ["markdown", "plaintext"]}}}
        if encodings:
            caps["general"] = {"positionEncodings": encodings}
        params = {"processId": None, "rootUri": None, "capabilities": caps}
        if options is not None:
            params["initializationOptions"] = options
        self.init = self.request("initialize", params)
        self.notify("initialized", {})

    def send_bytes(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message, ensure_ascii=False).encode()
        self.send_bytes(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def read(self):
        deadline = time.time() + TIMEOUT
        while True:
            head, sep, rest = self.buffer.partition(b"\r\n\r\n")
            if sep:
                length = int(head.split(b":")[1])
                if len(rest) >= length:
                    self.buffer = rest[length:]
                    return json.loads(rest[:length])
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0, deadline - time.time()))
            if not ready:
                raise TimeoutError("no answer from the server")
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise EOFError("the server closed its output")
            self.buffer += chunk

    def answer(self, id_):
        while True:
            m = self.read()
            if m.get("id") == id_ and "method" not in m:
                return m
            self.notes.append(m)

    def request(self, method, params, whole=False):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        m = self.answer(self.next_id)
        return m if whole else m.get("result")

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def diagnostics(self, uri):
        """The diagnostics last published for uri, waiting for the first."""
        while True:
            found = [m["params"]["diagnostics"] for m in self.notes
                     if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri]
            if found:
                return found[-1]
            self.notes.append(self.read())

    def open(self, path, text=None, language="zaq"):
        if text is None:
            with open(path, encoding="cp866", newline="") as f:
                text = f.read()
        uri = "file://" + os.path.abspath(path)
        self.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": language, "version": 1, "text": text}})
        return uri

    def close(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        return self.ended()

    def ended(self):
        """The exit code, once the server has ended."""
        code = self.proc.wait(TIMEOUT)
        self.proc.stdin.close()
        self.proc.stdout.close()
        return code


def at(uri, line, character):
    return {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}


def span(result):
    r = result["range"]
    return (r["start"]["line"], r["start"]["character"], r["end"]["line"], r["end"]["character"])


class Examples(unittest.TestCase):
    """Answers on examples/hello and examples/life (a source with its change file)."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        for name in ("hello", "life"):
            shutil.copytree(os.path.join(ROOT, "examples", name), os.path.join(cls.dir, name))
        cls.c = Client()
        cls.hello = cls.c.open(os.path.join(cls.dir, "hello", "prog.zaq"))
        cls.life = cls.c.open(os.path.join(cls.dir, "life", "prog.zaq"))
        cls.fix = "file://" + os.path.join(cls.dir, "life", "fix.chg")

    @classmethod
    def tearDownClass(cls):
        cls.c.close()
        shutil.rmtree(cls.dir)

    def test_clean_examples_have_no_diagnostics_and_the_change_file_is_a_document(self):
        self.assertEqual(self.c.diagnostics(self.hello), [])
        self.assertEqual(self.c.diagnostics(self.fix), [])

    def test_definition(self):
        cases = [  # (uri, line, character) -> [(uri, start line, start char, end char)]
            (self.hello, 10, 8, [(self.hello, 18, 0, 14)]),    # @<Переменные@> -> its module
            (self.hello, 23, 22, [(self.hello, 7, 3, 10)]),    # квадрат -> its @d
            (self.fix, 44, 10, [(self.fix, 49, 0, 29)]),       # an abbreviation -> the module
            (self.hello, 0, 3, []),                             # commentary: nothing
        ]
        for uri, line, ch, expected in cases:
            with self.subTest(line=line):
                got = self.c.request("textDocument/definition", at(uri, line, ch))
                self.assertEqual([(g["uri"],) + span(g)[:2] + span(g)[3:] for g in got], expected)
        self.assertEqual(self.c.request("textDocument/declaration", at(self.hello, 23, 22))[0]["range"],
                         self.c.request("textDocument/definition", at(self.hello, 23, 22))[0]["range"])

    def test_references_span_source_and_change_file(self):
        got = self.c.request("textDocument/references", {**at(self.fix, 51, 17), "context": {"includeDeclaration": True}})
        uris = {g["uri"] for g in got}
        self.assertEqual(uris, {self.life, self.fix})
        self.assertIn((self.fix, 51, 14, 51, 20), [(g["uri"],) + span(g) for g in got])  # высота in fix.chg
        self.assertIn((self.fix, 10, 3, 10, 9), [(g["uri"],) + span(g) for g in got])  # its @d there
        self.assertIn((self.life, 112, 14, 112, 20), [(g["uri"],) + span(g) for g in got])  # and in prog.zaq
        hello = self.c.request("textDocument/references", {**at(self.hello, 19, 2), "context": {"includeDeclaration": True}})
        self.assertEqual([span(g) for g in hello], [(19, 0, 19, 5), (22, 4, 22, 9), (23, 10, 23, 15), (23, 28, 23, 33)])

    def test_hover(self):
        module = self.c.request("textDocument/hover", at(self.hello, 10, 8))
        self.assertEqual(span(module), (10, 4, 10, 18))
        self.assertIn("**<Переменные>**, модуль 2", module["contents"]["value"])
        self.assertIn("Используется в модулях: 1.", module["contents"]["value"])
        self.assertIn("Модуль 2 в Pascal, строки 1–2:\n\n```pascal\n{1:}program hello;var{2:}chislo:integer;\n", module["contents"]["value"])
        numeric = self.c.request("textDocument/hover", at(self.hello, 22, 20))
        self.assertEqual(numeric["contents"]["value"], "**предел** — числовой макрос, значение `5`")
        macro = self.c.request("textDocument/hover", at(self.hello, 23, 22))
        self.assertIn("квадрат(#) == ((#)*(#))", macro["contents"]["value"])
        ident = self.c.request("textDocument/hover", at(self.hello, 19, 1))
        self.assertEqual(ident["contents"]["value"], "**число** — в Pascal `chislo`")
        changed = self.c.request("textDocument/hover", at(self.fix, 10, 4))
        self.assertEqual(changed["contents"]["value"], "**высота** — числовой макрос, значение `8`")

    def test_symbols_are_chapters_with_their_modules(self):
        got = self.c.request("textDocument/documentSymbol", {"textDocument": {"uri": self.hello}})
        self.assertEqual([(s["name"], s["kind"], span({"range": s["selectionRange"]})) for s in got],
                         [("1. Приветствие", 3, (3, 0, 3, 2))])
        self.assertEqual([c["name"] for c in got[0]["children"]], ["2. <Переменные>", "3. <Напечатать квадраты>"])
        self.assertEqual(got[0]["range"]["end"]["line"], 24)
        folds = self.c.request("textDocument/foldingRange", {"textDocument": {"uri": self.hello}})
        self.assertEqual([(f["startLine"], f["endLine"], f["kind"]) for f in folds],
                         [(3, 15, "region"), (4, 5, "comment"), (16, 20, "region"), (21, 24, "region")])
        # Commentary folds from its second line up to the part the scanner opens: two
        # lines before "@p" leave nothing to fold, a module all commentary folds to its
        # end, and "@f" right after a one-line commentary gives none (though "@d" comes later).
        os.makedirs(os.path.join(self.dir, "folds"), exist_ok=True)
        uri = self.c.open(os.path.join(self.dir, "folds", "prog.zaq"),
                          "@ Две строки\nкомментария.\n@p program x;\nbegin end.\n"
                          "@ Весь модуль ---\nкомментарий\nв три строки.\n"
                          "@ Одна строка.\n@f x==y\n@d a=1\n")
        folds = self.c.request("textDocument/foldingRange", {"textDocument": {"uri": uri}})
        self.assertEqual([(f["startLine"], f["endLine"], f["kind"]) for f in folds],
                         [(0, 3, "region"), (4, 6, "region"), (5, 6, "comment"), (7, 10, "region")])
        # No two folds start on one line: VS Code would keep only the first.
        starts = [f["startLine"] for f in folds]
        self.assertEqual(len(starts), len(set(starts)))
        # fix.chg replaces the "@d" lines of module 1 of life: its commentary stops at the
        # line read last from prog.zaq.
        life = self.c.request("textDocument/foldingRange", {"textDocument": {"uri": self.life}})
        self.assertIn({"startLine": 3, "endLine": 18, "kind": "comment"}, life)

    def test_completion(self):
        names = self.c.request("textDocument/completion", at(self.hello, 13, 5))  # "@<Нап"
        self.assertEqual([(i["label"], i["insertText"]) for i in names], [("Напечатать квадраты", "ечатать квадраты@>")])
        codes = self.c.request("textDocument/completion", at(self.hello, 9, 1))  # after "@"
        self.assertIn(("@d", "Определение макроса или числовой константы"), [(i["label"], i["detail"]) for i in codes])
        words = self.c.request("textDocument/completion", at(self.hello, 22, 20))  # "пр" of предел
        self.assertIn("предел", [i["label"] for i in words])

    def test_rename(self):
        got = self.c.request("textDocument/rename", {**at(self.hello, 19, 2), "newName": "счёт"})
        edits = got["changes"][self.hello]
        self.assertEqual([span(e) for e in edits], [(19, 0, 19, 5), (22, 4, 22, 9), (23, 10, 23, 15), (23, 28, 23, 33)])
        self.assertEqual({e["newText"] for e in edits}, {"счёт"})
        module = self.c.request("textDocument/rename", {**at(self.hello, 13, 5), "newName": "Квадраты"})
        self.assertEqual([span(e) for e in module["changes"][self.hello]], [(13, 2, 13, 21), (21, 4, 21, 23)])
        # высота is defined on a line of prog.zaq that fix.chg replaces: refused.
        refused = self.c.request("textDocument/rename", {**at(self.fix, 51, 17), "newName": "рост"}, whole=True)
        self.assertEqual(refused["error"]["code"], -32803)
        self.assertIn("файл изменений", refused["error"]["message"])


class Faults(unittest.TestCase):
    """Diagnostics of rvorpex and of the book, characters CP866 lacks, encodings."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_messages_at_their_token_in_source_and_change_file(self):
        c = Client()
        src = os.path.join(self.dir, "prog.zaq")
        chg = os.path.join(self.dir, "prog.chg")
        with open(chg, "w", encoding="cp866") as f:
            f.write("@x\n@d аа=1\n@y\n@d аа=@\"ZZ\n@z\n")
        uri = c.open(src, "@s dropped\n@ Начало.\n@d аа=1\n@p program п; begin х := h; то := аа end.\n")
        got = c.diagnostics("file://" + chg)
        self.assertEqual([(d["severity"], d["message"], span(d)) for d in got],
                         [(1, "Негодное числовое определение будет отброшено", (3, 8, 3, 10))])
        book = c.diagnostics(uri)
        self.assertEqual(sorted((d["severity"], span(d)) for d in book), [(2, (3, 20, 3, 21)), (2, (3, 25, 3, 26)), (2, (3, 28, 3, 30))])
        self.assertTrue(any("зарезервированное слово to" in d["message"] for d in book))
        self.assertEqual(c.close(), 0)

    def test_a_change_file_in_a_folder_with_cyrillic_and_blanks_is_found(self):
        folder = os.path.join(self.dir, "Проект 1")
        shutil.copytree(os.path.join(ROOT, "examples", "life"), folder)
        c = Client()
        source = pathlib.Path(folder, "prog.zaq").as_uri()
        change = pathlib.Path(folder, "fix.chg").as_uri()
        with open(os.path.join(folder, "fix.chg"), encoding="cp866", newline="") as f:
            text = f.read().replace("@d высота=8", "@d высота=@\"ZZ")
        c.notify("textDocument/didOpen", {"textDocument": {"uri": change, "languageId": "zaq", "version": 1, "text": text}})
        with open(os.path.join(folder, "prog.zaq"), encoding="cp866", newline="") as f:
            c.notify("textDocument/didOpen", {"textDocument": {"uri": source, "languageId": "zaq", "version": 1, "text": f.read()}})
        got = c.diagnostics(change)  # the open text, not the file's, and at the client's URI
        self.assertEqual([(d["message"], d["range"]["start"]["line"]) for d in got],
                         [("Негодное числовое определение будет отброшено", 10)])
        c.close()

    def test_a_message_of_phase_two_stands_at_its_token(self):
        c = Client()
        uri = c.open(os.path.join(self.dir, "prog.zaq"), "@ Начало.\n@p program x;\nbegin @<Нет такого@> end.\n")
        self.assertEqual([(d["severity"], d["message"], span(d)) for d in c.diagnostics(uri)],
                         [(1, "Отсутствует: <Нет такого>", (2, 6, 2, 20))])
        c.close()

    def test_edits_apply_in_order_at_their_positions(self):
        # Incremental sync on a CR LF text: two ranges in one change, the second on the
        # text the first left; the emoji counts two UTF-16 units.
        c = Client()
        self.assertEqual(c.init["capabilities"]["textDocumentSync"]["change"], 2)
        uri = c.open(os.path.join(self.dir, "prog.zaq"), "@ Начало.\r\n@p program x;\r\nbegin {😀} end.\r\n")
        c.diagnostics(uri)
        c.notes.clear()

        def edit(line, start, end, text):
            return {"range": {"start": {"line": line, "character": start}, "end": {"line": line, "character": end}},
                    "text": text}
        c.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2}, "contentChanges": [
            edit(2, 11, 11, "@<Нет такого@> "), edit(2, 13, 17, "")]})
        got = c.diagnostics(uri)
        self.assertEqual(sorted((d["message"].split(" ")[0], span(d)) for d in got),
                         [("Знака", (2, 7, 2, 9)), ("Отсутствует:", (2, 11, 2, 21))])
        self.assertIn("Отсутствует: <такого>", [d["message"] for d in got])
        c.close()

    def test_an_analysis_knows_nothing_of_the_one_before(self):
        # The first text has a message of phase two far along a line; the second has
        # no program part, and its message comes before phase two. It must stand where
        # a fresh server puts it, not at the first text's place.
        first = "@ Начало.\n@p program x;\nbegin writeln(1); writeln(2); @<Нет такого@> end.\n"
        second = "@ Нет\n@ программы.\n"
        fresh = Client()
        fresh_uri = fresh.open(os.path.join(self.dir, "fresh.zaq"), second)
        expected = [(d["message"], span(d)) for d in fresh.diagnostics(fresh_uri)]
        fresh.close()
        c = Client()
        uri = c.open(os.path.join(self.dir, "prog.zaq"), first)
        self.assertEqual([d["message"] for d in c.diagnostics(uri)], ["Отсутствует: <Нет такого>"])
        c.notes.clear()
        c.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2}, "contentChanges": [{"text": second}]})
        self.assertEqual([(d["message"], span(d)) for d in c.diagnostics(uri)], expected)
        self.assertEqual(c.close(), 0)

    def test_a_character_cp866_lacks_is_shown_and_positions_follow_the_encoding(self):
        for encodings, expected_encoding, column, length in (
            (None, "utf-16", 5, 3), (["utf-32", "utf-16"], "utf-32", 4, 3), (["utf-8"], "utf-8", 7, 6)):
            with self.subTest(encodings=encodings):
                c = Client(encodings)
                self.assertEqual(c.init["capabilities"]["positionEncoding"], expected_encoding)
                uri = c.open(os.path.join(self.dir, "prog.zaq"), "@ x\n@p\n{😀} йод\n")
                got = c.diagnostics(uri)
                self.assertEqual(len(got), 1)
                self.assertEqual(got[0]["range"]["start"], {"line": 2, "character": 1})
                self.assertIn("U+1F600", got[0]["message"])
                tokens = c.request("textDocument/semanticTokens/full", {"textDocument": {"uri": uri}})["data"]
                # "@ " and "@p" are control codes; йод is a Cyrillic identifier after the emoji.
                self.assertEqual(tokens, [0, 0, 2, 3, 0, 1, 0, 2, 3, 0, 1, column, length, 2, 0])
                c.close()

    def test_an_empty_document_and_a_fatal_end(self):
        c = Client()
        empty = c.diagnostics(c.open(os.path.join(self.dir, "empty.zaq"), ""))
        self.assertEqual([(d["severity"], d["message"]) for d in empty], [(2, "Не указаны данные для вывода.")])
        big = "@ x\n" + "".join("@d м%d==%d\n" % (k, k) for k in range(5000)) + "@p\n"
        got = c.diagnostics(c.open(os.path.join(self.dir, "full.zaq"), big))
        self.assertTrue(any("вместимость" in d["message"] and d["severity"] == 1 for d in got))
        self.assertEqual(c.close(), 0)


class CompileOnSave(unittest.TestCase):
    """The compiler's messages at the source's tokens, a missing and a hanging compiler."""

    SOURCE = "@ Начало.\n@d плохо==нет2\n@p program x;\nvar число: integer;\nbegin число := плохо; writeln(число) end.\n"

    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def save(self, options):
        c = Client(options=options)
        uri = c.open(os.path.join(self.dir, "prog.zaq"), self.SOURCE)
        self.assertEqual(c.diagnostics(uri), [])
        c.notes.clear()
        c.notify("textDocument/didSave", {"textDocument": {"uri": uri}})
        return c, uri

    @unittest.skipUnless(shutil.which("fpc"), "Free Pascal is not installed")
    def test_an_error_in_a_macro_is_shown_at_its_definition_with_the_expansion(self):
        c, uri = self.save({})
        got = c.diagnostics(uri)
        self.assertEqual([(d["source"], d["message"], span(d)) for d in got],
                         [("pascal", 'Identifier not found "нет2"', (1, 10, 1, 14))])
        related = got[0]["relatedInformation"]
        self.assertEqual([(r["message"], span(r["location"])) for r in related], [("раскрытие макроса плохо", (4, 15, 4, 20))])
        self.assertEqual(os.listdir(self.dir), [])  # nothing written beside the source
        c.close()

    def test_a_missing_compiler_is_said_once(self):
        c, uri = self.save({"compiler": "no-such-pascal-compiler"})
        c.notify("textDocument/didSave", {"textDocument": {"uri": uri}})
        c.request("shutdown", None)
        said = [m["params"]["message"] for m in c.notes if m.get("method") == "window/showMessage"]
        self.assertEqual(said, ["Компилятор no-such-pascal-compiler не найден: проверка при сохранении выключена"])
        c.notify("exit", None)
        c.ended()

    def test_a_hanging_compiler_is_stopped_with_what_it_started(self):
        started = time.time()
        # It starts a program of its own (as fpc starts ppcx64) that would leave a mark
        # after 3 s, then hangs.
        mark = os.path.join(tempfile.mkdtemp(), "mark")
        leave_mark = "import time; time.sleep(3); open(%r, 'w')" % mark
        hang = "import subprocess, sys, time; subprocess.Popen([sys.executable, '-c', %r]); time.sleep(60)" % leave_mark
        c, uri = self.save({"compiler": sys.executable, "compilerArgs": ["-c", hang], "compilerTimeout": 1})
        c.request("shutdown", None)
        said = [m["params"]["message"] for m in c.notes if m.get("method") == "window/showMessage"]
        self.assertEqual(said, ["Компилятор %s остановлен: он работал дольше 1 с" % sys.executable])
        self.assertLess(time.time() - started, 30)
        c.notify("exit", None)
        c.ended()
        time.sleep(max(0.0, started + 5 - time.time()))
        self.assertFalse(os.path.exists(mark))
        shutil.rmtree(os.path.dirname(mark))


class BadInput(unittest.TestCase):
    """The protocol's errors, and the server goes on."""

    def test_errors_and_the_server_goes_on(self):
        c = Client()
        c.send_bytes(b"Content-Length: 5\r\n\r\n{oops")
        self.assertEqual(c.read()["error"]["code"], -32700)
        c.send_bytes(b"Content-Type: x\r\n\r\n")
        self.assertEqual(c.read()["error"]["code"], -32700)
        c.send_bytes(b"Content-Length: 2\r\n\r\n[]")
        self.assertEqual(c.read()["error"]["code"], -32600)
        self.assertEqual(c.request("no/such/method", {}, whole=True)["error"]["code"], -32601)
        self.assertEqual(c.request("textDocument/hover", {"textDocument": 3}, whole=True)["error"]["code"], -32602)
        self.assertEqual(c.request("textDocument/hover", at("file:///nowhere.zaq", 0, 0), whole=True)["error"]["code"], -32803)
        self.assertIsNone(c.request("shutdown", None))
        self.assertEqual(c.request("textDocument/hover", {}, whole=True)["error"]["code"], -32600)
        c.notify("exit", None)
        self.assertEqual(c.ended(), 0)

    def test_before_initialize_and_when_input_closes(self):
        p = subprocess.Popen([SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        body = b'{"jsonrpc":"2.0","id":1,"method":"textDocument/hover","params":{}}'
        out, _ = p.communicate(b"Content-Length: %d\r\n\r\n" % len(body) + body, timeout=TIMEOUT)
        self.assertIn(b'"code":-32002', out)
        self.assertEqual(p.returncode, 1)  # no shutdown before the input closed


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
