"""One exchange with rvorpex-lsp, as the Windows comparison runs it under Wine.

    python3 lsp_exchange.py write INPUT      writes the client's messages to INPUT
    python3 lsp_exchange.py check OUTPUT     checks the server's answers in OUTPUT

The client initializes, opens a source whose module name is defined nowhere, shuts
down and exits; the server must answer initialize, publish rvorpex's message for it
at its line, and end.
"""
import json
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


def check(path):
    data = open(path, "rb").read()
    answers = []
    while data:
        head, _, rest = data.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        answers.append(json.loads(rest[:length]))
        data = rest[length:]
    init = [a for a in answers if a.get("id") == 1]
    published = [a["params"] for a in answers if a.get("method") == "textDocument/publishDiagnostics"]
    got = [(d["message"], d["range"]["start"]["line"]) for p in published if p["uri"] == URI for d in p["diagnostics"]]
    ok = init and init[0]["result"]["capabilities"]["positionEncoding"] == "utf-16" and \
        ("Отсутствует: <Нет такого>", 2) in got
    if not ok:
        print("unexpected answers:", answers)
    return 0 if ok else 1


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        sys.exit(check(sys.argv[2]))
