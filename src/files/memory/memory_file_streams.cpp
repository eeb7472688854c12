// Memory files: streams and the life of the file. Attaching and detaching a
// stream's position block, create, physical open, exists, close, scratch,
// and the driver vector itself.
#include <cstring>
#include <new>

#include "core/error_report.h"
#include "files/status/file_status.h"
#include "files/memory/memory_file.h"
#include "files/memory/memory_file_driver.h"

namespace vorn {

fms_vector mm_vector;

namespace {

mfb* file_of(const STRM* stream) {
  const lfb* file = stream->file;
  if (file->driver_file_id) return static_cast<mfb*>(file->driver_file_id);
  return static_cast<mfb*>(file->physical->driver_file_id);
}

STRM* next_in_lfb(STRM* stream) { return static_cast<STRM*>(stream->lfb_link.next); }

// Every stream of the logical file is no longer opened; with drop_holds its
// hold goes too.
void close_streams_of(lfb* file, bool drop_holds) {
  for (STRM* s = static_cast<STRM*>(file->streams.first); s; s = next_in_lfb(s)) {
    s->state = kStrmNotOpened;
    if (drop_holds && stream_block(s)) release_hold(stream_block(s));
  }
}

void release_all_holds(mfb* file) {
  while (file->holds.first) release_hold(static_cast<mpb*>(file->holds.first));
}

}  // namespace

bool mm_attach(arb* access, STRM* stream) {
  void* raw = mm_alloc(mm_system_pool(), sizeof(mpb));
  if (!raw) return false;
  auto* block = new (raw) mpb{};
  block->mpb_mfb = file_of(stream);
  block->access = access;
  block->state = kPosFirst;
  access->position_length = 8;
  stream->driver_block = block;
  const auto* first = static_cast<const STRM*>(stream->file->streams.first);
  stream->state = (first && first != stream && first->state != kStrmNotOpened) ? kStrmStartPending : kStrmNotOpened;
  return true;
}

bool mm_detach(arb*, STRM* stream) {
  mpb* block = stream_block(stream);
  if (!block) return true;
  release_hold(block);
  mm_leave_key(block);
  // The access block outlives its stream: its position must not point
  // into the freed block.
  if (block->access && block->access->position == block->record_position) block->access->position = nullptr;
  mm_free(block);
  stream->driver_block = nullptr;
  return true;
}

bool mm_create(arb* access, STRM* stream) {
  mfb* file = file_of(stream);
  access->status = 0;
  if (file->created) access->status = kFmAlreadyCreated;
  file->created = 1;
  if (stream->file->options & kOptionOpenAfterCreate) {
    const uint32_t status = access->status;
    if (!mm_phys_open(access, stream)) return false;
    access->status = status;
  }
  return true;
}

bool mm_exists(arb* access, STRM* stream) {
  if (file_of(stream)->created) return true;
  access->status = kFmFileNotFound;
  return false;
}

bool mm_phys_open(arb* access, STRM* stream) {
  mfb* file = file_of(stream);
  if (!file->created) {
    access->status = kFmFileNotFound;
    return false;
  }
  stream->file->physical->opened = 1;
  ++file->open_count;
  for (STRM* s = static_cast<STRM*>(stream->file->streams.first); s; s = next_in_lfb(s)) s->state = kStrmStartPending;
  return true;
}

bool mm_close(arb* access, STRM* stream) {
  mfb* file = file_of(stream);
  pfb* physical = stream->file->physical;
  if (access->mode & arb_mode::kCloseAll) {
    for (lfb* l = static_cast<lfb*>(physical->files.first); l; l = static_cast<lfb*>(l->pfb_link.next))
      close_streams_of(l, false);
    release_all_holds(file);
    file->open_count = 0;
    physical->opened = 0;
  } else {
    if (file->open_count > 0 && --file->open_count == 0) physical->opened = 0;
    if (access->mode & arb_mode::kCloseLogical) close_streams_of(stream->file, true);
  }
  if ((access->mode & arb_mode::kRemoveFile) && file->open_count == 0) return mm_scratch(access, stream);
  return true;
}

// Empties the file and marks it not created. The pages stay for reuse, every
// slot on the free list in page order; the record bytes and index blocks go
// with the data pool, which is made again empty. Streams positioned on a key
// and streams holding a record lose their position and hold (what they
// pointed at is gone). Record ids go on from where they were.
bool mm_scratch(arb*, STRM* stream) {
  mfb* file = file_of(stream);
  for (uint8_t k = 0; k < file->key_count; ++k) {
    MemoryKey* key = &file->keys[k];
    while (key->positions.first) mm_set_pos(static_cast<mpb*>(key->positions.first), kPosNone, {}, 0);
    reset_index(key);  // its blocks go with the data pool
    key->flags &= static_cast<uint8_t>(~kKeyFlagStale);
  }
  release_all_holds(file);
  RecordSlot* next_free = nullptr;
  for (uint32_t p = file->page_count; p-- > 0;) {
    RecordSlot* slots = page_slots(file->page_directory[p]);
    for (uint32_t i = file->n; i-- > 0;) {
      const uint32_t index = slots[i].slot_index;
      slots[i] = RecordSlot{};
      slots[i].slot_index = index;
      slots[i].next_free = next_free;
      next_free = &slots[i];
    }
  }
  file->free_slots = next_free;
  file->slots_handed_out = file->n * file->page_count;
  file->record_count = 0;
  file->created = 0;

  Pool* old = file->data_pool;
  char name[kPoolNameLen];
  std::memcpy(name, old->name, kPoolNameLen);
  const uint32_t level = old->level;
  old->on_free = nullptr;
  old->owner = nullptr;
  mm_free_pool(old);
  adopt_data_pool(file, mm_get_pool(name, level));
  return true;
}

void mm_fill_vector() {
  mm_vector = fms_vector{};
  mm_vector.fms_bind = mm_bind;
  mm_vector.fms_alloc_fi = mm_alloc_fi;
  mm_vector.fms_attach = mm_attach;
  mm_vector.fms_create = mm_create;
  mm_vector.fms_close = mm_close;
  mm_vector.fms_del = mm_del;
  mm_vector.fms_detach = mm_detach;
  mm_vector.fms_unbind = mm_unbind;
  mm_vector.fms_free_id = mm_free_id;
  mm_vector.fms_exists = mm_exists;
  mm_vector.fms_open = mm_phys_open;
  mm_vector.fms_rdnxt = mm_rdnxt;
  mm_vector.fms_read = mm_read;
  mm_vector.fms_release = mm_release;
  mm_vector.fms_copy_path = mm_copy_path;
  mm_vector.fms_rename = mm_rename;
  mm_vector.fms_rewrite = mm_rewrite;
  mm_vector.fms_scratch = mm_scratch;
  mm_vector.fms_start = mm_start;
  mm_vector.fms_write = mm_write;
}

// A memory file has no path and nothing to rename.
bool mm_copy_path(lfb*, uint8_t*) { return true; }
bool mm_rename(lfb*, lfb*, uint32_t) { return true; }

std::optional<uint32_t> mm_record_count(const arb* access) {
  const sarb* owner = access ? access->owner : nullptr;
  STRM* stream = owner ? owner->current : nullptr;
  // Another logical file of a group would hold records of its own.
  if (!stream || stream->vector != &mm_vector || owner->streams.first != stream || owner->streams.last != stream)
    return std::nullopt;
  const mpb* block = stream_block(stream);
  if (!block || !block->mpb_mfb) return std::nullopt;
  return block->mpb_mfb->record_count;
}

}  // namespace vorn
