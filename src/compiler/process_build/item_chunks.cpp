// An item's character records: the item cut into chunks by its data type
// (an alpha mask's runs of "*" and of input positions, a date mask's parts)
// and each chunk merged into the image's character records ("CR", kCchr):
// a characteristic the chunk covers is split so that the part under the
// chunk takes the chunk's attributes where the presence bits say so.
#include <algorithm>
#include <cstring>
#include <vector>

#include "compiler/process_build/item_steps.h"
#include "conversions/date_mask.h"
#include "core/bytes.h"
#include "core/characteristic_bits.h"
#include "core/error_report.h"
#include "core/text_utils.h"
#include "files/driver_interface/access_block.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"

namespace vorn {

namespace {

using Chunk = std::array<uint8_t, kCchr.size>;

constexpr uint16_t kChrKeyLength = 12;  // image id, row, column
// The literal parts of an item (the "*" of an alpha mask, a date's
// separators) take no entry and no cursor.
constexpr uint32_t kLiteralCleared = chr::kInput | chr::kCursorStop | 0x3000;
// The alpha literals also lose bit 0x40. kLiteralPresenceAlpha puts that bit into their presence,
// so the cleared bit overrides the characteristic under the chunk; a date's literals leave 0x40 as
// given.
constexpr uint32_t kLiteralClearedAlpha = kLiteralCleared | 0x40;
constexpr uint32_t kLiteralClearedDate = kLiteralCleared;
constexpr uint32_t kLiteralPresenceAlpha = 0x40;

uint32_t at(const Chunk& c, std::string_view field) { return get_u32(c.data(), kCchr.field(field).offset); }
void set(Chunk& c, std::string_view field, uint32_t v) { put_u32(c.data(), kCchr.field(field).offset, v); }

// Both corners are inclusive, so a record at row 3 with 2 rows ends in row 4. place() does the
// reverse and adds the 1 back; the two must stay in step.
Rect rect_of(const Chunk& c) {
  const int32_t row = static_cast<int32_t>(at(c, "row")), column = static_cast<int32_t>(at(c, "column"));
  return {{row, column},
          {row + static_cast<int32_t>(at(c, "rows")) - 1, column + static_cast<int32_t>(at(c, "columns")) - 1}};
}

void place(Chunk& c, RectPoint start, RectPoint end) {
  set(c, "row", static_cast<uint32_t>(start.a));
  set(c, "column", static_cast<uint32_t>(start.b));
  set(c, "rows", static_cast<uint32_t>(end.a - start.a + 1));
  set(c, "columns", static_cast<uint32_t>(end.b - start.b + 1));
}

bool write_chunk(arb* file, const Chunk& c) {
  if (write_from(file, c.data(), kCchr.size)) return true;
  err_report(file->status, "subdiv_cchr() - cchr write failed", "PCITM", __LINE__);
  return false;
}

// The first record of the chunk's image that meets it, read up to the first
// that begins after the chunk's last position.
bool first_met(const Chunk& chunk, arb* file, Chunk& met) {
  const Rect r = rect_of(chunk);
  // The first four bytes of a chunk are its image id, the leading part of the file's key, so
  // reading starts at the image's first record and goes on by row, then column.
  if (!start_at(file, 0, chunk.data(), 4)) return false;
  uint16_t length = 0;
  while (read_next_into(file, met.data(), kCchr.size, &length)) {
    const int32_t row = static_cast<int32_t>(at(met, "row")), column = static_cast<int32_t>(at(met, "column"));
    // Records come in key order, so one that begins after the chunk's bottom right corner ends the
    // search. For a chunk over rows 2 to 3 and columns 5 to 10, a record at (3,11) ends it, but
    // one at (2,11) does not, as a record at (3,5) may still follow.
    if (row > r.end.a || (row == r.end.a && column > r.end.b)) return false;
    RectSplit split{};
    if (ut_rect_split(r, rect_of(met), &split)) return true;
  }
  return false;
}

// One chunk of the item's rectangle: rows and columns from (row, column).
struct ChunkCutter {
  const ItemRecord& item;
  arb* file;

  void add(uint32_t row, uint32_t column, uint32_t rows, uint32_t columns, ChunkBits bits) const {
    // A part with no width or height is dropped here, so a date token of width 0 leaves no record.
    if (!rows || !columns) return;
    Chunk c{};
    set(c, "image_id", get_u32(item.data(), kCitm.field("image_id").offset));
    set(c, "row", row);
    set(c, "column", column);
    set(c, "rows", rows);
    set(c, "columns", columns);
    set(c, "attributes", bits.attributes);
    set(c, "item_row", get_u32(item.data(), kCitm.field("row").offset));
    set(c, "item_column", get_u32(item.data(), kCitm.field("column").offset));
    subdiv_cchr(c, file, bits.presence);
  }
};

void alpha_chunks(const ChunkCutter& cut, uint32_t row, uint32_t column, uint32_t rows, uint32_t columns,
                  ChunkBits literal, ChunkBits input) {
  const uint8_t* mask = cut.item.data() + nested(kCitmCnv, kCnvAlphaArea.field("mask")).offset;
  const uint32_t width = std::min<uint32_t>(columns, kCnvMaskLen);
  // A mask that is blank over the item's width has no literals, and the whole rectangle becomes
  // one input chunk.
  if (std::all_of(mask, mask + width, [](uint8_t c) { return c == ' '; })) {
    cut.add(row, column, rows, columns, input);
    return;
  }
  // The mask describes the first row up to kCnvMaskLen columns. What lies to the right of it, and
  // the rows below, take the input bits without being cut.
  if (columns > kCnvMaskLen) cut.add(row, column + kCnvMaskLen, 1, columns - kCnvMaskLen, input);
  if (rows > 1) cut.add(row + 1, column, rows - 1, columns, input);
  const ChunkBits star{literal.attributes & ~kLiteralClearedAlpha, literal.presence | kLiteralPresenceAlpha};
  // The first row is cut into runs of "*" and of other characters: "**AA*" gives a literal chunk
  // of 2 columns, an input chunk of 2 and a literal chunk of 1.
  for (uint32_t from = 0; from < width;) {
    const bool is_star = mask[from] == '*';
    uint32_t to = from;
    while (to < width && (mask[to] == '*') == is_star) ++to;
    cut.add(row, column + from, 1, to - from, is_star ? star : input);
    from = to;
  }
}

// A date's parts by its compiled display mask; a part that reaches past the
// item's last column is cut there.
void date_chunks(const ChunkCutter& cut, uint32_t row, uint32_t column, uint32_t rows, uint32_t columns,
                 ChunkBits literal, ChunkBits input) {
  const FieldLayout mask_field = nested(kCitmCnv, kCnvImage.field("type_area"));
  const char* mask = reinterpret_cast<const char*>(cut.item.data()) + mask_field.offset + (99 - 36);
  // The length is a byte of the stored block; capping it at kDateMaskMax keeps the scan within the
  // longest mask whatever the byte holds.
  const int length = std::min<int>(cut.item[mask_field.offset + (159 - 36)], kDateMaskMax);
  const ChunkBits fixed{literal.attributes & ~kLiteralClearedDate, literal.presence};
  uint32_t offset = 0;
  for (int pos = 0; pos < length && offset < columns;) {
    DateToken token;
    date_mask_token(mask, length, pos, false, &token);
    // A token without length would leave pos where it is and the loop would not end.
    if (token.kind == DateTokenKind::end || token.length <= 0) break;
    pos += token.length;
    const char code = token.kind == DateTokenKind::literal ? 'L' : date_token_code(token);
    // The loop condition keeps offset below columns, so the subtraction cannot wrap. With 10
    // columns and offset 8, a part 4 wide is cut to 2.
    const uint32_t width = std::min<uint32_t>(static_cast<uint32_t>(date_token_width(token)), columns - offset);
    switch (code) {
      case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8':
      case 'A': case 'J': case 'M': case 'm':
        cut.add(row, column + offset, rows, width, input);
        break;
      case 'D': case 'L': case 'S': case 'd':
        cut.add(row, column + offset, rows, width, fixed);
        break;
      default:
        // An unknown code gives up the rest of the item; the chunks already merged stay in the
        // file.
        sys_err("PCITM", __LINE__, "pc_itm() - bad chunk type");
        return;
    }
    // pos moves by the token's length in the mask, offset by its width on the display; the two can
    // differ and are kept apart.
    offset += width;
  }
}

}  // namespace

// Works by recursion: a chunk that meets no record is written whole; otherwise the met record is
// replaced by its parts outside the chunk and by the common part, and the chunk's own remaining
// parts are merged in the same way, since they may meet further records.
bool subdiv_cchr(const std::array<uint8_t, kCchr.size>& chunk, arb* file, uint32_t presence) {
  Chunk met{};
  if (!first_met(chunk, file, met)) return write_chunk(file, chunk);
  // Item rows start at 1, so a zero item_row marks a characteristic that no item has taken yet.
  if (at(met, "item_row") != 0) return false;  // another item's
  RectSplit of_met{}, of_chunk{};
  // Index 0 of a split is the common rectangle, and 1 to count are the parts of the second
  // rectangle outside the first. The two calls swap their arguments to get the leftovers of both.
  ut_rect_split(rect_of(chunk), rect_of(met), &of_met);
  ut_rect_split(rect_of(met), rect_of(chunk), &of_chunk);
  Chunk held{};
  // The record is read again with hold because fm_del takes no key and deletes the held record. It
  // must go before the parts are written, as one of them can begin at the same row and column.
  if (!read_by_key(file, 0, met.data(), kChrKeyLength, held.data(), kCchr.size, arb_mode::kHold) || !fm_del(file)) {
    err_report(file->status, "subdiv_cchr() - cchr delete failed", "PCITM", __LINE__);
    return false;
  }
  bool ok = true;
  for (uint32_t i = 1; i <= of_met.count; ++i) {
    Chunk part = met;
    place(part, of_met.starts[i], of_met.ends[i]);
    ok &= write_chunk(file, part);
  }
  // The common part starts as a copy of the characteristic. Where a presence bit is 1 the chunk's
  // attribute bit is taken, elsewhere the old one stays: chunk 0x40 with presence 0x40 over 0x30
  // gives 0x70.
  Chunk common = met;
  place(common, of_met.starts[0], of_met.ends[0]);
  set(common, "item_row", at(chunk, "item_row"));
  set(common, "item_column", at(chunk, "item_column"));
  set(common, "attributes", (at(chunk, "attributes") & presence) | (at(met, "attributes") & ~presence));
  // Zero means the chunk has no colour of its own; ChunkCutter leaves it zero, so the
  // characteristic keeps its colour under an item.
  if (chunk[kCchr.field("colour").offset]) common[kCchr.field("colour").offset] = chunk[kCchr.field("colour").offset];
  ok &= write_chunk(file, common);
  for (uint32_t i = 1; i <= of_chunk.count; ++i) {
    Chunk rest = chunk;
    place(rest, of_chunk.starts[i], of_chunk.ends[i]);
    ok &= subdiv_cchr(rest, file, presence);
  }
  return ok;
}

void pc_itm(const ItemRecord& item, arb* characters, ChunkBits literal, ChunkBits input) {
  if (!characters) return;
  const uint32_t row = get_u32(item.data(), kCitm.field("row").offset);
  const uint32_t column = get_u32(item.data(), kCitm.field("column").offset);
  const int32_t rows = get_int(item.data(), citm_cnv_field("rows"));
  const int32_t columns = get_int(item.data(), citm_cnv_field("columns"));
  // Tested while still signed: a negative count cast to unsigned would become a huge rectangle.
  if (rows < 1 || columns < 1) return;
  const ChunkCutter cut{item, characters};
  const uint8_t type = item[citm_cnv_field("data_type").offset];
  if (cnv_type_is_alpha(type))
    alpha_chunks(cut, row, column, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns), literal, input);
  else if (cnv_type_is_date(type))
    date_chunks(cut, row, column, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns), literal, input);
  else
    cut.add(row, column, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns), input);
}

}  // namespace vorn
