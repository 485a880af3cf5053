#!/usr/bin/env python3
"""Readings of every GB2312 level-1 character, from the Rime Luna Pinyin dictionary.

Prints one line per character in code order: the GB2312 code in hex, then every
toneless syllable the dictionary gives it (ü written v, except in "lue"/"nue").
The characters are decoded with Python's own gb2312 codec. Exits with 2 when the
dictionary is not installed (Debian package rime-data-luna-pinyin).
"""
import sys

DICT = "/usr/share/rime-data/luna_pinyin.dict.yaml"


def readings():
    table = {}
    try:
        f = open(DICT, encoding="utf-8")
    except OSError as e:
        print("cannot read %s: %s" % (DICT, e), file=sys.stderr)
        sys.exit(2)
    with f:
        body = False
        for line in f:
            if line.startswith("..."):
                body = True
                continue
            if not body or line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 2 or len(parts[0]) != 1:
                continue
            syllable = parts[1].split()[0] if parts[1].split() else ""
            syllable = {"lve": "lue", "nve": "nue"}.get(syllable, syllable)
            if syllable:
                table.setdefault(parts[0], set()).add(syllable)
    return table


def main():
    table = readings()
    for lead in range(0xB0, 0xD8):
        for trail in range(0xA1, 0xFF):
            if lead == 0xD7 and trail > 0xF9:
                break
            char = bytes([lead, trail]).decode("gb2312")
            print("%02X%02X %s" % (lead, trail, " ".join(sorted(table.get(char, ())))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
