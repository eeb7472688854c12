// The shared record images of files: the INITIAL image (every field's
// initial value) and the NULL image (every field's empty value) of a file's
// record, assembled from the INITIAL design file of the file's application.
//
// One image per application, version, file name and kind, however many
// holders it has. Each image is one block of the front's pool: an 18-byte
// header {application 3, version 2, file name 8, kind u8, record length
// u16, use count u16} followed by the image; holders keep a pointer to the
// image (the bytes after the header). The cache (PROTO) maps the header's
// first 14 bytes to the block. Nothing of it is stored.
#include <cstring>
#include <map>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"

namespace vorn {

namespace {

constexpr size_t kHeader = 18;
constexpr size_t kKeyBytes = 14;
constexpr size_t kLengthAt = 14;
constexpr size_t kUsesAt = 16;
constexpr size_t kPieceHead = 13;  // INITIAL: file name, kind, piece number

using ImageKey = std::array<uint8_t, kKeyBytes>;

struct ImageCache {
  std::map<ImageKey, uint8_t*> blocks;  // header + image
  // The INITIAL file kept open, and whose it is.
  fdb initial;
  kdb keys[kMaxSysKeys];
  key_seg segs[kMaxSysSegs];
  bool initial_open = false;
  bool loading = false;  // an image is being read from INITIAL
};

ImageCache& cache() {
  static ImageCache c;
  return c;
}

ImageKey key_of(const fdb& fd, uint8_t kind) {
  ImageKey key;
  std::memcpy(key.data(), fd.appl, 3);
  std::memcpy(key.data() + 3, fd.ver, 2);
  std::memcpy(key.data() + 5, fd.name, 8);
  key[13] = kind;
  return key;
}

// Makes the INITIAL file of the description's application and version the
// open one; false with the open's status in fd.
bool open_initial(fdb& fd) {
  ImageCache& c = cache();
  if (c.initial_open) {
    if (std::memcmp(c.initial.targ_appl, fd.appl, 3) == 0 && std::memcmp(c.initial.targ_ver, fd.ver, 2) == 0)
      return true;
    c.initial_open = false;
    if (!fm_close(c.initial.arb, 0)) sys_err("FMFI", __LINE__, "close failed");
  }
  fd_initial(c.initial, KeyArray(c.keys), SegArray(c.segs), std::string_view(fd.appl, 3), std::string_view(fd.ver, 2));
  if (!fm_open(c.initial, ctl.sys_level, 0, 1, 15)) {
    fd.status = c.initial.status;
    fd.os_errno = c.initial.os_errno;
    return false;
  }
  c.initial_open = true;
  return true;
}

}  // namespace

// The front starts with an empty cache and no INITIAL file open (the blocks
// went with the pools).
void reset_record_images() {
  cache().blocks.clear();
  cache().initial_open = false;
}

const uint8_t* fm_cache(fdb& fd, uint8_t kind) {
  if (fd.options & fm_option::kNoStructChecks) {
    fd.status = 0;
    return nullptr;
  }
  ImageCache& c = cache();
  const ImageKey key = key_of(fd, kind);
  if (auto it = c.blocks.find(key); it != c.blocks.end()) {
    uint8_t* block = it->second;
    if (get_u16(block, kLengthAt) != fd.rec_len) {
      fd.status = kFmImageLength;
      return nullptr;
    }
    put_u16(block, kUsesAt, static_cast<uint16_t>(get_u16(block, kUsesAt) + 1));
    return block + kHeader;
  }
  // INITIAL is a variable-length file itself: its own open asks for its
  // NULL image, which would be read from INITIAL while INITIAL is being
  // opened. An image asked for while one is being read is none.
  if (c.loading) {
    fd.status = 0;
    return nullptr;
  }
  struct Loading {
    explicit Loading(bool& f) : flag(f) { flag = true; }
    ~Loading() { flag = false; }
    bool& flag;
  } loading(c.loading);
  if (!open_initial(fd)) return nullptr;
  arb* initial = c.initial.arb;
  uint8_t piece_key[9];
  std::memcpy(piece_key, fd.name, 8);
  piece_key[8] = kind == kImageInitial ? 1 : 2;
  uint8_t piece[1024];
  uint16_t length = 0;
  if (!start_at(initial, 0, piece_key, sizeof piece_key) ||
      !read_next_into(initial, piece, sizeof piece, &length) || std::memcmp(piece, piece_key, 9) != 0) {
    fd.status = initial->status ? initial->status : kFmKeyNotFound;
    fd.os_errno = initial->os_error;
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(front_alloc(kHeader + fd.rec_len));
  if (!block) {
    fd.status = kFmNoDriver;
    return nullptr;
  }
  std::memcpy(block, key.data(), kKeyBytes);
  put_u16(block, kLengthAt, fd.rec_len);
  put_u16(block, kUsesAt, 1);
  uint32_t filled = 0;
  bool more = true;
  while (more) {
    const uint32_t part = length > kPieceHead ? length - kPieceHead : 0;
    if (part > fd.rec_len - filled) break;
    std::memcpy(block + kHeader + filled, piece + kPieceHead, part);
    filled += part;
    more = read_next_into(initial, piece, sizeof piece, &length) && std::memcmp(piece, piece_key, 9) == 0;
  }
  if (more || filled != fd.rec_len) {
    front_free(block);
    fd.status = kFmImageLength;
    return nullptr;
  }
  c.blocks.emplace(key, block);
  return block + kHeader;
}

bool fm_uncache(const uint8_t* image) {
  if (!image) return true;
  const uint8_t* block = image - kHeader;
  ImageKey key;
  std::memcpy(key.data(), block, kKeyBytes);
  auto it = cache().blocks.find(key);
  if (it == cache().blocks.end() || it->second != block) {
    sys_err("FMFI", __LINE__, "fm_uncache() - read failed");
    return true;
  }
  const uint16_t uses = get_u16(block, kUsesAt);
  if (uses > 1) {
    put_u16(it->second, kUsesAt, static_cast<uint16_t>(uses - 1));
    return true;
  }
  front_free(it->second);
  cache().blocks.erase(it);
  return true;
}

}  // namespace vorn
