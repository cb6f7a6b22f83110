"""Exchanges with rvorpex-lsp, as the Windows comparison runs them under Wine.

    python3 lsp_exchange.py write INPUT      writes the client's messages to INPUT
    python3 lsp_exchange.py check OUTPUT     checks the server's answers in OUTPUT

The client initializes, opens a source whose module name is defined nowhere, shuts
down and exits; the server must answer initialize, publish rvorpex's message for it
at its line, and end.

    python3 lsp_exchange.py write-compile INPUT ROOT FAKE_COMPILER [bare]
    python3 lsp_exchange.py check-compile OUTPUT ROOT

Compiling on save: the folder "Проект 1" under ROOT (a Unix path, Wine's Z: drive)
gets prog.zaq and a change file fix.chg that the client never opens, and "Сборка"
gets FAKE_COMPILER (tests/windows/fake_compiler.cpp) as fpc.exe. The client opens
and saves prog.zaq with that compiler, named by its whole path, or with "bare" as
"fpc", which the server must find in PATH (Сборка there through WINEPATH). The server must find the change file, run
the compiler with its arguments intact and map its error back to the line of the
change file that spells the identifier. Names on disk are in Windows-1251, as Wine
maps them in the comparison's locale.

    python3 lsp_exchange.py write-planted INPUT FOLDER FAKE_COMPILER
    python3 lsp_exchange.py check-planted OUTPUT

A compiler named without a folder is looked up in PATH only: FOLDER, where the
server runs, holds FAKE_COMPILER as planted.exe and the source, and the compiler
setting is "planted". The server must say once that it is not found.
"""
import json
import os
import pathlib
import shutil
import sys

URI = "file:///C:/rvorpex-lsp-check/prog.zaq"
SOURCE = "@ Начало.\n@p program x;\nbegin @<Нет такого@> end.\n"


def frame(message):
    body = json.dumps(message, ensure_ascii=False).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def write(path):
    messages = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}},
        {"jsonrpc": "2.0", "method": "initialized", "params": {}},
        {"jsonrpc": "2.0", "method": "textDocument/didOpen",
         "params": {"textDocument": {"uri": URI, "languageId": "zaq", "version": 1, "text": SOURCE}}},
        {"jsonrpc": "2.0", "id": 2, "method": "shutdown"},
        {"jsonrpc": "2.0", "method": "exit"},
    ]
    with open(path, "wb") as f:
        f.write(b"".join(frame(m) for m in messages))


def read_answers(path):
    data = open(path, "rb").read()
    answers = []
    while data:
        head, _, rest = data.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        answers.append(json.loads(rest[:length]))
        data = rest[length:]
    return answers


def check(path):
    answers = read_answers(path)
    init = [a for a in answers if a.get("id") == 1]
    published = [a["params"] for a in answers if a.get("method") == "textDocument/publishDiagnostics"]
    got = [(d["message"], d["range"]["start"]["line"]) for p in published if p["uri"] == URI for d in p["diagnostics"]]
    ok = init and init[0]["result"]["capabilities"]["positionEncoding"] == "utf-16" and \
        ("Отсутствует: <Нет такого>", 2) in got
    if not ok:
        print("unexpected answers:", answers)
    return 0 if ok else 1


COMPILE_SOURCE = "@ Начало.\n@p program x;\nbegin нетакой := 1 end.\n"
COMPILE_CHANGE = ("@x\nbegin нетакой := 1 end.\n@y\n"
                  "begin нетакой := 1; @<Нет такого@> end.\n@z\n")
# Arguments that only survive a command line quoted as the C runtime reads it.
ODD_ARGUMENTS = ["-Mtp", 'a "b" c\\', "x\\\\y z"]


def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


def windows_uri(unix_path):
    return pathlib.PureWindowsPath(windows_path(unix_path)).as_uri()


def places(root):
    """The project folder and the compiler, as the server sees them."""
    return os.path.join(root, "Проект 1"), os.path.join(root, "Сборка", "fpc.exe")


def on_disk(path):
    return path.encode("cp1251")


def write_save(path, uri, options):
    """The client's messages: initialize with the options, open the source at uri,
    save it, shut down and exit."""
    messages = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize",
         "params": {"capabilities": {}, "initializationOptions": options}},
        {"jsonrpc": "2.0", "method": "initialized", "params": {}},
        {"jsonrpc": "2.0", "method": "textDocument/didOpen",
         "params": {"textDocument": {"uri": uri, "languageId": "zaq", "version": 1,
                                     "text": COMPILE_SOURCE}}},
        {"jsonrpc": "2.0", "method": "textDocument/didSave", "params": {"textDocument": {"uri": uri}}},
        {"jsonrpc": "2.0", "id": 2, "method": "shutdown"},
        {"jsonrpc": "2.0", "method": "exit"},
    ]
    with open(path, "wb") as f:
        f.write(b"".join(frame(m) for m in messages))


def write_compile(path, root, fake_compiler, bare=False):
    folder, compiler = places(root)
    os.makedirs(on_disk(folder), exist_ok=True)
    os.makedirs(on_disk(os.path.dirname(compiler)), exist_ok=True)
    shutil.copyfile(fake_compiler, on_disk(compiler))
    for name, text in (("prog.zaq", COMPILE_SOURCE), ("fix.chg", COMPILE_CHANGE)):
        with open(on_disk(os.path.join(folder, name)), "w", encoding="cp866", newline="\r\n") as f:
            f.write(text)
    options = {"compiler": "fpc" if bare else windows_path(compiler), "compilerArgs": ODD_ARGUMENTS,
               "compilerTimeout": 30}
    write_save(path, windows_uri(os.path.join(folder, "prog.zaq")), options)


def check_compile(path, root):
    folder, _ = places(root)
    answers = read_answers(path)
    source = windows_uri(os.path.join(folder, "prog.zaq"))
    change = windows_uri(os.path.join(folder, "fix.chg"))
    last = {}
    for a in answers:
        if a.get("method") == "textDocument/publishDiagnostics":
            last[a["params"]["uri"].lower()] = a["params"]["diagnostics"]
    got = {(uri, d["message"], d["range"]["start"]["line"]) for uri, ds in last.items() for d in ds}
    expected = {
        (change.lower(), "Отсутствует: <Нет такого>", 3),
        (change.lower(), 'Identifier not found "нетакой"', 3),
    }
    arguments = ODD_ARGUMENTS + ["-Fu" + windows_path(folder), "-Fi" + windows_path(folder), "prog.pas"]
    for k, argument in enumerate(arguments, 1):
        expected.add((source.lower(), "argument %d: [%s]" % (k, argument), 0))
    shown = [a["params"]["message"] for a in answers if a.get("method") == "window/showMessage"]
    if not expected <= got or shown:
        print("missing:", sorted(expected - got), "\ngot:", sorted(got), "\nshown:", shown)
        return 1
    return 0


def write_planted(path, folder, fake_compiler):
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(fake_compiler, os.path.join(folder, "planted.exe"))
    with open(os.path.join(folder, "prog.zaq"), "w", encoding="cp866", newline="\r\n") as f:
        f.write(COMPILE_SOURCE)
    write_save(path, windows_uri(os.path.join(folder, "prog.zaq")), {"compiler": "planted"})


def check_planted(path):
    answers = read_answers(path)
    shown = [a["params"]["message"] for a in answers if a.get("method") == "window/showMessage"]
    expected = ["Компилятор planted не найден: проверка при сохранении выключена"]
    if shown != expected:
        print("shown:", shown, "expected:", expected)
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    elif sys.argv[1] == "write-compile":
        write_compile(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:] == ["bare"])
    elif sys.argv[1] == "check-compile":
        sys.exit(check_compile(sys.argv[2], sys.argv[3]))
    elif sys.argv[1] == "write-planted":
        write_planted(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(check_planted(sys.argv[2]))
