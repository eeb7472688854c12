#include "vornseed/seed_sink.h"

#include "conversions/conversion_block.h"

#include <cstdlib>
#include <filesystem>

#include "core/control_block.h"
#include "core/core_hooks.h"
#include "core/file_paths.h"
#include "core/system_files.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/memory/memory_file_driver.h"
#include "files/native/native_driver.h"
#include "files/status/file_status.h"
#include "files/status/sys_error_text.h"
#include "platform/environment.h"
#include "dictionary/record_fields.h"
#include "sql/sql_driver.h"
#include "sql/sql_fields.h"
#include "session/token_cache.h"
#include "vornseed/seed_text.h"

namespace vorn::seed {

namespace {

// A failure the file layer could not say in a status (an SQL server that
// cannot be reached, a refused statement) keeps its reason as the last
// system error.
std::string sql_reason(uint32_t status) {
  if (status != kFmOtherError || last_system_error_text().empty()) return {};
  return ": " + last_system_error_text();
}

}  // namespace

void SeedSink::write_records(const RecordBatch& records, std::string_view path,
                             std::span<const uint32_t> lines, std::vector<Refusal>& refused) {
  std::string error;
  for (size_t i = 0; i < records.size(); ++i)
    if (!write_record(records[i], std::string(path) + ":" + std::to_string(lines[i]), error))
      refused.push_back({i, error});
}

bool MemorySink::create_file(const fdb& fd, std::string& error) {
  File f;
  f.appl = std::string(fd.appl, 3);
  f.ver = std::string(fd.ver, 2);
  f.name = std::string(fd.name, 8);
  f.db = std::string(fd.db, 3);
  f.targ_appl = std::string(fd.targ_appl, 3);
  f.targ_ver = std::string(fd.targ_ver, 2);
  f.rec_len = fd.rec_len;
  f.var_len = fd.var_len != 0;
  f.org = fd.org;
  for (uint8_t k = 0; k < fd.key_count; ++k) {
    const kdb& kd = fd.keys[k];
    f.keys.push_back({(kd.flags & kKeyDup) != 0, std::vector<key_seg>(kd.segs, kd.segs + kd.seg_count)});
    size_t width = 0;
    for (const key_seg& s : f.keys.back().segs) width += s.length;
    f.key_values.emplace_back(width);
  }
  for (File& old : files_) {
    if (old.appl == f.appl && old.ver == f.ver && old.name == f.name && old.db == f.db &&
        old.targ_appl == f.targ_appl && old.targ_ver == f.targ_ver) {
      old = std::move(f);
      cur_ = &old;
      return true;
    }
  }
  files_.push_back(std::move(f));
  cur_ = &files_.back();
  error.clear();
  return true;
}

std::string MemorySink::File::origin(size_t i) const {
  const Origin& o = origins[i];
  return o.line == 0 ? sources[o.source] : sources[o.source] + ":" + std::to_string(o.line);
}

bool MemorySink::write_record(std::span<const uint8_t> rec, const std::string& origin, std::string& error) {
  if (!cur_) {
    error = "no file has been created for this record";
    return false;
  }
  cur_->sources.push_back(origin);
  if (add(rec, {static_cast<uint32_t>(cur_->sources.size() - 1), 0}, error)) return true;
  cur_->sources.pop_back();
  return false;
}

// The source's path is kept once, and each record its line.
void MemorySink::write_records(const RecordBatch& records, std::string_view path,
                               std::span<const uint32_t> lines, std::vector<Refusal>& refused) {
  if (!cur_) {
    SeedSink::write_records(records, path, lines, refused);
    return;
  }
  File& f = *cur_;
  f.sources.emplace_back(path);
  const auto source = static_cast<uint32_t>(f.sources.size() - 1);
  if (keep_records_) f.records.reserve(f.records.size() + records.size());
  f.origins.reserve(f.origins.size() + records.size());
  for (size_t k = 0; k < f.keys.size(); ++k)
    if (!f.keys[k].dup) f.key_values[k].reserve(records.size());
  std::string error;
  for (size_t i = 0; i < records.size(); ++i)
    if (!add(records[i], {source, lines[i]}, error)) refused.push_back({i, error});
}

bool MemorySink::add(std::span<const uint8_t> rec, Origin origin, std::string& error) {
  File& f = *cur_;
  if (f.var_len ? rec.size() > f.rec_len : rec.size() != f.rec_len) {
    error = "the record is " + std::to_string(rec.size()) + " bytes long; the file's records are " +
            (f.var_len ? "at most " : "") + std::to_string(f.rec_len);
    return false;
  }
  if (f.org == kOrgSingle && !f.origins.empty()) {
    error = "the file holds a single record, and it has one already";
    return false;
  }
  // Key values first, all checked before any is recorded.
  values_.resize(f.keys.size());
  for (size_t k = 0; k < f.keys.size(); ++k) {
    values_[k].clear();
    for (const key_seg& s : f.keys[k].segs) {
      if (size_t{s.offset} + s.length > rec.size()) {
        error = "the record ends inside key " + std::to_string(k);
        return false;
      }
      values_[k].append(reinterpret_cast<const char*>(rec.data()) + s.offset, s.length);
    }
    if (f.keys[k].dup) continue;
    if (const size_t there = f.key_values[k].find(values_[k]); there != KeyValueIndex::npos) {
      error = "a record with the same value of key " + std::to_string(k) + " is there already, from " +
              f.origin(there);
      return false;
    }
  }
  for (size_t k = 0; k < f.keys.size(); ++k)
    if (!f.keys[k].dup) f.key_values[k].add(values_[k], f.origins.size());
  if (keep_records_) f.records.emplace_back(rec.begin(), rec.end());
  f.origins.push_back(origin);
  return true;
}

const MemorySink::File* MemorySink::find(const std::string& appl, const std::string& ver,
                                         const std::string& name) const {
  for (const File& f : files_)
    if (f.appl == padded(appl, 3) && f.ver == padded(ver, 2) && f.name == padded(name, 8)) return &f;
  return nullptr;
}

FileManagerSink::~FileManagerSink() {
  std::string ignored;
  end_file(ignored);
}

bool FileManagerSink::end_file(std::string& error) {
  empty_data_file_ = false;
  if (!current_) return true;
  arb* access = current_;
  current_ = nullptr;
  if (fm_close(access, 0)) return true;
  error = "the file could not be closed (status " + std::to_string(access->status) + ")";
  return false;
}

// The system's files are the seed's own: no structure is kept for them and
// no directory entry names them.
bool FileManagerSink::create_file(const fdb& fd, std::string& error) { return create(fd, fm_option::kSystemOwn, error); }

bool FileManagerSink::create_data_file(const fdb& fd, std::string& error) {
  if (!create(fd, 0, error)) return false;
  empty_data_file_ = !merging_;
  return true;
}

// The description is kept with copies of its keys: the file manager reads
// them again while the file is open.
void FileManagerSink::take_description(const fdb& fd) {
  fd_ = fd;
  keys_.assign(fd.keys, fd.keys + fd.key_count);
  segs_.clear();
  segs_.reserve(keys_.size());
  for (kdb& k : keys_) {
    segs_.emplace_back(k.segs, k.segs + k.seg_count);
    k.segs = segs_.back().data();
  }
  fd_.keys = keys_.empty() ? nullptr : keys_.data();
  fd_.arb = nullptr;
  merging_ = false;
}

bool FileManagerSink::create(const fdb& fd, uint32_t options, std::string& error) {
  if (!end_file(error)) return false;
  take_description(fd);
  if (options == fm_option::kSystemOwn && keep_old_ && fd_.org != kOrgSingle) {
    // Records are added to the file that is there (the engine may hold it
    // open: the system files): one of the same key replaces its record.
    fdb there = fd_;
    if (fm_open(there, ctl.sys_level, options | fm_option::kKeepOpen, 15, 15) && there.arb) {
      fd_ = there;
      current_ = there.arb;
      merging_ = true;
      return true;
    }
    if (there.status != kFmFileNotFound) {
      error = "the file there could not be opened to add to it (status " + std::to_string(there.status) + ")";
      return false;
    }
  }
  fdb old = fd_;
  old.options = options;
  // A file that is not there yet is fine; one that stays would take the
  // new records beside its old ones.
  if (!fm_scratch(old, options) && old.status != kFmFileNotFound) {
    error = "the file there before could not be removed (status " + std::to_string(old.status) + ", error " +
            std::to_string(old.os_errno) + ")";
    return false;
  }
  fd_.options = options;
  return create_open(error);
}

bool FileManagerSink::create_shared_table(const fdb& fd, bool& made, std::string& error) {
  if (!end_file(error)) return false;
  take_description(fd);
  fd_.options = 0;
  if (!create_open(error)) return false;
  made = fd_.status != kFmAlreadyCreated;
  return true;
}

bool FileManagerSink::create_open(std::string& error) {
  if (!fm_create(fd_, ctl.sys_level, 0, fd_.options | fm_option::kKeepOpen, 15, 15)) {
    error = "the file could not be created (status " + std::to_string(fd_.status) + ", error " +
            std::to_string(fd_.os_errno) + ")" + sql_reason(fd_.status);
    return false;
  }
  current_ = fd_.arb;
  return true;
}

bool FileManagerSink::write_record(std::span<const uint8_t> rec, const std::string& origin, std::string& error) {
  if (!current_) {
    error = "no file has been created for this record";
    return false;
  }
  bool ok = write_from(current_, rec.data(), static_cast<uint16_t>(rec.size()));
  if (!ok && merging_ && current_->status == kFmDuplicateKey) {
    std::vector<uint8_t> there(rec.begin(), rec.end());
    ok = read_by_record_key(current_, 0, there.data(), static_cast<uint16_t>(there.size()), arb_mode::kHold) &&
         rewrite_from(current_, rec.data(), static_cast<uint16_t>(rec.size()));
  }
  if (!ok) error = "the record could not be written (status " + std::to_string(current_->status) + ")";
  return ok;
}

void FileManagerSink::write_records(const RecordBatch& records, std::string_view path,
                                    std::span<const uint32_t> lines, std::vector<Refusal>& refused) {
  // A native data file just made takes them in one load. When it refuses
  // (a duplicate key, say) it is still empty, and the records go one by
  // one, so that only the records at fault are left out.
  if (empty_data_file_ && current_ && !records.empty()) {
    empty_data_file_ = false;
    size_t failed = SIZE_MAX;
    if (u_write_all(current_, records, &failed)) return;
  }
  SeedSink::write_records(records, path, lines, refused);
}

bool FileManagerSink::holds(const fdb& fd) const {
  const txt_desc path = ss_fname(file_identity(fd), ctl.data_path, nullptr, nullptr);
  std::error_code ec;
  return path.text && std::filesystem::exists(std::string(path.text) + ".dat", ec);
}

bool start_engine_on(const std::string& root, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) {
    error = "cannot make the directory: " + ec.message();
    return false;
  }
  // The engine below reads the data root from the environment.
  setenv("VORNPATH", root.c_str(), 1);
  env_reread();
  core_hooks.mm_fill_vector = mm_fill_vector;
  file_systems.native = DriverStart{u_init, &u_vector};
  core_hooks.fm_init = fm_init;
  core_hooks.fm_clr_scope = fm_clr_scope;
  // ctl keeps the argument vector for the run.
  static char program[] = "vornseed";
  static char* argv[] = {program, nullptr};
  if (!os_init(1, argv)) {
    error = "the file manager could not start on it";
    return false;
  }
  // Statement constants are checked through conversion blocks, token
  // domains through the token cache.
  install_token_cache();
  cv_init();
  return true;
}

std::unique_ptr<SeedSink> open_data_root_sink(const std::string& root, std::string& error) {
  // Files whose directory entry asks for SQL are made and filled on their
  // server, their columns the fields their dictionary describes.
  file_systems.sql = DriverStart{sb_init, &sb_vector};
  sql_field_source.read = dd_record_fields;
  if (!start_engine_on(root, error)) return nullptr;
  return std::make_unique<FileManagerSink>();
}

}  // namespace vorn::seed
