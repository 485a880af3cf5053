#!/usr/bin/python3
"""Independent reckoning of ISO weeks, for the calendar tests.

  FROM TO   prints one line "YYYY-MM-DD ISOYEAR ISOWEEK YEAR MONTH" for every
            day from FROM to TO (both YYYY-MM-DD, inclusive), using
            datetime.date.isocalendar.
"""
import datetime
import sys


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    day = datetime.date.fromisoformat(argv[1])
    last = datetime.date.fromisoformat(argv[2])
    out = []
    while day <= last:
        iso = day.isocalendar()
        out.append("%s %d %d %d %d" % (day.isoformat(), iso[0], iso[1], day.year, day.month))
        day += datetime.timedelta(days=1)
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
