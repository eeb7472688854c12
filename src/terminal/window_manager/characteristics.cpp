/*
 * Keeps the look of a window's cells as runs, spans of one row sharing attribute, colour and item,
 * in a work file that the window holds. Single requests and whole chr files both go through
 * apply_chr to upd_tchr, which checks the rectangle and then works row by row: read the row's
 * runs, compute the new list with applied, and let replace_row_runs store the difference and mark
 * the row. Rows and columns count from 1. The window's status holds the first failure until it is
 * cleared.
 */
#include "terminal/window_manager/characteristics.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/work_files.h"

namespace vorn {

namespace {

// Byte offsets in a run record. The row is stored twice and the width is derived, so decode_run
// reads neither the second row nor the width.
constexpr size_t kRegionAt = 0, kRowAt = 4, kFirstAt = 8, kRowAgainAt = 12, kLastAt = 16, kWidthAt = 20,
                 kAttributeAt = 24, kColourAt = 28, kItemAt = 32;
// The "+" key listed first in chr_file_of: region, row, first column, so a row's runs come back
// from left to right.
constexpr uint8_t kRunsAscending = 1;


// The zero fill gives the bytes between the one-byte colour and the item a fixed value. The width
// counts both ends: columns 5 to 9 store 5.
void encode_run(const CharRun& run, uint8_t out[kRunRecordLength]) {
  std::fill(out, out + kRunRecordLength, 0);
  put_le<uint32_t>(out, kRegionAt, run.region);
  put_le<int32_t>(out, kRowAt, run.row);
  put_le<int32_t>(out, kFirstAt, run.first);
  put_le<int32_t>(out, kRowAgainAt, run.row);
  put_le<int32_t>(out, kLastAt, run.last);
  put_le<int32_t>(out, kWidthAt, run.last - run.first + 1);
  put_le<uint32_t>(out, kAttributeAt, run.attribute);
  put_u8(out, kColourAt, run.colour);
  put_le<uint32_t>(out, kItemAt, run.item);
}

CharRun decode_run(const uint8_t in[kRunRecordLength]) {
  return {get_u32(in, kRegionAt), get_le<int32_t>(in, kRowAt),         get_le<int32_t>(in, kFirstAt), get_le<int32_t>(in, kLastAt),
          get_u32(in, kAttributeAt), get_u8(in, kColourAt), get_u32(in, kItemAt)};
}

// The first failure wins; a later one does not replace it.
void set_status(wnd* w, uint32_t status) {
  if (w->status == 0) w->status = status;
}

// The file is made at the first change, so a window without runs has none and readers must accept
// null. The name takes the low 24 bits of the id: 0x1234 gives "CH001234", which with its
// terminator fills the 9 bytes.
arb* chr_file_of(wnd* w) {
  if (!w->characteristic_file) {
    char name[9];
    std::snprintf(name, sizeof name, "CH%06X", w->id & 0xFFFFFFu);
    w->characteristic_file = wm_create_work_file(
        name, kRunRecordLength, {{{kRegionAt, kRowAt, kFirstAt}, '+'}, {{kRegionAt, kRowAt, kFirstAt}, '-'}}, w->level);
    if (!w->characteristic_file) sys_err("WM2", __LINE__, "wm_upd_chr() - create of tchr file failed");
  }
  return w->characteristic_file;
}

bool delete_run(arb* file, const CharRun& run) {
  uint8_t key[12], record[kRunRecordLength];
  put_le<uint32_t>(key, 0, run.region);
  put_le<int32_t>(key, 4, run.row);
  put_le<int32_t>(key, 8, run.first);
  // fm_del is given no key, so the record must first be read, with hold, by its full key.
  if (read_by_key(file, kRunsAscending, key, sizeof key, record, sizeof record, arb_mode::kHold) && fm_del(file))
    return true;
  sys_err("WM2", __LINE__, "upd_tchr() - bad delete (status %u)", file->status);
  return false;
}

// The key may be just the leading part: region, or region and row. Records come in key order, so
// the first one of another region or row ends the read. Row 0 stands for every row of the region,
// which is free for that as rows start at 1.
std::vector<CharRun> read_runs(arb* file, const uint8_t* key, uint16_t key_length, uint32_t region, int32_t row) {
  std::vector<CharRun> runs;
  if (!file || !start_at(file, kRunsAscending, key, key_length)) return runs;
  uint8_t record[kRunRecordLength];
  uint16_t length = 0;
  while (read_next_into(file, record, sizeof record, &length)) {
    const CharRun run = decode_run(record);
    if (run.region != region || (row != 0 && run.row != row)) break;
    runs.push_back(run);
  }
  return runs;
}

// The row's runs after applying request over [first, last] of it.
std::vector<CharRun> applied(const std::vector<CharRun>& old, const CharRun& request, uint32_t mask) {
  std::vector<CharRun> out;
  // The first requested column not yet dealt with; this relies on old being in column order
  // without overlaps. With old 1-10 and a request for 5-12, 1-4 keeps its look, 5-10 is changed
  // and 11-12 becomes a fresh run.
  int32_t next_uncovered = request.first;
  auto fill_gap_to = [&](int32_t before) {
    if (next_uncovered < before) {
      CharRun fresh = request;
      fresh.first = next_uncovered;
      fresh.last = before - 1;
      // Colour 0 in a request means "leave as it is", but a fresh run has no earlier colour to
      // keep.
      if (fresh.colour == 0) fresh.colour = 1;
      out.push_back(fresh);
    }
  };
  for (const CharRun& run : old) {
    if (run.last < request.first || run.first > request.last) {
      out.push_back(run);
      continue;
    }
    if (run.first < request.first) out.push_back({run.region, run.row, run.first, request.first - 1, run.attribute,
                                                  run.colour, run.item});
    CharRun inner = run;
    inner.first = std::max(run.first, request.first);
    inner.last = std::min(run.last, request.last);
    fill_gap_to(inner.first);
    // Just the bits in mask change: 0x31 with mask 0x0F and request 0x02 gives 0x32. A zero colour
    // or item below keeps the run's own.
    inner.attribute = (run.attribute & ~mask) | (request.attribute & mask);
    if (request.colour) inner.colour = request.colour;
    if (request.item) inner.item = request.item;
    out.push_back(inner);
    next_uncovered = inner.last + 1;
    if (run.last > request.last) out.push_back({run.region, run.row, request.last + 1, run.last, run.attribute,
                                                run.colour, run.item});
  }
  // Covers what lies right of the last overlapping run, or the whole request when none overlapped.
  fill_gap_to(request.last + 1);
  // The last gap is added after runs that lie to its right: old 20-25 with a request for 5-10
  // leaves 20-25 first. Joining and holds_run both need column order.
  std::sort(out.begin(), out.end(), [](const CharRun& a, const CharRun& b) { return a.first < b.first; });
  // Touching runs that look alike become one, so a row is sent with few runs.
  std::vector<CharRun> joined;
  for (const CharRun& run : out) {
    CharRun* before = joined.empty() ? nullptr : &joined.back();
    if (before && before->last + 1 == run.first && before->attribute == run.attribute &&
        before->colour == run.colour && before->item == run.item)
      before->last = run.last;
    else
      joined.push_back(run);
  }
  return joined;
}

// The last row or column of a chr's extent: in 64 bits, as a chr comes from
// a file, and past the largest value counted as ending there (outside any
// region).
int32_t last_of(int32_t first, int32_t count) {
  // A count of 0 ends before it starts (3 and 0 give 2), which upd_tchr refuses.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{first} + count - 1, INT32_MIN, INT32_MAX));
}

// The attribute is masked here because a fresh run takes the request's attribute whole; bits
// outside mask start as zero there.
void apply_chr(wnd* w, reg* region, const Chr& chr, uint32_t mask, uint32_t item) {
  const CharRun request{region->id, chr.row, chr.column, last_of(chr.column, chr.columns), chr.attribute & mask,
                        chr.colour, item};
  upd_tchr(w, region, request, last_of(chr.row, chr.rows), mask);
}

bool names_item(const Chr& chr) { return chr.item_row != 0 || chr.item_column != 0; }

// The item a chr names in the region, or 0 (status 100010) when there is none.
uint32_t named_item(wnd* w, const reg* region, const Chr& chr) {
  if (const titm* item = wm_item_at(w, region, chr.item_row, chr.item_column)) return item->id;
  set_status(w, kStatusChrItemMissing);
  return 0;
}

// Whether runs (a row's, in column order) hold run as it is.
bool holds_run(const std::vector<CharRun>& runs, const CharRun& run) {
  // The binary search by first column is enough, since runs of one row do not overlap and so no
  // two share it.
  const auto at = std::lower_bound(runs.begin(), runs.end(), run.first,
                                   [](const CharRun& r, int32_t first) { return r.first < first; });
  return at != runs.end() && *at == run;
}

}  // namespace

Chr decode_chr(const uint8_t record[36]) {
  auto i32 = [&](const char* name) { return static_cast<int32_t>(get_int(record, kWindowChr.field(name))); };
  Chr chr;
  chr.row = i32("row");
  chr.column = i32("column");
  chr.rows = i32("rows");
  chr.columns = i32("columns");
  chr.attribute = static_cast<uint32_t>(get_uint(record, kWindowChr.field("attribute")));
  chr.colour = static_cast<uint8_t>(get_uint(record, kWindowChr.field("colour")));
  chr.item_row = i32("item_row");
  chr.item_column = i32("item_column");
  return chr;
}

void encode_chr(const Chr& chr, uint8_t record[36]) {
  std::fill(record, record + 36, 0);
  auto put = [&](const char* name, int64_t v) { put_uint(record, kWindowChr.field(name), static_cast<uint64_t>(v)); };
  put("row", chr.row);
  put("column", chr.column);
  put("rows", chr.rows);
  put("columns", chr.columns);
  put("attribute", chr.attribute);
  put("colour", chr.colour);
  put("item_row", chr.item_row);
  put("item_column", chr.item_column);
}

// Both lists must be one row's runs in column order. Equal lists return early, so a change without
// effect neither creates the file nor marks the row.
bool replace_row_runs(wnd* window, reg* region, int32_t row, const std::vector<CharRun>& old,
                      const std::vector<CharRun>& now) {
  if (now == old) return true;
  arb* file = chr_file_of(window);
  if (!file) return false;
  // A run the row keeps as it was stays: its record would be written back
  // byte for byte under the same key. The runs that changed or went are
  // deleted before the new ones are written, as a changed run may keep its
  // first column and so its key.
  for (const CharRun& run : old)
    if (!holds_run(now, run) && !delete_run(file, run)) return false;
  for (const CharRun& run : now) {
    if (holds_run(old, run)) continue;
    uint8_t record[kRunRecordLength];
    encode_run(run, record);
    if (!write_from(file, record, sizeof record)) {
      sys_err("WM2", __LINE__, "upd_tchr() - bad write (status %u)", file->status);
      return false;
    }
  }
  region->row_bytes[size_t(row - 1)] |= kRowAttrChanged;
  return true;
}

// A rectangle that does not fit is refused whole, not clipped: in a region of 10 rows, 3 rows from
// row 8 end at 10 and pass, 4 end at 11 and change nothing.
void upd_tchr(wnd* w, reg* region, CharRun request, int32_t last_row, uint32_t mask) {
  if (request.row < 1 || request.row > region->rows || request.first < 1 || request.first > region->columns) {
    set_status(w, kStatusChrStartsOutside);
    return;
  }
  if (last_row > region->rows || request.last > region->columns || last_row < request.row ||
      request.last < request.first) {
    set_status(w, kStatusChrEndsOutside);
    return;
  }
  for (int32_t row = request.row; row <= last_row; ++row) {
    CharRun for_row = request;
    // Fresh runs copy their row from the request, so each row needs its own copy.
    for_row.row = row;
    const std::vector<CharRun> old = wm_row_runs(w, region, row);
    if (!replace_row_runs(w, region, row, old, applied(old, for_row, mask))) return;
  }
}

std::vector<CharRun> wm_row_runs(wnd* window, const reg* region, int32_t row) {
  uint8_t key[8];
  put_le<uint32_t>(key, 0, region->id);
  put_le<int32_t>(key, 4, row);
  return read_runs(window->characteristic_file, key, sizeof key, region->id, row);
}

bool wm_upd_chr(wnd* window, const Chr* chr, uint32_t mask) {
  if (!window) {
    sys_err("WM2", __LINE__, "wm_upd_chr() - bad reg");
    return false;
  }
  if (!chr) {
    sys_err("WM2", __LINE__, "wm_upd_chr() - bad chr");
    return false;
  }
  // This comes before any use of current_region below.
  if (!SET_CUR_REG(window)) return false;
  window->status = 0;
  uint32_t item = 0;
  if (names_item(*chr) && (item = named_item(window, window->current_region, *chr)) == 0) return true;
  apply_chr(window, window->current_region, *chr, mask, item);
  return window->status == 0;
}

// Applies the records in the order of the file's current key, with a full mask, so a later chr
// overrides the attributes of an earlier one where they overlap. A chr whose item is missing is
// still applied, with item 0, and the status records it.
void apply_chr_file(wnd* window, arb* chr_file) {
  reg* region = window->current_region;
  if (!start_at(chr_file, chr_file->key_number, nullptr, 0)) {
    sys_err("WM2", __LINE__, "wm_write_reg - start");
    return;
  }
  uint8_t record[kWindowChr.size];
  uint16_t length = 0;
  while (read_next_into(chr_file, record, sizeof record, &length)) {
    const Chr chr = decode_chr(record);
    apply_chr(window, region, chr, 0xFFFFFFFFu, names_item(chr) ? named_item(window, region, chr) : 0);
  }
  // Not-found is the normal end of the records; another status means that reading broke off early.
  if (chr_file->status != kFmNotFound) {
    set_status(window, kStatusChrFileEnded);
    sys_err("WM2", __LINE__, "wm_write_reg() - rdnxt");
  }
}

// The runs are collected before the first delete, so deleting cannot disturb the read. Without a
// file the list is empty and delete_run is not reached.
void delete_region_runs(wnd* window, uint32_t region_id) {
  uint8_t key[4];
  put_le<uint32_t>(key, 0, region_id);
  for (const CharRun& run : read_runs(window->characteristic_file, key, sizeof key, region_id, 0))
    if (!delete_run(window->characteristic_file, run)) return;
}

}  // namespace vorn
