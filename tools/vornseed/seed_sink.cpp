#include "vornseed/seed_sink.h"

namespace vorn::seed {

namespace {

std::string padded(std::string_view s, size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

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
  }
  f.key_values.resize(f.keys.size());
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

bool MemorySink::write_record(std::span<const uint8_t> rec, const std::string& origin, std::string& error) {
  if (!cur_) {
    error = "no file has been created for this record";
    return false;
  }
  File& f = *cur_;
  if (f.var_len ? rec.size() > f.rec_len : rec.size() != f.rec_len) {
    error = "the record is " + std::to_string(rec.size()) + " bytes long; the file's records are " +
            (f.var_len ? "at most " : "") + std::to_string(f.rec_len);
    return false;
  }
  if (f.org == kOrgSingle && !f.records.empty()) {
    error = "the file holds a single record, and it has one already";
    return false;
  }
  // Key values first, all checked before any is recorded.
  std::vector<std::string> values(f.keys.size());
  for (size_t k = 0; k < f.keys.size(); ++k) {
    for (const key_seg& s : f.keys[k].segs) {
      if (size_t{s.offset} + s.length > rec.size()) {
        error = "the record ends inside key " + std::to_string(k);
        return false;
      }
      values[k].append(reinterpret_cast<const char*>(rec.data()) + s.offset, s.length);
    }
    if (!f.keys[k].dup && f.key_values[k].count(values[k])) {
      error = "a record with the same value of key " + std::to_string(k) + " is there already, from " +
              f.origins[f.key_values[k][values[k]]];
      return false;
    }
  }
  for (size_t k = 0; k < f.keys.size(); ++k) f.key_values[k].emplace(values[k], f.records.size());
  f.records.emplace_back(rec.begin(), rec.end());
  f.origins.push_back(origin);
  return true;
}

const MemorySink::File* MemorySink::find(const std::string& appl, const std::string& ver,
                                         const std::string& name) const {
  for (const File& f : files_)
    if (f.appl == padded(appl, 3) && f.ver == padded(ver, 2) && f.name == padded(name, 8)) return &f;
  return nullptr;
}

std::unique_ptr<SeedSink> open_data_root_sink(const std::string& root, std::string& error) {
  // Seam: writing needs the native record and index files behind the file
  // manager's create and write. Until they exist the tool can only check.
  error = "writing a data root needs the native file driver, which this build does not have yet";
  return nullptr;
}

}  // namespace vorn::seed
