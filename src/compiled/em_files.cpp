/*
 * Builds file descriptors from constexpr tables that give each file's record length and key
 * segments. A generated function finds its row by module and name, fill_keys writes segments and
 * keys into arrays the caller supplies, and describe_work_file then initialises and names the fdb
 * as a memory file. The image and sort files share fill_keys but go through design_file, which
 * makes disk files named by application and version. The rows of kSpecs are checked at compile
 * time, the caller's array sizes at run time, and a failure comes back as false.
 */
#include "compiled/em_files.h"

#include "compiled/compiled_records.h"
#include "compiled/debug_records.h"
#include "core/design_records.h"
#include "core/error_report.h"

namespace vorn {

namespace {

// The type column of the segment rows below. A row reads key, flags, field, offset, length, type:
// {0, 8, 4, 13, 1, B} adds field 4, one binary byte at offset 13, to key 0 with flags 8.
constexpr uint8_t A = kSegChars;
constexpr uint8_t B = kSegBinary;

// clang-format off
constexpr WorkSeg kCaSegs[] = {{0, 8, 4, 13, 1, B}, {0, 8, 2, 8, 3, A}, {0, 8, 3, 11, 2, A}, {0, 8, 5, 14, 30, A},
                               {1, 9, 7, 45, 1, B}};
constexpr WorkSeg kApSegs[] = {{0, 8, 1, 0, 3, A}};
constexpr WorkSeg kFiSegs[] = {{0, 8, 1, 4, 3, A}, {0, 8, 2, 9, 8, A},
                               {1, 8, 4, 72, 2, B},
                               {2, 8, 1, 4, 3, A}, {2, 8, 4, 92, 4, B},
                               {3, 8, 1, 4, 3, A}, {3, 8, 5, 96, 4, B}};
constexpr WorkSeg kFlSegs[] = {{0, 8, 1, 0, 3, A}, {0, 8, 2, 3, 22, A},
                               {1, 9, 1, 0, 3, A}, {1, 9, 4, 36, 4, B},
                               {2, 9, 1, 0, 3, A}, {2, 9, 4, 36, 4, B}, {2, 9, 6, 44, 1, B},
                               {3, 9, 1, 0, 3, A}, {3, 9, 4, 36, 4, B}, {3, 9, 5, 40, 2, B}};
// Key 2 lists offset 4 last, after offset 98. fill_keys keeps the list order within a key, so
// sorting these rows by offset would change the key.
constexpr WorkSeg kFrSegs[] = {{0, 8, 3, 8, 4, B},
                               {1, 8, 1, 0, 1, B}, {1, 8, 2, 4, 4, B},
                               {2, 8, 1, 0, 1, B}, {2, 8, 4, 73, 3, A}, {2, 8, 5, 76, 22, A}, {2, 8, 6, 98, 2, B},
                               {2, 8, 2, 4, 4, B}};
constexpr WorkSeg kImSegs[] = {{0, 8, 4, 144, 4, B},
                               {1, 8, 2, 0, 4, B}, {1, 8, 3, 4, 1, B}};
constexpr WorkSeg kCrSegs[] = {{0, 8, 1, 0, 4, B}, {0, 8, 2, 4, 4, B}, {0, 8, 3, 8, 4, B},
                               {1, 9, 1, 0, 4, B}, {1, 9, 7, 28, 4, B}, {1, 9, 8, 32, 4, B}};
constexpr WorkSeg kClSegs[] = {{0, 8, 1, 0, 4, B},
                               {1, 9, 2, 4, 4, B}, {1, 9, 3, 8, 4, B},
                               {2, 9, 4, 12, 4, B}, {2, 9, 5, 16, 1, B},
                               {3, 9, 2, 4, 4, B}, {3, 9, 4, 12, 4, B}, {3, 9, 16, 62, 4, A}};
constexpr WorkSeg kItSegs[] = {{0, 8, 1, 0, 4, B}, {0, 8, 2, 4, 4, B}, {0, 8, 3, 8, 4, B},
                               {1, 8, 1, 0, 4, B}, {1, 8, 10, 249, 3, A}, {1, 8, 11, 252, 22, A},
                               {1, 8, 12, 274, 2, B}, {1, 8, 2, 4, 4, B}, {1, 8, 3, 8, 4, B},
                               {2, 9, 9, 276, 4, B}, {2, 9, 10, 249, 3, A},
                               {3, 9, 1, 0, 4, B}, {3, 9, 13, 288, 2, B}};
constexpr WorkSeg kCtSegs[] = {{0, 0, 1, 0, 3, A}, {0, 0, 2, 3, 1, B}, {0, 0, 3, 4, 22, A}};
constexpr WorkSeg kLiSegs[] = {{0, 8, 3, 36, 4, B},
                               {1, 8, 1, 0, 3, A}, {1, 8, 2, 3, 30, A}};
constexpr WorkSeg kDlSegs[] = {{0, 8, 1, 0, 2, B}};
// Both segments carry field number 1: the key covers bytes 0 to 3 as two separate 2-byte values.
constexpr WorkSeg kPkSegs[] = {{0, 2, 1, 0, 2, B}, {0, 2, 1, 2, 2, B}};
constexpr WorkSeg kSrSegs[] = {{0, 8, 2, 4, 4, B}, {0, 8, 3, 8, 2, B},
                               {1, 8, 5, 11, 3, A}, {1, 8, 6, 16, 4, B}, {1, 8, 7, 20, 4, B}};
constexpr WorkSeg kScSegs[] = {{0, 8, 1, 0, 2, B}, {0, 8, 2, 2, 1, B}, {0, 8, 3, 4, 4, B},
                               {1, 9, 1, 0, 2, B}, {1, 9, 4, 8, 1, B}};
constexpr WorkSeg kLfSegs[] = {{0, 8, 1, 0, 1, B}, {0, 8, 2, 1, 3, A}, {0, 8, 3, 4, 4, B}, {0, 8, 4, 20, 1, B},
                               {0, 8, 5, 8, 4, B}};
constexpr WorkSeg kRcSegs[] = {{0, 8, 1, 0, 3, A}, {0, 8, 1, 3, 30, A}};
constexpr WorkSeg kTdluSegs[] = {{0, 0, 1, 4, 4, B}};
constexpr WorkSeg kCdSegs[] = {{0, 1, 1, 0, 1, B}};
// This list and kSortSegs belong to no row of kSpecs, so specs_sound does not see them. After an
// edit, compare their ends (byte 37 here, byte 40 for kSortSegs) with kImage.size and kSort.size.
constexpr WorkSeg kImageSegs[] = {{0, 0, 1, 0, 1, B}, {0, 0, 2, 1, 30, A}, {0, 0, 3, 31, 1, B}, {0, 0, 4, 32, 4, B},
                                  {0, 0, 5, 36, 1, B}};
constexpr WorkSeg kSortSegs[] = {{0, 0, 1, 0, 1, B}, {0, 0, 2, 1, 30, A}, {0, 0, 3, 31, 1, B}, {0, 0, 4, 32, 4, B},
                                 {0, 0, 5, 36, 4, B}};

// The columns are function name (for fill_keys's error message), module, file name, record length,
// variable-length flag, key segments and record layout. Lookup takes the first row whose module
// and name match, so each pair must stay unique; specs_sound does not test that.
constexpr WorkFileSpec kSpecs[] = {
    {"em_fd_ca", "EM", "CA", 1340, false, kCaSegs, kEmControl},
    {"em_fd_ap", "EM", "AP", 124, false, kApSegs, kCap},
    {"em_fd_fi", "EM", "FI", 160, false, kFiSegs, kCfi},
    {"em_fd_fl", "EM", "FL", 88, false, kFlSegs, kCfld},
    {"em_fd_fr", "EM", "FR", 140, false, kFrSegs, kCfrm},
    {"em_fd_im", "EM", "IM", 200, false, kImSegs, kCimg},
    {"em_fd_cr", "EM", "CR", 36, false, kCrSegs, kCchr},
    {"em_fd_cl", "EM", "CL", 176, false, kClSegs, kCchld},
    {"em_fd_it", "EM", "IT", 388, false, kItSegs, kCitm},
    {"em_fd_ct", "EM", "CT", 28, false, kCtSegs, kCtok},
    {"em_fd_li", "EM", "LI", 48, false, kLiSegs, kClib},
    {"em_fd_cn", "EM", "CN", 32767, true, {}, {}},
    {"em_fd_cv", "EM", "CV", 200, true, {}, kCnvImage},
    {"em_fd_kd", "EM", "KD", 2024, true, {}, {}},
    {"em_fd_sd", "EM", "SD", 2024, true, {}, {}},
    {"em_fd_dl", "EM", "DL", 24, false, kDlSegs, kCdlu},
    {"em_fd_pk", "EM", "PK", 8, false, kPkSegs, kPkSeg},
    {"em_fd_ql", "EM", "QL", 112, false, {}, kCqsel},
    {"em_fd_qo", "EM", "QO", 92, false, {}, kCqsort},
    {"em_fd_sr", "EM", "SR", 24, false, kSrSegs, kSumRef},
    {"em_fd_sc", "EM", "SC", 12, false, kScSegs, kScanRec},
    {"em_fd_lf", "EM", "LF", 28, false, kLfSegs, kDlf},
    {"em_fd_rc", "EM", "RC", 40, false, kRcSegs, kCopyGuard},
    {"em_fd_sb", "EM", "SB", 4, true, {}, kScanRequest},
    {"fd_dbg_toc", "DB", "TC", 12, false, {}, kTocRecord},
    {"fd_dbg_trap", "DB", "TR", 12, false, {}, kTrapRecord},
    {"fd_pc_tdlu", "PC", "DL", 636, false, kTdluSegs, kTdlu},
    {"fd_slct_cdb", "PC", "CD", 16, false, kCdSegs, kTcdb},
    {"fd_slct_map", "PC", "MP", 16, false, {}, kSlctMap},
};
// clang-format on

constexpr bool specs_sound() {
  for (const WorkFileSpec& s : kSpecs) {
    // A layout of size 0 means the row has none, as for CN, KD and SD, and there is nothing to
    // compare.
    if (s.layout.size && s.layout.size != s.rec_len) return false;
    size_t keys = 0;
    for (size_t i = 0; i < s.segs.size(); ++i) {
      const WorkSeg& g = s.segs[i];
      // A segment may end exactly at the record's end: CR's last one, 4 bytes at offset 32, fills
      // its 36-byte record.
      if (g.off + g.len > s.rec_len) return false;
      // Keys are numbered 0, 1, ... in order; a key's flag is the same on
      // all its segments.
      if (i == 0 ? g.key != 0 : (g.key != s.segs[i - 1].key && g.key != s.segs[i - 1].key + 1)) return false;
      // fill_keys takes a key's flags from its first segment alone, so a differing flag further on
      // would be lost without notice.
      if (i > 0 && g.key == s.segs[i - 1].key && g.flags != s.segs[i - 1].flags) return false;
      keys = g.key + 1u;
    }
    // Because of these limits, a caller that passes kMaxWorkKeys keys and kMaxWorkSegs segments
    // has room for any row of the table.
    if (keys > kMaxWorkKeys || s.segs.size() > kMaxWorkSegs) return false;
  }
  return true;
}
// A row that breaks one of these rules stops the build.
static_assert(specs_sound());

// Fills the keys of a segment list; answers the key count, or -1 (reported)
// when the caller's arrays are too short.
int fill_keys(std::string_view who, std::span<const WorkSeg> segs, KeyArray kd, SegArray sd) {
  // Keys are numbered upwards from 0, so the last segment's key plus one is the count. An empty
  // list gives 0 keys, which is a valid result and not a failure.
  const size_t keys = segs.empty() ? 0 : segs.back().key + 1u;
  if (kd.size() < keys || sd.size() < segs.size()) {
    // A string_view need not end in a zero byte, hence the explicit length for %.*s, which must be
    // an int.
    sys_err("PC", __LINE__, "%.*s: key arrays too short (%zu keys, %zu segments; %zu and %zu needed)",
            static_cast<int>(who.size()), who.data(), kd.size(), sd.size(), keys, segs.size());
    return -1;
  }
  size_t i = 0;
  // i runs on across keys, since the segments of one key are adjacent. For CA, key 0 takes
  // segments 0 to 3 (first 0, count 4) and key 1 takes segment 4 (first 4, count 1).
  for (size_t k = 0; k < keys; ++k) {
    const size_t first = i;
    for (; i < segs.size() && segs[i].key == k; ++i)
      kd_set_seg(sd[i], segs[i].fld, segs[i].off, segs[i].len, segs[i].type, '+');
    kd_init(kd[k], static_cast<uint8_t>(k), '+', segs[first].flags, &sd[first], static_cast<uint8_t>(i - first));
  }
  return static_cast<int>(keys);
}

// An unknown module and name gives false without a report; only arrays that are too short are
// reported, by fill_keys.
bool describe(std::string_view module, std::string_view name, fdb& fd, KeyArray kd, SegArray sd) {
  const WorkFileSpec* spec = work_file_spec(module, name);
  return spec && describe_work_file(*spec, fd, kd, sd);
}

bool design_file(std::string_view who, std::span<const WorkSeg> segs, uint16_t rec_len, std::string_view file,
                 fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  // The keys come first, so when the arrays are too short fd is left untouched.
  const int keys = fill_keys(who, segs, kd, sd);
  if (keys < 0) return false;
  fd_init(fd, kDiskFile, rec_len, 0, kd.data(), static_cast<uint8_t>(keys));
  fd_name(fd, appl, ver, file, kDirData);
  return true;
}

}  // namespace

// Makes the file-local table reachable under a public name. It is constant-initialised, so
// initialisers in other source files can already use it.
const std::span<const WorkFileSpec> kWorkFiles{kSpecs};

// The answer points into the static table: it stays valid for the whole run and the caller must
// not free it. An unknown pair gives nullptr.
const WorkFileSpec* work_file_spec(std::string_view module, std::string_view name) {
  for (const WorkFileSpec& s : kSpecs)
    if (s.module == module && s.name == name) return &s;
  return nullptr;
}

bool describe_work_file(const WorkFileSpec& spec, fdb& fd, KeyArray kd, SegArray sd) {
  const int keys = fill_keys(spec.function, spec.segs, kd, sd);
  if (keys < 0) return false;
  // A file without keys, such as CN or QL, passes a null key pointer and a count of 0, even if the
  // caller supplied arrays.
  fd_init(fd, kMemoryFile, spec.rec_len, spec.var_len ? 1 : 0, keys ? kd.data() : nullptr,
          static_cast<uint8_t>(keys));
  fd_name_work(fd, spec.module, spec.name, kDirData);
  return true;
}

// The pair is looked up only when the function runs: one with no row in kSpecs still compiles, and
// the function then always answers false. A new file therefore needs both a table row and a line
// here.
#define VORN_EM_FD(fn, module, name) \
  bool fn(fdb& fd, KeyArray kd, SegArray sd) { return describe(module, name, fd, kd, sd); }
VORN_EM_FD(em_fd_ca, "EM", "CA")
VORN_EM_FD(em_fd_ap, "EM", "AP")
VORN_EM_FD(em_fd_cl, "EM", "CL")
VORN_EM_FD(em_fd_cr, "EM", "CR")
VORN_EM_FD(em_fd_dl, "EM", "DL")
VORN_EM_FD(em_fd_fi, "EM", "FI")
VORN_EM_FD(em_fd_fl, "EM", "FL")
VORN_EM_FD(em_fd_fr, "EM", "FR")
VORN_EM_FD(em_fd_im, "EM", "IM")
VORN_EM_FD(em_fd_it, "EM", "IT")
VORN_EM_FD(em_fd_li, "EM", "LI")
// The constants: written once as the process is compiled or loaded, then
// addressed in place by the code; the largest may be 32,767 bytes, most
// are a few.
bool em_fd_cn(fdb& fd, KeyArray kd, SegArray sd) {
  if (!describe("EM", "CN", fd, kd, sd)) return false;
  // No table row carries this flag, so CN has a handwritten function. It is set after describe,
  // which runs fd_init on the same fdb.
  fd.exact_images = 1;
  return true;
}
VORN_EM_FD(em_fd_cv, "EM", "CV")
VORN_EM_FD(em_fd_ct, "EM", "CT")
VORN_EM_FD(em_fd_lf, "EM", "LF")
VORN_EM_FD(em_fd_ql, "EM", "QL")
VORN_EM_FD(em_fd_qo, "EM", "QO")
VORN_EM_FD(em_fd_kd, "EM", "KD")
VORN_EM_FD(em_fd_pk, "EM", "PK")
VORN_EM_FD(em_fd_rc, "EM", "RC")
VORN_EM_FD(em_fd_sb, "EM", "SB")
VORN_EM_FD(em_fd_sc, "EM", "SC")
VORN_EM_FD(em_fd_sd, "EM", "SD")
VORN_EM_FD(em_fd_sr, "EM", "SR")
VORN_EM_FD(fd_dbg_toc, "DB", "TC")
VORN_EM_FD(fd_dbg_trap, "DB", "TR")
VORN_EM_FD(fd_pc_tdlu, "PC", "DL")
VORN_EM_FD(fd_slct_cdb, "PC", "CD")
VORN_EM_FD(fd_slct_map, "PC", "MP")
#undef VORN_EM_FD

bool fd_pc_stmt(fdb& fd, KeyArray kd, SegArray sd) {
  // The statement file has no row in kSpecs, so work_file_spec("PC", "ST") finds nothing. Its key
  // comes from fd_stmt_keys, and the key count of 1 below must agree with what that function
  // fills.
  if (!fd_stmt_keys(kd, sd)) return false;
  fd_init(fd, kMemoryFile, static_cast<uint16_t>(kStmt.size), 0, kd.data(), 1);
  fd_name_work(fd, "PC", "ST", kDirData);
  return true;
}

bool fd_image(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  return design_file("fd_image", kImageSegs, static_cast<uint16_t>(kImage.size), "IMAGE", fd, kd, sd, appl, ver);
}

// Fills the sort file's keys without an fdb, from the same list as fd_sort, so the two cannot
// drift apart. The comparison turns fill_keys's -1 into false.
bool fd_sort_keys(KeyArray kd, SegArray sd) { return fill_keys("fd_sort_keys", kSortSegs, kd, sd) >= 0; }

bool fd_sort(fdb& fd, KeyArray kd, SegArray sd, std::string_view appl, std::string_view ver) {
  return design_file("fd_sort", kSortSegs, static_cast<uint16_t>(kSort.size), "SORT", fd, kd, sd, appl, ver);
}

}  // namespace vorn
