// bld_native_fdb, bld_kdb and mu_load_elems: a data file's description from
// its dictionary or from its STRUCT file (the STRUCT layout is described in
// files/front/structure_files.cpp).
#include "dictionary/file_descriptions.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "dictionary/dictionary_context.h"
#include "dictionary/key_segments.h"
#include "dictionary/message_log.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/record_file/headerless_files.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

// ELEMENT fields are looked up in the layout of the compiled element: an ELEMENT record is the
// front part of one, so the same offsets serve both.
const FieldLayout& E(const char* name) { return kDelem.field(name); }
const FieldLayout& R(const char* name) { return kFile.field(name); }
uint64_t get(const uint8_t* rec, const FieldLayout& f) { return get_uint(rec, f); }

// The identification's fields.
struct Identity {
  // Views into the caller's identification bytes, not copies, so an Identity must not outlive the
  // span it was made from. The first four bytes are not looked at.
  std::string_view appl, ver, name, db, targ_appl, targ_ver;
  explicit Identity(std::span<const uint8_t, kFdbIdentitySize> id) {
    const char* c = reinterpret_cast<const char*>(id.data());
    appl = {c + 4, 3};
    ver = {c + 7, 2};
    name = {c + 9, 8};
    db = {c + 17, 3};
    targ_appl = {c + 20, 3};
    targ_ver = {c + 23, 2};
  }
  // The version of the owner's design files: "00" for a system application.
  std::string_view design_ver() const { return mc_is_sys_ap(appl) ? std::string_view("00") : ver; }
};

// Picks the naming call by the owner application. The directory kind is set to kDirData here, so a
// caller that wants another kind must set it after this call, not before.
void name_by_owner(fdb& fd, const Identity& id) {
  if (id.appl == "0LA") fd_name_ap(fd, id.ver, id.name, kDirData);
  else if (id.appl == "0SA") fd_name_sys(fd, id.name, kDirData);
  else if (id.appl == "0AD") fd_name(fd, id.targ_appl, id.targ_ver, id.name, kDirData);
  else fd_name_db(fd, id.db, id.appl, id.ver, id.name, kDirData);
}

// An open file, closed when this goes.
class OpenFile {
 public:
  ~OpenFile() { close(); }
  // The builder fills the description held in d_, with its key and segment arrays beside it, so
  // the arrays live as long as the open file. The file counts as open only when fm_open succeeded
  // and left an access block.
  bool open_design(DesignFileBuilder build, std::string_view appl, std::string_view ver, uint8_t access,
                   uint8_t share) {
    if (!build(d_.fd, KeyArray(d_.keys), SegArray(d_.segs), appl, ver)) return false;
    open_ = fm_open(d_.fd, ctl.sys_level, fm_option::kNoStructChecks, access, share) && d_.fd.arb;
    return open_;
  }
  bool open_struct(const Identity& id) {
    // A STRUCT file is read as a plain file without keys, in records of fixed length. Only the
    // name comes from the owner; the directory kind is changed after naming because name_by_owner
    // sets the data kind.
    d_.fd = fdb_template();
    name_by_owner(d_.fd, id);
    d_.fd.dir_kind = kDirStruct;
    d_.fd.keys = nullptr;
    d_.fd.key_count = 0;
    d_.fd.org = kOrgPlain;
    d_.fd.kind = kDiskFile;
    d_.fd.rec_len = kStructRecordLength;
    open_ = fm_open(d_.fd, ctl.family_level, 0, 15, 15) && d_.fd.arb;
    return open_;
  }
  // Clearing open_ makes a second call harmless, so the destructor may follow an explicit close,
  // and a file that never opened is not closed.
  void close() {
    if (open_) fm_close_or_report(d_.fd.arb, 0, "MU", __LINE__);
    open_ = false;
  }
  arb* access() const { return d_.fd.arb; }
  uint32_t status() const { return d_.fd.status; }

 private:
  SysFileDesc d_;
  bool open_ = false;
};

// STRUCT record 1 is the header, 2 the FILE copy; n INITIAL copies follow,
// then the elements.
bool read_struct_record(arb* access, uint8_t* out, bool first) {
  // Only the first read positions the file. The later ones go on from where the last one stopped,
  // so callers must read the records strictly in order, header first.
  if (first && !start_at(access, 0, nullptr, 0)) return false;
  uint16_t length = 0;
  return read_next_into(access, out, kStructRecordLength, &length);
}

// The file's FILE record from its dictionary or its STRUCT file.
bool read_file_record(const Identity& id, int mode, uint8_t* file, fdb* out) {
  // Closed by its destructor on each return below, whether the read succeeded or not.
  OpenFile f;
  if (mode == kFromDictionary) {
    if (!f.open_design(fd_file, id.appl, id.design_ver(), 15, 15)) {
      sys_err("MU", __LINE__, "bld_native_fdb - Cannot open file ");
      return false;
    }
    // A nonzero result is a failure. Key 0 of the FILE file is the eight-byte file name.
    if (dd_read(f.access(), 0, reinterpret_cast<const uint8_t*>(id.name.data()), 8, file, kFile.size, false)) {
      sys_err("MU", __LINE__, "bld_native_fdb() - Cannot read files file\n");
      return false;
    }
    return true;
  }
  if (!f.open_struct(id)) {
    // A failed open may leave status 0; the fallback makes sure that the caller does not read a
    // failure as success.
    out->status = f.status() ? f.status() : kFmFileNotFound;
    return false;
  }
  uint8_t record[kStructRecordLength];
  // Both reads use the same buffer: the second overwrites the header with the FILE copy, which is
  // then the part taken.
  if (!read_struct_record(f.access(), record, true) || !read_struct_record(f.access(), record, false)) {
    err_report(f.access()->status, "Bad STRUCT file record read ", "MU", __LINE__);
    // The caller sees the damaged file in the status, not only the report.
    out->status = kFmNoStructRecord;
    return false;
  }
  std::memcpy(file, record, kFile.size);
  return true;
}

// Carries the scalar settings of a FILE record into a description that is already named. The keys
// pointer is left null, since the arrays it must point to are only sized afterwards, in
// keyed_from_file_record.
void fill_from_file_record(fdb& fd, const uint8_t* file) {
  fd.rec_len = static_cast<uint16_t>(get(file, R("rec_len")));
  fd.var_len = file[R("var_len").offset] == '1' ? 1 : 0;
  // The two flags are added as separate bits: flag_20 alone gives 2, flag_21 alone 4, both
  // together 6.
  fd.variant = static_cast<uint8_t>((file[R("flag_20").offset] == '1' ? 2 : 0) + (file[R("flag_21").offset] == '1' ? 4 : 0));
  fd.kind = file[R("storage_kind").offset];
  fd.org = file[R("org").offset];
  // Held to at most 17, so that later loops over the key slots of the FILE record are bounded
  // whatever count it holds.
  fd.key_count = static_cast<uint8_t>(std::min<uint64_t>(get(file, R("key_count")), 17));
  fd.keys = nullptr;
  fd.share = 15;
  fd.access = 0;
  std::memcpy(fd.stamp, file + R("struct_stamp").offset, 8);
}

// The fixed descriptions of the two design files whose own dictionary
// entries describe every other.
bool fixed_design_file(NativeDescription* out, const Identity& id) {
  // Any name other than ELEMENT is taken as FILE here, so the caller must have checked that it is
  // one of the two.
  const bool element = id.name == "ELEMENT ";
  const size_t keys = element ? 5 : 3, segs = element ? 8 : 3;
  // The arrays get their full size before the builder sees them, because the description keeps
  // pointing into them; they must not be resized afterwards.
  out->keys.assign(keys, kdb_template());
  out->segs.assign(segs, key_seg_template());
  const bool ok = element ? fd_element(out->fd, KeyArray(out->keys), SegArray(out->segs), id.targ_appl, id.targ_ver)
                          : fd_file(out->fd, KeyArray(out->keys), SegArray(out->segs), id.targ_appl, id.targ_ver);
  out->fd.share = 15;
  out->fd.access = 0;
  return ok;
}

}  // namespace

namespace {

// One key from the file's elements in key-2 order, the key element first.
void kdb_from_elements(const std::vector<const uint8_t*>& records, uint8_t seg_count, uint16_t key_length, kdb* kd,
                       std::span<key_seg> segs) {
  // The list must not be empty, and its first record must be the key element itself. Both callers
  // make sure of this before they call.
  const uint8_t* key = records.front();
  kd->key_no = static_cast<uint8_t>(get(key, E("key_no")));
  kd->order = key[E("order").offset];
  kd->key_len = static_cast<uint8_t>(key_length);
  kd->flags = key_flags(key);
  // For classes 2 and 3 the element's own length is not compared with the key length. For the
  // others a difference is reported, but the key is still built.
  const uint64_t element_class = get(key, E("elem_class"));
  if (element_class != 2 && element_class != 3 && get(key, E("length")) != key_length)
    sys_err("MU", __LINE__, "bld_kdb() - key size mismatch");

  std::vector<DictionaryKeySegment> found;
  // A fault is reported and the work goes on with the segments found up to then; the caller gets
  // no sign of it.
  switch (key_segments(records, SegmentRules::description, &found)) {
    case SegmentFault::bad_type: sys_err("MU", __LINE__, "bld_kdb() - bad data type"); break;
    case SegmentFault::thru_missing: sys_err("MU", __LINE__, "Bld_kdb() - group thru not found"); break;
    case SegmentFault::none: break;
  }
  // The array holds the segments the FILE record counts; a key that gives
  // more keeps the first of them.
  const size_t n = std::min({found.size(), static_cast<size_t>(seg_count), segs.size()});
  for (size_t i = 0; i < n; ++i)
    kd_set_seg(segs[i], found[i].field_no, found[i].offset, found[i].length, found[i].type, found[i].order);
  kd->seg_count = static_cast<uint8_t>(n);
  // The key points into the caller's array, which must stay in place for as long as the key is
  // used.
  kd->segs = segs.data();
}

}  // namespace

bool bld_kdb(arb* elements, const uint8_t* file_name8, uint32_t element_no, uint8_t seg_count, uint16_t key_length,
             kdb* kd, std::span<key_seg> segs) {
  // The file's elements in key-2 order, from the key element on.
  std::vector<std::vector<uint8_t>> from_key;
  // Skips elements until the wanted number turns up, then keeps that one and all that follow: with
  // elements 1 to 5 and key element 3, the list holds 3, 4 and 5. The rest is needed because a
  // key's segments may come from elements after it. The bytes are copied, as the list is used
  // after the scan has ended.
  dd_scan(elements, 2, file_name8, 8, kElement.size, false, "Bad ELEMENT attach ", [&](const ScannedRecord& r) {
    if (from_key.empty() && get(r.bytes, E("elem_no")) != element_no) return true;
    from_key.emplace_back(r.bytes, r.bytes + kElement.size);
    return true;
  });
  // Empty means that the key element was not met, and kdb_from_elements could not take an empty
  // list.
  if (from_key.empty()) return false;
  std::vector<const uint8_t*> records;
  for (const auto& r : from_key) records.push_back(r.data());
  kdb_from_elements(records, seg_count, key_length, kd, segs);
  return true;
}

arb* mu_load_elems(std::span<const uint8_t, kFdbIdentitySize> identity, int mode, arb* msg1, arb* msg2,
                   uint32_t* status) {
  const Identity id(identity);
  uint32_t ignored = 0;
  // With no status pointer the failures go to a local, so the code below can set one without
  // testing for null each time.
  uint32_t& failure = status ? *status : ignored;
  if (mode == kFromDictionary) {
    SysFileDesc d;
    if (!fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), id.appl, id.design_ver()) ||
        !fm_open(d.fd, ctl.sys_level, fm_option::kNoStructChecks, 1, 15) || !d.fd.arb) {
      err_report(d.fd.status, "Bad ELEMENT file open ", "MU", __LINE__);
      failure = d.fd.status ? d.fd.status : kFmFileNotFound;
      return nullptr;
    }
    return d.fd.arb;
  }
  OpenFile st;
  // The STRUCT file is closed by its destructor when this function returns; only the element file
  // stays open for the caller.
  if (!st.open_struct(id)) {
    failure = st.status() ? st.status() : kFmFileNotFound;
    db_put_msg(failure, identity, msg1, msg2);
    return nullptr;
  }
  // The memory ELEMENT file of this translation, made afresh.
  SysFileDesc d;
  fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), " MU", "00");
  d.fd.kind = kMemoryFile;
  d.fd.options = fm_option::kNoStructChecks;
  // kKeepOpen leaves the new file open for the writes below and for the caller. From here on each
  // failing return must remove it, or the memory file would be left behind.
  if (!fm_create(d.fd, ctl.family_level, 0, fm_option::kKeepOpen | fm_option::kNoStructChecks, 15, 15) || !d.fd.arb) {
    err_report(d.fd.status, "Bad create of MEMORY ELEMENT file ", "MU", __LINE__);
    failure = d.fd.status ? d.fd.status : kFmOtherError;
    return nullptr;
  }
  uint8_t record[kStructRecordLength];
  if (!read_struct_record(st.access(), record, true)) {
    sys_err("MU", __LINE__, "Cannot read STRUCT file\n");
    failure = kFmNoStructRecord;
    fm_close_or_report(d.fd.arb, arb_mode::kRemoveFile, "MU", __LINE__);
    return nullptr;
  }
  // The header record begins with the number of INITIAL copies, which tells how many records stand
  // before the first element.
  const uint32_t initial_copies = get_u32(record, 0);
  // Runs one time more than the count, because the FILE copy comes before the INITIAL copies: a
  // count of 2 skips 3 records, and a count of 0 still skips one.
  for (uint32_t i = 0; i <= initial_copies; ++i)
    if (!read_struct_record(st.access(), record, false)) {
      // An INITIAL count past the end of the file: a damaged STRUCT file.
      err_report(st.access()->status, "Bad STRUCT file read ", "MU", __LINE__);
      failure = kFmNoStructRecord;
      fm_close_or_report(d.fd.arb, arb_mode::kRemoveFile, "MU", __LINE__);
      return nullptr;
    }
  // Loads the elements until a read gives no more. Each gets its position, from 0, as its
  // identity. A failed write is reported and the loading goes on.
  for (uint32_t position = 0; read_struct_record(st.access(), record, false); ++position) {
    put_u32(record, E("identity").offset, position);
    if (const uint32_t s = dd_write(d.fd.arb, record, kElement.size)) err_report(s, "Bad MEMORY ELEMENT write ", "MU", __LINE__);
  }
  return d.fd.arb;
}

namespace {

// The description's parts the FILE record gives: kind, lengths, stamp and,
// for a keyed file, key and segment arrays of the sizes it counts. False
// for a file without keys.
bool keyed_from_file_record(NativeDescription* out, const uint8_t* file) {
  fill_from_file_record(out->fd, file);
  if (out->fd.org != kOrgKeyed) {
    out->fd.keys = nullptr;
    return false;
  }
  // The segments of all keys share one array, sized once here: two keys of 2 and 3 segments need
  // 5. Growing it later would leave the keys with dangling segment pointers.
  size_t segments = 0;
  for (uint32_t k = 0; k < out->fd.key_count; ++k) segments += get(file, R("key_segs").at(k));
  out->keys.assign(out->fd.key_count, kdb_template());
  out->segs.assign(segments, key_seg_template());
  out->fd.keys = out->keys.data();
  return true;
}

// Builds each key with build(key element number, segment count, key
// length, its kdb, its segments). False when any key failed.
template <class Build>
bool build_keys(NativeDescription* out, const uint8_t* file, Build build) {
  // The result is gathered with a plain and-assignment, so a failed key does not stop the ones
  // after it from being built.
  bool ok = true;
  size_t first = 0;
  for (uint32_t k = 0; k < out->fd.key_count; ++k) {
    const uint8_t count = static_cast<uint8_t>(get(file, R("key_segs").at(k)));
    // Each key gets its own slice of the shared segment array: with counts 2 and 3 the slices
    // start at 0 and 2. The start moves on by the counted segments even if the key used fewer.
    ok &= build(static_cast<uint32_t>(get(file, R("key_elements").at(k))), count,
                static_cast<uint16_t>(get(file, R("key_lengths").at(k))), &out->keys[k],
                std::span(out->segs).subspan(first, count));
    first += count;
  }
  return ok;
}

// Clears what an earlier build left, so that one NativeDescription can be filled again.
void start_description(NativeDescription* out) {
  out->fd = fdb_template();
  out->keys.clear();
  out->segs.clear();
}

}  // namespace

bool bld_native_fdb(NativeDescription* out, std::span<const uint8_t, kFdbIdentitySize> identity, int mode,
                    arb* msg1, arb* msg2) {
  const Identity id(identity);
  start_description(out);
  // Answered before any file is read: reading these two descriptions from the dictionary would
  // need the very files they describe.
  if (id.appl == "0AD" && (id.name == "ELEMENT " || id.name == "FILE    ")) return fixed_design_file(out, id);
  name_by_owner(out->fd, id);
  uint8_t file[kFile.size];
  if (!read_file_record(id, mode, file, &out->fd)) return false;
  // A file without keys is complete at this point, so its elements are not loaded.
  if (!keyed_from_file_record(out, file)) return true;
  arb* elements = mu_load_elems(identity, mode, msg1, msg2, &out->fd.status);
  if (!elements) return false;
  const bool ok = build_keys(out, file, [&](uint32_t element_no, uint8_t count, uint16_t length, kdb* kd,
                                            std::span<key_seg> segs) {
    // The FILE record starts with the file name, so it serves as the name argument. A key that
    // fails is logged and the next one is still tried.
    if (bld_kdb(elements, file, element_no, count, length, kd, segs)) return true;
    db_put_msg(elements->status ? elements->status : kFmKeyNotFound, identity, msg1, msg2);
    return false;
  });
  // The dictionary's ELEMENT file is only closed, while the memory file made from the STRUCT file
  // is also removed.
  fm_close_or_report(elements, mode == kFromDictionary ? 0 : arb_mode::kRemoveFile, "MU", __LINE__);
  return ok;
}

void name_data_file(fdb& fd, std::span<const uint8_t, kFdbIdentitySize> identity, uint8_t dir_kind) {
  name_by_owner(fd, Identity(identity));
  fd.dir_kind = dir_kind;
}

bool fdb_from_records(NativeDescription* out, std::span<const uint8_t, kFdbIdentitySize> identity,
                      const uint8_t* file_record, std::span<const uint8_t* const> elements) {
  start_description(out);
  name_by_owner(out->fd, Identity(identity));
  if (!keyed_from_file_record(out, file_record)) return true;
  return build_keys(out, file_record, [&](uint32_t element_no, uint8_t count, uint16_t length, kdb* kd,
                                          std::span<key_seg> segs) {
    // The key runs from the matching element to the end of the list, as in bld_kdb. Elements out
    // of number order would hide parts of the key that stand before the match.
    const auto key = std::find_if(elements.begin(), elements.end(),
                                  [&](const uint8_t* e) { return get(e, E("elem_no")) == element_no; });
    if (key == elements.end()) return false;
    kdb_from_elements(std::vector<const uint8_t*>(key, elements.end()), count, length, kd, segs);
    return true;
  });
}

// The result points into the records of the argument, which must stay alive and unchanged while
// the order is used.
std::vector<const uint8_t*> elements_in_key_order(const std::vector<std::vector<uint8_t>>& elements) {
  std::vector<const uint8_t*> ordered;
  for (const std::vector<uint8_t>& e : elements) ordered.push_back(e.data());
  const size_t name = kElement.field("file_name").offset, number = kElement.field("elem_no").offset;
  // The sort must be stable so that equal keys keep their order: numbers 3, 1, 3 become 1, then
  // the first 3, then the second.
  std::stable_sort(ordered.begin(), ordered.end(), [&](const uint8_t* a, const uint8_t* b) {
    if (const int c = std::memcmp(a + name, b + name, 8)) return c < 0;
    return get_u32(a, number) < get_u32(b, number);
  });
  return ordered;
}

}  // namespace vorn
