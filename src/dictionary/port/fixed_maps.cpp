/*
 * Builds translation maps from compact rows of native length, letter and text length by keeping
 * running offsets. The dictionary's own records use constant rows, while a statement's operand
 * area takes its rows from an installed source, one set per statement code, with one character
 * field as the fallback. The operand maps live in a single shared cache, filled on first use and
 * filled again when the installed source has changed. Their text starts after the common statement
 * part, whose end is worked out from its own rows.
 */
#include "dictionary/port/fixed_maps.h"

#include <array>

#include "core/error_report.h"
#include "core/statement_verbs.h"

namespace vorn {

namespace {

using Rows = std::vector<port_field_spec>;

// Takes and returns the rows by value, so that calls can be nested and joined with +.
Rows repeat(Rows rows, size_t times, port_field_spec row) {
  rows.insert(rows.end(), times, row);
  return rows;
}
Rows operator+(Rows a, const Rows& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Rows kStructHeaderRows = {{4, 'U', 11}, {4, 'U', 11}};

const Rows kInitialHeaderRows = {{8, 'T', 8}, {1, 'U', 4}, {4, 'U', 11}};

// The range operators (193, 194, 516, 517) hold 255 for "none"; their
// two-character columns carry it as a signed byte ("1-"), the one form of
// that width that comes back as the same byte.
const Rows kElementRows = {
    {4, 'U', 9},   {1, 'L', 1},   {22, 'T', 22}, {1, 'U', 2},   {22, 'T', 22}, {2, 'U', 6},   {2, 'U', 6},
    {2, 'U', 6},   {8, 'T', 8},   {4, 'U', 8},   {8, 'D', 16},  {8, 'D', 16},  {8, 'D', 16},  {1, 'L', 1},
    {1, 'U', 2},   {1, 'U', 2},   {30, 'T', 30}, {30, 'T', 30}, {30, 'T', 30}, {1, 'S', 2},   {1, 'S', 2},
    {1, 'S', 2},   {1, 'U', 2},   {1, 'S', 2},   {1, 'U', 4},   {1, 'T', 1},   {1, 'L', 1},   {1, 'S', 2},
    {1, 'S', 2},   {30, 'T', 30}, {30, 'T', 30}, {3, 'T', 3},   {8, 'T', 8},   {22, 'T', 22}, {4, 'T', 4},
    {4, 'T', 4},   {4, 'T', 4},   {2, 'U', 4},   {1, 'U', 3},   {60, 'T', 60}, {33, 'T', 33}, {60, 'T', 60},
    {60, 'T', 60}, {1, 'S', 2},   {1, 'S', 2},   {30, 'T', 30}, {30, 'T', 30}, {2, 'U', 6},   {1, 'U', 2},
    {1, 'U', 2},   {1, 'U', 2},   {1, 'L', 1},   {1, 'T', 1},   {1, 'L', 1},   {1, 'L', 1},   {1, 'U', 3},
    {1, 'U', 3},   {3, 'T', 3}};

// Nested repeats read from the inside out: the third group is one 1-byte row, then 17 rows each of
// 1, 2 and 4 bytes, so 1 + 17 + 34 + 68 = 120 bytes. Changing a count moves the offset of every
// field after it.
const Rows kFileRows =
    repeat(Rows{{8, 'T', 8}, {4, 'T', 4}, {1, 'U', 2}, {1, 'U', 2}, {1, 'L', 1}, {1, 'S', 2}, {1, 'S', 2}}, 6,
           {1, 'L', 1}) +
    repeat(Rows{{30, 'T', 30}, {30, 'T', 30}, {4, 'T', 4}, {4, 'T', 4}, {4, 'T', 4}, {1, 'S', 2}, {1, 'S', 2},
                {1, 'S', 2}, {2, 'U', 6}, {4, 'U', 9}, {4, 'U', 9}, {8, 'D', 16}, {8, 'D', 16}, {8, 'D', 16},
                {8, 'D', 16}},
           10, {4, 'U', 8}) +
    repeat(repeat(repeat(Rows{{1, 'U', 2}}, 17, {1, 'U', 3}), 17, {2, 'U', 4}), 17, {4, 'U', 8}) +
    Rows{{1, 'L', 1}, {3, 'T', 3}};

// The common part of a statement: 84+2 the keyword, 86+2 the two bytes
// before the operand area.
const Rows kStmtCommonRows = {{1, 'U', 3},  {30, 'T', 30}, {1, 'U', 3},  {4, 'U', 8},  {1, 'U', 4},
                              {1, 'U', 4},  {2, 'T', 2},   {4, 'U', 8},  {1, 'U', 4},  {3, 'T', 3},
                              {4, 'U', 8},  {2, 'U', 6},   {2, 'U', 6},  {8, 'D', 16}, {8, 'D', 16},
                              {3, 'T', 3},  {3, 'T', 3},   {5, 'T', 5},  {1, 'T', 1},  {2, 'K', 8},
                              {2, 'T', 2}};

tme_kind kind_of_letter(char letter) {
  switch (letter) {
    case 'K': return tme_kind::keyword;
    case 'U': return tme_kind::unsigned_bin;
    case 'S': return tme_kind::signed_bin;
    case 'L': return tme_kind::logic;
    case 'D': return tme_kind::date_bin;
    case 'R': return tme_kind::reference;
    case 'P': return tme_kind::partial;
    default: return tme_kind::chars;
  }
}

// Null means no source is installed, and each operand area is then a single character field.
OperandMapSource operand_source = nullptr;

Rows operand_rows(uint16_t verb) {
  Rows rows = operand_source && verb <= kVerbCount ? operand_source(verb) : Rows{};
  // Summed in 32 bits, so that many long rows cannot wrap round to 64.
  uint32_t covered = 0;
  for (const auto& r : rows) covered += r.native_len;
  // A source that does not cover the area exactly is not trusted.
  if (covered != 64) rows = {{64, 'P', 64}};
  return rows;
}

// One past the common part's text, which leaves a separator column before the operands. Worked out
// once, as the common rows are constant.
uint16_t stmt_common_text_end() {
  static const uint16_t end = static_cast<uint16_t>(map_from_rows(kStmtCommonRows).text_len + 1);
  return end;
}

// The operand maps of codes 0 to 92, built once per source.
struct OperandMaps {
  // The source the maps were built from, compared with the installed one to see whether they are
  // stale.
  OperandMapSource source = nullptr;
  std::array<TranslationMap, kVerbCount + 1> maps;
  // The longest text length of all the maps; 0 also means that nothing has been built yet.
  uint32_t longest = 0;
};
OperandMaps& operand_maps() {
  static OperandMaps cache;
  if (cache.longest == 0 || cache.source != operand_source) {
    cache.source = operand_source;
    cache.longest = 0;
    for (uint16_t v = 0; v <= kVerbCount; ++v) {
      // The last slot, kVerbCount, is built like the others and also serves every code above it.
      cache.maps[v] = map_from_rows(operand_rows(v), kStmtOperandOffset, stmt_common_text_end());
      cache.longest = std::max(cache.longest, cache.maps[v].text_len);
    }
  }
  return cache;
}

}  // namespace

TranslationMap map_from_rows(const std::vector<port_field_spec>& rows, uint16_t native_offset, uint16_t text_pos) {
  TranslationMap map;
  for (const auto& r : rows) {
    tme e;
    e.native_offset = native_offset;
    e.native_len = r.native_len;
    e.text_len = r.text_len;
    e.kind = kind_of_letter(r.letter);
    if (r.letter == 'D') {
      // For a date these two fields hold the highest and lowest element of its range, not digit
      // counts.
      e.digits = kCentury;
      e.decimals = kHundredths;
      port_date_mask mask;
      // The mask is filed under the field's native offset, the key the conversion looks it up by.
      // If it does not compile, the entry still joins the map, and converting it answers
      // bad_entry.
      if (compile_port_date(kDateBinary, kCentury, kHundredths, kFixedDateMask, r.native_len, &mask))
        map.dates[native_offset] = mask;
      else
        sys_err("MU", __LINE__, "Bad MSK file write");
    }
    // Gives the position for the next row, and has to run before the entry is copied into the map.
    text_pos = update_tme_blk(e, text_pos);
    native_offset = static_cast<uint16_t>(native_offset + r.native_len);
    map.entries.push_back(e);
  }
  map.text_len = map_text_length(map.entries);
  return map;
}

TranslationMap fill_src_tme_tbl(fixed_map kind) {
  switch (kind) {
    case fixed_map::struct_header: return map_from_rows(kStructHeaderRows);
    case fixed_map::file: return map_from_rows(kFileRows);
    case fixed_map::element: return map_from_rows(kElementRows);
    case fixed_map::initial_header: return map_from_rows(kInitialHeaderRows);
    case fixed_map::stmt: {
      TranslationMap map = map_from_rows(kStmtCommonRows);
      // The common part's own length would be too short for a whole statement, so the longest
      // operand map sets it; this builds the cache if need be.
      map.text_len = operand_maps().longest;
      return map;
    }
  }
  sys_err("MU", __LINE__, "fill_src_tme_tbl() - unexpected case switch");
  return {};
}

// The reference points into the shared cache, so its contents change when a later call rebuilds
// the maps for another source.
const TranslationMap& stmt_operand_map(uint16_t verb) {
  OperandMaps& maps = operand_maps();
  return maps.maps[verb <= kVerbCount ? verb : kVerbCount];
}

// Only swaps the pointer; the cached maps are rebuilt at the next request. The former source is
// returned so that a caller can put it back.
OperandMapSource set_operand_map_source(OperandMapSource source) {
  const OperandMapSource before = operand_source;
  operand_source = source;
  return before;
}

}  // namespace vorn
