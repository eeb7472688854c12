#!/bin/sh
# Runs bench_sql_driver against a private PostgreSQL cluster: made with
# initdb in a temporary directory, started on a free port of 127.0.0.1 as
# the user "postgres" with fsync off (a committed change reaches the
# operating system, not the disk, as for the native files it is compared
# with), reached through unixODBC and psqlODBC, and removed afterwards.
# Needs root (for runuser), the PostgreSQL server binaries, unixODBC and
# psqlODBC ("odbc-postgresql").
#
# Usage: bench/sql_driver.sh [build directory [records [runs]]]
set -eu
build=${1:-build}
shift || true
bench=$(cd "$build" && pwd)/bench/bench_sql_driver
bin=$(dirname "$(ls -d /usr/lib/postgresql/*/bin/initdb | sort -V | tail -n 1)")
driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so
dir=$(mktemp -d /tmp/vorn-sql-bench-XXXXXX)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_postgres() { runuser -u postgres -- "$@" >>"$dir/pg.log" 2>&1; }
stop() {
  as_postgres "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop || true
  rm -rf "$dir"
}
trap stop EXIT INT TERM
mkdir -p "$dir/sock"
echo benchpw >"$dir/pwfile"
chown -R postgres:postgres "$dir"
as_postgres "$bin/initdb" -N -D "$dir/data" -U postgres -E SQL_ASCII --locale=C \
  --auth-local=trust --auth-host=scram-sha-256 --pwfile="$dir/pwfile"
as_postgres "$bin/pg_ctl" -D "$dir/data" -w -t 60 -l "$dir/server.log" \
  -o "-p $port -k $dir/sock -c listen_addresses=127.0.0.1 -c fsync=off" start
psql="$bin/psql -X -q -h $dir/sock -p $port -U postgres"
as_postgres $psql -c "create role vorn_bench login password 'benchpw'"
as_postgres $psql -c "create database vorn owner vorn_bench encoding 'SQL_ASCII' lc_collate 'C' lc_ctype 'C' template template0"
printf '[VornPostgres]\nDriver=%s\nDontDLClose=1\n' "$driver" >"$dir/odbcinst.ini"
printf '[vorn_bench]\nDriver=VornPostgres\nServername=127.0.0.1\nDatabase=vorn\nPort=%s\nConnSettings=set client_encoding to '"'"'SQL_ASCII'"'"'\n' \
  "$port" >"$dir/odbc.ini"
ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini VORN_BENCH_DSN=vorn_bench VORN_BENCH_USER=vorn_bench \
  VORN_BENCH_PASSWORD=benchpw "$bench" "$@"
