#!/usr/bin/env python3
"""Writes variants of the full-tables input that stress the line reader and the
scanner: other line ends, tabs and control characters, trailing blanks, long
lines, an end-of-file character, dropped lines, assembler, and a change file.
bench/same_output.sh runs two builds of rvorpex on them and compares every byte.

  variants.py SOURCE OUT-DIR
"""

import os
import random
import sys

ASM = b"""@* Assembler. Lines of assembler keep their blanks and line ends.

@d pushes(#)==asm push #; end
@p program asm_sample;
procedure fast; assembler;
asm
  mov   ax, 5 ;  load
\tadd ax,10h
  int 21h
end;
begin fast; pushes(ax); @<Raw block@> end.

@ @(Raw block@>=
  mov bx, 1
@s this line is dropped
  xor  ax , ax   ;
@e
\x01\x7f  inc  cx
"""


def main():
    source, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(7)
    data = open(source, "rb").read()
    lines = data.split(b"\n")

    def write(name, content):
        with open(os.path.join(out, name + ".zaq"), "wb") as f:
            f.write(content)

    write("crlf", b"\r\n".join(lines))
    write("cr", b"\r".join(lines))
    mixed = [l + rng.choice([b"\n", b"\r\n", b"\r", b"\n"]) for l in lines]
    write("mixed-ends", b"".join(mixed)[:-1])
    noisy = []
    for l in lines:
        r = rng.random()
        if r < 0.1:
            l = l.replace(b" ", b"\t", 2)
        elif r < 0.15:
            l = l + b" \t  "
        elif r < 0.18:
            k = rng.randrange(len(l) + 1)
            l = l[:k] + rng.choice([b"\x01", b"\x7f", b"\x0c", b"\x1b", b"\x00"]) + l[k:]
        elif r < 0.19:
            l = b"@s" + l
        elif r < 0.20:
            l = l + b" " * (rng.choice([148, 149, 150, 151, 300]) - len(l)) + b"x" * 3
        noisy.append(l)
    write("noisy", b"\n".join(noisy))
    long_lines = []
    for k in range(0, len(lines), 3):
        long_lines.append(b" ".join(lines[k:k + 3]))
    write("joined", b"\r\n".join(long_lines))
    middle = len(data) // 2
    write("ctrl-z", data[:middle] + b"\x1a" + data[middle:])
    write("asm", ASM + b"\n")
    write("asm-crlf", ASM.replace(b"\n", b"\r\n"))
    # A change file that replaces a few lines spread over the source.
    picked = sorted(rng.sample([i for i, l in enumerate(lines) if l.strip() and not l.startswith(b"@")], 5))
    changes = []
    for i in picked:
        changes += [b"@x", lines[i], b"@y", b"{changed}", lines[i], b"@z", b""]
    with open(os.path.join(out, "changed.chg"), "wb") as f:
        f.write(b"\n".join(changes))
    write("changed", data)


if __name__ == "__main__":
    main()
