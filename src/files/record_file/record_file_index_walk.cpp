// The walk over one index's entries without reading a record: a reader that
// needs only what the key holds (the query's result in an index's order)
// is spared the data file.
#include <cstring>

#include "files/btree/btree.h"
#include "files/record_file/record_file_internal.h"

namespace vorn {

using namespace recfile;

namespace {

// The number of the record at seek in a fixed-length file: records lie one
// after another behind the header block, as brf_rec_seek places them.
bool record_number_at(const brf_file* f, int64_t seek, uint32_t* recno) {
  const uint32_t stride = fixed_length(f) + kRecordOverhead;
  if (seek < kHeaderBlock || (seek - kHeaderBlock) % stride != 0) return false;
  *recno = static_cast<uint32_t>((seek - kHeaderBlock) / stride);
  return true;
}

// The next entry: on the same leaf from the page buffer (nobody changes the
// index while the caller holds its lock), else by the full step.
uint16_t step(bt_access* bt) {
  bt_leaf_step next;
  if (!bt_peek_next_on_leaf(bt, 0, &next)) return bt_next(bt);
  bt_take_leaf_step(bt, next);
  return kBtOk;
}

}  // namespace

uint16_t brf_walk_index(brf_access* access, int index, const IndexEntryVisit& visit) {
  brf_file* f = access->file;
  bt_access* bt = access->index;
  // The number of a variable-length record stands only in its header, which
  // would cost a read per entry: such files are not walked.
  if (!bt || f->bare || fixed_length(f) == 0 || index < 0 || index >= index_count(f)) return finish(access, kBrfNoIndex);
  brf_position saved;
  brf_save_pos(bt, &saved);
  const int32_t selected = bt->index;
  uint16_t st = kBrfOk;
  bool stopped = false;
  {
    // Under the index file's lock no change is half done: every entry names
    // a live record, and none comes or goes during the walk.
    const IndexReadLock lock(access);
    if (!lock.held()) return finish(access, kBrfLockFailed);
    if ((st = bt_slct_key(bt, index)) == kBtOk) {
      const int key_length = bt_key_length(bt->file, index);
      for (st = bt_first(bt); st == kBtOk; st = step(bt)) {
        uint32_t recno = 0;
        if (!record_number_at(f, bt->cur_rec, &recno)) {
          st = damaged(f, __LINE__, "brf_walk_index", bt->cur_rec);
          break;
        }
        if (const uint16_t answer = visit(bt->cur_key, key_length, recno)) {
          st = answer;
          stopped = true;
          break;
        }
      }
      // The end of the index ends the walk well; a visit's own answer
      // stands, whatever its number.
      if (st == kBtEnd && !stopped) st = kBrfOk;
    }
  }
  bt_slct_key(bt, selected);
  brf_restore_pos(bt, saved);
  return finish(access, st);
}

}  // namespace vorn
