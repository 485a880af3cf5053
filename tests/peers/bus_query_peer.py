#!/usr/bin/python3
"""Independent reader and writer of message-bus query strings.

  generate SEED COUNT   prints COUNT JSON lines {"map", "pct", "plus"}: a
                        random map of texts and two standard encodings of it
                        (urllib's quote and quote_plus, keys sorted).
  decode                reads bus texts ("name?query"), one per stdin line,
                        and prints one JSON line {"name", "map"} per text,
                        decoded with urllib.parse.parse_qsl (later keys win).
"""
import json
import random
import sys
from urllib.parse import parse_qsl, quote, quote_plus

ALPHABET = list("abcXYZ019 &=?+%#/_-.~;,:@!*'()[]$") + list("青禾理财提示") + ["\U0001F600", "\u00e9"]


def random_text(rng, min_len):
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randint(min_len, 12)))


def generate(seed, count):
    rng = random.Random(seed)
    for _ in range(count):
        m = {}
        for _ in range(rng.randint(0, 6)):
            m[random_text(rng, 1)] = random_text(rng, 0)
        keys = sorted(m)
        pct = "&".join(quote(k, safe="") + "=" + quote(m[k], safe="") for k in keys)
        plus = "&".join(quote_plus(k, safe="") + "=" + quote_plus(m[k], safe="") for k in keys)
        print(json.dumps({"map": m, "pct": pct, "plus": plus}, ensure_ascii=True))


def decode():
    for line in sys.stdin:
        text = line.rstrip("\n")
        name, _, query = text.partition("?")
        m = {}
        for k, v in parse_qsl(query, keep_blank_values=True, errors="strict"):
            m[k] = v
        print(json.dumps({"name": name, "map": m}, ensure_ascii=True))


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == "decode":
        decode()
    else:
        sys.exit("unknown mode")
