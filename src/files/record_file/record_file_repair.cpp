// The way back from a damaged index: every index rebuilt from the data
// file, and records whose add never completed freed.
#include <set>
#include <vector>

#include "files/descriptors/descriptor_cache.h"
#include "files/record_file/record_file_internal.h"

namespace vorn {

namespace recfile {

namespace {

// Records that are neither live, deleted nor a free-record block were being
// added when their writer stopped: each is freed as a deleted record.
uint16_t free_half_added(brf_access* a, uint32_t* freed) {
  brf_file* f = a->file;
  if (uint16_t st = load_header(f)) return st;
  std::set<int64_t> blocks;
  if (int64_t broken = 0; !brf_free_blocks(f, &blocks, &broken)) return damaged(f, __LINE__, "brf_repair", broken);
  std::vector<int64_t> half_added;
  const uint16_t walked = walk_records(f, f->header.end_of_file, false,
                                       [&](int64_t seek, const RecordHead& head, const uint8_t*) -> uint16_t {
                                         if (head.flags == kRecNotLive && !blocks.count(seek)) half_added.push_back(seek);
                                         return kBrfOk;
                                       });
  if (walked != kBrfOk) return walked;
  for (int64_t seek : half_added) {
    RecordHead head;
    if (uint16_t st = read_head(f, seek, &head)) return st;
    head.flags = 0;
    head.seek = static_cast<uint32_t>(seek);
    if (uint16_t st = write_head(f, seek, head)) return st;
    if (uint16_t st = free_rec(a, seek, false)) return st;
  }
  *freed = static_cast<uint32_t>(half_added.size());
  return kBrfOk;
}

// The index file made new with the same index definitions, each filled
// from the live records. Definitions that cannot be read leave the index
// file as it is. The null keys the file was told of stay left out: the
// engine never removes such a key, so one put in would outlive its record.
uint16_t rebuild_indexes(brf_access* a, const std::vector<bt_keydef>& stored) {
  brf_file* f = a->file;
  std::vector<bt_keydef> defs = stored;
  std::vector<std::vector<uint8_t>> null_keys(defs.size());
  for (size_t i = 0; i < defs.size() && i < keyfile::kMaxIndexes; ++i) null_keys[i] = f->null_keys[i];
  if (fd_ftruncate(f->index->slot, 0) != 0) return kBrfWriteFailed;
  if (uint16_t st = bt_renew_header(a->index)) return st;
  uint16_t result = kBrfOk;
  for (size_t i = 0; i < defs.size(); ++i) {
    const uint16_t st = add_index_leaving_out(a, &defs[i], null_keys[i]);
    if (st == kBrfDuplicate) result = kBrfDuplicate;
    else if (st != kBrfNewIndex) return st;
  }
  return brf_slct_key(a, -1) == kBrfOk ? result : kBrfNoIndex;
}

}  // namespace

}  // namespace recfile

using namespace recfile;

bool brf_free_blocks(const brf_file* f, std::set<int64_t>* blocks, int64_t* broken) {
  // A chain longer than the file could hold is damage.
  const uint32_t most = f->header.end_of_file / (kFreeBlock.size + kRecordOverhead) + 1;
  for (uint32_t at = f->header.free_list; at != 0;) {
    uint8_t next[4];
    if (blocks->size() > most || !blocks->insert(at).second || at < kHeaderBlock || at >= f->header.end_of_file ||
        read_at(f, at + kRecordHeaderLen + kBlockNext, next, sizeof next) != kBrfOk) {
      *broken = at;
      return false;
    }
    at = get_u32(next, 0);
  }
  return true;
}

uint16_t brf_renew_index_header(brf_access* access) {
  if (!access->file->index) return finish(access, kBrfOk);
  // A writer's header is a change like every other write: readers without a
  // lock see the change number move.
  Change change(access);
  if (!change.held()) return access->file->read_only ? bt_renew_header(access->index) : finish(access, kBrfLockFailed);
  const uint16_t st = bt_renew_header(access->index);
  return finish(access, change.end(st));
}

uint16_t brf_repair(brf_access* access, uint32_t* freed, const std::vector<bt_keydef>* known) {
  *freed = 0;
  if (access->file->bare) return finish(access, kBrfOk);
  // Known before anything changes: a repair that could not rebuild the
  // indexes changes nothing.
  std::vector<bt_keydef> defs;
  if (known) defs = *known;
  else if (access->file->index && !bt_stored_definitions(access->file->index, &defs)) return finish(access, kBrfBadIndex);
  Change change(access);
  if (!change.held()) return finish(access, kBrfLockFailed);
  uint16_t st = free_half_added(access, freed);
  if (st == kBrfOk && access->file->index) st = rebuild_indexes(access, defs);
  return finish(access, change.end(st, st == kBrfOk || st == kBrfDuplicate));
}

}  // namespace vorn
