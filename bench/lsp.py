"""Benchmarks rvorpex-lsp over pipes, as an editor drives it.

    python3 bench/lsp.py RVORPEX_LSP RVORPEX SOURCE [SOURCE...]   (RUNS=N, default 9)

For each source: rvorpex's own run on it (a process, median wall time), then the
server's full analysis after an edit, from sending the edit to receiving its
diagnostics (JSON both ways included), and a definition and a hover right after it;
then the server's peak memory (VmHWM) with three copies of the source open at once.
The edit is one keystroke as editors send it under the server's incremental sync (a
line end added at the end of the text, or taken away again); the analysis after the
whole text sent again, as a client without incremental sync does, is shown beside it.
Prints a Markdown table.
"""
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("RUNS", "9"))


class Server:
    def __init__(self, program):
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buffer = b""
        self.next_id = 0
        self.request("initialize", {"capabilities": {}})

    def send(self, message):
        body = json.dumps(message, ensure_ascii=False).encode()
        self.proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.proc.stdin.flush()

    def read(self):
        while True:
            head, sep, rest = self.buffer.partition(b"\r\n\r\n")
            if sep:
                length = int(head.split(b":")[1])
                if len(rest) >= length:
                    self.buffer = rest[length:]
                    return json.loads(rest[:length])
            select.select([self.proc.stdout], [], [], 120)
            chunk = os.read(self.proc.stdout.fileno(), 1 << 20)
            if not chunk:
                raise EOFError("the server ended")
            self.buffer += chunk

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            m = self.read()
            if m.get("id") == self.next_id and "method" not in m:
                return m

    def diagnostics_for(self, uri):
        while True:
            m = self.read()
            if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri:
                return m

    def peak_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])

    def close(self):
        self.request("shutdown", None)
        self.send({"jsonrpc": "2.0", "method": "exit"})
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


def ms(seconds):
    return "%.1f" % (seconds * 1000)


def own_run(rvorpex, source, folder):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run([rvorpex, source, "nul", os.path.join(folder, "out.pas"), os.path.join(folder, "out.pool")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def first_identifier(text):
    """A position inside the first identifier of a program line after "@p"."""
    lines = text.split("\n")
    for n, line in enumerate(lines):
        if line.startswith("@p") or line.startswith("@<") and line.rstrip().endswith("@>="):
            for m in range(n + 1, len(lines)):
                for k, c in enumerate(lines[m]):
                    if c.isalpha() and (k + 1 < len(lines[m]) and lines[m][k + 1].isalpha()):
                        return m, k
    return 0, 0


def bench(program, rvorpex, source):
    folder = tempfile.mkdtemp()
    with open(source, encoding="cp866", newline="") as f:
        text = f.read()
    own = own_run(rvorpex, source, folder)
    server = Server(program)
    path = os.path.join(folder, "prog.zaq")
    uri = "file://" + path
    server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                 "params": {"textDocument": {"uri": uri, "languageId": "zaq", "version": 1, "text": text}}})
    server.diagnostics_for(uri)
    analysis, whole, answers = [], [], []
    line, character = first_identifier(text)
    lines = text.split("\n")
    end = {"line": len(lines) - 1, "character": len(lines[-1].encode("utf-16-le")) // 2}
    after = {"line": len(lines), "character": 0}
    version = 1
    for k in range(RUNS):
        # One keystroke: a line end added at the end, then taken away.
        change = {"range": {"start": end, "end": end}, "text": "\n"} if k % 2 == 0 else \
            {"range": {"start": end, "end": after}, "text": ""}
        version += 1
        start = time.perf_counter()
        server.send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                     "params": {"textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
        server.diagnostics_for(uri)
        analysis.append(time.perf_counter() - start)
        for method in ("textDocument/definition", "textDocument/hover"):
            start = time.perf_counter()
            server.request(method, {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}})
            answers.append(time.perf_counter() - start)
    for k in range(RUNS):
        version += 1
        start = time.perf_counter()
        server.send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                     "params": {"textDocument": {"uri": uri, "version": version},
                                "contentChanges": [{"text": text + "\n" * (k % 2)}]}})
        server.diagnostics_for(uri)
        whole.append(time.perf_counter() - start)
    server.close()
    # Three copies open at once, each a project of its own folder.
    server = Server(program)
    for k in range(3):
        sub = os.path.join(folder, "copy%d" % k)
        os.makedirs(sub)
        copy = "file://" + os.path.join(sub, "prog.zaq")
        server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                     "params": {"textDocument": {"uri": copy, "languageId": "zaq", "version": 1, "text": text}}})
        server.diagnostics_for(copy)
    peak = server.peak_kb()
    server.close()
    shutil.rmtree(folder)
    a = statistics.median(analysis)
    return [os.path.basename(os.path.dirname(source)) + "/" + os.path.basename(source), str(text.count("\n")),
            ms(own), ms(a), "%.1f" % (a / own), ms(statistics.median(whole)),
            ms(statistics.median(answers)), ms(max(answers)), "%.1f" % (peak / 1024)]


def main():
    program, rvorpex, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    head = ["input", "lines", "rvorpex run, ms", "analysis after an edit, ms", "ratio",
            "after the whole text, ms", "definition/hover median, ms", "max, ms", "peak MB, 3 open"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for source in sources:
        print("| " + " | ".join(bench(program, rvorpex, source)) + " |")


if __name__ == "__main__":
    main()
