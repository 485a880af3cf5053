#!/usr/bin/python3
"""Prints a JSON file (or stdin with "-") in one canonical line: keys sorted,
no spaces, non-ASCII kept, whole numbers without a fraction. Exits 2 with a
message on stderr when the input is not strict JSON text in UTF-8 (NaN and
Infinity included).

    json_canon.py FILE"""

import json
import sys


def whole_numbers_as_int(value):
    # JSON has one number type: 1 and 1.0 are the same number.
    if isinstance(value, float) and value.is_integer():
        return int(value)
    if isinstance(value, list):
        return [whole_numbers_as_int(v) for v in value]
    if isinstance(value, dict):
        return {k: whole_numbers_as_int(v) for k, v in value.items()}
    return value


def reject_constant(name):
    raise ValueError("not JSON: %s" % name)


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    path = args[0]
    try:
        raw = sys.stdin.buffer.read() if path == "-" else open(path, "rb").read()
        value = json.loads(raw.decode("utf-8"), parse_constant=reject_constant)
    except (OSError, UnicodeDecodeError, ValueError) as error:
        print("json_canon: %s" % error, file=sys.stderr)
        return 2
    value = whole_numbers_as_int(value)
    sys.stdout.write(json.dumps(value, sort_keys=True, ensure_ascii=False, separators=(",", ":")))
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
