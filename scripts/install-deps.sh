#!/usr/bin/env bash
# Installs the Debian packages the engine and its tests need, when missing.
# Run as root on Debian 12; does nothing when everything is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev liblua5.4-dev
  libncurses-dev libffi-dev tmux
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql postgresql
  sqlite3 libsqlite3-dev libdb5.3-dev liblmdb-dev libabsl-dev
  clang libclang-rt-dev
  # lp, which the shipped print script "winprint" hands print files to.
  cups-client
  # A peer of bench_ilf_dispatch (its interpreter, luajit -joff); the
  # benchmark says so and goes on without it where it is missing.
  luajit
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
