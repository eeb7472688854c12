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
#   list            vorn: DEMO MENU 8 (the customer list read through the
#                   Query BY REGION: the customers with a region, in region
#                   order; its first window shown), END back out
#                   sqlite3: the first window's customers (number, name,
#                   region, city) with a region, in region and key order
#   report alone    vorn: the same report started on its own ("vorn -d=DM1
#                   -a=DEM -t=OU -p=CUSTOMER REPORT", no menu and no query:
#                   the customers in key order), its preview ended by END at
#                   once, so the work is the print file and the first screen
#                   sqlite3: the same lines in customer order and their
#                   total, written to a file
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
# PostgreSQL as one more back end: where the server binaries (initdb),
# unixODBC and psqlODBC are installed and the script runs as root, a private
# cluster is made in the temporary directory (fsync off: the native files
# too reach the operating system, not the disk) and removed afterwards, and
# a third side runs the same vorn work on a root seeded from the same
# sources with the demo's CUSTOMER and ORDER on the server. The customers'
# table is put back from a copy before every run, outside the clock.
# Printed beside the others: its medians and PostgreSQL / native of both.
# VORN_BENCH_POSTGRES=0 leaves it out.
#
# With VORN_BENCH_LOCK_COST=1, RAISE BALANCE runs twice more beside the
# same SQLite times, with bench/skip_lock_calls.cpp preloaded: once without
# the whole-file lock calls (the writer's lock of each change), once without
# any lock call. A run is alone on its private copy, so nothing needed the
# locks; the rows show what the lock protocol's system calls cost.
#
# Usage: bench/application.sh [build directory [runs [N...]]]
#        (default: build, 3 runs, N = 20000)
# With VORN_BENCH_SMOKE=1 the results are checked to agree (the list's
# first window shows SQLite's rows, the loads hold the N customers, byte for
# byte the same records both ways, and SQLite's table N rows) and a run that does not agree fails; the times are printed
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
# GNU time's fields to the microsecond (a short run's CPU shows as 0.00 in
# hundredths).
timed=$source_dir/bench/run_timed.py
dir=$(mktemp -d /tmp/vorn-application-bench-XXXXXX)
pg_bin=$(dirname "$(ls -d /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1)")
pg_driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so
with_pg=0
if [[ ${VORN_BENCH_POSTGRES:-1} != 0 && -x $pg_bin/initdb && -r $pg_driver && $(id -u) == 0 ]]; then with_pg=1; fi
as_postgres() {
  runuser -u postgres -- "$@" >>"$dir/pg/commands.log" 2>&1 && return
  echo "bench/application.sh: $* failed:" >&2
  tail -n 20 "$dir/pg/commands.log" >&2
  return 1
}
cleanup() {
  if [[ -f $dir/pg/data/postmaster.pid ]]; then as_postgres "$pg_bin/pg_ctl" -D "$dir/pg/data" -m immediate -w stop || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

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
  if ((with_pg)); then prepare_postgres; fi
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
printf '1\n8\n#END\n#END\n#END\n' >"$dir/list.scr"
printf '#END\n' >"$dir/alone.scr"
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
# The rows of the list's first window, as many as it holds.
list_window_rows=6
cat >"$dir/list.sql" <<EOF
.output $dir/list.txt
select printf('%d %s %s %s', number, name, region, city) from customer where region <> ' '
  order by region, number limit $list_window_rows;
EOF
cat >"$dir/alone.sql" <<EOF
.output $dir/report.txt
select printf('%-8d %-22s %-6s %s%c         Account:      %s%c         Credit limit: %.2f%c         Customer since: %s',
  number, name, region, city, 10, account, 10, credit, 10, since) from customer order by number;
select printf('         Total:        %.2f', sum(credit)) from customer;
EOF

# The private cluster, its role and database, the ODBC files naming it and
# the engine's server password.
start_postgres() {
  # The server runs as postgres, which must reach its directory.
  chmod 711 "$dir"
  mkdir -p "$dir/pg/sock" && echo benchsuper >"$dir/pg/pwfile" && chown -R postgres:postgres "$dir/pg"
  as_postgres "$pg_bin/initdb" -N -D "$dir/pg/data" -U postgres -E SQL_ASCII --locale=C \
    --auth-local=trust --auth-host=scram-sha-256 --pwfile="$dir/pg/pwfile"
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  as_postgres "$pg_bin/pg_ctl" -D "$dir/pg/data" -w -t 60 -l "$dir/pg/server.log" \
    -o "-p $port -k $dir/pg/sock -c listen_addresses=127.0.0.1 -c fsync=off" start
  psql=("$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/pg/sock" -p "$port" -U postgres)
  as_postgres "${psql[@]}" -c "create role vorn_bench login password 'benchpw'"
  as_postgres "${psql[@]}" -c "create database vorn owner vorn_bench encoding 'SQL_ASCII' lc_collate 'C' lc_ctype 'C' template template0"
  printf '[VornPostgres]\nDriver=%s\nDontDLClose=1\n' "$pg_driver" >"$dir/odbcinst.ini"
  printf '[vorn_bench]\nDriver=VornPostgres\nServername=127.0.0.1\nDatabase=vorn\nPort=%s\nConnSettings=set client_encoding to '"'"'SQL_ASCII'"'"'\n' \
    "$port" >"$dir/odbc.ini"
  printf '%s:benchpw\n' "$(id -un)" >"$dir/sql-passwords" && chmod 600 "$dir/sql-passwords"
  pg_env=(ODBCSYSINI="$dir" ODBCINI="$dir/odbc.ini" VORN_SQL_PASSWORDS="$dir/sql-passwords")
}
pg_sql() { as_postgres "${psql[@]}" -d vorn -c "$1"; }

# The same sources with CUSTOMER and ORDER on the server: vornseed makes
# their tables and loads them; a copy of the customers is kept to put them
# back before every run.
prepare_postgres() {
  rm -rf "$dir/pg-data" "$dir/pg-root"
  cp -r "$dir/data" "$dir/pg-data"
  python3 - "$dir/pg-data/demo" <<'EOF'
import sys
demo = sys.argv[1]
text = open(demo + "/sysdir.rec").read()
for name in ("CUSTOMER", "ORDER"):
    entry = f"appl = DEM\nname = {name}\n"
    assert entry in text, name
    text = text.replace(entry, entry + "fms_code = 4\nsettings_name = BENCH SQL\n", 1)
open(demo + "/sysdir.rec", "w").write(text)
open(demo + "/sysdflt.rec", "w").write(
    "file = SYSDFLT\n\nsettings_name = BENCH SQL\nfms_code = 4\n"
    'fms_group = "dsn=vorn_bench:login_name=vorn_bench:login_pwd=$pwd($uname):"\n')
EOF
  pg_sql 'drop table if exists customer, "order", customer_base'
  env "${pg_env[@]}" "$vornseed" --data "$dir/pg-data" "$dir/pg-root" >"$dir/pg-seed.log" 2>&1
  pg_sql 'create table customer_base as select * from customer'
}
reset_postgres() {
  pg_sql 'truncate customer; insert into customer select * from customer_base' && pg_sql 'vacuum analyze customer'
}

# The options vorn starts with for a script: the report alone is started
# by name, the other works from the menus.
starting_options() {
  [[ $1 == */alone.scr ]] && printf '%s\n' -d=DM1 -a=DEM -t=OU "-p=CUSTOMER REPORT"
  return 0
}

# Runs one side once: "wall cpu" in seconds.
# run_vorn script [root [variable=value...]]: on the root given (the native
# one by default), with the variables given besides the run's own.
run_vorn() {
  local script=$1 root=${2:-$dir/root}
  shift $(($# > 2 ? 2 : $#))
  local options
  mapfile -t options < <(starting_options "$script")
  rm -rf "$dir/run" "$dir/tst" && cp -r "$root" "$dir/run" && mkdir "$dir/tst"
  "$timed" "$dir/time" env -i "$@" PATH=/usr/bin:/bin HOME="$dir" VORNPATH="$dir/run" \
    VORN_TERMINAL=headless TERM=vorn-test VORN_PRT_SCRIPT="$dir/print" VORN_SCRIPT_IN="$script" \
    VORN_TST_DIR="$dir/tst" "$vorn" "${options[@]}" >/dev/null 2>&1 || true
  # A run that met an error measures nothing.
  if grep -qs "System Error" "$dir"/tst/actual/*; then
    echo "bench/application.sh: $script met a system error on the screen (see $dir/tst)" >&2
    trap - EXIT
    exit 2
  fi
  awk '{ printf "%s %.4f\n", $1, $2 + $3 }' "$dir/time"
}
run_sqlite() {
  local script=$1
  cp "$dir/base.db" "$dir/run.db"
  "$timed" "$dir/time" sqlite3 "$dir/run.db" ".read $script" >/dev/null 2>&1
  awk '{ printf "%s %.4f\n", $1, $2 + $3 }' "$dir/time"
}

# The CPU seconds this cluster's processes have used so far (the postmaster
# and its children), those of sessions that ended included.
server_cpu() {
  python3 - "$(head -1 "$dir/pg/data/postmaster.pid")" <<'EOF'
import os, sys
tick, master, total = os.sysconf("SC_CLK_TCK"), sys.argv[1], 0
children = open(f"/proc/{master}/task/{master}/children").read().split()
for pid in [master] + children:
    try:
        f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    except OSError:
        continue
    total += int(f[11]) + int(f[12]) + (int(f[13]) + int(f[14]) if pid == master else 0)
print(f"{total / tick:.3f}")
EOF
}
# One run on the server's root: "wall cpu server-cpu".
run_postgres() {
  reset_postgres
  local before after times
  before=$(server_cpu)
  times=$(run_vorn "$1" "$dir/pg-root" "${pg_env[@]}")
  after=$(server_cpu)
  echo "$times $(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.3f", a - b }')"
}
# The seed of the root with the customers (data), or of the shipped demo.
run_seed() {
  local data=$1
  rm -rf "$dir/seeded"
  "$timed" "$dir/time" "$vornseed" --data "$data" "$dir/seeded" >"$dir/seed.log" 2>&1
  awk '{ printf "%s %.4f\n", $1, $2 + $3 }' "$dir/time"
}
# The customer file made again from its flat form.
run_load() {
  rm -rf "$dir/run" && cp -r "$dir/root" "$dir/run" && rm -f "$dir/run/$customers_dat".*
  cp "$dir/customers.flat" "$dir/run/$customers_dat"
  "$timed" "$dir/time" env VORNPATH="$dir/run" "$vorn" -i="$dir/run/$customers_dat" \
    >"$dir/load.log" 2>&1
  awk '{ printf "%s %.4f\n", $1, $2 + $3 }' "$dir/time"
}
run_import() {
  rm -f "$dir/import.db"
  "$timed" "$dir/time" sqlite3 "$dir/import.db" \
    "create table customer (number integer primary key, name text, region text, city text, account text,
                            credit numeric, since text) without rowid;" ".mode csv" ".import $dir/customers.csv customer"
  awk '{ printf "%s %.4f\n", $1, $2 + $3 }' "$dir/time"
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

# The smoke form's check of the list: its first window (the rows between
# the window's frame lines of the list's screen, blanks squeezed) shows the
# rows SQLite selected, in the same order.
check_list() {
  local screen=$dir/tst/actual/screen.002
  awk '/^-----1--Customers/ { inside = 1; next } /^-------/ { inside = 0 } inside {
         $1 = $1; if ($0 != "") print }' "$screen" >"$dir/list.vorn.txt"
  cmp -s "$dir/list.vorn.txt" "$dir/list.txt" || {
    echo "bench/application.sh: the list's first window does not show SQLite's rows:" >&2
    diff "$dir/list.vorn.txt" "$dir/list.txt" >&2
    exit 1
  }
}

# The lock-cost rows (VORN_BENCH_LOCK_COST=1), beside the SQLite times of
# the raise just measured.
raise_without_locks() {
  local n=$1 skip
  [[ -f $dir/skip_lock_calls.so ]] ||
    c++ -O2 -shared -fPIC -o "$dir/skip_lock_calls.so" "$source_dir/bench/skip_lock_calls.cpp" -ldl
  local -A label=([whole]="raise -writer" [all]="raise -locks")
  for skip in whole all; do
    : >"$dir/skip.times"
    for ((r = 0; r < runs; ++r)); do
      run_vorn "$dir/raise.scr" "$dir/root" LD_PRELOAD="$dir/skip_lock_calls.so" VORN_BENCH_SKIP_LOCKS=$skip \
        >>"$dir/skip.times"
    done
    row "${label[$skip]}" "$n" "$dir/skip.times" "$dir/sqlite.times"
  done
}

# Prints a row: work, N, and the medians of vorn's and SQLite's times.
row() {
  local work=$1 n=$2 vorn_times=$3 sqlite_times=$4
  local vw vc sw sc
  vw=$(cut -d' ' -f1 "$vorn_times" | median) vc=$(cut -d' ' -f2 "$vorn_times" | median)
  sw=$(cut -d' ' -f1 "$sqlite_times" | median) sc=$(cut -d' ' -f2 "$sqlite_times" | median)
  awk -v w="$work" -v n="$n" -v vw="$vw" -v vc="$vc" -v sw="$sw" -v sc="$sc" 'BEGIN {
    printf "%-14s %8d %12.3f %12.3f %12.3f %12.3f %10.1f %10.1f\n", w, n, vw, vc, sw, sc,
           (sw > 0 ? vw / sw : 0), (sc > 0 ? vc / sc : 0) }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if ((with_pg)); then start_postgres; fi
echo "bench/application.sh: $runs runs a side, in turns; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-14s %8s %12s %12s %12s %12s %10s %10s\n' work N "vorn wall" "vorn cpu" "sqlite wall" "sqlite cpu" "wall ours/" "cpu ours/"
pg_lines=()
for n in "${sizes[@]}"; do
  prepare "$n"
  for work in raise report alone list; do
    : >"$dir/vorn.times" && : >"$dir/sqlite.times" && : >"$dir/pg.times"
    for ((r = 0; r < runs; ++r)); do
      run_vorn "$dir/$work.scr" >>"$dir/vorn.times"
      run_sqlite "$dir/$work.sql" >>"$dir/sqlite.times"
      if ((with_pg)); then run_postgres "$dir/$work.scr" >>"$dir/pg.times"; fi
    done
    if [[ $work == list && ${VORN_BENCH_SMOKE:-0} == 1 ]]; then check_list; fi
    row "$work" "$n" "$dir/vorn.times" "$dir/sqlite.times"
    if [[ $work == raise && ${VORN_BENCH_LOCK_COST:-0} == 1 ]]; then raise_without_locks "$n"; fi
    if ((with_pg)); then
      vw=$(cut -d' ' -f1 "$dir/vorn.times" | median) vc=$(cut -d' ' -f2 "$dir/vorn.times" | median)
      pw=$(cut -d' ' -f1 "$dir/pg.times" | median) pc=$(cut -d' ' -f2 "$dir/pg.times" | median)
      ps=$(cut -d' ' -f3 "$dir/pg.times" | median)
      pg_lines+=("$(awk -v w="$work" -v n="$n" -v vw="$vw" -v vc="$vc" -v pw="$pw" -v pc="$pc" -v ps="$ps" 'BEGIN {
        printf "%-14s %8d %12.3f %12.3f %12.3f %12.3f %12.3f %10.1f %10.1f\n", w, n, pw, pc, ps, vw, vc,
               (vw > 0 ? pw / vw : 0), (vc > 0 ? pc / vc : 0) }')")
    fi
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
  awk -v w="$shipped_wall" -v c="$shipped_cpu" '{ printf "%.4f %.4f\n", $1 - w, $2 - c }' "$dir/seed.times" >"$dir/seed_load.times"
  row "seed load" "$n" "$dir/seed_load.times" "$dir/sqlite.times"
  row "load -i" "$n" "$dir/load.times" "$dir/sqlite.times"
done
if ((with_pg)); then
  echo "PostgreSQL $("$pg_bin/postgres" --version | awk '{ print $3 }'), the same vorn work with CUSTOMER and ORDER on the server:"
  printf '%-14s %8s %12s %12s %12s %12s %12s %10s %10s\n' work N "pg wall" "engine cpu" "server cpu" "native wall" \
    "native cpu" "wall pg/" "cpu pg/"
  printf '%s\n' "${pg_lines[@]}"
fi
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
