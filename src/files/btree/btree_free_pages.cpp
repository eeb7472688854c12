// New pages and the free page list.
//
// A freed page goes to the head of the list; a new page is the head of the
// list when there is one, else appended at the end-of-file seek. Either way
// it is written as a new page (parent 0, count 0, every other byte 0x82). A
// page from the list keeps counting its age: an access that buffered the page
// in an earlier life must see it as changed.
#include "files/btree/btree_internal.h"

namespace vorn::btree {

namespace {

void init_new_page(Page& page, uint16_t age) {
  std::memset(page.storage, kNewPageFill, kPageSize);
  page.set_parent(0);
  page.set_count(0);
  put_u16(page.storage, kPageAge, age);  // the write adds one
}

}  // namespace

uint16_t new_page(bt_access* a, Page& page) {
  uint8_t* header = a->file->header;
  const uint32_t head = get_u32(header, kHdrFreeList);
  uint16_t age = 0;
  if (head != 0) {
    if (!valid_page_seek(a, head)) return damaged(a, __LINE__, "new_page", head);
    uint8_t free_head[kPageHeaderLen];
    bt_buffer d{free_head, kPageHeaderLen, -1, 0, kBufPageHeader};
    if (uint16_t st = biread(a, d, head)) return st;
    const uint32_t next = get_u32(free_head, kFreeNext);
    if (next != 0 && !valid_page_seek(a, next)) return damaged(a, __LINE__, "new_page", next);
    put_u32(header, kHdrFreeList, next);
    age = get_u16(free_head, kPageAge);
    page.seek = head;
  } else {
    const uint32_t eof = get_u32(header, kHdrEndOfFile);
    if (eof > UINT32_MAX - kPageSize) return kBtNoSpace;
    put_u32(header, kHdrEndOfFile, eof + kPageSize);
    page.seek = eof;
  }
  if (uint16_t st = write_header(a)) return st;
  init_new_page(page, age);
  return write_page(a, page);
}

uint16_t free_page(bt_access* a, uint32_t seek) {
  if (!valid_page_seek(a, seek)) return damaged(a, __LINE__, "free_page", seek);
  uint8_t head[kPageHeaderLen];
  bt_buffer d{head, kPageHeaderLen, -1, 0, kBufPageHeader};
  if (uint16_t st = biread(a, d, seek)) return st;
  put_u32(head, kFreeNext, get_u32(a->file->header, kHdrFreeList));
  put_u16(head, kPageCount, 0);
  if (uint16_t st = biwrite(a, d)) return st;
  put_u32(a->file->header, kHdrFreeList, seek);
  return write_header(a);
}

}  // namespace vorn::btree
