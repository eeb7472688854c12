/*
 * Turns a process's session, its passed parameters and its SAA slots into flat byte records, and
 * turns the last two kinds back into structures. The encoders fill fixed offsets in zeroed or
 * appended buffers. The decoders compare the record's length with the count stored inside it
 * before they copy the data that follows, so their output counts only when they return true.
 * Pointers are not written out: a slot's area and ancestor shrink to one marker byte that tells
 * which values belong to it.
 */
#include "runtime/types/suspend/suspend_records.h"

#include <cstring>

#include "core/bytes.h"
#include "core/process_request.h"

namespace vorn::suspend {

namespace {

// The SAA header fills a whole 16-byte block at the front, so slot i begins at byte (i + 1) * 16.
constexpr size_t kSaaCount = 0, kSaaAppl = 4, kSaaVer = 7, kSaaFlags = 9;
constexpr size_t kSlotSize = 0, kSlotKind = 4, kSlotState = 5, kSlotFlagsA = 6, kSlotFlagsB = 7, kSlotValues = 8;
constexpr uint8_t kDetached = 2;

// The request's references into this session: none of them means anything
// in another run of the program.
constexpr const char* kSessionReferences[] = {"surfaces", "parent_ref", "passed_targets", "passed_sources",
                                              "passed_values"};

}  // namespace

std::array<uint8_t, kSessionSize> encode_session(const ProcessControl& p, const char db[3], uint32_t passed_length) {
  std::array<uint8_t, kSessionSize> r{};
  std::memcpy(r.data(), p.request, kInvocReqSize);
  // These changes go to the copy; the live request of the process stays as it is.
  r[kInvocReq.field("invoc_type").offset] = kDetached;
  r[kInvocReq.field("suspend").offset] = 0;
  for (const char* name : kSessionReferences) {
    const FieldLayout f = kInvocReq.field(name);
    std::memset(r.data() + f.offset, 0, f.span());
  }
  std::memcpy(r.data() + kSessionDb, db, 3);
  put_u32(r.data(), kSessionPassedLength, passed_length);
  return r;
}

std::vector<uint8_t> encode_passed(const std::vector<uint8_t>& targets, const std::vector<uint8_t>& values) {
  std::vector<uint8_t> r(4);
  // The count is derived from the byte length, so targets must hold whole 6-byte entries: 12 bytes
  // give count 2, and the values then start at byte 16.
  put_u32(r.data(), 0, static_cast<uint32_t>(targets.size() / kPassedTargetSize));
  r.insert(r.end(), targets.begin(), targets.end());
  r.insert(r.end(), values.begin(), values.end());
  return r;
}

bool decode_passed(std::span<const uint8_t> record, uint32_t values_length, std::vector<uint8_t>& targets,
                   std::vector<uint8_t>& values) {
  if (record.size() < 4) return false;
  const size_t count = get_u32(record.data(), 0);
  const size_t targets_size = count * kPassedTargetSize;
  // Only an exact fit passes: count 2 with values_length 10 needs 4 + 12 + 10 = 26 bytes. Both
  // vectors are still untouched when this fails.
  if (count > record.size() || record.size() != 4 + targets_size + values_length) return false;
  targets.assign(record.begin() + 4, record.begin() + 4 + static_cast<ptrdiff_t>(targets_size));
  values.assign(record.begin() + 4 + static_cast<ptrdiff_t>(targets_size), record.end());
  return true;
}

uint8_t values_of(const SaaSlot& slot) {
  // A slot with both pointers set counts as having area values.
  if (slot.area) return kAreaValues;
  return slot.ancestor ? kAncestorValues : kNoValues;
}

std::vector<uint8_t> encode_saa(const SaaRecord& r, const std::vector<SaaSlot>& slots) {
  // Slots run from 0 to count inclusive, and the header takes one block more: count 3 gives 5
  // blocks, 80 bytes.
  std::vector<uint8_t> out((size_t{r.count} + 2) * kSaaSlotSize, 0);
  put_u32(out.data(), kSaaCount, r.count);
  std::memcpy(out.data() + kSaaAppl, r.appl.data(), 3);
  std::memcpy(out.data() + kSaaVer, r.ver.data(), 2);
  out[kSaaFlags] = r.flags;
  // When slots is shorter than the count asks for, the remaining blocks stay zero and read back as
  // size 0 with kNoValues.
  for (size_t i = 0; i <= r.count && i < slots.size(); ++i) {
    uint8_t* s = out.data() + (i + 1) * kSaaSlotSize;
    put_u32(s, kSlotSize, slots[i].size);
    s[kSlotKind] = slots[i].kind;
    s[kSlotState] = slots[i].state;
    s[kSlotFlagsA] = slots[i].flags_a;
    s[kSlotFlagsB] = slots[i].flags_b;
    s[kSlotValues] = values_of(slots[i]);
  }
  return out;
}

bool decode_saa(std::span<const uint8_t> record, SavedSaa& out) {
  // Even count 0 has a header and slot 0, 32 bytes.
  if (record.size() < 2 * kSaaSlotSize) return false;
  out.count = get_u32(record.data(), kSaaCount);
  // Widening the count before adding 2 keeps a huge count from wrapping round in 32 bits.
  if (record.size() != (size_t{out.count} + 2) * kSaaSlotSize) return false;
  std::memcpy(out.appl.data(), record.data() + kSaaAppl, 3);
  std::memcpy(out.ver.data(), record.data() + kSaaVer, 2);
  out.flags = record[kSaaFlags];
  out.slots.assign(size_t{out.count} + 1, SaaSlot{});
  out.values.assign(size_t{out.count} + 1, kNoValues);
  for (size_t i = 0; i <= out.count; ++i) {
    const uint8_t* s = record.data() + (i + 1) * kSaaSlotSize;
    out.slots[i].size = get_u32(s, kSlotSize);
    out.slots[i].kind = s[kSlotKind];
    out.slots[i].state = s[kSlotState];
    out.slots[i].flags_a = s[kSlotFlagsA];
    out.slots[i].flags_b = s[kSlotFlagsB];
    // A marker above kAncestorValues is read as kNoValues, so readers meet just the three known
    // ones.
    out.values[i] = s[kSlotValues] <= kAncestorValues ? s[kSlotValues] : kNoValues;
  }
  return true;
}

}  // namespace vorn::suspend
