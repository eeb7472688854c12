/*
 * Gives objects their area codes and takes them back, with the taken numbers kept as bits in the
 * pages of ctx.bitmap. proc_ano leads: it returns a code of the wrong class through
 * give_back_area, has dd_bitmap keep or draw a number, and draws again while code_in_use finds
 * another holder among the file and element records. Pages are read with a hold, so a page that
 * was read is rewritten or released before the next one is read.
 */
#include "dictionary/area_codes.h"

#include <algorithm>
#include <cstring>

#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/dictionary_context.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

constexpr uint8_t kClassTable[4][5] = {
    {0, 0, 0, 0, 0},
    {1, 2, 3, 4, 0},
    {5, 6, 7, 8, 0},
    {9, 10, 11, 12, 0},
};

const FieldLayout& kPageClass = kBitmap.field("area_class");
const FieldLayout& kPageNo = kBitmap.field("page");
const FieldLayout& kPageHighest = kBitmap.field("highest");
const FieldLayout& kPageBits = kBitmap.field("bits");

using Page = uint8_t[kBitmap.size];

void page_key(uint8_t* key, uint32_t area_class, uint32_t page) {
  put_u32(key, 0, area_class);
  put_u32(key, 4, page);
}

uint32_t read_page(dd_ctx& ctx, uint32_t area_class, uint32_t page, Page out) {
  uint8_t key[8];
  page_key(key, area_class, page);
  return dd_read(ctx.bitmap, 0, key, sizeof key, out, kBitmap.size, true);
}

// Reads a page with a hold, writing it empty first when it is missing.
uint32_t read_or_add_page(dd_ctx& ctx, uint32_t area_class, uint32_t page, Page out) {
  uint32_t status = read_page(ctx, area_class, page, out);
  if (status != kFmKeyNotFound) return status;
  std::memset(out, 0, kBitmap.size);
  put_uint(out, kPageClass, area_class);
  put_uint(out, kPageNo, page);
  if ((status = dd_write(ctx.bitmap, out, kBitmap.size))) return status;
  // Read back so that the caller gets a new page in the same held state as one that existed.
  return read_page(ctx, area_class, page, out);
}

// The lowest clear bit of a page's used bytes, set; false when it is full.
bool take_free_bit(Page page, uint32_t* byte, uint8_t* bit) {
  uint8_t* bits = page + kPageBits.offset;
  for (uint32_t j = 0; j < kBitmapBytesUsed; ++j) {
    // Passing over full bytes makes sure the loop below finds a clear bit: 0x07 gives bit 3 and
    // becomes 0x0F. Only the buffer changes; the caller has to rewrite the page.
    if (bits[j] == 0xFF) continue;
    uint8_t i = 0;
    while (bits[j] & (1u << i)) ++i;
    bits[j] = static_cast<uint8_t>(bits[j] | (1u << i));
    *byte = j;
    *bit = i;
    return true;
  }
  return false;
}

// Page 1 is read afresh because the number may come from a later page. The highest only goes up:
// after numbers were given back, the lowest free one may lie under it.
bool raise_highest(dd_ctx& ctx, uint32_t area_class, uint32_t number) {
  Page first;
  uint32_t status = read_page(ctx, area_class, 1, first);
  if (status == 0 && number > get_uint(first, kPageHighest)) {
    put_uint(first, kPageHighest, number);
    status = dd_rewrite(ctx.bitmap, first, kBitmap.size);
  } else if (status == 0) {
    status = dd_release(ctx.bitmap);
  }
  if (status) err_report(status, "Bad bitmap rewrite ", "DD1", __LINE__);
  return status == 0;
}

// Another object already holds the code: a file other than the request's
// under either of its codes, or an element of another owner.
bool code_in_use(dd_ctx& ctx, uint32_t code, const uint8_t* name, const uint8_t* identity, bool* failed) {
  uint8_t key[4];
  put_u32(key, 0, code);
  uint8_t file[kFile.size];
  for (uint8_t key_number : {uint8_t{1}, uint8_t{2}}) {
    const uint32_t status = dd_read(ctx.file, key_number, key, sizeof key, file, sizeof file, false);
    if (status == 0 && std::memcmp(file, ctx.name, 8) != 0) return true;
    if (status != 0 && status != kFmKeyNotFound) {
      err_report(status, "Bad file read ", "DD1", __LINE__);
      *failed = true;
      return false;
    }
  }
  bool conflict = false;
  const uint32_t end = dd_scan(ctx.element, 3, key, sizeof key, kElement.size, false, "Bad constraint",
                               [&](const ScannedRecord& r) {
                                 const bool same_field =
                                     identity && std::memcmp(r.bytes + kElement.field("identity").offset,
                                                             identity, 8) == 0;
                                 const bool other = name ? std::memcmp(r.bytes + 5, name, 22) != 0 && !same_field
                                                         : std::memcmp(r.bytes + 56, ctx.name, 8) != 0;
                                 // Holds the verdict on the latest record, so the scan has to end
                                 // at the first foreign one; the false returned below asks for
                                 // that.
                                 conflict = other;
                                 return !other;
                               });
  // kFmNotFound does not count as a failure. Once *failed is set the result means nothing, so
  // proc_ano tests it first.
  if (end != 0 && end != kFmNotFound) *failed = true;
  return conflict;
}

}  // namespace

uint32_t area_class(int row, int column) {
  if (row < 0 || row > 3 || column < 0 || column > 4) return 0;
  return kClassTable[row][column];
}

// number must be at least 1, since 0 would wrap round. Number 850 has index 849 mod 400 = 49, so
// it lies on page 3, byte 6, bit 1; bitmap_number turns that back into 800 + 48 + 1 + 1.
BitmapSlot bitmap_slot(uint32_t number) {
  const uint32_t index = (number - 1) % kBitmapNumbersPerPage;
  return {(number - 1) / kBitmapNumbersPerPage + 1, index / 8, static_cast<uint8_t>(index % 8)};
}

uint32_t bitmap_number(uint32_t page, uint32_t byte, uint8_t bit) {
  return (page - 1) * kBitmapNumbersPerPage + byte * 8 + bit + 1;
}

bool dd_bitmap(dd_ctx& ctx, uint32_t* number, uint32_t area_class) {
  Page page;
  uint32_t status = read_page(ctx, area_class, 1, page);
  if (status == kFmKeyNotFound) {
    if ((status = read_or_add_page(ctx, area_class, 1, page))) {
      err_report(status, "Bitmap read", "DD1", __LINE__);
      return false;
    }
  } else if (status) {
    err_report(status, "Read bitmap fi", "DD1", __LINE__);
    return false;
  }
  // With a highest of 12, number 7 is kept and 15 is replaced. The bit is not looked at; whether
  // another object has the number is for code_in_use to find.
  if (*number != 0 && *number <= get_uint(page, kPageHighest)) {
    dd_release(ctx.bitmap);
    return true;
  }
  uint32_t page_no = 1, byte = 0;
  uint8_t bit = 0;
  while (!take_free_bit(page, &byte, &bit)) {
    dd_release(ctx.bitmap);
    // Numbers must stay below the class factor, or the code would name
    // another class.
    if (page_no * kBitmapNumbersPerPage >= kAreaClassFactor) {
      sys_err("DD1", __LINE__, "dd1, no area number left in class %u", area_class);
      return false;
    }
    if ((status = read_or_add_page(ctx, area_class, ++page_no, page))) {
      err_report(status, "Bad bitmap read", "DD1", __LINE__);
      return false;
    }
  }
  if ((status = dd_rewrite(ctx.bitmap, page, kBitmap.size))) {
    err_report(status, "Bitmap rewrite ", "DD1", __LINE__);
    return false;
  }
  *number = bitmap_number(page_no, byte, bit);
  // Has to follow the rewrite: if the buffer is page 1 it still carries the old highest, and
  // writing it later would put that back.
  return raise_highest(ctx, area_class, *number);
}

bool give_back_area(dd_ctx& ctx, uint32_t code) {
  const uint32_t number = code % kAreaClassFactor;
  if (number == 0) return true;
  const BitmapSlot slot = bitmap_slot(number);
  Page page;
  uint32_t status = read_page(ctx, code / kAreaClassFactor, slot.page, page);
  // A number without a page has no bit to clear.
  if (status == kFmKeyNotFound) return true;
  if (status == 0) {
    // The highest on page 1 stays as it is; the cleared bit alone makes the number free to draw.
    page[kPageBits.offset + slot.byte] = static_cast<uint8_t>(page[kPageBits.offset + slot.byte] & ~(1u << slot.bit));
    status = dd_rewrite(ctx.bitmap, page, kBitmap.size);
  }
  if (status) err_report(status, "Bad BITMAP write", "DD1", __LINE__);
  return status == 0;
}

bool proc_ano(dd_ctx& ctx, uint32_t* code, int row, int column, int kind, const uint8_t* name,
              const uint8_t* identity) {
  uint32_t wanted = area_class(row, column);
  // Classes 3 to 12 become 2 for a control area; 0 and 1 stay.
  if (kind == kAreaControl || kind == kAreaControlOwn) wanted = std::min<uint32_t>(wanted, 2);
  // A code 1000007 whose class is now 5 gives number 7 back to class 1 and starts again from 0, so
  // *code may have changed even when a later step fails.
  if (*code % kAreaClassFactor != 0 && *code / kAreaClassFactor != wanted) {
    if (!give_back_area(ctx, *code)) return false;
    *code = 0;
  }
  uint32_t number = *code % kAreaClassFactor;
  while (true) {
    if (!dd_bitmap(ctx, &number, wanted)) return false;
    *code = wanted * kAreaClassFactor + number;
    bool failed = false;
    const bool conflict = code_in_use(ctx, *code, name, identity, &failed);
    if (failed) return false;
    if (!conflict) return true;
    // The number is not given back, since another object holds it. Each draw marks one more bit,
    // so the loop moves on to other numbers.
    number = 0;
  }
}

}  // namespace vorn
