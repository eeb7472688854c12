// A query's sequential work file on disk: the merge files of its sort and a
// pointer file too large for one run.
//
// The file is written from its start and read back from its start; its
// records have no framing of their own (the merge writes fixed-length
// records). Reads and writes go through one buffer, so a run's entries cost
// a system call per buffer, not per entry. The file is removed when the
// object is destroyed unless it was kept.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vorn {

class WorkFile {
 public:
  WorkFile() = default;
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  ~WorkFile();

  // Removes any file of the name and creates it empty, for writing.
  bool create(const std::string& path);
  // Cuts the file to nothing, for writing again.
  bool recreate();
  // Writes what is buffered and goes back to the start, for reading.
  bool rewind();
  // The merge moves every entry through these one record at a time: a
  // record that fits the buffer is copied here, without a call.
  bool write(const uint8_t* bytes, size_t count) {
    if (handle_ < 0 || !writing_ || count > buffer_.size() - used_) return write_through(bytes, count);
    std::memcpy(buffer_.data() + used_, bytes, count);
    used_ += count;
    return true;
  }
  // False at the end of the file (at_end() then) or on a failure.
  bool read(uint8_t* bytes, size_t count) {
    if (handle_ < 0 || writing_ || count > filled_ - used_) return read_through(bytes, count);
    std::memcpy(bytes, buffer_.data() + used_, count);
    used_ += count;
    return true;
  }
  // The next count bytes where they lie in the buffer, without a copy; a
  // record that straddles the buffer's end is gathered into spare (count
  // bytes). Valid until the next read. Null as read() gives false.
  const uint8_t* take(size_t count, uint8_t* spare) {
    if (handle_ < 0 || writing_ || count > filled_ - used_) return read_through(spare, count) ? spare : nullptr;
    const uint8_t* bytes = buffer_.data() + used_;
    used_ += count;
    return bytes;
  }
  bool flush();
  // Reads count bytes at a file offset (after the file was written and
  // rewound), leaving the sequential reading where it was. The bytes come
  // through a window of the file of its own: a query's reader takes its
  // pointers one by one, mostly in order.
  bool read_at(int64_t offset, uint8_t* bytes, size_t count);
  // Closes and removes the file; true when nothing is left behind.
  bool remove();

  bool at_end() const { return at_end_; }
  const std::string& path() const { return path_; }
  // The system error of the last failure.
  int last_error() const { return error_; }

 private:
  bool write_through(const uint8_t* bytes, size_t count);
  bool read_through(uint8_t* bytes, size_t count);
  bool fill();
  bool fail();
  // Forgets the read_at window (the file is changed).
  void drop_window() { window_filled_ = 0; }

  int handle_ = -1;
  std::string path_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;        // writing: bytes buffered; reading: bytes taken from the buffer
  size_t filled_ = 0;      // reading: bytes in the buffer
  int64_t offset_ = 0;     // file offset of the buffer's first byte
  std::vector<uint8_t> window_;  // read_at: bytes of the file from window_offset_
  size_t window_filled_ = 0;
  int64_t window_offset_ = 0;
  bool writing_ = true;
  bool at_end_ = false;
  int error_ = 0;
};

}  // namespace vorn
