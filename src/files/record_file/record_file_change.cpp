// Changes of a record file as atomic steps of its rollback journal, and the
// index file's lock of the reads through an index.
#include <string>

#include "core/error_report.h"
#include "files/record_file/record_file_internal.h"
#include "files/descriptors/record_locks.h"
#include "files/record_file/rollback_journal.h"
#include "platform/os_error.h"

namespace vorn::recfile {

namespace {

// The files were put back: what this process keeps of them is read again
// (a page's age goes back too, so a copy taken since must not look current).
void forget_cached(brf_file* f, bt_access* bt) {
  brf_read_hdr(f);
  if (f->index) f->index->header_buf.age = 0;
  if (bt) bt->page_buf.age = 0;
}

// With writers kept out: a change its dead writer left is put back.
uint16_t recover(brf_file* f, bt_access* bt) {
  if (!journal_is_hot(f->journal)) return kBrfOk;
  if (f->read_only) {
    // Reading on would show the torn change; putting it back needs writing.
    sys_err("BRF.C", __LINE__, "brf_open() - %s.jnl holds a change a writer did not finish; %s is open only for "
            "reading and cannot put it back", f->path, f->path);
    return kBrfWriteFailed;
  }
  const bool restored = journal_roll_back(f->journal);
  forget_cached(f, bt);
  return restored ? kBrfOk : kBrfWriteFailed;
}

// With writers kept out and any dead writer's change put back: what this
// process knows of the files' sizes is learnt again when another process
// changed them meanwhile.
uint16_t recover_and_learn(brf_file* f, bt_access* bt) {
  const uint16_t st = recover(f, bt);
  if (st == kBrfOk) journal_learn_changes(f->journal, f->slot, f->index ? f->index->slot : -1);
  return st;
}

bool lock_index(const brf_file* f, bool lock) { return !f->index || lock_position(f->index->slot, 0, lock, lock); }

}  // namespace

}  // namespace vorn::recfile

namespace vorn {

bool brf_writer_lock(const brf_file* file, bool lock) {
  if (file->index) return recfile::lock_index(file, lock);
  return journal_lock(file->journal, lock);
}

bool brf_quiet_change_number(const brf_file* file, uint64_t* number) {
  return journal_quiet_number(file->journal, number);
}

}  // namespace vorn

namespace vorn::recfile {

uint16_t open_journal(brf_file* f, int mode, bool with_page) {
  const std::string path = std::string(f->path) + ".jnl";
  const std::string page_path = std::string(f->path) + ".lck";
  f->journal = journal_open(path.c_str(), mode, f->slot, f->index ? f->index->slot : -1, f->read_only,
                            with_page ? page_path.c_str() : nullptr);
  // A reader needs no journal: none means no change was ever left half done.
  if (!f->journal && !(f->read_only && last_os_error().kind == OsErrorKind::no_such_file)) return kBrfOpenError;
  // Most opens find the journal settled: nothing to put back, no header to
  // write, and no need to wait for the writer lock (a change another copy
  // begins meanwhile is a live writer's, which reads see by its number).
  if (journal_settled(f->journal)) {
    journal_prepare(f->journal);
    return kBrfOk;
  }
  if (!brf_writer_lock(f, true)) return kBrfLockFailed;
  const uint16_t st = recover(f, nullptr);
  if (st == kBrfOk) journal_prepare(f->journal);
  brf_writer_lock(f, false);
  return st;
}

Change::Change(brf_access* a) : a_(a) {
  brf_file* f = a->file;
  if (f->read_only || !brf_writer_lock(f, true)) return;
  if (recover_and_learn(f, a->index) != kBrfOk) {
    brf_writer_lock(f, false);
    return;
  }
  journal_begin(f->journal);
  held_ = true;
  if (a->index) {
    outer_ = a->index->in_change;
    a->index->in_change = true;
  }
}

Change::~Change() {
  // Left without an end (a recovery jump through the operation): what it
  // wrote is put back.
  end(kBrfWriteFailed, false);
}

uint16_t Change::end(uint16_t status, bool ok) {
  if (!held_ || ended_) return status;
  ended_ = true;
  brf_file* f = a_->file;
  if (a_->index) a_->index->in_change = outer_;
  const bool kept = journal_end(f->journal, ok);
  if (!ok || !kept) forget_cached(f, a_->index);
  brf_writer_lock(f, false);
  return ok && !kept ? kBrfWriteFailed : status;
}

IndexReadLock::IndexReadLock(brf_access* a) : a_(a), held_(lock_index(a->file, true)) {
  if (held_ && recover_and_learn(a->file, a->index) != kBrfOk) {
    lock_index(a->file, false);
    held_ = false;
  }
  // A journal that had no header when the file was opened has one now:
  // later reads may go without the lock.
  if (held_) journal_prepare(a->file->journal);
}

IndexReadLock::~IndexReadLock() {
  if (held_) lock_index(a_->file, false);
}

}  // namespace vorn::recfile
