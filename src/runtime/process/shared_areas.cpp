/*
 * Decides, class by class, whether a process uses its parent's areas or has its own, and keeps the
 * records of those areas. An SAA record is 32 bytes in a memory file, but its slots live in a map
 * in memory, found by the record's block number. shr_data sets the owners of a process and, for
 * the classes it owns itself, calls shr_saa_upd to link its slots to those of the previous owner.
 * get_saa makes or enlarges a record on request. pi_init must have built the table and the files
 * first.
 */
#include "runtime/process/shared_areas.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

constexpr uint32_t kClasses = kSaaClasses;
constexpr uint16_t kSaaRecordSize = 32;
constexpr size_t kOwner = 0, kCount = 4, kAppl = 8, kVer = 11, kFlags = 13, kBlock = 16;

// The sharing table and its two masks. A 1 gives the process areas of its
// own for the class.
uint8_t shr_table[3][3][kClasses];
// Each type or level tests different bits. Flag 0x20 meets the masks of types 0 and 1 but not that
// of type 2 (0x20 & 0x40 is 0), while level bit 0x04 counts from level 1 and 0x02 at level 2
// alone.
constexpr uint8_t kInheritanceMask[3] = {0x70, 0x60, 0x40};
constexpr uint8_t kLevelMask[3] = {0x08, 0x0C, 0x0E};

// Slot blocks by number, and the next number to give.
std::map<uint32_t, std::vector<SaaSlot>>& slot_blocks() {
  static std::map<uint32_t, std::vector<SaaSlot>> blocks;
  return blocks;
}
uint32_t next_block = 1;

std::array<uint8_t, kSaaRecordSize> encode(const SaaRecord& r) {
  std::array<uint8_t, kSaaRecordSize> b{};
  put_u32(b.data(), kOwner, r.owner);
  put_u32(b.data(), kCount, r.count);
  std::memcpy(b.data() + kAppl, r.appl.data(), 3);
  std::memcpy(b.data() + kVer, r.ver.data(), 2);
  b[kFlags] = r.flags;
  put_u32(b.data(), kBlock, r.block);
  return b;
}

SaaRecord decode(const uint8_t* b) {
  SaaRecord r;
  r.owner = get_u32(b, kOwner);
  r.count = get_u32(b, kCount);
  std::memcpy(r.appl.data(), b + kAppl, 3);
  std::memcpy(r.ver.data(), b + kVer, 2);
  r.flags = b[kFlags];
  r.block = get_u32(b, kBlock);
  return r;
}

bool slot_meets(uint8_t flags, uint8_t mask) { return (flags & mask) != 0; }

// The compiled application record of appl in the process's compiled
// process.
bool cap_of(const ProcessControl& p, std::string_view appl, std::array<uint8_t, kCap.size>& cap) {
  const CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  arb* file = em ? em->sub(SubFile::AP) : nullptr;
  return file && read_by_key(file, 0, reinterpret_cast<const uint8_t*>(appl.data()), 3, cap.data(), kCap.size);
}

// A new slot block of count + 1 slots (slot 0 stays empty), with the
// slots of old copied in.
uint32_t new_block(uint32_t count, const std::vector<SaaSlot>* old) {
  std::vector<SaaSlot> slots(size_t{count} + 1);
  // The smaller size bounds the copy: growing from 4 to 6 slots copies entries 0 to 4 into a block
  // of 7.
  if (old) std::copy_n(old->begin(), std::min(old->size(), slots.size()), slots.begin());
  const uint32_t n = next_block++;
  slot_blocks()[n] = std::move(slots);
  return n;
}

// The owner's record for appl and ver, made or enlarged to count slots.
bool take_record(uint32_t area_class, uint32_t owner, std::string_view appl, std::string_view ver, uint32_t count,
                 SaaRecord& out, const char* write_failure, const char* delete_failure) {
  if (saa_read(area_class, owner, appl, ver, out)) {
    if (out.count >= count) return true;
    // Too few slots for this process: a larger block takes the old slots.
    const uint32_t old_block = out.block;
    // The slots must outlive the deleted record, because new_block still copies from them; they
    // are erased after that.
    if (!saa_delete(area_class, out, true)) {
      err_report(saa_view(area_class)->status, delete_failure, "PISHR", __LINE__);
      return false;
    }
    out.block = new_block(count, &slot_blocks()[old_block]);
    slot_blocks().erase(old_block);
    out.count = count;
  } else {
    out = SaaRecord{};
    out.owner = owner;
    out.count = count;
    std::memcpy(out.appl.data(), appl.data(), 3);
    std::memcpy(out.ver.data(), ver.data(), 2);
    out.block = new_block(count, nullptr);
  }
  if (!saa_write(area_class, out)) {
    err_report(saa_view(area_class)->status, write_failure, "PISHR", __LINE__);
    return false;
  }
  return true;
}

// The chain condition of shr_data: p chains into a family of its own while
// the parent's owner of the class belongs to the parent's family, which
// the parent started.
bool takes_over(const ProcessControl& p, const ProcessControl* parent_owner) {
  const ProcessControl* parent = p.parent;
  return parent && parent_owner && p.return_mode() == kReturnChain && p.family != parent->family &&
         parent_owner->family == parent->family && parent->family_owner;
}

// Gives every SAA record of the class owned by from to to.
void hand_over(uint32_t area_class, uint32_t from, uint32_t to) {
  // The loop runs over copies, so deleting and writing in the file does not disturb it. The owner
  // is part of the key, which is why each record is deleted and written anew; its block number
  // goes with it and the slots stay where they are.
  for (SaaRecord r : saa_records_of(area_class, from)) {
    if (!saa_delete(area_class, r, true)) {
      err_report(saa_view(area_class)->status, "shr_data() - delete failed on saa file", "PISHR", __LINE__);
      continue;
    }
    r.owner = to;
    if (!saa_write(area_class, r))
      err_report(saa_view(area_class)->status, "fm_write() - failed on saa file", "PISHR", __LINE__);
  }
}

// One slot of the previous owner's record carried into the process's.
void inherit_slot(SaaSlot& mine, SaaSlot& theirs, uint8_t m, uint8_t l, bool move) {
  // The previous owner's own area becomes the ancestor of mine. On a move its pointer is cleared
  // and mine is marked as owning the ancestor, so the area has one owner; otherwise mine just
  // refers to it.
  if (theirs.area) {
    mine.ancestor = theirs.area;
    mine.size = theirs.size;
    mine.kind = theirs.kind;
    mine.flags_a = theirs.flags_a;
    if (move) {
      theirs.area = nullptr;
      mine.flags_b = static_cast<uint8_t>((mine.flags_b | saa_flags_b::kOwnsAncestor) & ~saa_flags_b::kFurtherAncestor);
    } else {
      mine.flags_b &= static_cast<uint8_t>(~(saa_flags_b::kOwnsAncestor | saa_flags_b::kFurtherAncestor));
    }
  } else if (theirs.ancestor && (slot_meets(theirs.flags_a, l) || slot_meets(theirs.flags_b, m))) {
    // Without an area of its own, the previous owner passes on its ancestor, provided its flags
    // meet the level or the inheritance mask.
    mine.ancestor = theirs.ancestor;
    mine.size = theirs.size;
    mine.kind = theirs.kind;
    mine.flags_a = theirs.flags_a;
    // Ownership moves only when the previous slot had it; a borrowed ancestor stays borrowed.
    if (move && (theirs.flags_b & saa_flags_b::kOwnsAncestor)) {
      theirs.ancestor = nullptr;
      theirs.flags_b &= static_cast<uint8_t>(~saa_flags_b::kOwnsAncestor);
      mine.flags_b |= saa_flags_b::kOwnsAncestor;
    } else if (slot_meets(mine.flags_b, m)) {
      mine.flags_b |= saa_flags_b::kFurtherAncestor;
    } else {
      mine.flags_b &= static_cast<uint8_t>(~(saa_flags_b::kOwnsAncestor | saa_flags_b::kFurtherAncestor));
    }
  } else {
    return;
  }
  // flags_a was just copied, so this tests the inherited flags. If they miss the level mask, the
  // ancestor is linked but the state stays as it was.
  if (slot_meets(mine.flags_a, l)) mine.state = saa_state::kFromAncestor;
}

}  // namespace

// ---- the sharing table ----

void pi_init_shr_tbl() {
  // The classes a process owns, by invocation type and level (class 12
  // is never among them).
  static constexpr std::array<std::array<uint16_t, 3>, 3> kOwned = {{
      {0x0EEF, 0x0667, 0x0223},  // SUBPROCESS: 0,1,2,3,5,6,7,9,10,11 | 0,1,2,5,6,9,10 | 0,1,5,9
      {0x0EFF, 0x067F, 0x023F},  // RELATED: 0-7,9,10,11 | 0-6,9,10 | 0-5,9
      {0x0FFF, 0x07FF, 0x03FF},  // DETACHED: 0-11 | 0-10 | 0-9
  }};
  // Bit c of a mask is the entry for class c: 0x0EEF has bits 4 and 8 clear, so a SUBPROCESS at
  // level 0 shares those two classes and class 12.
  for (size_t t = 0; t < 3; ++t)
    for (size_t l = 0; l < 3; ++l)
      for (uint32_t c = 0; c < kClasses; ++c) shr_table[t][l][c] = (kOwned[t][l] >> c) & 1;
}

uint8_t shr_tbl(uint8_t invoc_type, uint8_t level, uint32_t area_class) {
  // Out-of-range input answers 1, areas of its own, so nothing is shared by mistake.
  if (invoc_type > 2 || level > 2 || area_class >= kClasses) return 1;
  return shr_table[invoc_type][level][area_class];
}

uint8_t inheritance_mask(uint8_t invoc_type) { return invoc_type <= 2 ? kInheritanceMask[invoc_type] : 0; }
uint8_t level_mask(uint8_t level) { return level <= 2 ? kLevelMask[level] : 0; }

uint8_t sharing_level(const ProcessControl& p) {
  if (!p.em || !p.em->control) return 0;
  const uint8_t b = p.em->control[kEmControl.field("process_byte_69").offset];
  // The byte may hold a digit or a plain number: '2' and 2 both give level 2, and a value such as
  // 7 gives 0.
  if (b >= '0' && b <= '2') return static_cast<uint8_t>(b - '0');
  return b <= 2 ? b : 0;
}

void pi_pool_name(char out[11], const char* tmpl, uint32_t number) {
  // The result is 11 bytes without a terminator of its own: seven characters of the template, then
  // the number in four raw bytes.
  std::memcpy(out, tmpl, 11);
  put_u32(reinterpret_cast<uint8_t*>(out), 7, number);
}

// ---- SAA records ----

std::vector<SaaSlot>& SaaRecord::slots() const {
  static std::vector<SaaSlot> none;
  auto it = slot_blocks().find(block);
  if (it == slot_blocks().end()) {
    // The fallback vector is shared, so it is emptied at each miss; slots a caller added to it
    // must not reach the next one.
    none.clear();
    return none;
  }
  return it->second;
}

std::vector<SaaRecord> saa_records_of(uint32_t area_class, uint32_t owner) {
  std::vector<SaaRecord> out;
  arb* file = saa_view(area_class);
  if (!file || !start_at(file, 0, nullptr, 0)) return out;
  std::array<uint8_t, kSaaRecordSize> b{};
  uint16_t length = 0;
  while (read_next_into(file, b.data(), kSaaRecordSize, &length))
    if (get_u32(b.data(), kOwner) == owner) out.push_back(decode(b.data()));
  return out;
}

bool saa_read(uint32_t area_class, uint32_t owner, std::string_view appl, std::string_view ver, SaaRecord& out) {
  SaaRecord probe;
  probe.owner = owner;
  std::memcpy(probe.appl.data(), appl.data(), 3);
  std::memcpy(probe.ver.data(), ver.data(), 2);
  auto b = encode(probe);
  arb* file = saa_view(area_class);
  if (!read_by_record_key(file, 0, b.data(), kSaaRecordSize)) {
    if (file && !fm_absent(file->status)) err_report(file->status, "get_saa() - bad saa file read", "PISHR", __LINE__);
    return false;
  }
  out = decode(b.data());
  return true;
}

bool saa_rewrite(uint32_t area_class, const SaaRecord& r) {
  auto b = encode(r);
  // The held read fills a buffer of its own, or it would overwrite the new values before they are
  // written.
  std::array<uint8_t, kSaaRecordSize> held = b;
  arb* file = saa_view(area_class);
  return read_by_record_key(file, 0, held.data(), kSaaRecordSize, arb_mode::kHold) &&
         rewrite_from(file, b.data(), kSaaRecordSize);
}

bool saa_delete(uint32_t area_class, const SaaRecord& r, bool keep_slots) {
  auto b = encode(r);
  arb* file = saa_view(area_class);
  // fm_del takes no key, so the record is read and held first.
  if (!read_by_record_key(file, 0, b.data(), kSaaRecordSize, arb_mode::kHold) || !fm_del(file)) return false;
  if (!keep_slots) slot_blocks().erase(r.block);
  return true;
}

bool saa_write(uint32_t area_class, const SaaRecord& r) {
  auto b = encode(r);
  return write_from(saa_view(area_class), b.data(), kSaaRecordSize);
}

// Numbering starts over, so a SaaRecord kept from before would name another block or none and must
// not be used again.
void saa_forget_all() {
  slot_blocks().clear();
  next_block = 1;
}

bool get_saa(const ProcessControl& p, std::string_view appl, uint32_t owner, uint32_t area_class, SaaRecord& out) {
  std::array<uint8_t, kCap.size> cap{};
  if (!cap_of(p, appl, cap)) {
    sys_err("PISHR", __LINE__, "get_saa() - bad ap id");
    return false;
  }
  const uint32_t count = get_u32(cap.data(), kCap.field("highest_area").at(area_class).offset);
  const std::string_view ver(reinterpret_cast<const char*>(cap.data()) + kCap.field("version").offset, 2);
  return take_record(area_class, owner, appl, ver, count, out, "bad saa file write", "get_saa() - bad saa file delete");
}

// ---- sharing ----

bool starts_fresh(const ProcessControl& p, uint32_t area_class) {
  return p.suspended() || shr_tbl(p.invoc_type(), sharing_level(p), area_class) == 1;
}

void shr_data(ProcessControl& p) {
  const ProcessControl* parent = p.parent;
  for (uint32_t c = 0; c < kClasses; ++c) {
    const uint32_t parent_owner = parent ? parent->owners[c] : 0;
    const bool shares = !starts_fresh(p, c) && parent;
    const bool move = takes_over(p, pcb_of_serial(parent_owner));
    if (shares) {
      if (move) {
        // When sharing, a take-over moves the parent's owner's records to p; without one, p just
        // names that owner and gets no records of its own for the class.
        hand_over(c, parent_owner, p.serial);
        p.owners[c] = p.serial;
      } else {
        p.owners[c] = parent_owner;
      }
      continue;
    }
    p.owners[c] = p.serial;
    // Zero stops shr_saa_upd from inheriting, for a process without a parent and for a suspended
    // one.
    p.prev_owners[c] = parent && !p.suspended() ? parent_owner : 0;
    shr_saa_upd(p, c, move);
  }
}

void shr_saa_upd(ProcessControl& p, uint32_t area_class, bool move) {
  // Links left from before are cleared first. The slots are changed in memory through the block,
  // so the record needs no rewrite.
  for (const SaaRecord& r : saa_records_of(area_class, p.serial))
    for (SaaSlot& s : r.slots()) {
      s.ancestor = nullptr;
      if (s.state == saa_state::kFromAncestor) s.state = saa_state::kPlain;
    }
  const uint32_t previous = p.prev_owners[area_class];
  if (!previous || previous == p.serial) return;
  const uint8_t m = inheritance_mask(p.invoc_type());
  const uint8_t l = level_mask(sharing_level(p));
  for (const SaaRecord& theirs : saa_records_of(area_class, previous)) {
    if (!slot_meets(theirs.flags, m)) continue;
    SaaRecord mine;
    if (!take_record(area_class, p.serial, {theirs.appl.data(), 3}, {theirs.ver.data(), 2}, theirs.count, mine,
                     "fm_write() - failed on saa file", "fm_del() - failed"))
      continue;
    // The slots are fetched after take_record, which may have given mine a new block.
    std::vector<SaaSlot>& from = theirs.slots();
    std::vector<SaaSlot>& to = mine.slots();
    // Counts down from the last slot both blocks have to slot 1, leaving out the empty slot 0:
    // with 4 and 7 entries it visits 3, 2, 1. An empty vector ends the loop at once.
    for (size_t n = std::min(from.size(), to.size()); n-- > 1;)
      if (slot_meets(from[n].flags_a, m)) inherit_slot(to[n], from[n], m, l, move);
  }
}

}  // namespace vorn
