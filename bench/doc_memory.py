#!/usr/bin/env python3
"""Writes the three inputs of rvorpex-doc's memory benchmark (CP866), each about
the size given, the same bytes on every run:

  modules.zaq   one-line modules without program text, "@ x" each (10 MB: 2.5
                million modules), and a one-line program at the end.
  assembler.zaq one program part whose "asm" block holds a comment of 2.5
                million short lines (10 MB), all read in assembler.
  aliases.zaq   3,900 identifiers of twelve letters, each a Latin h or a
                Cyrillic х, all spelled hhhhhhhhhhhh in Pascal, declared and used
                in one program part.

Usage: doc_memory.py [--out DIR] [--mb MB]
"""

import argparse
import os


def write_modules(path, size):
    count = size // 4
    with open(path, "wb") as f:
        f.write(b"@ x\n" * (count - 1))
        f.write(b"@ @p program a; begin end.\n")


def write_assembler(path, size):
    head = b"@ Assembler.\n@p program a;\nprocedure p; assembler;\nasm {\n"
    tail = b"}\nend;\nbegin end.\n"
    count = (size - len(head) - len(tail)) // 4
    with open(path, "wb") as f:
        f.write(head)
        f.write(b"nop\n" * count)
        f.write(tail)


def write_aliases(path, count=3900, letters=12):
    cyrillic_ha = "х".encode("cp866")
    names = []
    for n in range(count):
        names.append(b"".join(cyrillic_ha if (n >> bit) & 1 else b"h" for bit in range(letters)))
    with open(path, "wb") as f:
        f.write(b"@ Aliases.\n@p program a;\nvar\n")
        for k in range(0, count, 6):
            f.write(b"  " + b", ".join(names[k : k + 6]) + b": integer;\n")
        f.write(b"begin\nend.\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=".")
    parser.add_argument("--mb", type=float, default=10.0)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    size = int(args.mb * 1_000_000)
    write_modules(os.path.join(args.out, "modules.zaq"), size)
    write_assembler(os.path.join(args.out, "assembler.zaq"), size)
    write_aliases(os.path.join(args.out, "aliases.zaq"))


if __name__ == "__main__":
    main()
