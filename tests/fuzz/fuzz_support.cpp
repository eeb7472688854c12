/*
 * Shared ground for the fuzz targets: it brings the engine up in layers, cuts an input's bytes
 * into values, and writes inputs out as files. The start functions do their work once per process
 * and build on one another: compiler and conversion layer start the file manager, which starts the
 * engine. State set up this way outlives a single input, so per-input files go under one scratch
 * directory that can be emptied between runs. Broken expectations end in a trap or an abort, which
 * the fuzzer reports as a crash.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/error_window.h"
#include "core/pool_memory.h"
#include "conversions/conversion_block.h"
#include "core/core_hooks.h"
#include "files/front/driver_selection.h"
#include "compiler/process_build/process_build.h"
#include "files/front/file_manager.h"
#include "files/memory/memory_file_driver.h"
#include "files/native/native_driver.h"
#include "interpreter/error_display.h"
#include "net/wire_transport.h"
#include "platform/environment.h"
#include "platform/sockets.h"
#include "session/token_cache.h"
#include "dictionary/file_descriptions.h"
#include "files/front/record_access.h"

namespace vorn::fuzz {

void start_engine() {
  static bool started = false;
  if (started) return;
  started = true;
  ctl_fill_defaults();
  reset_error_reporting();
  set_error_window_host(nullptr);
  mm_init();
  install_token_cache();  // cv_init starts it
  set_sys_err_sink([](const SysErrReport&) {});
}

// The first call decides for the whole process whether native files are on; a later call with
// another value returns at once. A target that needs them must therefore ask before starting the
// compiler or conversion layer, since both pass false.
void start_file_manager(bool native_files) {
  static bool started = false;
  if (started) return;
  started = true;
  core_hooks = CoreHooks{};
  core_hooks.mm_fill_vector = mm_fill_vector;
  core_hooks.fm_clr_scope = fm_clr_scope;
  start_engine();
  file_systems = default_file_systems();
  if (native_files) {
    const std::string& root = scratch_dir();
    ctl.data_path = {static_cast<uint16_t>(root.size()), root.c_str()};
    file_systems.native = DriverStart{u_init, &u_vector};
  }
  if (!fm_init()) std::abort();
}

void start_compiler() {
  static bool started = false;
  if (started) return;
  started = true;
  start_file_manager(false);
  rt_cmpl_err();
}

// Returns whether the build succeeded. After a failed build it traps if a sub-file slot or the
// statement code file is still set, so a leaked file shows up as a crash.
bool build_design_process(pc& p, const uint8_t* dproc) {
  std::memcpy(p.application, "0DN", 3);
  std::memcpy(p.version, "00", 2);
  p.dproc = dproc;
  p.sub_file_level = ctl.sys_level;
  if (run_at_new_level(p)) return true;
  for (const SubFileRef& f : pc_sub_files(p))
    if (*f.slot) __builtin_trap();
  if (p.stmt.code_file) __builtin_trap();
  return false;
}

void start_conversion_layer() {
  static bool started = false;
  if (started) return;
  started = true;
  start_file_manager(false);
  cv_init();
}

// The counter runs on across inputs, giving directories 1, 2, 3 and so on, so a path is not reused
// within the process even though the earlier directory is deleted.
void fresh_data_root() {
  // The text stays where the control block points at it.
  static std::string root;
  static unsigned inputs = 0;
  clear_scratch_dir();
  root = scratch_dir() + "/" + std::to_string(++inputs);
  std::filesystem::create_directory(root);
  ctl.data_path = {static_cast<uint16_t>(root.size()), root.c_str()};
}

// A record whose write is refused is skipped and the rest still go in; the result tells only
// whether the file was created and closed. The views added to kept point into the caller's bytes.
bool write_records(fdb& fd, const std::vector<std::string_view>& records, std::vector<std::string_view>* kept) {
  (void)fm_scratch(fd, 0);  // a file that is not there yet is no fault
  if (!fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn | fm_option::kNoStructFile, 2,
                 0))
    return false;
  // An empty record is none: length 0 would ask for the file's whole one.
  for (std::string_view r : records)
    if (!r.empty() && write_from(fd.arb, reinterpret_cast<const uint8_t*>(r.data()), static_cast<uint16_t>(r.size())) && kept)
      kept->push_back(r);
  return fm_close(fd.arb, 0);
}

SocketPeer::SocketPeer(const uint8_t* data, size_t size) {
  if (!socket_pair(fds_)) {
    fds_[0] = fds_[1] = -1;
    return;
  }
  // The thread reads the caller's data directly, so those bytes must outlive this object. Shutting
  // down the send side gives the reader an end of stream, and the loop then drains its replies so
  // that its sends do not block on a full buffer.
  peer_ = std::thread([this, data, size] {
    writen(fds_[1], size, data);
    socket_shutdown_send(fds_[1]);
    uint8_t sink[4096];
    while (socket_recv(fds_[1], sink, sizeof sink) > 0) {
    }
  });
}

SocketPeer::~SocketPeer() {
  if (!ok()) return;
  // Closing the reader's end ends the drain and a send left waiting.
  socket_close(fds_[0]);
  peer_.join();
  // Closed only after the join, because the thread uses this descriptor until it returns.
  socket_close(fds_[1]);
}

// Past the end it gives 0 and stays put, so number reads need no length check.
uint8_t Input::byte() { return pos_ < size_ ? data_[pos_++] : 0; }

uint16_t Input::u16() {
  // Read in its own statement to fix the order: bytes 34 12 (hex) give 0x1234.
  const uint16_t low = byte();
  return static_cast<uint16_t>(low | (byte() << 8));
}

uint32_t Input::u32() {
  const uint32_t low = u16();
  return low | (static_cast<uint32_t>(u16()) << 16);
}

// The separator is consumed but not returned: "ab,cd" split at the comma gives "ab" and leaves
// "cd". Without one, all that is left is returned.
std::string_view Input::part(char separator) {
  const char* begin = reinterpret_cast<const char*>(data_) + pos_;
  const void* found = std::memchr(begin, separator, size_ - pos_);
  const size_t n = found ? static_cast<size_t>(static_cast<const char*>(found) - begin) : size_ - pos_;
  pos_ += n + (found ? 1 : 0);
  return {begin, n};
}

// The view may be shorter than n and points into the input, so callers copy its own size, not n.
std::string_view Input::take(size_t n) {
  n = std::min(n, size_ - pos_);
  const char* begin = reinterpret_cast<const char*>(data_) + pos_;
  pos_ += n;
  return {begin, n};
}

std::string_view Input::rest() { return take(size_ - pos_); }

namespace {

// The directory's name where exit handlers can still read it.
char scratch_name[256];

}  // namespace

const std::string& scratch_dir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || pattern.size() >= sizeof scratch_name) std::abort();
    std::memcpy(scratch_name, pattern.c_str(), pattern.size() + 1);
    setenv("VORNPATH", pattern.c_str(), 1);
    env_reread();
    // Removed when the fuzzer ends (it ends through exit).
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(scratch_name), ec);
    });
    return pattern;
  }();
  return dir;
}

// Empties the directory but keeps it, so the path from scratch_dir stays usable.
void clear_scratch_dir() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_dir(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Cuts the input into 1016-byte records: 2000 bytes make two, the second holding 984 input bytes
// and 32 zeros. True means the file was created; a refused write merely ends the loop.
bool write_struct_input(const uint8_t* data, size_t size, const uint8_t* identity28, size_t max_records) {
  constexpr uint16_t kRecordLength = 1016;
  fdb st = fdb_template();
  name_data_file(st, std::span<const uint8_t, kFdbIdentitySize>(identity28, kFdbIdentitySize), kDirStruct);
  st.keys = nullptr;
  st.key_count = 0;
  st.org = kOrgPlain;
  st.rec_len = kRecordLength;
  const uint32_t options =
      fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoStructFile | fm_option::kNoDirectory;
  if (!fm_create(st, ctl.sys_level, 0, options, 15, 15) || !st.arb) return false;
  std::vector<uint8_t> record(kRecordLength);
  for (size_t at = 0, n = 0; at < size && n < max_records; at += kRecordLength, ++n) {
    const size_t part = std::min<size_t>(kRecordLength, size - at);
    std::fill(std::copy(data + at, data + at + part, record.begin()), record.end(), 0);
    if (!write_from(st.arb, record.data(), kRecordLength)) break;
  }
  (void)fm_close(st.arb, 0);  // the targets look for crashes; a close that fails is no finding
  return true;
}

// Bytes 0-3 are zero, 4-19 the text, 23-24 the second "01" and 25 the directory kind; the others
// stay blank.
std::array<uint8_t, 28> tst_orders_identity() {
  std::array<uint8_t, 28> id;
  std::memset(id.data(), ' ', id.size());
  std::memset(id.data(), 0, 4);
  std::memcpy(id.data() + 4, "TST01ORDERS     ", 16);
  std::memcpy(id.data() + 23, "01", 2);
  id[25] = kDirData;
  return id;
}

}  // namespace vorn::fuzz
