/*
 * Turns a chain of scb scope descriptions into a chain of fscb scopes that hold their own copies
 * of the bounds, queries and constants. create_fscb passes each scb through scope_of to the
 * builder for its type, which asks new_scope for one block with room for the head and its trailing
 * data, then copies that data in behind the head. Range scopes look up their key first, and
 * constant-field scopes check their values first. Because a scope is a single block,
 * free_fscb_chain releases each with one mm_free.
 */
#include "files/keys/record_scopes.h"

#include <cstring>
#include <new>

#include "core/error_report.h"
#include "core/pool_memory.h"
#include "files/keys/key_compare.h"

namespace vorn {

namespace {

// The limit also fits CompareBlock::segment_count, which is one byte.
constexpr uint8_t kMaxScopeFields = 255;  // the field segments are compared as one key

fscb* new_scope(Pool* pool, uint8_t type, size_t trailing) {
  void* block = mm_alloc(pool, static_cast<uint32_t>(sizeof(fscb) + trailing));
  if (!block) return nullptr;
  fscb* f = new (block) fscb{};
  f->type = type;
  return f;
}

uint8_t* behind(fscb* f) { return reinterpret_cast<uint8_t*>(f + 1); }

// One bound of a range as the scope keeps it.
struct Bound {
  const uint8_t* from = nullptr;  // raw key value, or record image to gather from
  uint16_t length = 0;            // key bytes the bound keeps
};

// A bound given as a record image: the key is gathered through the key's
// parts, up to the record byte that end_offset names when one is given.
Bound image_bound(const FileKey& key, const uint8_t* image, uint32_t end_offset) {
  if (!image) return {};
  const KeyPartList& parts = *key.parts;
  uint32_t length = key.description->key_len;
  // An end offset of 0 means the whole key. With segments at offset 20 length 4 and offset 30
  // length 6, end offset 31 gives 4 + 1 + 1 = 6 key bytes.
  if (end_offset != 0)
    length = fm_key_pos(image, image + end_offset, static_cast<uint8_t>(parts.count), parts.parts);
  return {image, static_cast<uint16_t>(length)};
}

// Copies a bound behind the scope head; returns where it went.
uint8_t* keep_bound(const Bound& bound, bool from_image, const FileKey& key, uint8_t*& cursor) {
  // An absent or empty bound leaves the cursor where it is, and the null return makes
  // key_range_scope store a length of 0 and, for the high bound, no flags.
  if (!bound.from || bound.length == 0) return nullptr;
  uint8_t* kept = cursor;
  if (from_image) {
    const CompareBlock b = compare_block(kept, true, bound.from, false,
                                         partial_length_of(bound.length, key.description->key_len),
                                         key.parts->parts, key.parts->count);
    fm_xfer_segs(&b);
  } else {
    std::memcpy(kept, bound.from, bound.length);
  }
  cursor += bound.length;
  return kept;
}

fscb* key_range_scope(const scb& s, const PfbKeys& keys, Pool* pool) {
  FileKey key;
  if (!find_file_key(keys, s.key_number, key)) {
    sys_err("FMFI", __LINE__, "create_fscb() - invalid key number %u", s.key_number);
    return nullptr;
  }
  const bool from_image = s.type == kScbImageRange;
  Bound low = from_image ? image_bound(key, s.low, s.low_end_offset) : Bound{s.low, s.low_length};
  Bound high;
  // A prefix range has no high bound, so high stays empty and any s.high is ignored.
  if ((s.flags & kRangePrefix) == 0)
    high = from_image ? image_bound(key, s.high, s.high_end_offset) : Bound{s.high, s.high_length};

  fscb* f = new_scope(pool, kFscbKeyRange, size_t{low.length} + high.length);
  if (!f) return nullptr;
  ScopeKeyRange& r = f->range;
  r.key_number = s.key_number;
  r.flags = s.flags & (kRangePrefix | kRangeLowExclusive);
  uint8_t* cursor = behind(f);
  r.low = keep_bound(low, from_image, key, cursor);
  r.low_length = r.low ? low.length : 0;
  r.high = keep_bound(high, from_image, key, cursor);
  r.high_length = r.high ? high.length : 0;
  r.high_flags = r.high ? (s.high_flags & kRangeHighExclusive) : 0;
  return f;
}

fscb* query_scope(const scb& s, Pool* pool) {
  fscb* f = new_scope(pool, kFscbQuery, s.query ? s.query_length : 0);
  if (!f) return nullptr;
  // Without a query the scope is still made, with its query part as new_scope left it.
  if (s.query && s.query_length != 0) {
    f->query.length = s.query_length;
    f->query.fields = behind(f);
    std::memcpy(f->query.fields, s.query, s.query_length);
  }
  return f;
}

// Constant values must cover every field: the checks read the fields'
// values one after the other.
bool const_fields_sound(const scb& s) {
  if (s.field_count > kMaxScopeFields || (s.field_count != 0 && !s.fields) || (s.const_length != 0 && !s.consts))
    return false;
  uint32_t total = 0;
  for (uint16_t i = 0; i < s.field_count; ++i) total += s.fields[i].length;
  // Spare constant bytes are accepted: fields of 4 and 2 bytes need a const_length of 6 or more.
  return total <= s.const_length;
}

fscb* const_fields_scope(const scb& s, Pool* pool) {
  if (!const_fields_sound(s)) {
    sys_err("FMFI", __LINE__, "create_fscb() - constant values do not cover their fields");
    return nullptr;
  }
  const size_t n = s.field_count;
  const size_t L = s.const_length;
  // Layout behind the head: n fields, n segments, L bytes of values, L bytes for range_key. With 6
  // constant bytes the last two parts take 12 bytes.
  fscb* f = new_scope(pool, kFscbConstFields, n * sizeof(ScopeField) + n * sizeof(CompareSegment) + 2 * L);
  if (!f) return nullptr;
  uint8_t* p = behind(f);
  auto* fields = reinterpret_cast<ScopeField*>(p);
  auto* segments = reinterpret_cast<CompareSegment*>(p + n * sizeof(ScopeField));
  uint8_t* values = p + n * (sizeof(ScopeField) + sizeof(CompareSegment));
  for (size_t i = 0; i < n; ++i) {
    new (fields + i) ScopeField(s.fields[i]);
    new (segments + i) CompareSegment{s.fields[i].offset, s.fields[i].length, kPartBytes, '+'};
  }
  if (L != 0) std::memcpy(values, s.consts, L);

  ScopeConstFields& c = f->fixed;
  c.fields = fields;
  c.segments = segments;
  c.field_count = static_cast<uint16_t>(n);
  c.const_length = static_cast<uint16_t>(L);
  c.values = values;
  // Only the room is set aside here; no bytes are written to it.
  c.range_key = values + L;
  return f;
}

fscb* scope_of(const scb& s, const PfbKeys& keys, Pool* pool) {
  switch (s.type) {
    case kScbKeyRange:
    case kScbImageRange: return key_range_scope(s, keys, pool);
    case kScbQuery: return query_scope(s, pool);
    case kScbConstFields: return const_fields_scope(s, pool);
    default:
      sys_err("FMFI", __LINE__, "create_fscb() - invalid SCB type");
      return nullptr;
  }
}

}  // namespace

fscb* create_fscb(const scb* chain, const PfbKeys& keys, Pool* pool) {
  fscb* first = nullptr;
  fscb** link = &first;
  for (const scb* s = chain; s; s = s->next) {
    fscb* f = scope_of(*s, keys, pool);
    if (!f) {
      // Frees the scopes linked so far, so a failure leaves no partial chain. An empty input chain
      // returns null as well.
      free_fscb_chain(first);
      return nullptr;
    }
    *link = f;
    link = &f->next;
  }
  return first;
}

void free_fscb_chain(fscb* chain) {
  while (chain) {
    // Read before mm_free, since next lies in the block being freed.
    fscb* next = chain->next;
    mm_free(chain);
    chain = next;
  }
}

}  // namespace vorn
