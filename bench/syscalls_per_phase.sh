#!/usr/bin/env bash
# syscalls_per_phase.sh [BUILD_DIR [RECORDS]]: the system calls per operation
# the native driver makes in each phase of bench_native_driver (one run of
# RECORDS records, 10,000 by default), counted with strace.
set -euo pipefail
build=${1:-build}
records=${2:-10000}
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
VORN_BENCH_ENGINES=native VORN_BENCH_TRACE_PHASES=1 \
  strace -qq -o "$trace" "$build/bench/bench_native_driver" "$records" 1 >/dev/null 2>&1
python3 - "$trace" "$records" <<'PY'
import collections, re, sys
trace, records = sys.argv[1], int(sys.argv[2])
operations = {"insert": records, "random keyed read": records, "scan in key order": records,
              "random rewrite": records // 2, "random delete": records // 2}
counts, phase = collections.OrderedDict(), None
for line in open(trace):
    marker = re.match(r'write\(2, "== phase (.*)\\n"', line)
    if marker:
        phase = marker.group(1)
        counts[phase] = collections.Counter()
        continue
    call = re.match(r"(\w+)\(", line)
    if phase and call:
        counts[phase][call.group(1)] += 1
# The phase after the last marker runs on into the engine's close.
names = sorted({n for c in counts.values() for n in c}, key=lambda n: -sum(c[n] for c in counts.values()))
shown = names[:5]
print("| Operation | " + " | ".join(shown) + " | other | all |")
print("|---" * (len(shown) + 3) + "|")
for phase, c in counts.items():
    ops = operations[phase]
    other = sum(v for n, v in c.items() if n not in shown)
    cells = ["%.2f" % (c[n] / ops) for n in shown]
    print("| %s | %s | %.2f | %.2f |" % (phase, " | ".join(cells), other / ops, sum(c.values()) / ops))
PY
