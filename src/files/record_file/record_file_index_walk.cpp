// The walk over one index's entries without reading a record: a reader that
// needs only what the key holds (the query's result in an index's order)
// is spared the data file.
#include <cstring>

#include "files/btree/btree.h"
#include "files/record_file/record_file_internal.h"

namespace vorn {

using namespace recfile;

namespace {

// The most entries a leaf run can hand out: a page's entries take at least
// their record seek and down pointer.
constexpr int kMostRunEntries = (keyfile::kPageSize - keyfile::kPageEntries) / 8;

// The number of the record at seek in a fixed-length file: records lie one
// after another behind the header block, as brf_rec_seek places them.
bool record_number_at(uint32_t stride, int64_t seek, uint32_t* recno) {
  if (seek < kHeaderBlock || (seek - kHeaderBlock) % stride != 0) return false;
  *recno = static_cast<uint32_t>((seek - kHeaderBlock) / stride);
  return true;
}

// One run of the walk: the current entry and the rest of its leaf as the
// index's page buffer holds them (nobody changes the index while the walk
// holds its lock), or the current entry alone when the buffer cannot tell.
// The entries before one whose seek names no record go to the visit first;
// then that seek is reported, as a step-by-step walk would meet it.
class Run {
 public:
  Run(bt_access* bt, int key_length, uint32_t stride) {
    bt_leaf_run leaf;
    if (bt_leaf_run_from_position(bt, &leaf) && leaf.count <= kMostRunEntries) {
      entries_.keys = leaf.key(0);
      entries_.key_stride = leaf.stride;
      entries_.key_length = leaf.key_length;
      for (int i = 0; i < leaf.count; ++i)
        if (!number(stride, leaf.record(i))) break;
      leaf_ = leaf;
      on_leaf_ = true;
    } else {
      entries_.keys = bt->cur_key;
      entries_.key_length = key_length;
      entries_.key_stride = entries_.key_length;
      number(stride, bt->cur_rec);
    }
    entries_.recnos = recnos_;
  }
  const IndexEntries& entries() const { return entries_; }
  // The seek of the entry after the good ones, when it names no record.
  bool damaged() const { return bad_seek_ >= 0; }
  int64_t bad_seek() const { return bad_seek_; }
  // The position moves to the last entry handed out.
  void take(bt_access* bt) {
    if (!on_leaf_ || entries_.count == 0) return;
    leaf_.count = entries_.count;
    bt_take_leaf_run(bt, leaf_);
  }

 private:
  bool number(uint32_t stride, int64_t seek) {
    if (!record_number_at(stride, seek, &recnos_[entries_.count])) {
      bad_seek_ = seek;
      return false;
    }
    ++entries_.count;
    return true;
  }

  IndexEntries entries_;
  uint32_t recnos_[kMostRunEntries];
  bt_leaf_run leaf_;
  bool on_leaf_ = false;
  int64_t bad_seek_ = -1;
};

}  // namespace

uint16_t brf_walk_index_runs(brf_access* access, int index, const IndexEntriesVisit& visit) {
  brf_file* f = access->file;
  bt_access* bt = access->index;
  // The number of a variable-length record stands only in its header, which
  // would cost a read per entry: such files are not walked.
  if (!bt || f->bare || fixed_length(f) == 0 || index < 0 || index >= index_count(f)) return finish(access, kBrfNoIndex);
  const uint32_t stride = fixed_length(f) + kRecordOverhead;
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
      for (st = bt_first(bt); st == kBtOk; st = bt_next(bt)) {
        Run run(bt, key_length, stride);
        if (run.entries().count > 0) {
          if (const uint16_t answer = visit(run.entries())) {
            st = answer;
            stopped = true;
            break;
          }
        }
        if (run.damaged()) {
          st = damaged(f, __LINE__, "brf_walk_index", run.bad_seek());
          break;
        }
        run.take(bt);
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

uint16_t brf_walk_index(brf_access* access, int index, const IndexEntryVisit& visit) {
  return brf_walk_index_runs(access, index, [&](const IndexEntries& run) {
    for (int i = 0; i < run.count; ++i)
      if (const uint16_t answer = visit(run.keys + i * run.key_stride, run.key_length, run.recnos[i])) return answer;
    return uint16_t{kBrfOk};
  });
}

}  // namespace vorn
