// The environment variables the program reads, in one table: each with its
// name, what it means and what holds when it is not set. Every variable is
// read once, at the first question after start-up, and answered from that
// reading afterwards; nothing else in the program calls getenv (except a
// test script's "#$NAME" line, which types the variable the script names,
// and RT_GETENV, which reads the variable ILF code names).
// The README's list of variables is the table's (a test compares them).
#pragma once

#include <cstdint>
#include <span>

namespace vorn {

enum class EnvVar : uint8_t {
  vornpath,
  sa_path,
  vornuser,
  term,
  keymap,
  terminal,
  key_file,
  tst_dir,
  script_out,
  script_hidden,
  script_in,
  script_step,
  ini,
  home,
  keaterm,
  msg,
  sys_err_log,
  pd_signs,
  masks_184,
  alignment_200,
  part_seg,
  max_files,
  mapped_reads,
  preload_max,
  unixio_stats,
  unixio_procs,
  fd_cache_log,
  fd_cache_code,
  change_page,
  check_mem,
  zero_malloc,
  trailer_count,
  tmpdir,
  path,
  flat_dir,
  db_traps,
  dbg_vfy,
  old_pd_mul,
  packed_calc,
  unfused_code,
  allow_misaligns,
  ipc_184,
  access_all_files,
  summary_file,
  odbc_lib,
  sybase_database,
  sql_cmd,
  sql_passwords,
  connect_log,
  sql_msg,
  net_log,
  net_log_mask,
  net_headers,
  host_read_timeout,
  listen_pid,
  listen_fds,
  fail_at_write,
  stop_at_write,
  prt_script,
  keldran,
  no_0ad,
  no_0la,
  no_0db,
  no_0sa,
  run_mem,
  show_progress,
  session_cmd,
  tmux,
  trap_restruct,
  fail_restruct_struct,
  count,
};

struct EnvVarInfo {
  EnvVar id;
  const char* name;
  const char* meaning;
  const char* unset;          // what holds when the variable is not set
  bool test_harness = false;  // a setting for the tests, not for users
  bool named_by_script = false;  // not read here: a test script names the variable it types
};

// The table, in the order of EnvVar.
std::span<const EnvVarInfo> env_table();

// The variable's value as read; null when it is not set.
const char* env_value(EnvVar variable);
// Whether the variable is set (to anything, even empty).
inline bool env_is_set(EnvVar variable) { return env_value(variable) != nullptr; }
// The value when it is set and not empty, else null.
const char* env_text(EnvVar variable);

// Reads every variable of the table again: for tests, which set variables
// while the program runs. Texts answered before stay valid.
void env_reread();

}  // namespace vorn
