/*
 * Keeps fixed-size records in one byte vector or, once use_disk has run, in a work file, and hands
 * them back by number. Each append goes at the end, so a record's place is its index times the
 * record length. use_disk has to come before the first append because records already in memory
 * are not moved over. finish stands between the last write and the first read, since it rewinds
 * the work file.
 */
#include "runtime/types/query/pointer_file.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace vorn {

namespace {

void put_pointer_bytes(uint16_t before, uint16_t after, const uint8_t* position, size_t length,
                       uint32_t position_length, uint8_t* out) {
  put_u16(out, 0, before);
  put_u16(out, 2, after);
  // Clearing the position and the two unused bytes first leaves a position shorter than
  // position_length padded with zeros; a longer one is cut.
  std::memset(out + 4, 0, position_length + 2);
  std::memcpy(out + 4, position, std::min<size_t>(length, position_length));
}

}  // namespace

void encode_pointer_record(const PointerRecord& record, uint32_t position_length, uint8_t* out) {
  put_pointer_bytes(record.before, record.after, record.position.data(), record.position.size(), position_length, out);
}

PointerRecord decode_pointer_record(const uint8_t* bytes, uint32_t position_length) {
  PointerRecord record;
  record.before = get_u16(bytes, 0);
  record.after = get_u16(bytes, 2);
  record.position.assign(bytes + 4, bytes + 4 + position_length);
  return record;
}

bool PointerFile::use_disk(const std::string& path) {
  disk_ = std::make_unique<WorkFile>();
  // Its padding stays zero: each append sets only the levels and position.
  record_.assign(record_length(), 0);
  return disk_->create(path);
}

bool PointerFile::append(uint16_t before, uint16_t after, const uint8_t* position) {
  ++count_;
  if (disk_) {
    put_u16(record_.data(), 0, before);
    put_u16(record_.data(), 2, after);
    std::memcpy(record_.data() + 4, position, position_length_);
    return disk_->write(record_.data(), record_.size());
  }
  size_t end = memory_.size();
  memory_.resize(end + record_length());
  put_pointer_bytes(before, after, position, position_length_, position_length_, memory_.data() + end);
  return true;
}

bool PointerFile::append_records(const uint8_t* records, uint64_t count) {
  count_ += count;
  const size_t bytes = static_cast<size_t>(count) * record_length();
  if (disk_) return disk_->write(records, bytes);
  memory_.insert(memory_.end(), records, records + bytes);
  return true;
}

bool PointerFile::finish() { return !disk_ || disk_->rewind(); }

bool PointerFile::read(uint64_t index, PointerRecord* out) const {
  if (index >= count_) return false;
  // With a position length of 4 a record takes 10 bytes, so index 3 starts at byte 30.
  uint64_t offset = index * record_length();
  if (!disk_) {
    *out = decode_pointer_record(memory_.data() + offset, position_length_);
    return true;
  }
  // A buffer of its own, as record_ belongs to append and this method is const.
  std::vector<uint8_t> bytes(record_length());
  if (!disk_->read_at(static_cast<int64_t>(offset), bytes.data(), bytes.size())) return false;
  *out = decode_pointer_record(bytes.data(), position_length_);
  return true;
}

bool PointerFile::remove() {
  memory_.clear();
  if (!disk_) return true;
  bool removed = disk_->remove();
  disk_.reset();
  return removed;
}

}  // namespace vorn
