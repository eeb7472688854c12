/*
 * Builds file descriptions, names them, and converts them to and from their fixed stored images. A
 * description is first filled by fd_init, which resets everything, and then named by one of the
 * fd_name helpers, which overwrite only part of the identity. The encoders write plain values and
 * take the references for the pointer slots from the caller; the decoders return null pointers and
 * hand the references back. The identity is cut from the full image, so both share one byte
 * layout.
 */
#include "core/file_description.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/error_report.h"
#include "core/system_services.h"

namespace vorn {

namespace {

// Copies text into a fixed-width field, blank-padded, cut to the width.
template <size_t N>
void set_text(char (&field)[N], std::string_view text) {
  // The field gets no terminating zero, so readers must go by its width: "00" fills a two-byte
  // version completely, and "AB" in a three-byte field is stored as "AB" and one blank.
  const size_t n = std::min(text.size(), N);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, ' ', N - n);
}

// A blank followed by a code: the owner and database of a work file.
template <size_t N>
void set_blank_prefixed(char (&field)[N], std::string_view code) {
  // The blank takes one byte of the width, so a three-byte field keeps only the first two
  // characters of the code: "ABC" becomes " AB".
  field[0] = ' ';
  const size_t n = std::min(code.size(), N - 1);
  std::memcpy(field + 1, code.data(), n);
  std::memset(field + 1 + n, ' ', N - 1 - n);
}

// Compares the whole field, trailing blanks included, so text must have the field's full width to
// match.
template <size_t N>
bool text_is(const char (&field)[N], std::string_view text) {
  return std::string_view(field, N) == text;
}

// A field of the image, found by name when compiled: every open encodes a
// description at least once (its identity), and a search of the field names
// at each field cost more than the encoding itself.
consteval const FieldLayout& img(std::string_view name) { return kFdbImage.field(name); }

template <size_t N>
void put_image_text(uint8_t* out, const FieldLayout& f, const char (&field)[N]) {
  // The number of bytes comes from the struct's array and not from the layout entry, so the two
  // widths must agree or the copy would run into the next image field.
  std::memcpy(out + f.offset, field, N);
}

template <size_t N>
void get_image_text(const uint8_t* in, const FieldLayout& f, char (&field)[N]) {
  std::memcpy(field, in + f.offset, N);
}

}  // namespace

fdb fdb_template() { return fdb{}; }
kdb kdb_template() { return kdb{}; }
key_seg key_seg_template() { return key_seg{}; }

// Replaces the whole description, so a name, option or stamp set earlier is lost; call it before
// the naming helpers. The key array is referenced, not copied, and must live as long as the
// description uses it.
void fd_init(fdb& fd, uint8_t kind, uint16_t rec_len, uint8_t var_len, kdb* keys, uint8_t key_count) {
  fd = fdb_template();
  fd.kind = kind;
  fd.rec_len = rec_len;
  fd.var_len = var_len;
  fd.keys = keys;
  fd.key_count = key_count;
  // The template says keyed, which would be wrong for a description without keys.
  if (key_count == 0) fd.org = kOrgPlain;
}

// Leaves key_len at the template's 0, which asks the file manager for the sum of the segments. The
// segment array stays the caller's.
void kd_init(kdb& kd, uint8_t key_no, uint8_t order, uint8_t flags, key_seg* segs, uint8_t seg_count) {
  kd = kdb_template();
  kd.key_no = key_no;
  kd.order = order;
  kd.flags = flags;
  kd.segs = segs;
  kd.seg_count = seg_count;
}

// Writes every member of the segment, so it needs no template first.
void kd_set_seg(key_seg& seg, uint16_t fld_no, uint16_t offset, uint16_t length, uint8_t type, uint8_t order) {
  seg.fld_no = fld_no;
  seg.offset = offset;
  seg.length = length;
  seg.type = type;
  seg.order = order;
}

// The target application and version are not touched and keep what the description held before,
// although they belong to the identity.
void fd_name_sys(fdb& fd, std::string_view name, uint8_t dir_kind) {
  set_text(fd.appl, "0SA");
  set_text(fd.ver, "00");
  set_text(fd.name, name);
  set_text(fd.db, "");
  fd.dir_kind = dir_kind;
}

// The owner is fixed here; the application whose design the file holds goes into the target
// fields, so files of two applications with the same name still differ in identity.
void fd_name(fdb& fd, std::string_view targ_appl, std::string_view targ_ver, std::string_view name,
             uint8_t dir_kind) {
  set_text(fd.appl, "0AD");
  set_text(fd.ver, "00");
  set_text(fd.name, name);
  set_text(fd.targ_appl, targ_appl);
  set_text(fd.targ_ver, targ_ver);
  set_text(fd.db, "");
  fd.dir_kind = dir_kind;
}

void fd_name_ap(fdb& fd, std::string_view ver, std::string_view name, uint8_t dir_kind) {
  set_text(fd.appl, "0LA");
  set_text(fd.ver, ver);
  set_text(fd.name, name);
  set_text(fd.db, "");
  fd.dir_kind = dir_kind;
}

void fd_name_db(fdb& fd, std::string_view db, std::string_view appl, std::string_view ver,
                std::string_view name, uint8_t dir_kind) {
  set_text(fd.db, db);
  set_text(fd.appl, appl);
  set_text(fd.ver, ver);
  set_text(fd.name, name);
  fd.dir_kind = dir_kind;
}

// Unlike the other naming helpers, this one leaves the database and directory kind as they are, so
// a caller that needs other values than the template's must set them itself. The first word counts
// as an owner level only with fm_option::kOwnerLevel.
void fd_name_user(fdb& fd, std::string_view appl, std::string_view ver, std::string_view name,
                  uint32_t first_word) {
  set_text(fd.appl, appl);
  set_text(fd.ver, ver);
  set_text(fd.name, name);
  fd.first_word = first_word;
}

void fd_name_work(fdb& fd, std::string_view module, std::string_view work_name, uint8_t dir_kind) {
  set_blank_prefixed(fd.appl, module);
  set_text(fd.ver, "00");
  // An all-blank name is what marks the file as temporary.
  set_text(fd.name, "");
  set_blank_prefixed(fd.db, work_name);
  fd.dir_kind = dir_kind;
}

bool mc_is_sys_ap(std::string_view appl) {
  static constexpr std::string_view kSystemApps[] = {"0AD", "0SU", "0DF", "0SA", "0DB",
                                                     "SQL", "1LT", "0RG", "0LA"};
  // Only the first three bytes are compared, so a longer text that begins with a listed id also
  // matches, while a shorter one is never a system application.
  if (appl.size() < 3) return false;
  appl = appl.substr(0, 3);
  return std::find(std::begin(kSystemApps), std::end(kSystemApps), appl) != std::end(kSystemApps);
}

void fm_dump_fi(bool quiet, const fdb& fd, const char* title) {
  if (quiet) return;
  std::printf("CHECK_FI - %s\n", title ? title : "");
  // For a design file the owner is the same for all, so the target application and version are
  // printed instead. The precision arguments are the field widths, needed because the fields have
  // no terminator.
  if (text_is(fd.appl, "0AD")) {
    std::printf("SRC AP : %.*s\nSRC VER: %.*s\nNAME   : %.*s\n", 3, fd.targ_appl, 2, fd.targ_ver, 8, fd.name);
  } else if (text_is(fd.appl, "0LA") || text_is(fd.appl, "0SA")) {
    std::printf("AP  : %.*s\nVER : %.*s\nNAME: %.*s\n", 3, fd.appl, 2, fd.ver, 8, fd.name);
  } else {
    std::printf("DB  : %.*s\nAP  : %.*s\nVER : %.*s\nNAME: %.*s\n", 3, fd.db, 3, fd.appl, 2, fd.ver, 8, fd.name);
  }
  // Flushed before the report, so that the identity comes out first even when standard output is
  // buffered; the report may also leave the current level and not return here.
  std::fflush(stdout);
  // The identity alone does not say why the open failed; the status does.
  sys_err("MACROS", __LINE__, "%s", ss_strerror(static_cast<int>(fd.status)));
}

// Encodes the full 72-byte image and keeps its first 28 bytes, so the identity matches a stored
// description byte for byte. Keys, status and access block have no influence on it.
void fd_identity(const fdb& fd, std::span<uint8_t, kFdbIdentitySize> out) {
  std::array<uint8_t, kFdbImageSize> image{};
  encode_fdb(fd, image);
  std::memcpy(out.data(), image.data(), kFdbIdentitySize);
}

void encode_fdb(const fdb& fd, std::span<uint8_t, kFdbImageSize> out, FdbRefs refs) {
  uint8_t* p = out.data();
  // Clears the unused bytes 33 to 35, which no field below writes, so equal descriptions give
  // equal images. The member exact_images has no place in the image and is not stored.
  std::memset(p, 0, kFdbImageSize);
  put_uint(p, img("first_word"), fd.first_word);
  put_image_text(p, img("appl"), fd.appl);
  put_image_text(p, img("ver"), fd.ver);
  put_image_text(p, img("name"), fd.name);
  put_image_text(p, img("db"), fd.db);
  put_image_text(p, img("targ_appl"), fd.targ_appl);
  put_image_text(p, img("targ_ver"), fd.targ_ver);
  put_uint(p, img("dir_kind"), fd.dir_kind);
  put_image_text(p, img("spare"), fd.spare);
  put_uint(p, img("keys_ref"), refs.keys);
  put_uint(p, img("key_count"), fd.key_count);
  put_uint(p, img("size_hint"), fd.size_hint);
  put_uint(p, img("rec_len"), fd.rec_len);
  put_uint(p, img("var_len"), fd.var_len);
  put_uint(p, img("variant"), fd.variant);
  put_uint(p, img("kind"), fd.kind);
  put_uint(p, img("org"), fd.org);
  put_uint(p, img("access"), fd.access);
  put_uint(p, img("share"), fd.share);
  put_uint(p, img("options"), fd.options);
  put_uint(p, img("stamp").at(0), fd.stamp[0]);
  put_uint(p, img("stamp").at(1), fd.stamp[1]);
  put_uint(p, img("arb_ref"), refs.arb);
  put_uint(p, img("status"), fd.status);
  put_uint(p, img("os_errno"), fd.os_errno);
}

// Members without an image field, such as exact_images, come back with their defaults.
fdb decode_fdb(std::span<const uint8_t, kFdbImageSize> in, FdbRefs* refs) {
  const uint8_t* p = in.data();
  fdb fd;
  fd.first_word = static_cast<uint32_t>(get_uint(p, img("first_word")));
  get_image_text(p, img("appl"), fd.appl);
  get_image_text(p, img("ver"), fd.ver);
  get_image_text(p, img("name"), fd.name);
  get_image_text(p, img("db"), fd.db);
  get_image_text(p, img("targ_appl"), fd.targ_appl);
  get_image_text(p, img("targ_ver"), fd.targ_ver);
  fd.dir_kind = static_cast<uint8_t>(get_uint(p, img("dir_kind")));
  get_image_text(p, img("spare"), fd.spare);
  // The key count below is restored although the pointer is null, so the reader must re-link the
  // keys before anything walks them.
  fd.keys = nullptr;
  fd.key_count = static_cast<uint8_t>(get_uint(p, img("key_count")));
  fd.size_hint = static_cast<uint32_t>(get_uint(p, img("size_hint")));
  fd.rec_len = static_cast<uint16_t>(get_uint(p, img("rec_len")));
  fd.var_len = static_cast<uint8_t>(get_uint(p, img("var_len")));
  fd.variant = static_cast<uint8_t>(get_uint(p, img("variant")));
  fd.kind = static_cast<uint8_t>(get_uint(p, img("kind")));
  fd.org = static_cast<uint8_t>(get_uint(p, img("org")));
  fd.access = static_cast<uint8_t>(get_uint(p, img("access")));
  fd.share = static_cast<uint8_t>(get_uint(p, img("share")));
  fd.options = static_cast<uint32_t>(get_uint(p, img("options")));
  fd.stamp[0] = static_cast<uint32_t>(get_uint(p, img("stamp").at(0)));
  fd.stamp[1] = static_cast<uint32_t>(get_uint(p, img("stamp").at(1)));
  fd.arb = nullptr;
  fd.status = static_cast<uint32_t>(get_uint(p, img("status")));
  fd.os_errno = static_cast<uint32_t>(get_uint(p, img("os_errno")));
  // A caller that passes no refs loses the stored references.
  if (refs) {
    refs->keys = static_cast<uint32_t>(get_uint(p, img("keys_ref")));
    refs->arb = static_cast<uint32_t>(get_uint(p, img("arb_ref")));
  }
  return fd;
}

void encode_kdb(const kdb& kd, std::span<uint8_t, kKdbImageSize> out, uint32_t segs_ref) {
  uint8_t* p = out.data();
  // Bytes 5 to 7 belong to no field and must read as zero.
  std::memset(p, 0, kKdbImageSize);
  put_uint(p, kKdbImage.field("key_no"), kd.key_no);
  put_uint(p, kKdbImage.field("order"), kd.order);
  put_uint(p, kKdbImage.field("key_len"), kd.key_len);
  put_uint(p, kKdbImage.field("flags"), kd.flags);
  put_uint(p, kKdbImage.field("seg_count"), kd.seg_count);
  put_uint(p, kKdbImage.field("segs_ref"), segs_ref);
}

kdb decode_kdb(std::span<const uint8_t, kKdbImageSize> in, uint32_t* segs_ref) {
  const uint8_t* p = in.data();
  kdb kd;
  kd.key_no = static_cast<uint8_t>(get_uint(p, kKdbImage.field("key_no")));
  kd.order = static_cast<uint8_t>(get_uint(p, kKdbImage.field("order")));
  kd.key_len = static_cast<uint8_t>(get_uint(p, kKdbImage.field("key_len")));
  kd.flags = static_cast<uint8_t>(get_uint(p, kKdbImage.field("flags")));
  kd.seg_count = static_cast<uint8_t>(get_uint(p, kKdbImage.field("seg_count")));
  // As with the keys of an fdb, seg_count may be above 0 while this is null, until the reader
  // re-links the segments.
  kd.segs = nullptr;
  if (segs_ref) *segs_ref = static_cast<uint32_t>(get_uint(p, kKdbImage.field("segs_ref")));
  return kd;
}

// Needs no clearing first: the five fields, 2 + 2 + 2 + 1 + 1 bytes, cover all 8 bytes of the
// image.
void encode_key_seg(const key_seg& seg, std::span<uint8_t, kKeySegImageSize> out) {
  uint8_t* p = out.data();
  put_uint(p, kKeySegImage.field("fld_no"), seg.fld_no);
  put_uint(p, kKeySegImage.field("offset"), seg.offset);
  put_uint(p, kKeySegImage.field("length"), seg.length);
  put_uint(p, kKeySegImage.field("type"), seg.type);
  put_uint(p, kKeySegImage.field("order"), seg.order);
}

key_seg decode_key_seg(std::span<const uint8_t, kKeySegImageSize> in) {
  const uint8_t* p = in.data();
  key_seg seg;
  seg.fld_no = static_cast<uint16_t>(get_uint(p, kKeySegImage.field("fld_no")));
  seg.offset = static_cast<uint16_t>(get_uint(p, kKeySegImage.field("offset")));
  seg.length = static_cast<uint16_t>(get_uint(p, kKeySegImage.field("length")));
  seg.type = static_cast<uint8_t>(get_uint(p, kKeySegImage.field("type")));
  seg.order = static_cast<uint8_t>(get_uint(p, kKeySegImage.field("order")));
  return seg;
}

}  // namespace vorn
