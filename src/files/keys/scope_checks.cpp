/*
 * Turns comparisons of key bytes into one of three verdicts: stop, accept, or go on from
 * elsewhere. A request or record is first wrapped as a Side, and compare_over then orders two
 * sides over a chosen number of leading key bytes. verify_pos_req handles a single scope and may
 * rewrite the key, status or stream state of the access block, while chk_pos walks the chain with
 * one running verdict. Both rely on bld_range_key for constant fields; it keeps its result in the
 * scope, so checking such a scope can change it.
 */
#include "files/keys/scope_checks.h"

#include <algorithm>
#include <cstring>

#include "core/error_report.h"

namespace vorn {

namespace {

// Mode bits of the access block that the checks read.
constexpr uint16_t kModeByAddress = 0x0001;
constexpr uint16_t kModeKeyFromBuffer = 0x0002;
constexpr uint16_t kModeKeyEqual = 0x0008;

constexpr uint8_t kStreamUnpositioned = 1;

// One side of a comparison: a key (key form) or a record (record form) and
// the number of leading key bytes it carries.
struct Side {
  const uint8_t* bytes = nullptr;
  bool is_key = false;
  uint32_t length = 0;
};

// The order of a against b over the first n key bytes of a key made of
// count segments of full bytes in all. Over no bytes the two are equal.
int compare_over(const CompareSegment* segments, uint32_t count, uint32_t full, const Side& a, const Side& b,
                 uint32_t n) {
  // Has to come before compare_block, which is given 0 to mean the whole key: without this return,
  // a comparison over no bytes would become one over all of them.
  if (n == 0) return 0;
  const CompareBlock block = compare_block(const_cast<uint8_t*>(a.bytes), a.is_key, b.bytes, b.is_key,
                                           n >= full ? 0 : static_cast<uint8_t>(n), segments, count);
  return fm_cmp(&block);
}

int key_compare(const FileKey& key, const Side& a, const Side& b, uint32_t n) {
  return compare_over(key.parts->parts, key.parts->count, key.description->key_len, a, b, n);
}

// The length stays 0 because a record carries no limit of its own; the callers pass the number of
// bytes to compare separately.
Side record_side(const KeyAccess& access) { return {access.record, false, 0}; }

// The request of the access block on key: the key buffer or the record, with
// the number of key bytes it asks for.
Side request_of(const KeyAccess& access, const FileKey& key) {
  const uint32_t full = key.description->key_len;
  if (access.mode & kModeKeyFromBuffer) {
    // A key length of 0 asks for the whole key and a longer one is cut to it: on a 10-byte key, 0
    // and 12 both give 10, while 4 stays a partial request.
    const uint32_t length = access.key_length == 0 ? full : std::min<uint32_t>(access.key_length, full);
    return {access.key, true, length};
  }
  const uint32_t length = access.partial_key_end
                              ? fm_key_pos(access.record, access.partial_key_end,
                                           static_cast<uint8_t>(key.parts->count), key.parts->parts)
                              : full;
  return {access.record, false, length};
}

bool scope_key(const KeyAccess& access, uint8_t key_number, const char* routine, FileKey& key) {
  if (find_file_key(*access.file_keys, key_number, key)) return true;
  sys_err("FMREC", __LINE__, "%s() - no key number %u", routine, key_number);
  return false;
}

// The status depends on the kind of request: one for an equal key reports the key as not found,
// another reports that no further record exists.
uint8_t refuse(KeyAccess& access) {
  access.stream_state = kStreamUnpositioned;
  access.status = (access.mode & kModeKeyEqual) ? kStatusNotFound : kStatusNoFurther;
  return kScopeOutside;
}

// Stores the pointer without copying the bytes, so the scope must outlive the request. The mode
// bits stay as they are; a caller whose request came from the record has to act on the verdict and
// read by the key buffer.
uint8_t move_to(KeyAccess& access, uint8_t* key, uint16_t length) {
  access.key = key;
  access.key_length = length;
  return kScopePassOver;
}

uint8_t verify_key_range(KeyAccess& access, const ScopeKeyRange& r) {
  FileKey key;
  if (!scope_key(access, r.key_number, "verify_pos_req", key)) return kScopeOutside;
  const Side request = request_of(access, key);
  // Only a bare prefix range makes the low key the upper bound here.
  const bool low_is_upper = r.flags == kRangePrefix;
  if (r.high || low_is_upper) {
    const Side bound = low_is_upper ? Side{r.low, true, r.low_length} : Side{r.high, true, r.high_length};
    if (bound.bytes) {
      // Only bytes that both sides carry count: a 2-byte request that matches the start of a
      // 5-byte bound compares as equal, not as lower.
      const int c = key_compare(key, request, bound, std::min(request.length, bound.length));
      if (c > 0 || (c == 0 && (r.high_flags & kRangeHighExclusive))) return refuse(access);
    }
  }
  if (r.low) {
    const Side low{r.low, true, r.low_length};
    const int c = key_compare(key, request, low, std::min(request.length, low.length));
    // Below the low key, a prefix range refuses while another range moves the request up: with a
    // low key of 200, a request for 150 becomes one for 200.
    if (c < 0) return (r.flags & kRangePrefix) ? refuse(access) : move_to(access, r.low, r.low_length);
    if (c == 0 && (r.flags & kRangeLowExclusive)) return move_to(access, r.low, r.low_length);
  }
  return kScopeInside;
}

uint8_t verify_const_fields(KeyAccess& access, fscb& scope) {
  RangeKey range;
  const uint32_t n = bld_range_key(access, &scope, range, access.key_number);
  // With no leading key part fixed, the scope cannot narrow the request; the fields are then
  // judged on each record read, in judge_const_fields.
  if (n == 0) return kScopeInside;
  FileKey key;
  if (!scope_key(access, access.key_number, "verify_pos_req", key)) return kScopeOutside;
  const Side request = request_of(access, key);
  int c = key_compare(key, request, {range.key, true, n}, std::min(request.length, n));
  // A request that stops short of the range key lies before it.
  if (c == 0 && request.length < n) c = -1;
  switch (c) {
    case -1: return move_to(access, range.key, range.length);
    case 0: return kScopeInside;
    case 1:
      access.status = kStatusNotFound;
      return kScopeOutside;
    default:
      sys_err("FMREC", __LINE__, "verify_pos_req() - entered default in switch");
      return kScopeOutside;
  }
}

// Key range against the record read. Returns true when the verdict is
// final (stop); otherwise verdict is updated.
bool judge_key_range(KeyAccess& access, const ScopeKeyRange& r, uint8_t read_next, uint8_t& verdict) {
  FileKey key;
  if (!scope_key(access, r.key_number, "chk_pos", key)) return false;
  const Side record = record_side(access);
  // A record above the upper bound ends the reading only when records arrive in the order of the
  // range's own key. Under another key, a later record may still fall inside, so this one is just
  // passed over.
  const bool reading_this_key = access.start_key_number == r.key_number;
  if (r.high || (r.flags & kRangePrefix)) {
    const Side bound = (r.flags & kRangePrefix) ? Side{r.low, true, r.low_length} : Side{r.high, true, r.high_length};
    if (bound.bytes) {
      const int c = key_compare(key, record, bound, bound.length);
      if (c > 0 || (c == 0 && (r.high_flags & kRangeHighExclusive))) {
        if (reading_this_key) {
          verdict = kScopeOutside;  // the reading has run past the range
          return true;
        }
        verdict = kScopePassOver;
      }
    }
  }
  // An earlier scope may already have set the verdict to pass over, in which case the low bound
  // has nothing to add.
  if (verdict == kScopeInside && r.low) {
    const int c = key_compare(key, record, {r.low, true, r.low_length}, r.low_length);
    if (c < 0 || (c == 0 && (r.flags & kRangeLowExclusive))) verdict = kScopePassOver;
  }
  if (read_next || verdict != kScopePassOver) return false;

  // A read that lands outside: stop when it asked for exactly one record,
  // read on when it may find a later one inside.
  bool stop;
  if (access.mode & kModeByAddress)
    stop = true;
  else if (!(access.mode & kModeKeyEqual))
    stop = false;
  else if ((key.description->flags & kKeyDup) && !reading_this_key)
    stop = false;
  else if (access.mode & kModeKeyFromBuffer)
    stop = request_of(access, key).length == key.description->key_len;
  else
    stop = access.partial_key_end == nullptr;
  if (stop) verdict = kScopeOutside;
  return stop;
}

uint8_t judge_const_fields(KeyAccess& access, fscb& scope) {
  const ScopeConstFields& c = scope.fixed;
  const Side record = record_side(access);
  const Side values{c.values, true, c.const_length};
  const bool all_equal =
      compare_over(c.segments, c.field_count, c.const_length, record, values, c.const_length) == 0;
  RangeKey range;
  const uint32_t n = bld_range_key(access, &scope, range, access.key_number);
  // Without a range key the reading order says nothing about where matches lie, so a mismatch
  // never stops the reading here.
  if (n == 0) return all_equal ? kScopeInside : kScopePassOver;

  FileKey key;
  if (!scope_key(access, access.key_number, "chk_pos", key)) return kScopeOutside;
  const bool duplicates = key.description->flags & kKeyDup;
  const bool whole_key = n == key.description->key_len;
  const int cmp = key_compare(key, record, {range.key, true, n}, n);
  if (cmp == 0) {
    if (all_equal) return kScopeInside;
    if (duplicates) return kScopePassOver;
    // The key part matches but another field differs. A whole key without duplicates belongs to
    // one record, so no other can match; a partial key may have more records behind it.
    return whole_key ? kScopeOutside : kScopePassOver;
  }
  if (whole_key && !duplicates) return kScopeOutside;
  // Below the range key the matches still lie ahead; above it they are behind. For a range key of
  // 20, a record at 15 is passed over and one at 25 stops the reading.
  return cmp < 0 ? kScopePassOver : kScopeOutside;
}

}  // namespace

uint8_t verify_pos_req(KeyAccess& access, fscb* scope) {
  if (!access.file_keys) {
    sys_err("FMREC", __LINE__, "verify_pos_req() - missing current stream");
    return kScopeOutside;
  }
  switch (scope->type) {
    case kFscbKeyRange: return verify_key_range(access, scope->range);
    case kFscbConstFields: return verify_const_fields(access, *scope);
    default:
      sys_err("FMREC", __LINE__, "verify_pos_req() we should never get here!!!");
      return kScopeOutside;
  }
}

uint8_t chk_pos(KeyAccess& access, uint8_t read_next) {
  if (!access.file_keys) {
    sys_err("FMREC", __LINE__, "chk_pos() - missing current stream");
    return kScopeOutside;
  }
  uint8_t verdict = kScopeInside;
  for (fscb* s = access.scopes; s; s = s->next) {
    switch (s->type) {
      case kFscbKeyRange:
        // A later key range can still turn an earlier pass-over into a stop, so the walk goes on
        // until a verdict is final.
        if (judge_key_range(access, s->range, read_next, verdict)) return verdict;
        break;
      case kFscbQuery:
        break;  // the query driver serves only records of its result
      case kFscbConstFields:
        // Asked only while the record is still inside; its answer is returned at once and ends the
        // walk.
        if (verdict == kScopeInside) return judge_const_fields(access, *s);
        break;
      default:
        sys_err("FMREC", __LINE__, "chk_pos() - invalid fscb_type");
        break;
    }
  }
  return verdict;
}

// Takes the key's segments in order and fills each from the fields with its number, stopping at
// the first one not covered exactly. Take fields 2 (3 bytes) and 5 (4 bytes) and a key of segments
// 5, 2, 7: value bytes 3 to 6 come first, then 0 to 2, and segment 7 finds no field, so the length
// is 7.
uint32_t bld_range_key(KeyAccess& access, fscb* scope, RangeKey& result, uint8_t key_number) {
  ScopeConstFields& c = scope->fixed;
  result = {0, c.range_key};
  if (c.range_key_built && c.range_key_number == key_number) {
    result.length = c.range_key_length;
    return result.length;
  }
  if (!access.file_keys) {
    access.status = kStatusNoStream;
    return 0;
  }
  FileKey key;
  uint32_t length = 0;
  if (find_file_key(*access.file_keys, key_number, key)) {
    const kdb& kd = *key.description;
    for (uint8_t s = 0; s < kd.seg_count; ++s) {
      const key_seg& seg = kd.segs[s];
      const uint32_t before = length;
      bool fits = true;
      uint32_t value_offset = 0;
      for (uint16_t i = 0; i < c.field_count && fits; ++i) {
        const ScopeField& f = c.fields[i];
        const uint16_t number = f.field_number & 0xFF;
        if (number > seg.fld_no) break;
        if (number == seg.fld_no) {
          // The work area holds const_length bytes, so this test must precede the copy; a key that
          // uses one field twice could otherwise run past its end.
          fits = length + f.length <= c.const_length;
          if (fits) std::memcpy(c.range_key + length, c.values + value_offset, f.length);
          length += f.length;
        }
        value_offset += f.length;
      }
      // Drops a partly filled segment by going back to the length before it. Later segments are
      // not tried, since a range key with a gap would no longer be a leading part.
      if (!fits || length - before != seg.length) {
        length = before;
        break;
      }
    }
  }
  // An empty result is not marked as built, so it is worked out again at the next call.
  c.range_key_built = length != 0;
  c.range_key_number = key_number;
  c.range_key_length = static_cast<uint16_t>(length);
  result.length = c.range_key_length;
  return length;
}

}  // namespace vorn
