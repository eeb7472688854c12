#!/usr/bin/env python3
"""Runs a command and writes "wall user system" in seconds to a file.

What GNU time's "%e %U %S" gives, to the microsecond rather than to the
hundredth: a start and a short list take a few milliseconds of CPU, which
two decimals show as 0.00. The CPU times are the command's and those of the
processes it waited for (wait4), as GNU time counts them.

Usage: run_timed.py output-file command [argument...]
The command's exit status is this script's.
"""
import os
import sys
import time


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    output, argv = sys.argv[1], sys.argv[2:]
    started = time.monotonic()
    try:
        pid = os.posix_spawnp(argv[0], argv, os.environ)
    except OSError as error:
        print(f"run_timed.py: {argv[0]}: {error.strerror}", file=sys.stderr)
        return 127
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - started
    with open(output, "w") as out:
        out.write(f"{wall:.6f} {usage.ru_utime:.6f} {usage.ru_stime:.6f}\n")
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
