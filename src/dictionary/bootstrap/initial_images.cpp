// upd_init: one record image of a file into its application's INITIAL file.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "dictionary/bootstrap/bootstrap_import.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

// Kept open, no stored structure and no directory entry needed: INITIAL is
// made once for every image stored, and a create of a file that is there
// opens it with its records.
constexpr uint32_t kImageCreate =
    fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoDirectory | fm_option::kNoStructFile;
constexpr size_t kPieceKeyLength = 9;  // file name and kind

// The pieces stored before under this name and kind are deleted first, so
// that the image stored last is the one that stays.
bool delete_pieces(arb* initial, const uint8_t* key) {
  arb* scoped = fm_attach_prefix(initial, 0, key, kPieceKeyLength, ctl.sys_level);
  if (!scoped) {
    err_report(initial->status, "upd_init() - Bad init attach", "BS", __LINE__);
    return false;
  }
  const bool deleted = fm_del_all(scoped);
  if (!deleted) err_report(scoped->status, "upd_init() - Bad init del_all", "BS", __LINE__);
  if (!fm_detach(scoped)) err_report(scoped->status, "upd_init() - Bad init detach", "BS", __LINE__);
  return deleted;
}

void write_pieces(arb* initial, const uint8_t* key, const std::vector<uint8_t>& image) {
  uint8_t record[kInitial.size];
  std::memcpy(record, key, kPieceKeyLength);
  uint32_t piece = 0;
  for (size_t at = 0; at < image.size(); at += kInitialPiece) {
    const size_t length = std::min<size_t>(kInitialPiece, image.size() - at);
    put_u32(record, kInitial.field("piece_no").offset, ++piece);
    std::memcpy(record + kInitial.field("data").offset, image.data() + at, length);
    const auto record_length = static_cast<uint16_t>(kInitial.field("data").offset + length);
    if (!write_from(initial, record, record_length)) {
      err_report(initial->status, "upd_init() - bad INIT file write", "BS", __LINE__);
      return;
    }
  }
}

}  // namespace

void upd_init(std::string_view appl, std::string_view ver, std::string_view file_name,
              const std::vector<uint8_t>& image, uint8_t kind) {
  SysFileDesc d;
  if (!fd_initial(d.fd, d.keys, d.segs, appl, ver)) return;
  if (!fm_create(d.fd, ctl.sys_level, 0, kImageCreate, 0, 15)) {
    err_report(d.fd.status, "upd_init() - no INITIAL file", "BS", __LINE__);
    return;
  }
  arb* initial = d.fd.arb;
  uint8_t key[kPieceKeyLength];
  const std::string name = (std::string(file_name) + "        ").substr(0, 8);
  std::memcpy(key, name.data(), 8);
  key[8] = kind;
  if (delete_pieces(initial, key)) write_pieces(initial, key, image);
  if (!fm_close(initial, arb_mode::kCloseAll)) err_report(initial->status, "upd_init() - bad INITIAL close", "BS", __LINE__);
}

}  // namespace vorn
