#!/bin/bash
# What a process's size costs at every start: a subroutine whose event point
# holds N IF statements (each with a SET on its true branch), built by
# vornseed, then started headless N times over (load, relocation, the run of
# its statements, the end), beside a subroutine of one IF. Printed per N: the
# seed's CPU seconds (the build included), and the median CPU milliseconds
# and peak resident megabytes of a start, with the plain process's figures
# and the load average.
#
# Usage: bench/process_load.sh [build directory [runs [N...]]]
#        (default: build, 3 runs, N = 1000 10000 50000)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
((${#sizes[@]})) || sizes=(1000 10000 50000)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d /tmp/vorn-process-load-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT INT TERM

# The sources of data/ with the subroutines SMALL (one IF) and BIG (n IFs).
prepare() {
  local n=$1
  rm -rf "$dir/data" "$dir/root"
  cp -r "$source_dir/data" "$dir/data"
  python3 - "$n" "$dir/data/demo" <<'EOF'
import sys
n, demo = int(sys.argv[1]), sys.argv[2]
with open(f"{demo}/bench-processes.rec", "w") as f:
    f.write("file = PROCESS\nappl = DEM\nver = 01\ndefault.keep = 1\n")
    for name, stamp in (("SMALL", 17), ("BIG", 18)):
        f.write(f"\nproc_type = 6\nproc_name = {name}\ntitle = {name}\nname_stamp = 9100 {stamp}\n")
with open(f"{demo}/bench-statements.ilf", "w") as f:
    f.write("file = STMT\nappl = DEM\nver = 01\n")
    for name, count in (("SMALL", 1), ("BIG", n)):
        f.write(f"\nproc_type = 6\nproc_name = {name}\nevent_point = 1\n")
        for i in range(count):
            f.write(f'line = "      IF       --- MODE                       EQ     {i % 9}"\n')
            f.write('line = "T     SET      --- DEFINE ROW                 =  --- MODE"\n')
EOF
}

# CPU milliseconds and peak kilobytes of one start of the named process.
start_once() {
  env -i PATH=/usr/bin:/bin HOME="$dir" VORN_INI="$dir/vorn.ini" VORNPATH="$dir/root" VORN_TERMINAL=headless \
    TERM=vorn-test VORN_KEY_FILE="$dir/keys" \
    /usr/bin/time -f '%U %S %M' -o "$dir/time" "$build/vorn" -d=DM1 -a=DEM -t=SUBROUTINE "-p=$1" \
    </dev/null >/dev/null 2>&1 || true
  local user sys kb
  read -r user sys kb < <(tail -1 "$dir/time")
  echo "$(python3 -c "print(round(($user + $sys) * 1000))") $kb"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

: >"$dir/keys"
printf '%-8s %10s %14s %12s %14s %12s\n' "N" "seed CPU s" "start CPU ms" "start MB" "plain CPU ms" "plain MB"
for n in "${sizes[@]}"; do
  prepare "$n"
  if ! /usr/bin/time -f '%U %S' -o "$dir/seed.time" "$build/vornseed" --data "$dir/data" "$dir/root" \
       >"$dir/seed.log" 2>&1; then
    echo "bench_process_load: the seed of N = $n failed:" && tail -3 "$dir/seed.log" && exit 1
  fi
  read -r seed_user seed_sys < <(tail -1 "$dir/seed.time")
  : >"$dir/big" && : >"$dir/small"
  for ((r = 0; r < runs; ++r)); do
    start_once BIG >>"$dir/big"
    start_once SMALL >>"$dir/small"
  done
  printf '%-8s %10s %14s %12s %14s %12s\n' "$n" "$(python3 -c "print(round($seed_user + $seed_sys, 2))")" \
    "$(cut -d' ' -f1 "$dir/big" | median)" "$(cut -d' ' -f2 "$dir/big" | median | awk '{printf "%.1f", $1 / 1024}')" \
    "$(cut -d' ' -f1 "$dir/small" | median)" "$(cut -d' ' -f2 "$dir/small" | median | awk '{printf "%.1f", $1 / 1024}')"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
