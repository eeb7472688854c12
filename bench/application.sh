#!/bin/bash
# The work a user runs on the demo with N customers, beside SQLite's CLI
# (sqlite3) doing the same work on the same customers:
#
#   raise balance   vorn: VORN MENU 1, DEMO MENU 7, BATCH MENU 1 (RAISE
#                   BALANCE: every credit limit up by 100.00, a line per
#                   customer in the action log, the log shown), END back out
#                   sqlite3: a log row per customer and the update in one
#                   transaction, the log read back in key order
#   report          vorn: DEMO MENU 4 (the customer report, by region with
#                   totals, previewed through PRINT ON SCREEN and handed to a
#                   print script that takes it as it is), END back out
#                   sqlite3: the same lines (customer, account, limit, date)
#                   by region with region totals, written to a file
#   seed            vorn: vornseed makes the whole root from data/ with the N
#                   customers as a DATA source; "seed load" is that less a
#                   seed of the shipped demo (10 customers): the load alone
#                   sqlite3: the CSV of the customers .import-ed into a new
#                   WITHOUT ROWID table (the same for both rows)
#   load -i         vorn: "vorn -i=" makes the customer file (keyed, as the
#                   root describes it) from its flat file of N records
#                   sqlite3: as for the seed
#
# Each side starts from a copy of the same data made before the clock runs
# (a root seeded by vornseed from data/ with the generated customers; a
# SQLite database, WITHOUT ROWID, loaded with them), so only the work is
# measured, start-up included on both sides. Runs take turns; printed per
# work and N: the median wall and CPU seconds of each side and ours /
# SQLite of both medians, with the load average.
#
# Usage: bench/application.sh [build directory [runs [N...]]]
#        (default: build, 3 runs, N = 20000)
# With VORN_BENCH_SMOKE=1 the results are checked to agree (the loads hold
# the N customers, byte for byte the same records both ways, and SQLite's
# table N rows) and a run that does not agree fails; the times are printed
# but not judged.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
((${#sizes[@]})) || sizes=(20000)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
vorn=$build/vorn
vornseed=$build/vornseed
dir=$(mktemp -d /tmp/vorn-application-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT INT TERM

# The customers as seed source, and as the SQLite side's CSV.
make_customers() {
  local n=$1
  python3 - "$n" "$dir/data/demo/data-customers.rec" "$dir/customers.csv" <<'EOF'
import sys
n, seed, csv = int(sys.argv[1]), sys.argv[2], sys.argv[3]
regions = ["NO", "SO", "EA", "WE"]
rec = ["file = DATA", "db = DM1", "appl = DEM", "ver = 01", "name = CUSTOMER", ""]
rows = []
for i in range(1, n + 1):
    name, region, city = f"Customer {i}", regions[i % 4], f"Town {i % 97}"
    account, limit = f"AC{i % 10000:04d}", f"{1000 + i % 5000}.00"
    rec += [f"field = CUSTOMER NUMBER: {i}", f"field = CUSTOMER NAME: {name}",
            f"field = CUSTOMER REGION: {region}", f"field = CUSTOMER CITY: {city}",
            f"field = ACCOUNT REF: {account}", f"field = CREDIT LIMIT: {limit}",
            "field = START DATE: 19951210", ""]
    rows.append(f"{i},{name},{region},{city},{account},{limit},19951210")
open(seed, "w").write("\n".join(rec))
open(csv, "w").write("\n".join(rows) + "\n")
EOF
}

customers_dat=DM1/DEM/Data/CUSTOMER
prepare() {
  local n=$1
  rm -rf "$dir/data" "$dir/root" "$dir/base.db" "$dir/customers.flat"
  cp -r "$source_dir/data" "$dir/data"
  make_customers "$n"
  "$vornseed" --data "$dir/data" "$dir/root" >"$dir/seed.log" 2>&1
  # The customer file's flat form, for the load by "vorn -i=".
  VORNPATH="$dir/root" VORN_FLAT_DIR="$dir" "$vorn" -e="$dir/root/$customers_dat" >/dev/null
  mv "$dir/CUSTOMER" "$dir/customers.flat"
  sqlite3 "$dir/base.db" <<EOF
create table customer (number integer primary key, name text, region text, city text, account text,
                       credit numeric, since text) without rowid;
create index customer_region on customer (region, number);
create table alog (log_id integer, record_id integer, proc text, phase text, file text, ident text,
                   message text, primary key (log_id, record_id)) without rowid;
.mode csv
.import $dir/customers.csv customer
EOF
}

printf '1\n7\n1\n#END\n#END\n#END\n#END\n' >"$dir/raise.scr"
printf '1\n4\n#END\n#END\n#END\n' >"$dir/report.scr"
printf '#!/bin/sh\nexit 0\n' >"$dir/print" && chmod +x "$dir/print"
cat >"$dir/raise.sql" <<'EOF'
begin;
insert into alog select 1, row_number() over (order by number), 'RAISE BALANCE', 'Record', 'CUSTOMER', number,
  'Credit limit raised by 100.00' from customer order by number;
update customer set credit = credit + 100;
commit;
.output /dev/null
select * from alog order by log_id, record_id;
delete from alog;
EOF
cat >"$dir/report.sql" <<EOF
.output $dir/report.txt
select printf('REGION %s', region) from (select distinct region from customer) order by region;
select printf('%-8d %-22s %-6s %s%c         Account:      %s%c         Credit limit: %.2f%c         Customer since: %s',
  number, name, region, city, 10, account, 10, credit, 10, since) from customer order by region, number;
select printf('         Region total: %.2f', sum(credit)) from customer group by region order by region;
EOF

# Runs one side once: "wall cpu" in seconds.
run_vorn() {
  local script=$1
  rm -rf "$dir/run" "$dir/tst" && cp -r "$dir/root" "$dir/run" && mkdir "$dir/tst"
  /usr/bin/time -f "%e %U %S" -o "$dir/time" env -i PATH=/usr/bin:/bin HOME="$dir" VORNPATH="$dir/run" \
    VORN_TERMINAL=headless TERM=vorn-test VORN_PRT_SCRIPT="$dir/print" VORN_SCRIPT_IN="$script" \
    VORN_TST_DIR="$dir/tst" "$vorn" >/dev/null 2>&1 || true
  # A run that met an error measures nothing.
  if grep -qs "System Error" "$dir"/tst/actual/*; then
    echo "bench/application.sh: $script met a system error on the screen (see $dir/tst)" >&2
    trap - EXIT
    exit 2
  fi
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$dir/time"
}
run_sqlite() {
  local script=$1
  cp "$dir/base.db" "$dir/run.db"
  /usr/bin/time -f "%e %U %S" -o "$dir/time" sqlite3 "$dir/run.db" ".read $script" >/dev/null 2>&1
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$dir/time"
}

# The seed of the root with the customers (data), or of the shipped demo.
run_seed() {
  local data=$1
  rm -rf "$dir/seeded"
  /usr/bin/time -f "%e %U %S" -o "$dir/time" "$vornseed" --data "$data" "$dir/seeded" >"$dir/seed.log" 2>&1
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$dir/time"
}
# The customer file made again from its flat form.
run_load() {
  rm -rf "$dir/run" && cp -r "$dir/root" "$dir/run" && rm -f "$dir/run/$customers_dat".*
  cp "$dir/customers.flat" "$dir/run/$customers_dat"
  /usr/bin/time -f "%e %U %S" -o "$dir/time" env VORNPATH="$dir/run" "$vorn" -i="$dir/run/$customers_dat" \
    >"$dir/load.log" 2>&1
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$dir/time"
}
run_import() {
  rm -f "$dir/import.db"
  /usr/bin/time -f "%e %U %S" -o "$dir/time" sqlite3 "$dir/import.db" \
    "create table customer (number integer primary key, name text, region text, city text, account text,
                            credit numeric, since text) without rowid;" ".mode csv" ".import $dir/customers.csv customer"
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$dir/time"
}

# The smoke form's check: both loads hold the N customers, record for
# record the same, in files the verifier passes, and SQLite's table N rows.
check_loads() {
  local n=$1
  grep -q " - $n records\$" "$dir/load.log" || { echo "bench/application.sh: vorn -i did not load $n records" >&2; exit 1; }
  local root
  for root in "$dir/run" "$dir/seeded"; do
    VORNPATH="$root" "$vorn" -v="$root/$customers_dat" >&2 ||
      { echo "bench/application.sh: the customer file of $root fails verification" >&2; exit 1; }
  done
  mkdir -p "$dir/check"
  VORNPATH="$dir/run" VORN_FLAT_DIR="$dir/check" "$vorn" -e="$dir/run/$customers_dat" >/dev/null
  cmp -s "$dir/check/CUSTOMER" "$dir/customers.flat" ||
    { echo "bench/application.sh: the records loaded by vorn -i are not those of the seed" >&2; exit 1; }
  [[ $(sqlite3 "$dir/import.db" "select count(*) from customer") == "$n" ]] ||
    { echo "bench/application.sh: sqlite3 did not import $n rows" >&2; exit 1; }
}

# Prints a row: work, N, and the medians of vorn's and SQLite's times.
row() {
  local work=$1 n=$2 vorn_times=$3 sqlite_times=$4
  local vw vc sw sc
  vw=$(cut -d' ' -f1 "$vorn_times" | median) vc=$(cut -d' ' -f2 "$vorn_times" | median)
  sw=$(cut -d' ' -f1 "$sqlite_times" | median) sc=$(cut -d' ' -f2 "$sqlite_times" | median)
  awk -v w="$work" -v n="$n" -v vw="$vw" -v vc="$vc" -v sw="$sw" -v sc="$sc" 'BEGIN {
    printf "%-14s %8d %12.2f %12.2f %12.2f %12.2f %10.1f %10.1f\n", w, n, vw, vc, sw, sc,
           (sw > 0 ? vw / sw : 0), (sc > 0 ? vc / sc : 0) }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "bench/application.sh: $runs runs a side, in turns; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-14s %8s %12s %12s %12s %12s %10s %10s\n' work N "vorn wall" "vorn cpu" "sqlite wall" "sqlite cpu" "wall ours/" "cpu ours/"
for n in "${sizes[@]}"; do
  prepare "$n"
  for work in raise report; do
    : >"$dir/vorn.times" && : >"$dir/sqlite.times"
    for ((r = 0; r < runs; ++r)); do
      run_vorn "$dir/$work.scr" >>"$dir/vorn.times"
      run_sqlite "$dir/$work.sql" >>"$dir/sqlite.times"
    done
    row "$work" "$n" "$dir/vorn.times" "$dir/sqlite.times"
  done
  : >"$dir/seed.times" && : >"$dir/shipped.times" && : >"$dir/load.times" && : >"$dir/sqlite.times"
  for ((r = 0; r < runs; ++r)); do
    run_seed "$source_dir/data" >>"$dir/shipped.times"
    run_seed "$dir/data" >>"$dir/seed.times"
    run_load >>"$dir/load.times"
    run_import >>"$dir/sqlite.times"
  done
  [[ ${VORN_BENCH_SMOKE:-0} == 1 ]] && check_loads "$n"
  row seed "$n" "$dir/seed.times" "$dir/sqlite.times"
  # The seed's load alone: each run's time less the median of the shipped seed's.
  shipped_wall=$(cut -d' ' -f1 "$dir/shipped.times" | median) shipped_cpu=$(cut -d' ' -f2 "$dir/shipped.times" | median)
  awk -v w="$shipped_wall" -v c="$shipped_cpu" '{ printf "%.3f %.3f\n", $1 - w, $2 - c }' "$dir/seed.times" >"$dir/seed_load.times"
  row "seed load" "$n" "$dir/seed_load.times" "$dir/sqlite.times"
  row "load -i" "$n" "$dir/load.times" "$dir/sqlite.times"
done
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
