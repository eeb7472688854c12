// Loading many records into a file that holds none yet, as one change: the
// records written one after another in a few large writes and each index
// built from its keys in order, instead of a change, a lock and a descent
// of every index for each record.
#include <algorithm>
#include <numeric>

#include "files/btree/btree.h"
#include "files/record_file/record_file_internal.h"
#include "files/record_file/rollback_journal.h"

namespace vorn {

namespace recfile {

namespace {

constexpr size_t kWriteChunk = 1 << 20;

// The records as they will be stored: each image (padded to a fixed
// length), its seek and its record number.
struct Placed {
  std::vector<const uint8_t*> data;
  std::vector<uint32_t> length;
  std::vector<uint32_t> seek;
  std::vector<std::vector<uint8_t>> padding;  // the padded copies of short fixed-length records
  uint32_t first_recno = 0;
  uint32_t end = 0;
};

uint16_t place(brf_access* a, const RecordBatch& records, Placed* out, size_t* failed) {
  brf_file* f = a->file;
  const uint32_t fixed = fixed_length(f);
  uint64_t at = f->header.end_of_file;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::span<const uint8_t> r = records[i];
    const uint8_t* data = r.data();
    uint32_t length = static_cast<uint32_t>(std::min<size_t>(r.size(), UINT32_MAX));
    if (fixed && length < fixed) {
      out->padding.emplace_back(fixed);
      std::copy(r.begin(), r.end(), out->padding.back().begin());
      for (uint32_t b = length; b < fixed; ++b) out->padding.back()[b] = b < f->pad_image.size() ? f->pad_image[b] : 0;
      data = out->padding.back().data();
    }
    if (fixed) length = fixed;
    if (length == 0 || length > kMaxRecordLen) {
      *failed = i;
      return kBrfDamaged;
    }
    if (at + kRecordOverhead + length > UINT32_MAX) return kBrfNoSpace;
    out->data.push_back(data);
    out->length.push_back(length);
    out->seek.push_back(static_cast<uint32_t>(at));
    at += kRecordOverhead + length;
  }
  out->end = static_cast<uint32_t>(at);
  return brf_next_recno(a, &out->first_recno);
}

// One index's keys of the records, sorted, with their records' seeks.
struct SortedKeys {
  std::vector<uint8_t> keys;
  std::vector<uint32_t> seeks;
};

// The index's keys in its order (a record whose key is null has none).
// Two equal keys: 10, and *failed names the later record, the one a load
// record by record would have refused.
uint16_t sort_keys(const brf_file* f, int index, const Placed& placed, SortedKeys* out, size_t* failed) {
  const uint8_t* def = f->index->header + keyfile::index_def_offset(index);
  const size_t k = get_u16(def, keyfile::kDefKeyLength);
  const int segments = get_u8(def, keyfile::kDefSegmentCount);
  std::vector<uint8_t> keys;
  std::vector<uint32_t> owner;  // the record of each key
  keys.reserve(placed.data.size() * k);
  uint8_t key[256];
  for (size_t i = 0; i < placed.data.size(); ++i) {
    const KeySource source(f, placed.data[i], placed.length[i]);
    if (key_is_null(f, index, source.bytes())) continue;
    std::fill(std::begin(key), std::end(key), 0);
    bt_mkkey(f->index, index, source.bytes(), kBtWholeRecord, key, false);
    keys.insert(keys.end(), key, key + k);
    owner.push_back(static_cast<uint32_t>(i));
  }
  const auto compare = [&](uint32_t x, uint32_t y) {
    return bkeycmp(f->index, index, keys.data() + x * k, keys.data() + y * k, segments);
  };
  std::vector<uint32_t> order(owner.size());
  std::iota(order.begin(), order.end(), 0u);
  // Input in key order, the common case, is only checked.
  const auto before = [&](uint32_t x, uint32_t y) { return compare(x, y) < 0; };
  if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
  size_t first_refused = SIZE_MAX;
  for (size_t j = 1; j < order.size(); ++j)
    if (compare(order[j - 1], order[j]) == 0) first_refused = std::min<size_t>(first_refused, owner[order[j]]);
  if (first_refused != SIZE_MAX) {
    *failed = std::min(*failed, first_refused);
    return kBrfDuplicate;
  }
  out->keys.resize(keys.size());
  out->seeks.resize(order.size());
  for (size_t j = 0; j < order.size(); ++j) {
    std::copy_n(keys.data() + order[j] * k, k, out->keys.data() + j * k);
    out->seeks[j] = placed.seek[owner[order[j]]];
  }
  return kBrfOk;
}

// The records with their headers and trailers, live at once (the change
// puts them all back if it is not kept), in writes of about kWriteChunk.
uint16_t write_records(brf_file* f, const Placed& placed) {
  std::vector<uint8_t> chunk;
  chunk.reserve(kWriteChunk + kRecordOverhead + kMaxRecordLen);
  uint32_t chunk_seek = placed.seek.empty() ? 0 : placed.seek.front();
  for (size_t i = 0; i < placed.data.size(); ++i) {
    const uint32_t length = placed.length[i];
    const size_t at = chunk.size();
    chunk.resize(at + kRecordOverhead + length);
    pack_head(RecordHead{0, 0, static_cast<uint16_t>(length), placed.seek[i], placed.first_recno + static_cast<uint32_t>(i)},
              chunk.data() + at);
    std::copy_n(placed.data[i], length, chunk.data() + at + kRecordHeaderLen);
    put_u32(chunk.data(), at + kRecordHeaderLen + length, length);
    if (chunk.size() < kWriteChunk && i + 1 < placed.data.size()) continue;
    if (uint16_t st = write_at(f, chunk_seek, chunk.data(), static_cast<uint32_t>(chunk.size()))) return st;
    chunk_seek += static_cast<uint32_t>(chunk.size());
    chunk.clear();
  }
  return kBrfOk;
}

uint16_t load_all(brf_access* a, const RecordBatch& records, size_t* failed) {
  brf_file* f = a->file;
  Placed placed;
  if (uint16_t st = place(a, records, &placed, failed)) return st;
  // Every index's keys are sorted and checked before anything is written.
  std::vector<SortedKeys> indexes(static_cast<size_t>(index_count(f)));
  uint16_t refused = kBrfOk;
  for (size_t i = 0; i < indexes.size(); ++i)
    if (uint16_t st = sort_keys(f, static_cast<int>(i), placed, &indexes[i], failed)) refused = st;
  if (refused != kBrfOk) return refused;
  if (placed.data.empty()) return kBrfOk;
  journal_will_write(f->journal, f->slot, 0, kHeaderBlock);
  if (uint16_t st = write_records(f, placed)) return st;
  f->header.end_of_file = placed.end;
  if (f->header.version == kVersionNew) f->header.version = kVersion;
  if (uint16_t st = brf_write_hdr(f)) return st;
  if (!indexes.empty()) {
    brf_position saved;
    brf_save_pos(a->index, &saved);
    const int selected = a->index->index;
    for (size_t i = 0; i < indexes.size(); ++i) {
      a->index->index = static_cast<int>(i);
      const uint16_t st = bt_fill(a->index, indexes[i].keys.data(), indexes[i].seeks.data(), indexes[i].seeks.size());
      if (st != kBrfOk) {
        a->index->index = selected;
        brf_restore_pos(a->index, saved);
        return st;
      }
    }
    a->index->index = selected;
    brf_restore_pos(a->index, saved);
  }
  a->cur_recno = a->last_recno = static_cast<int32_t>(placed.first_recno + placed.data.size() - 1);
  a->last_seek = placed.seek.back();
  return kBrfOk;
}

// A file that holds no record and no freed space (so no index key either).
bool holds_nothing(const brf_file* f) { return f->header.end_of_file <= kHeaderBlock && f->header.free_list == 0; }

}  // namespace

}  // namespace recfile

using namespace recfile;

uint16_t brf_add_all(brf_access* access, const RecordBatch& records, size_t* failed) {
  *failed = SIZE_MAX;
  brf_file* f = access->file;
  if (!f->bare) {
    Change change(access);
    if (!change.held()) return finish(access, kBrfLockFailed);
    if (uint16_t st = load_header(f)) return finish(access, change.end(st));
    if (holds_nothing(f)) return finish(access, change.end(load_all(access, records, failed)));
    change.end(kBrfOk);
  }
  // A file with records already takes the new ones one by one.
  for (size_t i = 0; i < records.size(); ++i)
    if (uint16_t st = brf_add(access, records[i].data(), static_cast<uint32_t>(records[i].size()))) {
      *failed = i;
      return st;
    }
  return kBrfOk;
}

}  // namespace vorn
