/*
 * Streams bytes to a disk file and back through one buffer, with a separate window for reads at an
 * offset. writing_ tells which way the buffer serves: create and recreate set it, rewind clears
 * it, and sequential calls in the wrong direction answer false. offset_ is the file position of
 * the buffer's start, moved on by flush when writing and by fill when reading.
 */
#include "runtime/types/query/work_file.h"

#include <algorithm>
#include <cstring>

#include "platform/file_io.h"
#include "platform/os_error.h"

namespace vorn {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

WorkFile::~WorkFile() { remove(); }

// Call it directly after the failing system call, before another one can replace the error number.
bool WorkFile::fail() {
  error_ = last_os_error().number;
  return false;
}

bool WorkFile::create(const std::string& path) {
  // Comes before path_ changes, since remove deletes the earlier file by its old name.
  remove();
  drop_window();
  path_ = path;
  remove_file(path_.c_str());  // a create always scratches a file of the same name first
  handle_ = file_open(path_.c_str(), OpenMode::read_write | OpenMode::create | OpenMode::truncate, 0600);
  if (handle_ < 0) return fail();
  buffer_.resize(kBufferSize);
  used_ = filled_ = 0;
  offset_ = 0;
  writing_ = true;
  at_end_ = false;
  return true;
}

bool WorkFile::recreate() {
  if (handle_ < 0) return false;
  drop_window();
  if (file_truncate(handle_, 0) != 0) return fail();
  // Bytes still buffered are discarded along with the file's contents.
  used_ = filled_ = 0;
  offset_ = 0;
  writing_ = true;
  at_end_ = false;
  return true;
}

bool WorkFile::flush() {
  if (!writing_ || used_ == 0) return true;
  drop_window();
  if (file_pwrite_full(handle_, buffer_.data(), used_, offset_) != static_cast<ByteCount>(used_)) return fail();
  offset_ += static_cast<int64_t>(used_);
  used_ = 0;
  return true;
}

bool WorkFile::rewind() {
  // The flush has to come while writing_ is still set, as flush does nothing in reading mode.
  if (handle_ < 0 || !flush()) return false;
  writing_ = false;
  offset_ = 0;
  used_ = filled_ = 0;
  at_end_ = false;
  return true;
}

bool WorkFile::write_through(const uint8_t* bytes, size_t count) {
  if (handle_ < 0 || !writing_) return false;
  while (count > 0) {
    // A full buffer is written only when more bytes arrive. With 6 bytes free, a 10-byte record
    // puts 6 in, flushes, then buffers the other 4.
    if (used_ == buffer_.size() && !flush()) return false;
    size_t part = std::min(count, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes, part);
    used_ += part;
    bytes += part;
    count -= part;
  }
  return true;
}

bool WorkFile::fill() {
  // Steps over the buffer just consumed; after a rewind filled_ is 0, so the first fill reads from
  // offset 0.
  offset_ += static_cast<int64_t>(filled_);
  used_ = 0;
  ByteCount got = file_pread_full(handle_, buffer_.data(), buffer_.size(), offset_);
  if (got < 0) {
    filled_ = 0;
    return fail();
  }
  filled_ = static_cast<size_t>(got);
  return true;
}

bool WorkFile::read_through(uint8_t* bytes, size_t count) {
  if (handle_ < 0 || writing_) return false;
  while (count > 0) {
    if (used_ == filled_) {
      if (!fill()) return false;
      // A record cut off by the file's end also lands here, with its first bytes already copied to
      // the caller.
      if (filled_ == 0) {
        at_end_ = true;
        return false;
      }
    }
    size_t part = std::min(count, filled_ - used_);
    std::memcpy(bytes, buffer_.data() + used_, part);
    used_ += part;
    bytes += part;
    count -= part;
  }
  return true;
}

bool WorkFile::read_at(int64_t offset, uint8_t* bytes, size_t count) {
  if (handle_ < 0 || offset < 0 || !flush()) return false;
  const auto within = [&] {
    return offset >= window_offset_ && offset - window_offset_ + static_cast<int64_t>(count) <=
                                           static_cast<int64_t>(window_filled_);
  };
  if (!within()) {
    if (count > kBufferSize) {
      const ByteCount got = file_pread_full(handle_, bytes, count, offset);
      if (got < 0) return fail();
      return got == static_cast<ByteCount>(count);
    }
    // The window starts at a multiple of its size (reading backwards
    // finds the records before), or at the offset when the bytes would
    // cross its end.
    const auto size = static_cast<int64_t>(kBufferSize);
    int64_t start = offset / size * size;
    // With 65536-byte windows, 100 bytes at 70000 load from 65536, but 100 bytes at 131000 would
    // cross 131072, so the window starts at 131000.
    if (offset + static_cast<int64_t>(count) > start + size) start = offset;
    window_.resize(kBufferSize);
    // Emptied before the read, so a failed read cannot leave the old range claiming the new bytes.
    window_filled_ = 0;
    const ByteCount got = file_pread_full(handle_, window_.data(), window_.size(), start);
    if (got < 0) return fail();
    window_offset_ = start;
    window_filled_ = static_cast<size_t>(got);
    if (!within()) return false;  // past the file's end
  }
  std::memcpy(bytes, window_.data() + (offset - window_offset_), count);
  return true;
}

bool WorkFile::remove() {
  drop_window();
  if (handle_ < 0) return true;
  file_close(handle_);
  handle_ = -1;
  // A failed removal still counts as success when the path no longer exists.
  bool removed = remove_file(path_.c_str()) == 0 || !path_exists(path_.c_str());
  return removed;
}

}  // namespace vorn
