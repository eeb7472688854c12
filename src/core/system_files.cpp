/*
 * Builds the descriptions (fdb) of the engine's own system, design, query and work files. A keyed
 * builder first checks the caller's key and segment arrays, then fills them, then describes the
 * file with its kind and record length, and names it last. It answers false only when an array is
 * too short, and the fdb is then left untouched. KeyFill does this for most files; where the keys
 * can also be had without a file, a separate function fills them and design_with_keys finishes the
 * description. No state is kept here between calls.
 */
#include "core/system_files.h"

#include <initializer_list>

#include "core/design_records.h"
#include "core/error_report.h"
#include "core/print_form_records.h"
#include "core/system_records.h"

namespace vorn {

namespace {

// In the key lists below, A marks a segment of characters and B a binary one.
constexpr uint8_t A = kSegChars;
constexpr uint8_t B = kSegBinary;

// One key segment: field number, offset, length, type.
struct Seg {
  // Field numbers belong to one file: field 5 is at offset 36 in CHR but at 975 in FRAME.
  uint16_t fld;
  // Counted from 0 at the start of the record: offset 1 with length 30 covers bytes 1 to 30.
  uint16_t off;
  uint16_t len;
  uint8_t type;
};

// The caller's arrays must hold what the builder fills; a short array is a
// programming error that would otherwise write past it.
bool arrays_fit(const char* who, KeyArray kd, SegArray sd, size_t keys, size_t segs) {
  // Larger arrays pass, so a caller may use one pair of arrays for several builders.
  if (kd.size() >= keys && sd.size() >= segs) return true;
  sys_err("FD", __LINE__, "%s: key arrays too short (%zu keys, %zu segments; %zu and %zu needed)", who, kd.size(),
          sd.size(), keys, segs);
  return false;
}

// Writes one element of out per segment without a bounds check, so the room must have been checked
// before.
void set_segs(key_seg* out, std::initializer_list<Seg> segs) {
  for (const Seg& s : segs) kd_set_seg(*out++, s.fld, s.off, s.len, s.type, '+');
}

// Fills the keys of one file in order from the caller's arrays.
class KeyFill {
 public:
  // The counts are the totals of all key() calls that follow. fd_appl gives 3 and 7 because its
  // three keys have 2, 3 and 2 segments. A key added to a builder must be added to these counts as
  // well, since key() itself checks nothing.
  KeyFill(const char* who, KeyArray kd, SegArray sd, size_t keys, size_t segs)
      : kd_(kd), sd_(sd), ok_(arrays_fit(who, kd, sd, keys, segs)) {}
  // Must be tested before the first key() call: after a failed check the arrays are too short to
  // write to.
  explicit operator bool() const { return ok_; }

  // Each key takes the next free element of kd and the next run of sd. In fd_appl the second key
  // starts at segment 2 and the third at segment 5. The position in kd follows the order of the
  // calls, while key_no is only passed on, so calls are made in key order.
  KeyFill& key(uint8_t key_no, uint8_t flags, std::initializer_list<Seg> segs) {
    kd_init(kd_[keys_], key_no, '+', flags, &sd_[segs_], static_cast<uint8_t>(segs.size()));
    set_segs(&sd_[segs_], segs);
    ++keys_;
    segs_ += segs.size();
    return *this;
  }

  // The description itself, with the keys filled so far.
  void describe(fdb& fd, uint8_t kind, uint16_t rec_len, uint8_t var_len = 0) const {
    fd_init(fd, kind, rec_len, var_len, kd_.data(), static_cast<uint8_t>(keys_));
  }
  // A disk file of "0SA".
  bool system_file(fdb& fd, uint16_t rec_len, std::string_view name, uint8_t kind = kDiskFile) const {
    describe(fd, kind, rec_len);
    fd_name_sys(fd, name, kDirData);
    return true;
  }
  // A disk file of "0AD" holding the design of appl and ver.
  bool design_file(fdb& fd, uint16_t rec_len, std::string_view name, std::string_view appl, std::string_view ver,
                   uint8_t var_len = 0) const {
    describe(fd, kDiskFile, rec_len, var_len);
    fd_name(fd, appl, ver, name, kDirData);
    return true;
  }

 private:
  KeyArray kd_;
  SegArray sd_;
  bool ok_;
  size_t keys_ = 0;
  size_t segs_ = 0;
};

// A file without keys: organisation 2, or 1 for a single-record or log file.
void describe_keyless(fdb& fd, uint8_t kind, uint16_t rec_len, uint8_t org) {
  fd_init(fd, kind, rec_len, 0, nullptr, 0);
  // fd_init has no parameter for the organisation, so it is set afterwards.
  fd.org = org;
}

// The key of a design record that belongs to a process image: process type,
// process name, frame class, frame number, image number.
constexpr Seg kProc{1, 0, 1, B};
constexpr Seg kProcName{2, 1, 30, A};
constexpr Seg kFrameClass{3, 31, 1, B};
constexpr Seg kFrameNo{4, 32, 4, B};
// The five segments fill 1 + 30 + 1 + 4 + 1 = 37 bytes, which is why the segments a file adds to
// them start at offset 37.
constexpr Seg kImageNo{5, 36, 1, B};

// CHR and ITEM share one key: the image, a 3-character code, row, column.
void chr_key(KeyFill& k) {
  // One key of eight segments, 48 bytes long; a caller must create its KeyFill for 1 key and 8
  // segments.
  k.key(0, 0, {kProc, kProcName, kFrameClass, kFrameNo, kImageNo, {6, 37, 3, A}, {7, 40, 4, B}, {8, 44, 4, B}});
}

// KEYMAP and DFLTMAP: terminal type, user, keyboard mode, one character,
// sequence number.
void keymap_key(KeyFill& k) {
  // One key of five segments covering the first 26 bytes; a caller must create its KeyFill for 1
  // key and 5 segments.
  k.key(0, 0, {{1, 0, 10, A}, {2, 10, 3, A}, {3, 13, 10, A}, {4, 23, 1, A}, {5, 24, 2, B}});
}

// The query files: user or session code, query name, then per file.
constexpr Seg kQueryOwner{1, 0, 3, A};
// Owner and name fill 33 bytes, so the segments of the single query files start at offset 33.
constexpr Seg kQueryName{2, 3, 30, A};

}  // namespace

// ---- system files ----

bool fd_appl(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_appl", kd, sd, 3, 7);
  if (!k) return false;
  k.key(0, 0, {{1, 4, 3, A}, {2, 7, 2, A}});
  // Segments are listed in key order, not record order: fields 3 and 4 come first here, then field
  // 1.
  k.key(1, kKeyDup, {{3, 0, 2, A}, {4, 2, 2, A}, {1, 4, 3, A}});
  // Key 0 with its two fields exchanged, which brings the records of one field 2 value together.
  k.key(2, 0, {{2, 7, 2, A}, {1, 4, 3, A}});
  return k.system_file(fd, kAppl.size, "APPL");
}

bool fd_database(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_database", kd, sd, 1, 1);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 3, A}});
  return k.system_file(fd, kDatabase.size, "DATABASE");
}

bool fd_dbxap(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_dbxap", kd, sd, 1, 2);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 3, A}, {2, 3, 3, A}});
  return k.system_file(fd, kDbxap.size, "DBXAP");
}

bool fd_dfltmap(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_dfltmap", kd, sd, 1, 5);
  if (!k) return false;
  keymap_key(k);
  // Size and key are those of KEYMAP, so a change to that record's layout applies to both files.
  return k.system_file(fd, kKeymap.size, "DFLTMAP");
}

bool fd_form(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_form", kd, sd, 2, 2);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 10, A}});
  k.key(1, kKeyDup, {{2, 10, 80, A}});
  return k.system_file(fd, kForm.size, "FORM");
}

bool fd_keymap(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_keymap", kd, sd, 1, 5);
  if (!k) return false;
  keymap_key(k);
  return k.system_file(fd, kKeymap.size, "KEYMAP");
}

bool fd_printer(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_printer", kd, sd, 2, 2);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 10, A}});
  // Covers the same bytes as the second key of FORM, but without kKeyDup: two printers cannot
  // share this value, two forms can.
  k.key(1, 0, {{2, 10, 80, A}});
  return k.system_file(fd, kPrinter.size, "PRINTER");
}

bool fd_profile(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_profile", kd, sd, 1, 2);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 30, A}, {2, 30, 3, A}});
  return k.system_file(fd, kProfile.size, "PROFILE");
}

bool fd_sysdflt(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_sysdflt", kd, sd, 1, 2);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 30, A}, {2, 30, 2, B}});
  return k.system_file(fd, kSysdflt.size, "SYSDFLT");
}

bool fd_sysdir(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_sysdir", kd, sd, 1, 4);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 3, A}, {2, 3, 3, A}, {3, 6, 2, A}, {4, 8, 8, A}});
  return k.system_file(fd, kSysdir.size, "SYSDIR");
}

// Without keys there are no arrays to check, so the answer is always true.
bool fd_sysparm(fdb& fd) {
  describe_keyless(fd, kDiskFile, kSysparm.size, kOrgSingle);
  fd_name_sys(fd, "SYSPARM", kDirData);
  return true;
}

bool fd_user(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_user", kd, sd, 2, 2);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 3, A}});
  k.key(1, 0, {{2, 3, 80, A}});
  return k.system_file(fd, kUser.size, "USER");
}

bool fd_proto(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_proto", kd, sd, 1, 4);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 3, A}, {2, 3, 2, A}, {3, 5, 8, A}, {4, 13, 1, A}});
  // The key takes 3 + 2 + 8 + 1 = 14 of the 18 bytes. Although the file is in memory, it is named
  // like the system files on disk.
  return k.system_file(fd, 18, "PROTO", kMemoryFile);
}

// ---- design files ----

bool fd_child_keys(KeyArray kd, SegArray sd) {
  // Fills the arrays only; fd_child adds the description and the name.
  KeyFill k("fd_child_keys", kd, sd, 1, 8);
  if (!k) return false;
  k.key(0, 0, {kProc, kProcName, kFrameClass, kFrameNo, kImageNo, {6, 37, 1, B}, {7, 38, 2, A}, {8, 40, 4, B}});
  return true;
}

bool fd_select_keys(KeyArray kd, SegArray sd) {
  KeyFill k("fd_select_keys", kd, sd, 1, 9);
  if (!k) return false;
  // The CHILD key with one more segment, bytes 44 to 47.
  k.key(0, 0,
        {kProc, kProcName, kFrameClass, kFrameNo, kImageNo, {6, 37, 1, B}, {7, 38, 2, A}, {8, 40, 4, B},
         {9, 44, 4, B}});
  return true;
}

bool fd_stmt_keys2(SegArray sd) {
  // Only segments are written here, so no key description is asked for. The caller's own key must
  // already count these six.
  if (!arrays_fit("fd_stmt_keys2", KeyArray{}, sd, 0, 6)) return false;
  set_segs(sd.data(), {{6, 37, 1, B}, {7, 38, 2, A}, {8, 40, 4, B}, {9, 44, 1, B}, {10, 45, 3, A}, {11, 48, 4, B}});
  return true;
}

bool fd_stmt_keys(KeyArray kd, SegArray sd) {
  if (!arrays_fit("fd_stmt_keys", kd, sd, 1, 11)) return false;
  // The 11 is the five segments set here plus the six of fd_stmt_keys2; a change to either group
  // must change it, and the sizes checked above.
  kd_init(kd[0], 0, '+', 0, sd.data(), 11);
  set_segs(sd.data(), {kProc, kProcName, kFrameClass, kFrameNo, kImageNo});
  return fd_stmt_keys2(sd.subspan(5));
}

bool fd_element_keys2(KeyArray kd, SegArray sd) {
  KeyFill k("fd_element_keys2", kd, sd, 1, 2);
  if (!k) return false;
  // The key has number 4 but goes into the first element of the arrays given, so the caller passes
  // them from the right place on.
  k.key(4, 0, {{11, 68, 4, B}, {12, 72, 4, B}});
  return true;
}

bool fd_element_keys(KeyArray kd, SegArray sd) {
  KeyFill k("fd_element_keys", kd, sd, 5, 8);
  if (!k) return false;
  k.key(0, 0, {{3, 5, 22, A}});
  k.key(1, 0, {{2, 4, 1, A}, {3, 5, 22, A}});
  k.key(2, kKeyDup, {{9, 56, 8, A}, {10, 64, 4, B}});
  k.key(3, kKeyDup, {{1, 0, 4, B}});
  // Keys 0 to 3 used 1 + 2 + 2 + 1 = 6 segments, so the fifth key starts at kd element 4 and sd
  // element 6.
  return fd_element_keys2(kd.subspan(4), sd.subspan(6));
}

bool fd_field_keys(KeyArray kd, SegArray sd) {
  KeyFill k("fd_field_keys", kd, sd, 5, 8);
  if (!k) return false;
  k.key(0, 0, {{3, 5, 22, A}});
  k.key(1, 0, {{2, 4, 1, A}, {3, 5, 22, A}});
  // Keys 2 and 3 are the other way round than in ELEMENT: the number at offset 0 is key 2 here and
  // key 3 there. Code that reads both files by key number must keep them apart.
  k.key(2, kKeyDup, {{1, 0, 4, B}});
  k.key(3, kKeyDup, {{9, 56, 8, A}, {10, 64, 4, B}});
  k.key(4, kKeyDup, {{4, 27, 1, B}, {5, 28, 22, A}});
  return true;
}

namespace {

// A design file whose keys a group helper has filled.
bool design_with_keys(bool filled, fdb& fd, KeyArray kd, uint8_t key_count, uint16_t rec_len,
                      std::string_view name, std::string_view appl, std::string_view ver) {
  // The keys were filled while the arguments were evaluated, and arrays_fit has already reported a
  // failure.
  if (!filled) return false;
  // key_count must equal the number of keys the group helper filled: 5 for ELEMENT and FIELD, 1
  // for the others.
  fd_init(fd, kDiskFile, rec_len, 0, kd.data(), key_count);
  fd_name(fd, appl, ver, name, kDirData);
  return true;
}

}  // namespace

bool fd_bitmap(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_bitmap", kd, sd, 1, 2);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 4, B}, {2, 4, 4, B}});
  return k.design_file(fd, kBitmap.size, "BITMAP", appl, ver);
}

bool fd_child(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  return design_with_keys(fd_child_keys(kd, sd), fd, kd, 1, kChild.size, "CHILD", appl, ver);
}

bool fd_chr(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_chr", kd, sd, 1, 8);
  if (!k) return false;
  chr_key(k);
  return k.design_file(fd, kChr.size, "CHR", appl, ver);
}

bool fd_domain(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_domain", kd, sd, 2, 3);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 1, A}, {2, 1, 22, A}});
  // Without the leading character, records that key 0 tells apart can be equal, hence kKeyDup:
  // "AX" and "BX" both have the value "X" here.
  k.key(1, kKeyDup, {{2, 1, 22, A}});
  return k.design_file(fd, kDomain.size, "DOMAIN", appl, ver);
}

bool fd_element(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  return design_with_keys(fd_element_keys(kd, sd), fd, kd, 5, kElement.size, "ELEMENT", appl, ver);
}

bool fd_field(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  return design_with_keys(fd_field_keys(kd, sd), fd, kd, 5, kField.size, "FIELD", appl, ver);
}

bool fd_file(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_file", kd, sd, 3, 3);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 8, A}});
  k.key(1, 0, {{3, 100, 4, B}});
  k.key(2, 0, {{5, 104, 4, B}});
  return k.design_file(fd, kFile.size, "FILE", appl, ver);
}

bool fd_frame(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_frame", kd, sd, 2, 8);
  if (!k) return false;
  k.key(0, 0, {kProc, kProcName, kFrameClass, kFrameNo});
  // As key 0, but with the byte at offset 975 in place of the frame class.
  k.key(1, kKeyDup, {kProc, kProcName, {5, 975, 1, B}, kFrameNo});
  return k.design_file(fd, kFrame.size, "FRAME", appl, ver);
}

bool fd_initial(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_initial", kd, sd, 1, 3);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 8, A}, {2, 8, 1, B}, {3, 9, 4, B}});
  // The final 1 is var_len; among the design files only INITIAL and ROW pass it.
  return k.design_file(fd, kInitial.size, "INITIAL", appl, ver, 1);
}

bool fd_item(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_item", kd, sd, 1, 8);
  if (!k) return false;
  chr_key(k);
  return k.design_file(fd, kItem.size, "ITEM", appl, ver);
}

bool fd_process(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_process", kd, sd, 1, 2);
  if (!k) return false;
  // These 31 bytes also begin the keys of FRAME, CHR, STMT and the other files built on kProc, so
  // a process's records in them can be found by this key as a prefix.
  k.key(0, 0, {kProc, kProcName});
  return k.design_file(fd, kProcess.size, "PROCESS", appl, ver);
}

bool fd_param(fdb& fd, std::string_view appl, std::string_view ver) {
  // A single record without keys, so there is one PARAM for each application and version.
  describe_keyless(fd, kDiskFile, kParam.size, kOrgSingle);
  fd_name(fd, appl, ver, "PARAM", kDirData);
  return true;
}

bool fd_record(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_record", kd, sd, 1, 1);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 8, A}});
  return k.design_file(fd, kRecord.size, "RECORD", appl, ver);
}

bool fd_row(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_row", kd, sd, 1, 7);
  if (!k) return false;
  // This is the CHR key without its last segment, the column: 44 bytes that all characters of one
  // row have in common.
  k.key(0, 0, {kProc, kProcName, kFrameClass, kFrameNo, kImageNo, {6, 37, 3, A}, {7, 40, 4, B}});
  return k.design_file(fd, kRow.size, "ROW", appl, ver, 1);
}

bool fd_select(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  return design_with_keys(fd_select_keys(kd, sd), fd, kd, 1, kSelect.size, "SELECT", appl, ver);
}

bool fd_stmt(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  return design_with_keys(fd_stmt_keys(kd, sd), fd, kd, 1, kStmt.size, "STMT", appl, ver);
}

bool fd_token(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  KeyFill k("fd_token", kd, sd, 2, 7);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 1, B}, {2, 1, 22, A}, {3, 23, 1, A}, {4, 24, 4, B}});
  // Both keys start with fields 1 and 2 and neither allows duplicates, so within one such pair the
  // 30 characters at offset 28 must be unique, as must fields 3 and 4 together.
  k.key(1, 0, {{1, 0, 1, B}, {2, 1, 22, A}, {5, 28, 30, A}});
  return k.design_file(fd, kToken.size, "TOKEN", appl, ver);
}

// ---- log, query and work files ----

bool fd_error(fdb& fd) {
  describe_keyless(fd, kMemoryFile, 1265, kOrgSingle);
  fd_name_ap(fd, "00", "ERROR", kDirData);
  return true;
}

bool fd_qparm(fdb& fd, KeyArray kd, SegArray sd, uint32_t first_word) {
  KeyFill k("fd_qparm", kd, sd, 1, 2);
  if (!k) return false;
  k.key(0, 0, {kQueryOwner, kQueryName});
  // describe is called directly because system_file and design_file would give the file another
  // sort of name; first_word goes into this one.
  k.describe(fd, kMemoryFile, 1644);
  fd_name_user(fd, "0LA", "00", "QPARM", first_word);
  return true;
}

bool fd_qslct(fdb& fd, KeyArray kd, SegArray sd, uint32_t first_word) {
  KeyFill k("fd_qslct", kd, sd, 1, 5);
  if (!k) return false;
  k.key(0, 0, {kQueryOwner, kQueryName, {3, 33, 1, B}, {4, 34, 2, A}, {5, 36, 4, B}});
  k.describe(fd, kMemoryFile, 112);
  fd_name_user(fd, "0LA", "00", "QSLCT", first_word);
  // Set after describe, because fd_init takes no options; no other builder here sets them.
  fd.options = fm_option::kOwnerLevel;
  return true;
}

bool fd_qsort(fdb& fd, KeyArray kd, SegArray sd, uint32_t first_word) {
  KeyFill k("fd_qsort", kd, sd, 1, 4);
  if (!k) return false;
  // The same 40-byte key as QTAG: owner, name, three characters and a number.
  k.key(0, 0, {kQueryOwner, kQueryName, {3, 33, 3, A}, {4, 36, 4, B}});
  k.describe(fd, kMemoryFile, 92);
  fd_name_user(fd, "0LA", "00", "QSORT", first_word);
  return true;
}

bool fd_qtag(fdb& fd, KeyArray kd, SegArray sd, uint32_t first_word) {
  KeyFill k("fd_qtag", kd, sd, 1, 4);
  if (!k) return false;
  k.key(0, 0, {kQueryOwner, kQueryName, {3, 33, 3, A}, {4, 36, 4, B}});
  // The final 1 is var_len, which the other query files leave at 0.
  k.describe(fd, kMemoryFile, 1064, 1);
  fd_name_user(fd, "0LA", "00", "QTAG", first_word);
  return true;
}

// The literal starts with a blank, so the two characters taken for the name are a blank and "I".
bool fd_ifns(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fd_ifns", kd, sd, 1, 1);
  if (!k) return false;
  k.key(0, 0, {{1, 0, 22, A}});  // the function name, without the byte after it
  k.describe(fd, kMemoryFile, 32);
  // The work name is the first two characters of " IFNS   ".
  fd_name_work(fd, "II", std::string_view(" IFNS   ").substr(0, 2), kDirData);
  return true;
}

bool fd_work2024(fdb& fd) {
  // Neither this file nor the next has keys, so the organisation is kOrgPlain, not the kOrgSingle
  // of the one-record files.
  describe_keyless(fd, kMemoryFile, 2024, kOrgPlain);
  fd_name_work(fd, "IN", "IN", kDirData);
  return true;
}

bool fd_work12(fdb& fd) {
  describe_keyless(fd, kMemoryFile, 12, kOrgPlain);
  fd_name_work(fd, "DB", "TC", kDirData);
  return true;
}

bool fm_def_lfn(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fm_def_lfn", kd, sd, 2, 9);
  if (!k) return false;
  // Key 0: the 26 identity bytes after the physical-file reference;
  // key 1: the physical-file reference.
  k.key(0, 0,
        {{2, 4, 4, B}, {3, 8, 3, A}, {4, 11, 2, A}, {5, 13, 8, A}, {6, 21, 3, A}, {7, 24, 3, A}, {8, 27, 2, A},
         {9, 29, 1, B}});
  // Duplicates are allowed because several logical files may refer to one physical file.
  k.key(1, kKeyDup, {{1, 0, 4, B}});
  k.describe(fd, kMemoryFile, 40);
  fd_name_work(fd, "FM", "LF", kDirData);
  return true;
}

bool fm_def_pfb(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fm_def_pfb", kd, sd, 1, 2);
  if (!k) return false;
  // The key is not contiguous: it takes bytes 0 to 1 and 4 to 7, so records that differ only in
  // bytes 2 and 3 count as equal.
  k.key(0, 0, {{1, 0, 2, B}, {2, 4, 4, B}});  // driver tag, driver file id
  k.describe(fd, kMemoryFile, 116);
  fd_name_work(fd, "FM", "PF", kDirData);
  return true;
}

bool fm_def_cache(fdb& fd, KeyArray kd, SegArray sd) {
  KeyFill k("fm_def_cache", kd, sd, 1, 3);
  if (!k) return false;
  // The key takes 3 + 2 + 8 = 13 of the 24 bytes, so each file of an application and version has
  // at most one entry.
  k.key(0, 0, {{1, 0, 3, A}, {2, 3, 2, A}, {3, 5, 8, A}});  // application, version, file name
  k.describe(fd, kMemoryFile, 24);
  fd_name_work(fd, "FM", "ST", kDirData);
  return true;
}

}  // namespace vorn
