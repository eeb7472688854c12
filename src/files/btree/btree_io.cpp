// Reads and writes of the index file's header and pages.
//
// A read names a buffer and what it holds. A buffer that already holds the
// page asked for reads only the page's first bytes (the header's first 4, a
// page's first 8, which carry its age); when the age is unchanged the rest
// of the buffer is still current. Every write raises the age by one.

#include "core/error_report.h"
#include "files/btree/btree_internal.h"
#include "files/descriptors/descriptor_cache.h"

namespace vorn::btree {

namespace {

constexpr uint32_t kHeaderPrefix = 4;  // version and age

uint32_t age_offset(uint8_t kind) { return kind == kBufHeader ? kHdrAge : kPageAge; }

// The length a buffer kind must have; 0 (reported) for a bad kind or length.
bool check_buffer(const bt_access* a, const bt_buffer& d, const char* what) {
  switch (d.kind) {
    case kBufHeader:
      if (d.length != kHeaderUsed) return sys_err("BT.C", __LINE__, "bad hdr len"), false;
      break;
    case kBufPage:
      if (d.length != kPageSize) return sys_err("BT.C", __LINE__, "bad idx len"), false;
      break;
    case kBufPageHeader:
      if (d.length != kPageHeaderLen) return sys_err("BT.C", __LINE__, "bad idx hdr len"), false;
      break;
    default:
      sys_err("BT.C", __LINE__, "bt.c %s, invalid switch case", what);
      return false;
  }
  if (d.buffer == a->page && d.kind != kBufPage) {
    sys_err("BT.C", __LINE__, "bwork type");
    return false;
  }
  return true;
}

uint16_t read_at(int slot, int64_t seek, uint8_t* buffer, uint32_t length) {
  if (seek < 0) return kBtSeekFailed;
  if (fd_pread(slot, buffer, length, seek) != static_cast<ByteCount>(length)) return kBtShortRead;
  return kBtOk;
}

uint16_t write_at(int slot, int64_t seek, const uint8_t* buffer, uint32_t length) {
  if (seek < 0) return kBtSeekFailed;
  clear_last_os_error();
  if (fd_pwrite(slot, buffer, length, seek) != static_cast<ByteCount>(length))
    return is_out_of_space(last_os_error()) ? kBtNoSpace : kBtWriteFailed;
  return kBtOk;
}

}  // namespace

uint16_t biread(bt_access* a, bt_buffer& d, int64_t seek) {
  if (!check_buffer(a, d, "biread")) return kBtDamaged;
  const int slot = a->file->slot;
  const uint32_t age_at = age_offset(d.kind);
  if (d.age != 0 && d.seek == seek && d.kind != kBufPageHeader) {
    const uint32_t prefix = d.kind == kBufHeader ? kHeaderPrefix : kPageHeaderLen;
    uint8_t head[kPageHeaderLen];
    if (uint16_t st = read_at(slot, seek, head, prefix)) {
      d.age = 0;
      return st;
    }
    std::memcpy(d.buffer, head, prefix);
    const uint16_t age = get_u16(head, age_at);
    if (age == d.age) return kBtOk;
    if (uint16_t st = read_at(slot, seek + prefix, d.buffer + prefix, d.length - prefix)) {
      d.age = 0;
      return st;
    }
    d.age = age;
    return kBtOk;
  }
  if (uint16_t st = read_at(slot, seek, d.buffer, d.length)) {
    d.age = 0;
    return st;
  }
  d.seek = seek;
  d.age = get_u16(d.buffer, age_at);
  return kBtOk;
}

uint16_t biwrite(bt_access* a, bt_buffer& d) {
  if (!check_buffer(a, d, "biwrite")) return kBtDamaged;
  const uint32_t age_at = age_offset(d.kind);
  const uint16_t age = static_cast<uint16_t>(get_u16(d.buffer, age_at) + 1);
  put_u16(d.buffer, age_at, age);
  uint16_t st;
  if (d.kind == kBufHeader) {
    // The used bytes and zeros as one block; the stored version is always
    // the format's, also for a header made new in memory.
    uint8_t block[kHeaderBlock] = {};
    std::memcpy(block, d.buffer, kHeaderUsed);
    put_u16(block, kHdrVersion, kVersion);
    st = write_at(a->file->slot, 0, block, kHeaderBlock);
    if (st == kBtOk) put_u16(d.buffer, kHdrVersion, kVersion);
  } else {
    st = write_at(a->file->slot, d.seek, d.buffer, d.length);
  }
  if (st != kBtOk) {
    d.age = 0;
    return st;
  }
  d.age = age;
  // Keep the access's copy of this page current.
  bt_buffer& mine = a->page_buf;
  if (d.kind != kBufHeader && d.buffer != a->page && mine.age != 0 && mine.seek == d.seek) {
    std::memcpy(a->page, d.buffer, d.length);
    mine.age = age;
  }
  return kBtOk;
}

bool valid_page_seek(const bt_access* a, uint32_t seek) {
  return is_page_seek(seek, get_u32(a->file->header, kHdrEndOfFile));
}

uint16_t read_page(bt_access* a, const IndexShape& s, Page& page, uint32_t seek) {
  if (!valid_page_seek(a, seek)) return damaged(a, __LINE__, "read_page", seek);
  bt_buffer d{page.storage, kPageSize, -1, 0, kBufPage};
  if (uint16_t st = biread(a, d, seek)) return st == kBtShortRead ? damaged(a, __LINE__, "read_page", seek) : st;
  page.seek = seek;
  if (page.count() > s.max_keys) return damaged(a, __LINE__, "read_page", seek);
  return kBtOk;
}

uint16_t write_page(bt_access* a, Page& page) {
  bt_buffer d{page.storage, kPageSize, page.seek, 0, kBufPage};
  return biwrite(a, d);
}

uint16_t read_access_page(bt_access* a, const IndexShape& s, uint32_t seek) {
  if (!valid_page_seek(a, seek)) return damaged(a, __LINE__, "read_access_page", seek);
  // A page the header counts but the file does not hold (a file cut short)
  // is damage, not the end of the keys.
  if (uint16_t st = biread(a, a->page_buf, seek))
    return st == kBtShortRead ? damaged(a, __LINE__, "read_access_page", seek) : st;
  if (access_page(a, s).count() > s.max_keys) {
    a->page_buf.age = 0;
    return damaged(a, __LINE__, "read_access_page", seek);
  }
  return kBtOk;
}

uint16_t set_parent_of(bt_access* a, uint32_t child, uint32_t parent) {
  if (!valid_page_seek(a, child)) return damaged(a, __LINE__, "set_parent_of", child);
  uint8_t head[kPageHeaderLen];
  bt_buffer d{head, kPageHeaderLen, -1, 0, kBufPageHeader};
  if (uint16_t st = biread(a, d, child)) return st;
  put_u32(head, kPageParent, parent);
  return biwrite(a, d);
}

uint16_t write_header(bt_access* a) { return biwrite(a, a->file->header_buf); }

}  // namespace vorn::btree
