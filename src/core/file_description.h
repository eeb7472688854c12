// File descriptions: what a component hands the file manager to open a file.
//
// An `fdb` names the file (owner application and version, file name,
// database, target application and version of a design file, directory kind),
// gives its record length and storage and lists its keys as `kdb` entries,
// each with its key segments. The file manager answers with the access block,
// the status and the structure stamp written back into the `fdb`.
//
// In memory the three are plain structs. Where a description is stored (a
// compiled file record, a suspend or session file, the session file list) it
// is written as a fixed little-endian image; the pointer slots of the image
// hold 32-bit record numbers or handles chosen by the writer, 0 for none:
//
//   fdb image, 72 bytes                  kdb image, 12 bytes
//     0 u32  first word                    0 u8  key number
//     4 3    application                   1 u8  order character "+" / "-"
//     7 2    version                       2 u8  key length (0: sum of segments)
//     9 8    file name                     3 u8  flags (bit 0 duplicates,
//    17 3    database                              bit 1 load the NULL image)
//    20 3    target application            4 u8  segment count
//    23 2    target version                5 3   unused (zero)
//    25 u8   directory kind                8 u32 segment array reference
//    26 2    blanks
//    28 u32  key array reference         key segment image, 8 bytes
//    32 u8   key count (33-35 zero)        0 u16 field number
//    36 u32  size hint                     2 u16 offset
//    40 u16  record length                 4 u16 length
//    42 u8   variable-length flag          6 u8  type (1 characters,
//    43 u8   record variant byte                   8 unsigned binary)
//    44 u8   storage kind                  7 u8  order ("+", "-", blank)
//    45 u8   organisation
//    46 u8   access
//    47 u8   share
//    48 u32  option word
//    52 u32  structure stamp, day
//    56 u32  structure stamp, time
//    60 u32  access block reference
//    64 u32  status
//    68 u32  operating-system error number
//
// The first 28 bytes are the file's identity; the file manager copies them
// as one block and keys its logical-name registry on them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/record_layout.h"

namespace vorn {

struct arb;  // access block of an open file (file manager)

// Directory kinds: the directory of the data root a file lives in.
enum DirKind : uint8_t {
  kDirData = 1, kDirStruct = 2, kDirEm = 3, kDirDbg = 4,
  kDirPortdata = 5, kDirPrint = 6, kDirSess = 7, kDirNewdata = 8,
};
// Storage kinds.
constexpr uint8_t kDiskFile = 1;
constexpr uint8_t kMemoryFile = 2;
// Organisations.
constexpr uint8_t kOrgSingle = 1;  // one record, or a log without keys
constexpr uint8_t kOrgPlain = 2;   // records without keys
constexpr uint8_t kOrgKeyed = 3;
// Segment types.
constexpr uint8_t kSegChars = 1;   // compared byte by byte
constexpr uint8_t kSegBinary = 8;  // unsigned binary
// Key flags.
constexpr uint8_t kKeyDup = 0x01;       // duplicate keys allowed
constexpr uint8_t kKeyLoadNull = 0x02;  // a keyed fixed-length file loads its NULL image

struct key_seg {
  uint16_t fld_no = 0;  // the field's number in its record
  uint16_t offset = 0;
  uint16_t length = 0;
  uint8_t type = kSegChars;
  uint8_t order = ' ';  // "+", "-", or blank for the key's order
};

struct kdb {
  uint8_t key_no = 0;
  uint8_t order = '+';
  uint8_t key_len = 0;  // 0: the file manager fills in the sum of the segments
  uint8_t flags = 0;
  uint8_t seg_count = 1;
  key_seg* segs = nullptr;
};

// Bits of the open option word (fdb::options, kept in the lfb).
namespace fm_option {
constexpr uint32_t kOwnerLevel = 0x1;        // the first word is the name's owner level
constexpr uint32_t kKeepOpen = 0x2;          // a create keeps the file open and returns its arb
constexpr uint32_t kPreload = 0x18;          // both bits: the native driver reads the file whole
constexpr uint32_t kStructMayDiffer = 0x40;  // set by the front: check the stored structure
constexpr uint32_t kNoStructChecks = 0x80;   // no structure checks, no directory entry needed
constexpr uint32_t kMayNotExist = 0x100;     // the physical file need not exist at open
constexpr uint32_t kJoinGroup = 0x200;       // join the group of fdb::arb
constexpr uint32_t kDeferredOpen = 0x400;    // the physical open waits for the first record call
constexpr uint32_t kNoDirectory = 0x800;     // a file without directory entry is allowed
constexpr uint32_t kNoStructFile = 0x1000;   // a create builds no STRUCT file
constexpr uint32_t kScratchUnchecked = 0x10000;  // scratch without structure checks
constexpr uint32_t kRunEventProcess = 0x20000;   // run the file's event process
constexpr uint32_t kTemporary = 0x880;       // added to a file made under a blank name
// The system's own files (messages, tokens, system parameters) as a fresh
// data root holds them: no directory entry, and no stored structure to
// check until the system applications' dictionaries are part of the seed.
constexpr uint32_t kSystemOwn = kNoStructChecks | kNoDirectory;
}  // namespace fm_option

constexpr size_t kFdbIdentitySize = 28;

struct fdb {
  // Identity (28 bytes as stored).
  uint32_t first_word = 0;  // caller's word; with fm_option::kOwnerLevel the owner level of the name
  char appl[3] = {' ', ' ', ' '};
  char ver[2] = {'0', '0'};
  char name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};  // all blanks: a temporary file
  char db[3] = {' ', ' ', ' '};
  char targ_appl[3] = {' ', ' ', ' '};  // design file: the application whose design it holds
  char targ_ver[2] = {'0', '0'};
  uint8_t dir_kind = kDirData;
  char spare[2] = {' ', ' '};
  // Description.
  kdb* keys = nullptr;
  uint8_t key_count = 1;
  uint32_t size_hint = 0;
  uint16_t rec_len = 0;  // fixed length, or the largest of a variable-length file
  uint8_t var_len = 0;   // 1 variable
  uint8_t variant = 0;   // record variant byte, compared on every further open
  // A variable-length memory file whose records are written once and read
  // in place (a compiled process's constants): each record takes only its
  // own length, not an image of the largest.
  uint8_t exact_images = 0;
  uint8_t kind = kDiskFile;
  uint8_t org = kOrgKeyed;
  uint8_t access = 15;
  uint8_t share = 15;
  uint32_t options = 0;
  uint32_t stamp[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};  // all ones: unknown
  // Results of an open.
  vorn::arb* arb = nullptr;  // out: the access block; in with fm_option::kJoinGroup: the group to join
  uint32_t status = 0;       // six-digit message number of a failure
  uint32_t os_errno = 0;
};

// Templates every description starts from (the default values of the
// structs above).
fdb fdb_template();
kdb kdb_template();
key_seg key_seg_template();

// Copies the template and sets the five values; no keys makes the file
// one without keys (organisation 2).
void fd_init(fdb& fd, uint8_t kind, uint16_t rec_len, uint8_t var_len, kdb* keys, uint8_t key_count);
void kd_init(kdb& kd, uint8_t key_no, uint8_t order, uint8_t flags, key_seg* segs, uint8_t seg_count);
void kd_set_seg(key_seg& seg, uint16_t fld_no, uint16_t offset, uint16_t length, uint8_t type, uint8_t order);

// Naming helpers. Each writes only the identity fields it names; texts are
// blank-padded (or cut) to their field widths.
void fd_name_sys(fdb& fd, std::string_view name, uint8_t dir_kind);
void fd_name(fdb& fd, std::string_view targ_appl, std::string_view targ_ver, std::string_view name,
             uint8_t dir_kind);
void fd_name_ap(fdb& fd, std::string_view ver, std::string_view name, uint8_t dir_kind);
void fd_name_db(fdb& fd, std::string_view db, std::string_view appl, std::string_view ver,
                std::string_view name, uint8_t dir_kind);
void fd_name_user(fdb& fd, std::string_view appl, std::string_view ver, std::string_view name,
                  uint32_t first_word);
// A private work file: owner " " + module, database " " + work name, blank
// file name, so that every open gets a temporary file of its own.
void fd_name_work(fdb& fd, std::string_view module, std::string_view work_name, uint8_t dir_kind);

// True for the system applications.
bool mc_is_sys_ap(std::string_view appl);

// Writes the identity of a description that could not be opened to the
// standard output, with a title, and reports the description's status as an
// internal error. Writes and reports nothing when quiet.
void fm_dump_fi(bool quiet, const fdb& fd, const char* title);

// ---- stored images ----

inline constexpr FieldLayout kFdbImageFields[] = {
    {"first_word", 0, 4, FieldKind::uint_le},
    {"appl", 4, 3, FieldKind::text},
    {"ver", 7, 2, FieldKind::text},
    {"name", 9, 8, FieldKind::text},
    {"db", 17, 3, FieldKind::text},
    {"targ_appl", 20, 3, FieldKind::text},
    {"targ_ver", 23, 2, FieldKind::text},
    {"dir_kind", 25, 1, FieldKind::uint_le},
    {"spare", 26, 2, FieldKind::text},
    {"keys_ref", 28, 4, FieldKind::uint_le},
    {"key_count", 32, 1, FieldKind::uint_le},
    {"size_hint", 36, 4, FieldKind::uint_le},
    {"rec_len", 40, 2, FieldKind::uint_le},
    {"var_len", 42, 1, FieldKind::uint_le},
    {"variant", 43, 1, FieldKind::uint_le},
    {"kind", 44, 1, FieldKind::uint_le},
    {"org", 45, 1, FieldKind::uint_le},
    {"access", 46, 1, FieldKind::uint_le},
    {"share", 47, 1, FieldKind::uint_le},
    {"options", 48, 4, FieldKind::uint_le},
    {"stamp", 52, 4, FieldKind::uint_le, 2},
    {"arb_ref", 60, 4, FieldKind::uint_le},
    {"status", 64, 4, FieldKind::uint_le},
    {"os_errno", 68, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kFdbImage{"FDB", 72, kFdbImageFields};
static_assert(kFdbImage.valid());
static_assert(kFdbImage.field("spare").end() == kFdbIdentitySize);

inline constexpr FieldLayout kKdbImageFields[] = {
    {"key_no", 0, 1, FieldKind::uint_le},
    {"order", 1, 1, FieldKind::uint_le},
    {"key_len", 2, 1, FieldKind::uint_le},
    {"flags", 3, 1, FieldKind::uint_le},
    {"seg_count", 4, 1, FieldKind::uint_le},
    {"segs_ref", 8, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kKdbImage{"KDB", 12, kKdbImageFields};
static_assert(kKdbImage.valid());

inline constexpr FieldLayout kKeySegImageFields[] = {
    {"fld_no", 0, 2, FieldKind::uint_le},
    {"offset", 2, 2, FieldKind::uint_le},
    {"length", 4, 2, FieldKind::uint_le},
    {"type", 6, 1, FieldKind::uint_le},
    {"order", 7, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kKeySegImage{"KEYSEG", 8, kKeySegImageFields};
static_assert(kKeySegImage.valid());

constexpr size_t kFdbImageSize = 72;
constexpr size_t kKdbImageSize = 12;
constexpr size_t kKeySegImageSize = 8;

// References written into (and read back from) the pointer slots of an image.
struct FdbRefs {
  uint32_t keys = 0;
  uint32_t arb = 0;
};

// The identity bytes of a description, as the image holds them.
void fd_identity(const fdb& fd, std::span<uint8_t, kFdbIdentitySize> out);

// The writer chooses the references; the pointers of the struct are not
// looked at. Reading gives null pointers and hands the references back for
// the reader to re-link.
void encode_fdb(const fdb& fd, std::span<uint8_t, kFdbImageSize> out, FdbRefs refs = {});
fdb decode_fdb(std::span<const uint8_t, kFdbImageSize> in, FdbRefs* refs = nullptr);
void encode_kdb(const kdb& kd, std::span<uint8_t, kKdbImageSize> out, uint32_t segs_ref = 0);
kdb decode_kdb(std::span<const uint8_t, kKdbImageSize> in, uint32_t* segs_ref = nullptr);
void encode_key_seg(const key_seg& seg, std::span<uint8_t, kKeySegImageSize> out);
key_seg decode_key_seg(std::span<const uint8_t, kKeySegImageSize> in);

}  // namespace vorn
