// Helpers the fuzz targets share: the engine started once per process, an
// input read from the front in small pieces, and a private directory for
// the targets that read files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn {
struct pc;
struct fdb;
}

namespace vorn::fuzz {

// Once per process: the control block with its defaults, the pool memory,
// internal-error reports dropped (they are expected on bad input).
void start_engine();
// Once per process: the engine with the file manager started (memory files;
// with native_files also the native driver, its data root the scratch
// directory).
void start_file_manager(bool native_files);
// Once per process: the file manager (memory files) and the compile-error
// file the process compiler writes.
void start_compiler();
// The identification of the data file ORDERS of "TST", version "01",
// without a database (no DATABASE file to read).
std::array<uint8_t, 28> tst_orders_identity();
// The input cut into STRUCT records of 1016 bytes (the last padded with
// zeros, at most max_records of them), written through the file manager as
// the STRUCT file of the data file whose identification is given. False
// when the file could not be made.
bool write_struct_input(const uint8_t* data, size_t size, const uint8_t* identity28, size_t max_records);
// Builds the process of "0DN" whose PROCESS record is dproc (its design
// files memory files) into p; a failed build must leave no sub-file open
// (the process stops when one is). True after a successful build.
bool build_design_process(pc& p, const uint8_t* dproc);
// Once per process: the engine with the file manager (memory files for the
// token cache's work files) and the conversion layer started.
void start_conversion_layer();

// A data root of this input's own under the scratch directory (the one
// before it removed), set as the control block's: each input's files are
// made and read afresh, as each start of the engine reads them.
void fresh_data_root();
// The file fd describes made afresh with these records (an empty one, and
// one the file refuses, a duplicate key say, are left out; kept, when given,
// gets those it took) and closed. False when it could not be made.
bool write_records(fdb& fd, const std::vector<std::string_view>& records,
                   std::vector<std::string_view>* kept = nullptr);

// The far end of a socket pair played by the input: a thread sends it,
// ends its sending and takes whatever comes back, so that the reader never
// waits on a full socket. The reader reads at fd(); the destructor closes
// the reader's end, which ends the thread, then the pair.
class SocketPeer {
 public:
  SocketPeer(const uint8_t* data, size_t size);
  ~SocketPeer();
  SocketPeer(const SocketPeer&) = delete;
  SocketPeer& operator=(const SocketPeer&) = delete;
  bool ok() const { return fds_[0] >= 0; }
  int fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
  std::thread peer_;
};

// An input taken apart from the front. Reads past the end give zeros and
// empty texts, so every input is a valid one.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte();
  uint16_t u16();
  uint32_t u32();
  // The bytes up to the next separator (which is skipped), or all the rest.
  std::string_view part(char separator);
  // At most n bytes.
  std::string_view take(size_t n);
  std::string_view rest();
  size_t left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A directory of this process's own (VORNPATH points at it); clear() empties it.
const std::string& scratch_dir();
void clear_scratch_dir();
void write_file(const std::string& path, std::string_view bytes);

}  // namespace vorn::fuzz
