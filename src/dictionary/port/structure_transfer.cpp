/*
 * Carries a file's stored structure between its STRUCT file and the PORT text. Export walks the
 * STRUCT file front to back and writes each copy as text. Import takes two steps, because the
 * INITIAL copies hold record images that need the data map, while the ELEMENT copies that can
 * supply this map come after them: first the structure is read with the INITIAL texts skipped, and
 * a re-created STRUCT file gets zeroed places for them; later the PORT file is opened again and
 * those places are filled. All sides depend on the same record order and on the two counts in the
 * STRUCT header.
 */
#include "dictionary/port/structure_transfer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/port/data_file_map.h"
#include "dictionary/message_log.h"
#include "dictionary/port/fixed_maps.h"
#include "dictionary/port/port_file.h"
#include "dictionary/port/record_text.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/record_file/headerless_files.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

using Identity = std::span<const uint8_t, kFdbIdentitySize>;

constexpr uint32_t kImagePiece = kInitialPiece;           // image bytes per INITIAL record
// The header's last field is the four-byte piece number at offset 9, so the image begins at 9 + 4
// = 13.
constexpr uint16_t kImageStart = 13;                      // the image after the INITIAL header
constexpr uint32_t kStructOptions = fm_option::kNoStructChecks | fm_option::kNoStructFile | fm_option::kNoDirectory;

fdb struct_description(Identity identity) { return companion_file(identity, kDirStruct, kStructRecordLength, false); }

// The STRUCT file, open while this lives.
class StructFile {
 public:
  // Closes the file on every way out of the functions below, so their early returns need no close
  // of their own.
  ~StructFile() {
    if (fd_.arb) fm_close_or_report(fd_.arb, 0, "MU", __LINE__);
  }
  bool open(Identity identity) {
    fd_ = struct_description(identity);
    return fm_open(fd_, ctl.sys_level, kStructOptions, 15, 15) && fd_.arb;
  }
  bool create(Identity identity) {
    fdb old = struct_description(identity);
    // A missing old file is no failure; there is just nothing to scratch.
    if (!fm_scratch(old, kStructOptions) && old.status != kFmFileNotFound) {
      err_report(old.status, "Bad STRUCT file scratch ", "MU", __LINE__);
      return false;
    }
    fd_ = struct_description(identity);
    if (fm_create(fd_, ctl.family_level, 0, kStructOptions | fm_option::kKeepOpen, 15, 15) && fd_.arb) return true;
    err_report(fd_.status, "Bad STRUCT file create ", "MU", __LINE__);
    // Cleared so that the destructor does not try to close a file whose creation failed.
    fd_.arb = nullptr;
    return false;
  }
  arb* access() const { return fd_.arb; }
  uint32_t status() const { return fd_.status; }
  // Reads in file order; first goes back to the start of the file. With hold the record is read
  // for update, as the rewrite of an INITIAL copy needs.
  bool read(std::vector<uint8_t>& record, bool first, bool hold = false) {
    record.assign(kStructRecordLength, 0);
    if (first && !start_at(fd_.arb, 0, nullptr, 0)) return false;
    uint16_t length = 0;
    return read_next_into(fd_.arb, record.data(), kStructRecordLength, &length, hold ? arb_mode::kHold : 0);
  }
  bool write(const std::vector<uint8_t>& record) {
    if (write_from(fd_.arb, record.data(), kStructRecordLength)) return true;
    err_report(fd_.arb->status, "Bad STRUCT file write ", "MU", __LINE__);
    return false;
  }

 private:
  fdb fd_;
};

struct StructCounts {
  uint32_t initial = 0, elements = 0;
  // The counts may come from a PORT text, so they are bounded before they size a vector or a loop.
  bool plausible() const { return initial <= kMaxInitialCopies && elements <= kMaxElementCopies; }
};
StructCounts counts_of(const std::vector<uint8_t>& header) { return {get_u32(header.data(), 0), get_u32(header.data(), 4)}; }

// One STRUCT record to text and a PORT record.
bool put_record(arb* port, const TranslationMap& map, const std::vector<uint8_t>& record) {
  std::string text;
  // On export a fault is reported and the text is still written; get_record is stricter and
  // refuses a record for any fault, an overflow included.
  if (record_to_text(map, record, text).any()) sys_err("MU", __LINE__, "native_to_port() - STRUCT record does not convert");
  if (write_port_text(port, text)) return true;
  err_report(port->status, "Bad PORT file write ", "MU", __LINE__);
  return false;
}

// The next PORT text of a fixed map into a zeroed STRUCT record. False
// when it cannot be read or does not convert: a structure with a field that
// does not convert is not one to create a file from (the caller refuses the
// text and says so).
bool get_record(arb* port, const TranslationMap& map, std::vector<uint8_t>& record) {
  std::string text;
  if (read_port_text(port, text, map.text_len) != port_read::ok) return false;
  record.assign(kStructRecordLength, 0);
  return !text_to_record(map, text, record).any();
}

bool read_counts(arb* port, StructCounts* counts) {
  std::vector<uint8_t> header;
  if (!get_record(port, fill_src_tme_tbl(fixed_map::struct_header), header)) return false;
  *counts = counts_of(header);
  return counts->plausible();
}

uint32_t piece_of(const std::vector<uint8_t>& initial_copy) { return get_u32(initial_copy.data(), 9); }

}  // namespace

// Builds the map for one INITIAL copy, whose image is just one piece of the data record. With
// pieces of P bytes, piece 2 covers offsets P to 2P - 1; a field at P + 5 lies at 13 + 5 = 18 in
// the copy, and its text column 40 becomes 26 + 40 = 66. Piece number 0 is treated as 1.
TranslationMap initial_work_map(const TranslationMap& data, uint32_t piece_no) {
  TranslationMap map = fill_src_tme_tbl(fixed_map::initial_header);
  const uint64_t first = uint64_t{piece_no ? piece_no - 1 : 0} * kImagePiece, end = first + kImagePiece;
  for (tme e : data.entries) {
    // A field must lie wholly inside the piece; one that crosses its edge gets no entry in this
    // map.
    if (e.native_offset < first || e.native_offset + uint64_t{e.native_len} > end) continue;
    // Looked up before the offset is moved, because the data map's dates are keyed by the offset
    // in the whole record.
    const auto date = data.dates.find(e.native_offset);
    e.native_offset = static_cast<uint16_t>(e.native_offset - first + kImageStart);
    e.text_pos = static_cast<uint16_t>(e.text_pos + kInitialHeaderText);
    if (date != data.dates.end()) map.dates[e.native_offset] = date->second;
    map.entries.push_back(e);
  }
  // The text is as long as for the whole data record whatever the piece, so the columns of fields
  // in other pieces stay blank and all copies take the same number of PORT records.
  map.text_len = initial_copy_text_len(data.text_len);
  return map;
}

bool mu_struct_to_port(Identity identity, arb* port, const TranslationMap& data, arb* msg1, arb* msg2) {
  StructFile st;
  if (!st.open(identity)) {
    db_put_msg(kFmNoStructFile, identity, msg1, msg2);
    return false;
  }
  std::vector<uint8_t> record;
  if (!st.read(record, true)) {
    err_report(st.access()->status, "Bad STRUCT file read ", "MU", __LINE__);
    return false;
  }
  // Taken now because the next read overwrites the record.
  const StructCounts counts = counts_of(record);
  if (!put_record(port, fill_src_tme_tbl(fixed_map::struct_header), record)) return false;
  if (!st.read(record, false) || !put_record(port, fill_src_tme_tbl(fixed_map::file), record)) return false;
  for (uint32_t i = 0; i < counts.initial; ++i) {
    if (!st.read(record, false)) {
      err_report(st.access()->status, "Bad STRUCT file read ", "MU", __LINE__);
      return false;
    }
    // The map is made anew for each copy, as its piece number decides which fields it holds.
    if (!put_record(port, initial_work_map(data, piece_of(record)), record)) return false;
  }
  const TranslationMap element = fill_src_tme_tbl(fixed_map::element);
  for (uint32_t i = 0; i < counts.elements; ++i) {
    if (!st.read(record, false)) {
      err_report(st.access()->status, "Bad STRUCT file read ", "MU", __LINE__);
      return false;
    }
    if (!put_record(port, element, record)) return false;
  }
  // The end record is one blank and not empty, since write_port_text fails on an empty text.
  if (write_port_text(port, " ")) return true;
  err_report(port->status, "Bad PORT file write ", "MU", __LINE__);
  return false;
}

// Expects the PORT file just past its header and, on success, leaves it at the first data record.
// Nothing is written, so a structure that does not convert can be refused while the old file is
// still whole.
std::optional<TravellingStructure> mu_read_struct(arb* port, uint32_t data_text_len) {
  StructCounts counts;
  if (!read_counts(port, &counts)) return std::nullopt;
  TravellingStructure s;
  s.initial_copies = counts.initial;
  if (!get_record(port, fill_src_tme_tbl(fixed_map::file), s.file_copy)) return std::nullopt;
  // The INITIAL texts are passed over unread; only their number is kept, and mu_port_to_struct
  // converts them later.
  if (!skip_port_records(port, initial_text_records(counts.initial, data_text_len))) return std::nullopt;
  const TranslationMap element = fill_src_tme_tbl(fixed_map::element);
  s.elements.resize(counts.elements);
  for (std::vector<uint8_t>& record : s.elements)
    if (!get_record(port, element, record)) return std::nullopt;
  if (skip_port_records(port, 1)) return s;
  return std::nullopt;
}

TranslationMap travelling_map(const TravellingStructure& s) { return map_from_elements(elements_in_key_order(s.elements)); }

// Writes the records in the order the readers expect: header, FILE copy, INITIAL copies, ELEMENT
// copies. The number of placeholders must equal the count in the header, because mu_port_to_struct
// rewrites that many in place.
bool mu_write_struct(Identity identity, const TravellingStructure& s) {
  StructFile st;
  if (!st.create(identity)) return false;
  std::vector<uint8_t> record(kStructRecordLength, 0);
  put_u32(record.data(), 0, s.initial_copies);
  put_u32(record.data(), 4, static_cast<uint32_t>(s.elements.size()));
  if (!st.write(record) || !st.write(s.file_copy)) return false;
  // Placeholders, rewritten once the data map is known.
  const std::vector<uint8_t> placeholder(kStructRecordLength, 0);
  for (uint32_t i = 0; i < s.initial_copies; ++i)
    if (!st.write(placeholder)) return false;
  for (const std::vector<uint8_t>& element : s.elements)
    if (!st.write(element)) return false;
  return true;
}

// Must pass exactly the records mu_read_struct consumes, or the data records after it would be
// read from the wrong place.
bool mu_rdnxt_struct(arb* port, uint32_t data_text_len) {
  StructCounts counts;
  if (!read_counts(port, &counts)) return false;
  // The FILE copy (625 characters), each ELEMENT copy (724) and the end blank fit one record each.
  // An INITIAL copy may need several: with a data text of 2000 it has 2026 characters, so 3
  // records; 4 such copies and 5 elements give 1 + 12 + 5 + 1 = 19.
  if (skip_port_records(port, 1 + initial_text_records(counts.initial, data_text_len) + counts.elements + 1)) return true;
  err_report(port->status, "Bad STRUCT file read ", "MU", __LINE__);
  return false;
}

// Runs after the data records are imported, when the STRUCT file exists and the data map is known.
// It opens the PORT file for itself and reads it from the start, stepping through the PORT texts
// and the STRUCT copies side by side.
bool mu_port_to_struct(Identity identity, const TranslationMap& data, arb* msg1, arb* msg2) {
  uint32_t status = 0;
  arb* port = mu_open_port(identity, &status);
  if (!port) {
    db_put_msg(status, identity, msg1, msg2);
    return false;
  }
  StructFile st;
  bool ok = st.open(identity);
  if (!ok) db_put_msg(st.status(), identity, msg1, msg2);
  std::vector<uint8_t> record;
  if (ok && !st.read(record, true)) {
    err_report(st.access()->status, "Bad STRUCT read ", "MU", __LINE__);
    ok = false;
  }
  const StructCounts counts = ok ? counts_of(record) : StructCounts{};
  // The PORT header, the STRUCT header and the FILE copy; the STRUCT
  // file's FILE copy.
  if (ok && (!start_at(port, 0, nullptr, 0) || !skip_port_records(port, 3) || !st.read(record, false))) {
    err_report(port->status, "Bad PORT file read ", "MU", __LINE__);
    ok = false;
  }
  const TranslationMap header = fill_src_tme_tbl(fixed_map::initial_header);
  for (uint32_t i = 0; ok && i < counts.initial && counts.plausible(); ++i) {
    std::string text;
    if (read_port_text(port, text, initial_copy_text_len(data.text_len)) != port_read::ok) {
      err_report(port->status, "Bad PORT file read ", "MU", __LINE__);
      ok = false;
    } else if (!st.read(record, false, true)) {
      err_report(st.access()->status, "Bad STRUCT file read ", "MU", __LINE__);
      ok = false;
    } else {
      // The piece number comes first; it says which fields the copy holds.
      text_to_record(header, text, record);
      // This map begins with the header entries too, so the header is converted again along with
      // the image. A fault here is reported, but the copy is still rewritten and the result stays
      // true.
      if (text_to_record(initial_work_map(data, piece_of(record)), text, record).any())
        sys_err("MU", __LINE__, "port_to_native() - INITIAL copy does not convert");
      // Replaces the copy read with hold just above, so the file keeps its number and order of
      // records.
      if (!rewrite_from(st.access(), record.data(), kStructRecordLength)) {
        err_report(st.access()->status, "Bad STRUCT file rewrite ", "MU", __LINE__);
        ok = false;
      }
    }
  }
  // Reached on success and after any failure past the open, as the steps above clear ok instead of
  // returning.
  fm_close_or_report(port, 0, "MU", __LINE__);
  return ok;
}

}  // namespace vorn
