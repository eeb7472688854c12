#include "files/native/kept_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/error_report.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/native/native_driver_internal.h"
#include "platform/file_io.h"

namespace vorn {

namespace {

struct FileId {
  uint64_t device = 0, inode = 0;
  bool operator==(const FileId&) const = default;
};

struct KeptFile {
  brf_file* file;
  int flags;
  uint32_t record_length;
  FileId data, index;  // index: zero for a file without index
  FormatProof proof;
};

// Oldest first.
// Never destroyed: a process ends with its kept files open (the system
// closes their descriptors), and a list torn down at exit would leave them
// reachable from nothing.
std::vector<KeptFile>& kept = *new std::vector<KeptFile>;

FileId id_of(const FileInfo& info) { return {info.device, info.inode}; }

bool slot_id(int slot, FileId* id) { return fd_file_identity(slot, &id->device, &id->inode); }

bool path_id(const std::string& path, FileId* id) {
  FileInfo info;
  if (path_info(path.c_str(), &info) != 0) return false;
  *id = id_of(info);
  return true;
}

// Both of the file's descriptors are open. A descriptor cache short of
// descriptors closes idle slots (a kept file's first): once a slot is shut,
// its file's inode number may be handed to a file made anew under the same
// name, and an equal number no longer proves the same file.
bool descriptors_open(const brf_file* file) {
  return fd_slot_is_open(file->slot) && (!file->index || fd_slot_is_open(file->index->slot));
}

// The names lead to the files the kept one has open.
bool still_named(const KeptFile& k) {
  if (!descriptors_open(k.file)) return false;
  const std::string base = k.file->path;
  FileId now;
  if (!path_id(base + ".dat", &now) || !(now == k.data)) return false;
  if (!k.file->index) return true;
  return path_id(base + ".key", &now) && now == k.index;
}

std::vector<KeptFile>::iterator find_kept(const char* path) {
  return std::find_if(kept.begin(), kept.end(), [&](const KeptFile& k) { return std::strcmp(k.file->path, path) == 0; });
}

void close_kept(brf_file* file) {
  if (!brf_close(file)) sys_err(kUnixio, __LINE__, "kept file %s still has accesses", file->path);
}

}  // namespace

brf_file* take_kept_file(const char* path, int flags, uint32_t record_length, FormatProof* proof) {
  auto it = find_kept(path);
  if (it == kept.end()) return nullptr;
  KeptFile k = std::move(*it);
  kept.erase(it);
  if (k.flags == flags && k.record_length == record_length && still_named(k)) {
    if (proof) *proof = std::move(k.proof);
    return k.file;
  }
  close_kept(k.file);
  return nullptr;
}

bool keep_file(brf_file* file, int flags, uint32_t record_length, FormatProof proof) {
  if (!file || file->access_count > 0 || !descriptors_open(file)) return false;
  KeptFile k{file, flags, record_length, {}, {}, std::move(proof)};
  if (!slot_id(file->slot, &k.data) || (file->index && !slot_id(file->index->slot, &k.index))) return false;
  let_go_kept_file(file->path);
  if (kept.size() >= kMaxKeptFiles) {
    close_kept(kept.front().file);
    kept.erase(kept.begin());
  }
  kept.push_back(k);
  return true;
}

void let_go_kept_file(const char* path) {
  auto it = find_kept(path);
  if (it == kept.end()) return;
  brf_file* file = it->file;
  kept.erase(it);
  close_kept(file);
}

void let_go_kept_files() {
  std::vector<KeptFile> all;
  all.swap(kept);
  for (const KeptFile& k : all) close_kept(k.file);
}

void start_keeping_files() {
  let_go_kept_files();
  fd_cache_set_shutdown_hook(let_go_kept_files);
}

size_t kept_file_count() { return kept.size(); }

}  // namespace vorn
