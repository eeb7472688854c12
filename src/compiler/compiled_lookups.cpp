/*
 * Reads compiled frame, image and child records by key and writes a changed child back. The
 * finders build on each other: a frame record found first supplies the id that the image key and
 * the frame's child key begin with, and an image record supplies the id for a child on an option.
 * A missing record and a missing file both come back as false without a report.
 */
#include "compiler/compiled_lookups.h"

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/file_status.h"
#include "files/record_access.h"

namespace vorn {

namespace {

// A keyed read of a compiled record; "not found" is an answer, any other
// failure is reported with `failure`.
template <size_t N>
bool find_record(arb* file, uint8_t key_number, const uint8_t* key, uint16_t key_length,
                 std::array<uint8_t, N>& out, const char* failure) {
  if (!file) return false;
  if (read_by_key(file, key_number, key, key_length, out.data(), static_cast<uint16_t>(N))) return true;
  if (file->status != kFmKeyNotFound && file->status != kFmNotFound) err_report(file->status, failure, "PC", __LINE__);
  return false;
}

uint32_t word(const uint8_t* rec, const RecordLayout& l, std::string_view field) {
  return get_u32(rec, l.field(field).offset);
}

}  // namespace

bool pc_find_cfrm(pc& p, uint8_t frame_class, uint32_t frame_no, CfrmRec& out) {
  uint8_t key[5];
  key[0] = frame_class;
  put_u32(key, 1, frame_no);
  return find_record(p.fr_file, 1, key, sizeof key, out, "bad compiled frame read");
}

bool pc_find_cimg(pc& p, const CfrmRec& frame, uint8_t image_no, CimgRec& out) {
  uint8_t key[5];
  put_u32(key, 0, word(frame.data(), kCfrm, "frame_id"));
  key[4] = image_no;
  return find_record(p.im_file, 1, key, sizeof key, out, "bad compiled image read");
}

bool pc_find_cchld(pc& p, const CfrmRec& frame, const CimgRec* image, uint32_t child_no, uint8_t option,
                   CchldRec& out) {
  uint8_t key[8];
  // The two cases use different keys: eight bytes ending in the child number for the frame's own
  // child, five ending in the option for an image's. The argument of the other case is ignored.
  if (!image) {
    put_u32(key, 0, word(frame.data(), kCfrm, "frame_id"));
    put_u32(key, 4, child_no);
    return find_record(p.cl_file, 1, key, 8, out, "bad compiled child read");
  }
  put_u32(key, 0, word(image->data(), kCimg, "image_id"));
  key[4] = option;
  return find_record(p.cl_file, 2, key, 5, out, "bad compiled child read");
}

bool pc_rewrite_cchld(pc& p, const CchldRec& child) {
  CchldRec held{};
  // The held read comes first to find and hold the stored record for the rewrite; the bytes it
  // delivers are not used.
  if (p.cl_file &&
      read_by_key(p.cl_file, 0, child.data() + kCchld.field("child_no").offset, 4, held.data(), kCchld.size,
                  arb_mode::kHold) &&
      rewrite_from(p.cl_file, child.data(), kCchld.size))
    return true;
  err_report(p.cl_file ? p.cl_file->status : 0, "bad compiled child rewrite", "PC", __LINE__);
  return false;
}

}  // namespace vorn
