/*
 * Builds data roots for tests by running the seed tool, and keeps finished seeds in a cache beside
 * the tool, so that a later call with the same sources needs only a copy. A hash of the sources
 * and of the tool names the cache entry; a lock directory lets one process seed while others poll
 * for the marker file that says the entry is complete. Fixtures are merged with data/ in a staging
 * directory, because the tool is handed a single --data directory. USER records go another way:
 * they are built in memory as blank-filled images and written through the engine into a root.
 */
#include "support/seeded_root.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/control_block.h"
#include "core/process_request.h"
#include "core/record_layout.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "session/user_passwords.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "support/program_run.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"

namespace vorn::test {

bool seed_data_root_fresh(const std::string& root) {
  const std::string data = std::string(VORN_SOURCE_DIR) + "/data";
  return run_program(VORNSEED_BINARY, "--data '" + data + "' '" + root + "'").status == 0;
}

bool seed_data_root(const std::string& root) {
  std::string error;
  return seed_data_root_with(root, {}, error);
}

namespace {

namespace fs = std::filesystem;

// FNV-1a over everything a seed depends on: every source file's path and
// bytes, and the seed tool's size and time.
uint64_t seed_key(const std::vector<fs::path>& dirs) {
  uint64_t h = 1469598103934665603ull;
  const auto add = [&h](std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  };
  for (const fs::path& dir : dirs) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
    // Directory iteration has no fixed order; unsorted, the same sources could hash to different
    // keys.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      // The path is taken relative to dir, so renaming a file changes the key but moving the whole
      // checkout does not.
      add(f.lexically_relative(dir).string());
      std::ifstream in(f, std::ios::binary);
      add(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
  }
  std::error_code ec;
  // Size and write time stand for the tool's bytes: a rebuilt tool gets a new key and so a new
  // cache entry.
  add(std::to_string(fs::file_size(VORNSEED_BINARY, ec)));
  add(std::to_string(fs::last_write_time(VORNSEED_BINARY, ec).time_since_epoch().count()));
  return h;
}

// The folder of data/ that holds the system's processes.
constexpr const char* kDataProcesses = "processes";

bool seed_into(const fs::path& target, const std::vector<fs::path>& dirs, const std::vector<std::string>& names,
               bool data_processes, std::string& error) {
  // Staging lies next to the target, not inside it: for /t/root it is /t/root.sources. Leftovers
  // are removed first, since fs::copy without an overwrite option fails on files that already
  // exist.
  const fs::path staging = target.string() + ".sources";
  std::error_code ec;
  fs::remove_all(staging, ec);
  fs::copy(dirs[0], staging, fs::copy_options::recursive, ec);
  if (!data_processes && !ec) fs::remove_all(staging / kDataProcesses, ec);
  // dirs[0] is data/ itself, so dirs[i] belongs to names[i - 1]: the fixture "orders" lands in
  // fixture-orders. Folders of their own keep equally named files of two fixtures apart.
  for (size_t i = 1; i < dirs.size() && !ec; ++i)
    fs::copy(dirs[i], staging / ("fixture-" + names[i - 1]), fs::copy_options::recursive, ec);
  if (ec) {
    error = "copying the sources: " + ec.message();
    return false;
  }
  const ProgramRun r = run_program(VORNSEED_BINARY, "--data '" + staging.string() + "' '" + target.string() + "'");
  fs::remove_all(staging, ec);
  // The tool's output is handed back on success too, so a non-empty error is no sign of failure;
  // the return value is.
  error = r.out + r.err;
  return r.status == 0;
}

}  // namespace

bool seed_data_root_with(const std::string& root, const std::vector<std::string>& fixtures, std::string& error,
                         bool data_processes) {
  std::vector<fs::path> dirs = {fs::path(VORN_SOURCE_DIR) / "data"};
  for (const std::string& f : fixtures) dirs.push_back(fs::path(VORN_SOURCE_DIR) / "tests/fixtures" / f);
  // A root seeded once from the same sources by the same tool is copied:
  // seeded into a directory of this process's own first, then renamed into
  // place, so that a test running beside this one never sees half a seed.
  char name[48];
  // The hash covers the sources but not data_processes, so the suffix keeps the two kinds of seed
  // apart. The longest name is 16 digits plus 14 characters and the terminator, 31 of the 48
  // bytes.
  std::snprintf(name, sizeof name, "%016llx%s", static_cast<unsigned long long>(seed_key(dirs)),
                data_processes ? "" : "-own-processes");
  const fs::path cache = fs::path(VORNSEED_BINARY).parent_path() / "test-seeds" / name;
  std::error_code ec;
  // The first test to get here seeds; the others wait for its seed (or,
  // should it never come, seed on their own).
  const fs::path lock = cache.string() + ".lock";
  fs::create_directories(cache.parent_path(), ec);
  // create_directory returns true only to the caller that really made the directory, which makes
  // it usable as a lock between processes.
  const bool seeding = fs::create_directory(lock, ec);
  // Waiting ends when the marker appears, when the lock goes (its holder finished or failed), or
  // after 1200 polls of 50 ms, about 60 seconds.
  for (int polls = 0; !seeding && polls < 1200 && !fs::exists(cache / "seeded") && fs::exists(lock); ++polls)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!fs::exists(cache / "seeded")) {
    const fs::path mine = cache.string() + "." + std::to_string(getpid());
    fs::create_directories(cache.parent_path(), ec);
    fs::remove_all(mine, ec);
    if (!seed_into(mine, dirs, fixtures, data_processes, error)) {
      if (seeding) fs::remove(lock, ec);
      return false;
    }
    // The marker is written before the rename, so it appears in the cache together with the
    // complete tree. Opening the stream is what creates the file.
    std::ofstream(mine / "seeded") << "";
    fs::rename(mine, cache, ec);  // fails when another test placed it first
    // After a successful rename nothing is left under this name; after a lost race this drops the
    // surplus seed.
    fs::remove_all(mine, ec);
  }
  if (seeding) fs::remove(lock, ec);
  fs::copy(cache, root, fs::copy_options::recursive, ec);
  // The marker belongs to the cache, not to a data root.
  fs::remove(fs::path(root) / "seeded", ec);
  if (ec) error = "copying the seeded root: " + ec.message();
  return !ec;
}

namespace {

// The file a source's header names ("file = X"), upper-case as written.
std::string header_file(const std::string& path) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // The first line that is neither blank nor a comment decides; if it does not start with
    // "file", the source counts as having no header. For "file = STMT" the value starts at 7 and
    // ends at 10, giving the four characters STMT.
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '#') continue;
    if (line.compare(at, 4, "file") != 0) return "";
    const size_t value = line.find_first_not_of(" \t=", at + 4);
    return value == std::string::npos ? "" : line.substr(value, line.find_last_not_of(" \t\r") + 1 - value);
  }
  return "";
}

// Sources a seed checks against an application's dictionary: the
// dictionaries themselves, statements and data records.
bool needs_dictionaries(const std::string& path) {
  if (path.find("/data/dictionaries/") != std::string::npos) return true;
  const std::string file = header_file(path);
  return file == "STMT" || file == "DATA";
}

}  // namespace

std::vector<std::string> data_sources(bool with_dictionaries) {
  std::vector<seed::SeedError> errors;
  std::vector<std::string> out;
  for (const std::string& s : seed::find_sources(std::string(VORN_SOURCE_DIR) + "/data", errors))
    if (with_dictionaries || !needs_dictionaries(s)) out.push_back(s);
  return out;
}

bool seed_users(const std::string& root, const std::vector<std::vector<uint8_t>>& users) {
  std::string error;
  if (!seed::start_engine_on(root, error)) return false;
  fdb fd;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
  bool ok = fd_user(fd, KeyArray(keys), SegArray(segs));
  {
    seed::FileManagerSink sink;
    ok = ok && sink.create_file(fd, error);
    for (size_t i = 0; ok && i < users.size(); ++i) ok = sink.write_record(users[i], "user " + std::to_string(i), error);
    // finish stands on the left of && so that it runs even after a failed write. The block then
    // ends the sink before its scope is cleared.
    ok = sink.finish(error) && ok;
  }
  fm_clr_scope(ctl.sys_level);
  return ok;
}

std::vector<uint8_t> user_record(const std::string& user_id, const std::string& os_name, const std::string& password) {
  std::vector<uint8_t> rec(kUser.size, ' ');
  put_text(rec.data(), kUser.field("user_id"), user_id);
  put_text(rec.data(), kUser.field("os_name"), os_name);
  std::string id = user_id;
  // The password is stored together with the id at exactly three characters: "AB" becomes "AB ",
  // and a longer id is cut.
  id.resize(3, ' ');
  PasswordField field;
  if (!store_password(field, password, id.c_str())) return {};
  std::copy(field.begin(), field.end(), rec.begin() + kUser.field("password").offset);
  return rec;
}

std::vector<uint8_t> menu_user_record(const std::string& user_id, const std::string& os_name,
                                      const std::string& password, const std::string& appl, const std::string& menu) {
  std::vector<uint8_t> rec = user_record(user_id, os_name, password);
  // An empty record means the password could not be stored; the writes below would go past its
  // end.
  if (rec.empty()) return rec;
  put_text(rec.data(), kUser.field("start_db"), appl);
  put_text(rec.data(), kUser.field("start_appl"), appl);
  rec[kUser.field("start_proc_type").offset] = kProcMenu;
  put_text(rec.data(), kUser.field("start_proc"), menu);
  return rec;
}

}  // namespace vorn::test
