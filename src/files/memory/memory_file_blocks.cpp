// Memory files: building and finding the file block, its pools, its record
// pages and slots, and the driver's file slots (bind, allocate, unbind, free).
#include <algorithm>
#include <cstring>
#include <new>

#include "core/control_block.h"
#include "core/error_report.h"
#include "files/memory/memory_file.h"
#include "files/memory/memory_file_driver.h"

namespace vorn {

namespace {

// The data pool is going (its level ended, or the file is freed): the page
// pool and the file block go with it.
void release_with_data_pool(Pool* data_pool) {
  // The pages, their slots and the page directory all come from the page pool, so freeing that
  // pool needs no walk over them. The file block goes last because the pointer to the page pool is
  // read from it.
  auto* file = static_cast<mfb*>(data_pool->owner);
  data_pool->owner = nullptr;
  if (!file) return;
  mm_free_pool(file->page_pool);
  mm_free(file);
}

// Frees a file that was never created, with both pools.
void free_memory_file(mfb* file) {
  Pool* data_pool = file->data_pool;
  // The hook must be off before the pool is freed. Otherwise release_with_data_pool would free the
  // page pool and the file block, and the lines below would free them a second time.
  data_pool->on_free = nullptr;
  data_pool->owner = nullptr;
  mm_free_pool(data_pool);
  mm_free_pool(file->page_pool);
  mm_free(file);
}

// Takes the highest offset plus length over the parts of all keys. Parts at offset 0 length 4 and
// offset 10 length 6 give 16, so a record of 16 bytes contains every key whole.
uint16_t largest_key_end(const pfb* physical) {
  uint16_t end = 0;
  const PfbKeys& keys = physical->key_section;
  for (uint16_t k = 0; k < keys.key_count; ++k) {
    const KeyPartList& parts = keys.key_parts[k];
    for (uint32_t i = 0; i < parts.count; ++i)
      end = std::max<uint16_t>(end, static_cast<uint16_t>(parts.parts[i].offset + parts.parts[i].length));
  }
  return end;
}

mfb* build_memory_file(const lfb* file, const char name[kPoolNameLen]) {
  const pfb* physical = file->physical;
  const PfbKeys& keys = physical->key_section;
  const bool keyed = physical->organisation == kOrganisationKeyed;
  // A file that is not keyed gets no keys and an empty key map, so key_of returns null for every
  // key number.
  const uint16_t key_count = keyed ? keys.key_count : 0;
  uint32_t segment_count = 0;
  for (uint16_t k = 0; k < key_count; ++k) segment_count += keys.key_parts[k].count;
  const uint32_t map_length = keyed ? keys.key_table_size : 0;

  // One allocation holds the file block, then the keys, the segments of all keys and the key map,
  // in that order. A single mm_free therefore releases them together, and none of the three may be
  // freed or grown alone.
  const size_t size = sizeof(mfb) + key_count * sizeof(MemoryKey) + segment_count * sizeof(CompareSegment) + map_length;
  auto* raw = static_cast<uint8_t*>(mm_alloc(mm_system_pool(), static_cast<uint32_t>(size)));
  if (!raw) return nullptr;
  std::memset(raw, 0, size);
  auto* f = new (raw) mfb{};
  f->keys = reinterpret_cast<MemoryKey*>(raw + sizeof(mfb));
  f->segments = reinterpret_cast<CompareSegment*>(raw + sizeof(mfb) + key_count * sizeof(MemoryKey));
  f->key_map = raw + sizeof(mfb) + key_count * sizeof(MemoryKey) + segment_count * sizeof(CompareSegment);

  f->initial = physical->record_image;
  f->record_length = physical->record_length;
  f->key_count = static_cast<uint8_t>(key_count);
  f->key_map_length = static_cast<uint16_t>(map_length);
  if (map_length) std::memcpy(f->key_map, keys.key_table, map_length);
  // Fixed from here on: slot indexes are split into page and place by dividing by n, so changing
  // it later would make slot_at find the wrong slots.
  f->n = records_per_page(file->size_hint);
  f->index_blocks_grow = file->size_hint == 0;
  f->fixed_length = physical->variable_length ? 0 : 1;
  if (!f->fixed_length && keyed) f->min_stored_length = largest_key_end(physical);
  f->exact_images = !f->fixed_length && physical->exact_images;

  CompareSegment* next_segment = f->segments;
  for (uint16_t k = 0; k < key_count; ++k) {
    const kdb& shape = keys.keys[k];
    const KeyPartList& parts = keys.key_parts[k];
    MemoryKey* key = new (&f->keys[k]) MemoryKey{};
    key->key_number = shape.key_no;
    key->key_length = shape.key_len;
    key->flags = shape.flags;
    // The new file has no records, so the empty index of a maintained key is already up to date
    // and needs no rebuild.
    if (key->flags & kKeyFlagMaintained) key->flags &= static_cast<uint8_t>(~kKeyFlagStale);
    key->segment_count = static_cast<uint16_t>(parts.count);
    // Each key points at its own run in the shared segment array: with 2 segments in the first key
    // and 3 in the second, the runs start at 0 and 2.
    key->segments = next_segment;
    std::copy(parts.parts, parts.parts + parts.count, next_segment);
    next_segment += parts.count;
    key->prefix_is_key = prefix_holds_key(key);
    set_single_field_form(key);
  }
  // Ids start at 1 because 0 marks a slot without a record.
  f->next_record_id = 1;
  // The data pool carries the file's name and level, by which mm_alloc_fi finds the file again.
  // The page pool has no name and is reached only through the file block.
  adopt_data_pool(f, mm_get_pool(name, physical->level));
  f->page_pool = mm_get_pool(nullptr, ctl.sys_level);
  return f;
}

RecordPage* new_page(mfb* file) {
  const size_t size = sizeof(RecordPage) + file->n * sizeof(RecordSlot);
  auto* raw = static_cast<uint8_t*>(mm_alloc(file->page_pool, static_cast<uint32_t>(size)));
  if (!raw) return nullptr;
  std::memset(raw, 0, size);
  auto* page = new (raw) RecordPage{};
  page->number = file->page_count;
  RecordSlot* slots = page_slots(page);
  for (uint32_t i = 0; i < file->n; ++i) {
    new (&slots[i]) RecordSlot{};
    // With 64 slots a page, slot 5 of page 2 gets index 133, and slot_at turns 133 back into page
    // 2, place 5.
    slots[i].slot_index = page->number * file->n + i;
  }
  // The directory grows to 8, 16, 32 entries and so on. Only the pointers are copied, so pages and
  // slots keep their addresses.
  if (file->page_count == file->page_directory_capacity) {
    const uint32_t capacity = std::max<uint32_t>(8, file->page_directory_capacity * 2);
    auto** directory = static_cast<RecordPage**>(mm_alloc(file->page_pool, capacity * sizeof(RecordPage*)));
    if (!directory) return nullptr;
    if (file->page_directory) {
      std::copy(file->page_directory, file->page_directory + file->page_count, directory);
      mm_free(file->page_directory);
    }
    file->page_directory = directory;
    file->page_directory_capacity = capacity;
  }
  file->page_directory[file->page_count++] = page;
  if (file->last_page) file->last_page->next = page;
  else file->first_page = page;
  file->last_page = page;
  return page;
}

}  // namespace

// The result becomes the file's n, by which take_slot and slot_at divide, so neither constant may
// be zero.
uint32_t records_per_page(uint32_t size_hint) {
  if (size_hint == 0) return kDefaultRecordsPerPage;
  return std::min(size_hint, kMaxRecordsPerPage);
}

Pool* mm_find_fi(const char* name, uint32_t level) { return mm_find_pool(name, level); }

// Bytes 0 to 2 hold the application, bytes 3 to 10 the file name, and the rest stays blank.
// Application 0AD is replaced by the target application.
void memory_file_pool_name(const lfb* file, char name[kPoolNameLen]) {
  std::memset(name, ' ', kPoolNameLen);
  const uint8_t* lfn = file->lfn;
  if (!lfn) return;
  std::string_view application = field_text(lfn, kLfnRecord.field("application"));
  if (application == "0AD") application = field_text(lfn, kLfnRecord.field("target_application"));
  const std::string_view file_name = field_text(lfn, kLfnRecord.field("file_name"));
  std::memcpy(name, application.data(), 3);
  std::memcpy(name + 3, file_name.data(), 8);
}

// The hook serves as the type mark: a pool with another hook may have an owner of another type,
// which must not be cast to a memory file.
mfb* memory_file_of(Pool* data_pool) {
  return data_pool && data_pool->on_free == release_with_data_pool ? static_cast<mfb*>(data_pool->owner) : nullptr;
}

void adopt_data_pool(mfb* file, Pool* data_pool) {
  forget_record_images(file);  // they were in the pool this one replaces, if any
  file->data_pool = data_pool;
  data_pool->owner = file;
  data_pool->on_free = release_with_data_pool;
}

// Freed slots are used first, the latest freed before the others. Only when there are none is the
// next unused slot handed out.
RecordSlot* take_slot(mfb* file) {
  if (RecordSlot* slot = file->free_slots) {
    file->free_slots = slot->next_free;
    slot->next_free = nullptr;
    return slot;
  }
  // A remainder of 0 means that no page exists yet or the last one is full. With n = 64, a count
  // of 128 adds page 2 and hands out its place 0. If the page fails, the count stays as it was.
  if (file->slots_handed_out % file->n == 0 && !new_page(file)) return nullptr;
  RecordSlot* slot = &page_slots(file->last_page)[file->slots_handed_out % file->n];
  ++file->slots_handed_out;
  return slot;
}

// Without free_data the image is left alone and the slot merely drops its pointer. The slot must
// already be out of the maintained indexes, since mm_check_mfile reports an entry whose record_id
// is 0.
void free_slot(mfb* file, RecordSlot* slot, bool free_data) {
  if (free_data && slot->owns_data && slot->data) give_back_record_image(file, slot->data);
  slot->record_id = 0;
  slot->data = nullptr;
  slot->owns_data = 0;
  slot->capacity = slot->logical_length = slot->stored_length = 0;
  slot->next_free = file->free_slots;
  file->free_slots = slot;
}

// Freed slots are returned too, so a caller looking for records must test record_id, as
// mm_build_index does.
RecordSlot* slot_at(const mfb* file, uint32_t slot_index) {
  if (slot_index >= file->slots_handed_out) return nullptr;
  const uint32_t page = slot_index / file->n;
  if (page >= file->page_count) return nullptr;
  return &page_slots(file->page_directory[page])[slot_index % file->n];
}

// ---- driver slots 0, 1, 9 and 10

bool mm_bind(lfb* file, uint8_t*, uint8_t*) {
  file->driver_file_id = file->physical->driver_file_id;
  // The front takes the record image after the file was resolved and
  // before it is bound: a file built without one takes it now.
  auto* memory = static_cast<mfb*>(file->driver_file_id);
  if (memory && !memory->initial) memory->initial = file->physical->record_image;
  return true;
}

bool mm_alloc_fi(lfb* file, const txt_desc*, const txt_desc*, uint8_t*, uint8_t*) {
  char name[kPoolNameLen];
  memory_file_pool_name(file, name);
  mfb* found = memory_file_of(mm_find_fi(name, file->physical->level));
  if (!found) found = build_memory_file(file, name);
  // This is null when the file block could not be allocated; mm_bind and mm_free_id both accept
  // that.
  file->physical->driver_file_id = found;
  return true;
}

bool mm_unbind(lfb* file) {
  file->driver_file_id = nullptr;
  return true;
}

bool mm_free_id(pfb* physical) {
  auto* file = static_cast<mfb*>(physical->driver_file_id);
  // A created file outlives its physical description: its data pool still owns it, and mm_alloc_fi
  // can find it there by name and level.
  if (file && !file->created) free_memory_file(file);
  physical->driver_file_id = nullptr;
  return true;
}

}  // namespace vorn
