/*
 * Gives a process its data areas from the data list of its compiled program and frees them again.
 * pi_init_data takes the pools, makes sure the tables exist and lets AreaWalk go through the
 * sorted entries, where the one at offset zero makes an area and the others point into it. Fields
 * and file slots live in slots of a shared SAA record, other kinds in the process's own pool. The
 * walk reads the owners, the pool level and the create levels, so these must be in place before it
 * starts.
 */
#include "runtime/process/data_areas.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/pool_memory.h"
#include "core/recovery_levels.h"
#include "files/driver_interface/access_block.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "interpreter/file_control_area.h"
#include "runtime/process/pcf_scope.h"
#include "runtime/process/process_tables.h"
#include "runtime/process/runtime_environment.h"
#include "runtime/process/shared_areas.h"
#include "runtime/process/system_areas.h"
#include "runtime/process/system_lookups.h"
#include "runtime/process/temporary_file_copy.h"

namespace vorn {


namespace {

constexpr uint32_t kClassUnit = 1000000;
constexpr uint8_t kKindField = 0, kKindFileSlot = 1;
constexpr uint8_t kInitRecordImage = 1, kInitConstant = 2;
constexpr uint32_t kTemporaryFile = 0x1;  // open parameter: a file of its class's owner
constexpr uint16_t kShortestBlankFill = 255;
uint32_t sub_pool_counter = 0;

// A view on the stored bytes of one data list entry. It copies nothing, and appl() points into the
// same bytes, so they have to outlive the entry and the map keys built from it.
struct Entry {
  const uint8_t* bytes;
  uint8_t klass() const { return bytes[kDlf.field("class").offset]; }
  std::string_view appl() const {
    return {reinterpret_cast<const char*>(bytes) + kDlf.field("application").offset, 3};
  }
  uint32_t area_no() const { return get_u32(bytes, kDlf.field("area_no").offset); }
  uint32_t offset() const { return get_u32(bytes, kDlf.field("offset").offset); }
  uint32_t length() const { return get_u32(bytes, kDlf.field("length").offset); }
  uint32_t ira() const { return get_u32(bytes, kDlf.field("ira").offset); }
  uint8_t kind() const { return bytes[kDlf.field("type").offset]; }
  uint8_t init_kind() const { return bytes[kDlf.field("owner_kind").offset]; }
  uint8_t flags_b() const { return bytes[kDlf.field("class_byte_1").offset]; }
  uint8_t flags_a() const { return bytes[kDlf.field("class_byte_2").offset]; }
  // The area the entry lies in: entries of one group share it.
  auto group() const { return std::make_tuple(klass(), appl(), area_no(), kind()); }
  // The group comes first and the offset last, so the entries of one area stand together with
  // offset zero in front. AreaWalk relies on this to have the area made before something points
  // into it.
  auto order() const { return std::make_tuple(klass(), appl(), area_no(), kind(), offset()); }
};

// Null for a process without a compiled program, which the callers test before they use it.
const CompiledProcess* compiled(const ProcessControl& p) { return p.em ? compiled_of(p.em) : nullptr; }

// The entries of the data list in their stored order.
std::vector<Entry> entries_in_order(const CompiledProcess& em) {
  std::vector<Entry> out;
  for (uint32_t i = 1; i <= em.data_list_count(); ++i)
    if (const uint8_t* e = em.data_list_entry(i)) out.push_back({e});
  // The sort is stable, so entries with the same area and offset keep the order they had in the
  // list.
  std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.order() < b.order(); });
  return out;
}

// The size of each area: what its entries reach.
std::map<std::tuple<uint8_t, std::string_view, uint32_t, uint8_t>, uint32_t> area_sizes(const std::vector<Entry>& es) {
  std::map<std::tuple<uint8_t, std::string_view, uint32_t, uint8_t>, uint32_t> sizes;
  for (const Entry& e : es) {
    uint32_t& size = sizes[e.group()];
    // Entries may overlap, so the furthest end counts and not the sum: one of 10 bytes at offset 0
    // and one of 6 bytes at offset 8 make an area of 14.
    size = std::max(size, e.offset() + e.length());
  }
  return sizes;
}

// The compiled file record whose record area or file slot is the entry's
// area: the file of that application whose area code is the entry's class
// and area number. Every entry of the area finds it, not only the one the
// file's own reference names: a field of the record, the record's copy and
// a lookup's key area are areas of the same file.
bool find_cfi(const ProcessControl& p, const Entry& e, std::array<uint8_t, kCfi.size>& cfi) {
  const CompiledProcess* em = compiled(p);
  arb* files = em ? em->file_records : nullptr;
  if (!files || !start_at(files, 0, nullptr, 0)) return false;
  const size_t area = e.kind() == kKindFileSlot ? kCfi.field("control_area").offset : kCfi.field("record_area").offset;
  // Class and area number are packed into one code: class 3 with area 12 gives 3000012. This is
  // unambiguous as long as area numbers stay below one million.
  const uint32_t code = e.klass() * kClassUnit + e.area_no();
  const FieldLayout appl = cfi_fdb_field("appl");
  uint16_t length = 0;
  // The record is read straight into the caller's buffer, which holds the match after true. After
  // false it may hold the last record read, so it must not be used then.
  while (read_next_into(files, cfi.data(), kCfi.size, &length))
    if (get_u32(cfi.data(), area) == code && std::memcmp(cfi.data() + appl.offset, e.appl().data(), 3) == 0)
      return true;
  return false;
}

// The compiled field record of a work-field area.
bool find_cfld(const ProcessControl& p, const Entry& e, std::array<uint8_t, kCfld.size>& cfld) {
  const CompiledProcess* em = compiled(p);
  arb* fields = em ? em->sub(SubFile::FL) : nullptr;
  if (!fields || !start_at(fields, 0, nullptr, 0)) return false;
  const uint32_t code = e.klass() * kClassUnit + e.area_no();
  uint16_t length = 0;
  // As in find_cfi, the buffer has meaning for the caller when the result is true.
  while (read_next_into(fields, cfld.data(), kCfld.size, &length))
    if (std::memcmp(cfld.data() + kCfld.field("application").offset, e.appl().data(), 3) == 0 &&
        get_u32(cfld.data(), kCfld.field("area").offset) == code)
      return true;
  return false;
}

void init_record_image(uint8_t* area, const ProcessControl& p, const Entry& e, uint32_t size) {
  std::array<uint8_t, kCfi.size> cfi{};
  if (!find_cfi(p, e, cfi)) {
    sys_err("PISHR", __LINE__, "init_area() - Cannot read cfi_rec");
    return;
  }
  fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(cfi.data(), kFdbImageSize));
  const uint8_t* image = fm_cache(fd, kImageInitial);
  if (!image) {
    err_report(fd.status, "init_area() - no initial record", "PISHR", __LINE__);
    return;
  }
  // The smaller of area size and record length bounds the copy, so neither the area nor the image
  // is overrun. A 100-byte area for an 80-byte record gets 80 bytes, and the other 20 are left as
  // they were.
  std::memcpy(area, image, std::min<uint32_t>(size, fd.rec_len));
  // The image is borrowed from the file manager's cache and handed back once it is copied; the
  // returns above have none to hand back.
  fm_uncache(image);
}

// Every occurrence gets the field's initial constant; a blank constant
// shorter than an occurrence of more than 255 bytes fills it with blanks,
// any other shorter constant is followed by zeros.
void init_constant(uint8_t* area, const ProcessControl& p, const Entry& e, uint32_t size) {
  std::array<uint8_t, kCfld.size> cfld{};
  if (!find_cfld(p, e, cfld)) {
    sys_err("PISHR", __LINE__, "init_area() - Cannot read cfld_rec");
    return;
  }
  const uint8_t* constant = fm_resolve_addr(p.em, get_u16(cfld.data(), kCfld.field("initial_constant").offset));
  if (!constant) return;
  // The length of the constant is taken from the record length of the program's data file, not
  // from the field.
  const uint32_t constant_length = p.em->data_file->record_length;
  // A count of zero is taken as one, which also keeps the division below defined. An area of 40
  // bytes with 4 occurrences gives 10 bytes to an occurrence.
  const uint32_t occurrences = std::max<uint32_t>(get_u16(cfld.data(), kCfld.field("occurrences").offset), 1);
  const uint32_t each = size / occurrences;
  const bool blank = std::all_of(constant, constant + constant_length, [](uint8_t b) { return b == ' '; });
  for (uint32_t n = 0; n < occurrences; ++n) {
    uint8_t* occurrence = area + size_t{n} * each;
    const uint32_t copied = std::min(each, constant_length);
    std::memcpy(occurrence, constant, copied);
    // With a blank constant of 100 bytes, an occurrence of 300 gets 200 more blanks, while one of
    // 255 gets 155 zeros, because the length has to exceed 255.
    const uint8_t pad = blank && each > kShortestBlankFill ? ' ' : 0;
    std::memset(occurrence + copied, pad, each - copied);
  }
}

Pool* pool_at(uint32_t level) { return mm_get_pool(kProcessPoolName, level); }

// A new file slot: its file, the state the file opening acts on and the
// levels it opens or creates the file at.
void init_new_file_slot(ProcessControl& p, const Entry& e, SaaSlot& slot) {
  // The slot is cleared before the control area is used, so that nothing left in the memory is
  // taken for an open file.
  std::memset(slot.area, 0, slot.size);
  FileControl control(slot.area);
  put_u32(slot.area, file_control::kFileNumber, pi_init_area_fi(p, e.bytes));
  control.set_open_state(FileControl::kToOpen);
  put_u32(slot.area, file_control::kOpenLevel, p.pool_level);
  std::array<uint8_t, kCfi.size> cfi{};
  if (!find_cfi(p, e, cfi)) return;
  const uint32_t options = get_u32(cfi.data(), cfi_fdb_field("options").offset);
  // A file that is not temporary keeps what was set above: to be opened, at the pool level of this
  // process.
  if (!(options & kTemporaryFile)) return;
  const uint32_t file_class = cfi[kCfi.field("control_class").offset];
  const uint32_t create_level = pi_owner_level(p, file_class);
  // The file is opened at the ancestor's level if there is one, else at the process's, but not
  // below the level it is created at. With a create level of 4, an ancestor's level of 2 becomes 4
  // and one of 5 stays 5.
  uint32_t open_level = slot.ancestor ? FileControl(slot.ancestor).open_level() : p.pool_level;
  open_level = std::max(open_level, create_level);
  control.set_open_state(FileControl::kToCreate);
  put_u32(slot.area, file_control::kOpenLevel, open_level);
  // Remembered under the entry's index in the area table; pi_init_data has sized the list for this
  // before the walk.
  if (e.ira() < p.create_levels.size()) p.create_levels[e.ira()] = create_level;
  // A suspended owner owns every class, its suspend flag aside: what the
  // sharing table says of it tells whether it would have shared the file.
  const ProcessControl* owner = file_class < p.owners.size() ? pcb_of_serial(p.owners[file_class]) : nullptr;
  if (owner && owner->suspended() && owner->parent &&
      shr_tbl(owner->invoc_type(), sharing_level(*owner), file_class) == 0)
    copy_fi(p, *owner->parent, cfi.data(), create_level);
}

// A file slot started again: its file record reloaded; a file that is no
// longer open is to be opened again.
void reinit_file_slot(ProcessControl& p, const Entry& e, uint8_t* area) {
  FileControl control(area);
  put_u32(area, file_control::kFileNumber, pi_init_area_fi(p, e.bytes));
  // A file that is still open keeps its access block and its state; just the file number is
  // refreshed.
  if (control.main()) return;
  control.clear_main();
  // Other states stay, so a temporary file that is still to be created is not turned into one to
  // be opened.
  if (control.open_state() == FileControl::kOpen) control.set_open_state(FileControl::kToOpen);
}

// A field area's values: kept from a suspend file, inherited from its
// ancestor, or the initial values.
void init_field_area(const ProcessControl& p, const Entry& e, const SaaSlot& slot) {
  // Values brought back from a suspend file must not be overwritten by initial or inherited ones.
  if (slot.state == saa_state::kRestored) return;
  // Inheriting needs three things: a slot state other than plain, an ancestor area, and the flag
  // bit for this process's sharing level. If one is missing, the field starts with its initial
  // values.
  const bool inherits = slot.state != saa_state::kPlain && slot.ancestor &&
                        (slot.flags_a & level_mask(sharing_level(p))) != 0;
  if (inherits) {
    // The full slot size is copied, so the ancestor's area must be at least as large as this one.
    std::memcpy(slot.area, slot.ancestor, slot.size);
  } else {
    pi_init_area(slot.area, p, e.bytes, slot.size);
  }
}

// The walk over the data list (step 6 of pi_init_data).
class AreaWalk {
 public:
  // Sizes are worked out over the complete list first, because the entry that allocates an area
  // does so for those that follow as well.
  AreaWalk(ProcessControl& p, const CompiledProcess& em) : p_(p), entries_(entries_in_order(em)) {
    sizes_ = area_sizes(entries_);
  }

  // Fills the table of area addresses and returns the bytes newly allocated for areas other than
  // file slots. Areas that already existed do not count.
  uint32_t run() {
    for (const Entry& e : entries_) {
      // Table indices start at 1, so zero means no place in the table, and an index beyond the
      // count would write past it.
      if (e.ira() == 0 || e.ira() > p_.data_area_count) continue;
      p_.data_areas[e.ira()] = e.offset() ? inside(e) : own_area(e);
      // If the area could not be made, null is kept here, and inside() tries again at the next
      // entry of the group.
      if (!e.offset()) base_[e.group()] = p_.data_areas[e.ira()];
    }
    return allocated_;
  }

 private:
  uint8_t* inside(const Entry& e) {
    auto it = base_.find(e.group());
    if (it != base_.end() && it->second) return it->second + e.offset();
    // No entry of its own for the area: the area is made for this one.
    uint8_t* area = own_area(e);
    // Recorded as the base without the offset, so that later entries of the group add their own
    // offsets to the same start.
    base_[e.group()] = area;
    return area ? area + e.offset() : nullptr;
  }

  uint8_t* own_area(const Entry& e) {
    const uint32_t size = sizes_[e.group()];
    if (e.kind() == kKindField || e.kind() == kKindFileSlot) return shared_area(e, size);
    uint8_t*& area = p_.data_areas[e.ira()];
    // An address already in the table is returned as it is, with its values untouched.
    if (area) return area;
    // A size of zero still asks for one byte, while the total below counts the true size.
    auto* made = static_cast<uint8_t*>(mm_alloc(pool_at(p_.pool_level), std::max<uint32_t>(size, 1)));
    if (!made) return nullptr;
    allocated_ += size;
    pi_init_area(made, p_, e.bytes, size);
    return made;
  }

  uint8_t* shared_area(const Entry& e, uint32_t size) {
    // The sort keeps entries of one class and application together, so their SAA record is fetched
    // once and used until either changes. After a failed fetch record_ is null, and the next entry
    // tries again.
    if (!record_ || e.klass() != klass_ || e.appl() != appl_) {
      klass_ = e.klass();
      appl_ = e.appl();
      record_ = get_saa(p_, appl_, p_.owners[klass_], klass_, saa_) ? &saa_ : nullptr;
      fresh_ = starts_fresh(p_, klass_);
    }
    if (!record_) return nullptr;
    std::vector<SaaSlot>& slots = saa_.slots();
    // Area numbers start at 1 and index the slots directly: with 5 slots, areas 1 to 4 are
    // accepted.
    if (e.area_no() == 0 || e.area_no() >= slots.size()) {
      sys_err("PISHR", __LINE__, "pi_init_data() - area %u beyond its application's count", e.area_no());
      return nullptr;
    }
    SaaSlot& slot = slots[e.area_no()];
    // A slot without memory gets it here. One that has it is initialized again if the class starts
    // fresh, and is otherwise used with its present values.
    if (!slot.area) {
      if (!make_slot_area(e, slot, size)) return nullptr;
    } else if (fresh_) {
      init_again(e, slot);
    }
    return slot.area;
  }

  bool make_slot_area(const Entry& e, SaaSlot& slot, uint32_t size) {
    // The memory comes from the pool at the class owner's level, not this process's, because the
    // slot belongs to the owner's record.
    slot.area = static_cast<uint8_t*>(mm_alloc(pool_at(pi_owner_level(p_, klass_)), std::max<uint32_t>(size, 1)));
    if (!slot.area) return false;
    slot.size = size;
    slot.kind = e.kind();
    slot.flags_a = e.flags_a();
    // The two ancestor bits already in the slot are kept and the rest come from the entry.
    // pi_free_data later reads the ownership bit to decide whether to free the ancestor's memory.
    slot.flags_b = static_cast<uint8_t>((slot.flags_b & (saa_flags_b::kOwnsAncestor | saa_flags_b::kFurtherAncestor)) |
                                        e.flags_b());
    // The record's flags are the union of those of its slots, and it is rewritten when a new bit
    // appears: 1 joined with 1 changes nothing, 1 joined with 4 gives 5 and a rewrite.
    if ((saa_.flags | slot.flags_a) != saa_.flags) {
      saa_.flags |= slot.flags_a;
      if (!saa_rewrite(klass_, saa_)) err_report(saa_view(klass_)->status, "bad saa file rewrite", "PISHR", __LINE__);
    }
    if (e.kind() == kKindFileSlot) {
      init_new_file_slot(p_, e, slot);
    } else {
      allocated_ += size;
      init_field_area(p_, e, slot);
    }
    return true;
  }

  // Address, size and flags of the slot stay; its contents start over. A field goes through the
  // same choice as a new one and may again take its ancestor's values.
  void init_again(const Entry& e, const SaaSlot& slot) {
    if (e.kind() == kKindFileSlot) {
      reinit_file_slot(p_, e, slot.area);
    } else {
      init_field_area(p_, e, slot);
    }
  }

  ProcessControl& p_;
  std::vector<Entry> entries_;
  std::map<std::tuple<uint8_t, std::string_view, uint32_t, uint8_t>, uint32_t> sizes_;
  std::map<std::tuple<uint8_t, std::string_view, uint32_t, uint8_t>, uint8_t*> base_;
  uint32_t allocated_ = 0;
  SaaRecord saa_;
  SaaRecord* record_ = nullptr;
  uint8_t klass_ = 0;
  std::string_view appl_;
  bool fresh_ = false;
};

// The process pool and a new numbered sub-pool.
void take_pools(ProcessControl& p, uint32_t family_level, uint32_t surface_level) {
  p.pool_level = family_level;
  pool_at(family_level);
  char name[kPoolNameLen];
  pi_pool_name(name, kSubPoolTemplate, sub_pool_counter);
  mm_get_pool(name, surface_level);
  // Stores the number the name was just built from, then moves the counter on. pi_free_data needs
  // it to build the same name again.
  p.sub_pool_number = sub_pool_counter++;
  p.sub_pool_level = surface_level;
}

bool blank(const char* text, size_t n) { return std::all_of(text, text + n, [](char c) { return c == ' '; }); }

// The user's profile: kept while the user record still names it, read
// afresh when the process has none; no user record, no profile.
void take_profile(ProcessControl& p) {
  // Without a user area in the process, the session's user id is used.
  const uint8_t* user_area = system_area(p, sysarea::kUserId, 3);
  const std::string_view user_id(user_area ? reinterpret_cast<const char*>(user_area) : ctl.user_id, 3);
  const uint8_t* user = pi_get_dusr(user_id);
  if (!user) {
    p.has_profile = false;
    return;
  }
  const auto name_at = kUser.field("profile");
  const std::string_view wanted(reinterpret_cast<const char*>(user) + name_at.offset, name_at.length);
  const auto kept_at = kProfile.field("profile");
  const std::string_view kept(reinterpret_cast<const char*>(p.profile.data()) + kept_at.offset, kept_at.length);
  // The two name fields may differ in length, so just the part common to both is compared: with
  // lengths 8 and 10, the first 8 characters decide.
  if (p.has_profile && kept.substr(0, wanted.size()) != wanted.substr(0, kept.size())) p.has_profile = false;
  if (p.has_profile) return;
  const std::string_view db(current_database(p), 3);
  // If no profile is found, has_profile stays false and the next call looks again.
  if (const uint8_t* profile = pi_get_dprof(wanted, db)) {
    std::memcpy(p.profile.data(), profile, p.profile.size());
    p.has_profile = true;
  }
}

}  // namespace

uint32_t pi_init_data(ProcessControl& p, uint32_t family_level, uint32_t surface_level) {
  const CompiledProcess* em = compiled(p);
  if (!em) return 0;
  take_pools(p, family_level, surface_level);
  const RuntimeServices& services = runtime_services_in_use();
  // A pending session name means there is a suspended session to resume. The name is blanked after
  // the walk, so a later call does not resume it a second time.
  if (!blank(p.pending_session, sizeof p.pending_session)) services.resume(p, p.pending_session);
  if (p.suspended() && p.parent) services.add_pending_queries(p);
  // A process whose tables cannot be built does not run.
  if (!p.data_areas && !pi_bld_pcb_tbls(p)) level_jump(result::kStop);
  // One element more than there are areas, since indices start at 1. Assigning also clears levels
  // left by an earlier call.
  p.create_levels.assign(size_t{p.data_area_count} + 1, 0);
  shr_data(p);
  const uint32_t allocated = AreaWalk(p, *em).run();
  init_pdf(p);
  std::memset(p.pending_session, ' ', sizeof p.pending_session);
  take_profile(p);
  bld_pcf_scb(p);
  return allocated;
}

// With free_all zero, the process's SAA records are deleted and the memory they point to is left
// alone. Otherwise slot memory, tables and, for a family owner, the numbered sub-pool go as well.
void pi_free_data(ProcessControl& p, uint8_t free_all) {
  for (uint32_t c = 0; c < kSaaClasses; ++c)
    for (const SaaRecord& r : saa_records_of(c, p.serial)) {
      if (free_all)
        for (SaaSlot& slot : r.slots()) {
          // The access block is cleared from the control area while its memory still exists, so
          // this has to come before the free below.
          if (slot.kind == kKindFileSlot && slot.area) FileControl(slot.area).clear_main();
          if (slot.area) mm_free(slot.area);
          // An ancestor area is freed just where the slot is marked as its owner; otherwise it
          // belongs to someone else.
          if (slot.ancestor && (slot.flags_b & saa_flags_b::kOwnsAncestor)) mm_free(slot.ancestor);
          slot = SaaSlot{};
        }
      if (!saa_delete(c, r, false)) err_report(saa_view(c)->status, "fm_del() - failed", "PISHR", __LINE__);
    }
  if (!free_all) return;
  if (p.family_owner) {
    char name[kPoolNameLen];
    pi_pool_name(name, kSubPoolTemplate, p.sub_pool_number);
    // The pool is looked up by the name and level noted in take_pools, and one that no longer
    // exists is skipped.
    if (Pool* sub = mm_find_pool(name, p.sub_pool_level)) mm_free_pool(sub);
  }
  if (p.data_areas) mm_free(p.data_areas);
  // The null pointer also tells pi_init_data to build the tables anew if it is called again.
  p.data_areas = nullptr;
  p.data_area_count = 0;
  p.create_levels.clear();
  pcf_scope_clear(p);
  pi_free_tables(p);
}

// The size is that of the complete area, not the length of the entry. An entry whose kind is
// neither record image nor constant gets zeros.
void pi_init_area(uint8_t* area, const ProcessControl& p, const uint8_t* entry, uint32_t size) {
  if (!area) return;
  const Entry e{entry};
  switch (e.init_kind()) {
    case kInitRecordImage: init_record_image(area, p, e, size); break;
    case kInitConstant: init_constant(area, p, e, size); break;
    default: std::memset(area, 0, size);
  }
}

// Returns 0 after reporting an error, both for an entry that is no file slot and for one whose
// file record is not found.
uint16_t pi_init_area_fi(const ProcessControl& p, const uint8_t* entry) {
  const Entry e{entry};
  if (e.kind() != kKindFileSlot) {
    sys_err("PISHR", __LINE__, "bad dlf type");
    return 0;
  }
  std::array<uint8_t, kCfi.size> cfi{};
  if (!find_cfi(p, e, cfi)) {
    sys_err("PISHR", __LINE__, "init_area() - Cannot read cfi_rec");
    return 0;
  }
  return get_u16(cfi.data(), kCfi.field("file_no").offset);
}

// A system application gives "00" at once. Otherwise the search climbs from the process and stops
// at the first screen version that is not blank, or at the first process that is outside the
// system applications or has no parent. If a system process has a blank screen version and its
// parent, an ordinary application with no screen version, has version "02", the result is "02".
std::string pi_ap_ver(const ProcessControl& p, std::string_view appl) {
  for (const ProcessControl* q = &p; q; q = q->parent) {
    if (mc_is_sys_ap(appl)) return "00";
    if (const uint8_t* screen = system_area(*q, sysarea::kScreen, sysarea::kScreenVersion + 2))
      if (!blank(reinterpret_cast<const char*>(screen) + sysarea::kScreenVersion, 2))
        return std::string(reinterpret_cast<const char*>(screen) + sysarea::kScreenVersion, 2);
    if (!mc_is_sys_ap(q->app()) || !q->parent) return std::string(q->ver());
  }
  return "00";
}

uint32_t pi_owner_level(const ProcessControl& p, uint32_t area_class) {
  const ProcessControl* owner = area_class < p.owners.size() ? pcb_of_serial(p.owners[area_class]) : nullptr;
  // The process's own level stands in when the class has no entry, its owner is not found, or the
  // owner's level is still 0.
  return owner && owner->pool_level ? owner->pool_level : p.pool_level;
}

}  // namespace vorn
