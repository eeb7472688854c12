// The line of the modification log STDMLOG: a 115-byte record, the one
// layout every line of the file has. The file is a memory work file of
// "0LA" without keys; its lines are appended in order and printed by the
// system process "STANDARD MOD LOG", which reads them through the "0LA"
// dictionary (data/dictionaries: STDMLOG, the same offsets).
//
//   offset length field         header line                  field line
//    0      1    operation      1 add, 2 delete, 4 change    0xFF
//    1      3    application    the PCF's application        blanks
//    4     30    description    the PCF's file label         the field's label
//   34      1    occurrence     0                            0 for a field of one
//                                                            occurrence, else 1, 2, ...
//   35     40    before_text    the record key shown         change: the old value shown;
//                                                            add, delete: blanks
//   75     40    after_text     blanks                       the (new) value shown
//
// One logged operation is a header line followed by its field lines. The
// texts are display forms, blank-padded.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kMlogRecFields[] = {
    {"operation", 0, 1, FieldKind::uint_le},
    {"application", 1, 3, FieldKind::text},
    {"description", 4, 30, FieldKind::text},
    {"occurrence", 34, 1, FieldKind::uint_le},
    {"before_text", 35, 40, FieldKind::text},
    {"after_text", 75, 40, FieldKind::text},
};
inline constexpr RecordLayout kMlogRec{"STDMLOG", 115, kMlogRecFields};
static_assert(kMlogRec.valid());

// The operation byte.
namespace mlog_op {
constexpr uint8_t kAdd = 1, kDelete = 2, kChange = 4, kField = 0xFF;
}  // namespace mlog_op

// Width of the shown texts (key, old and new values).
constexpr size_t kMlogTextWidth = 40;

// One line, its texts without their padding cut off (exactly the field
// widths: 3, 30, 40, 40).
struct MlogLine {
  uint8_t operation = mlog_op::kField;
  std::string application;
  std::string description;
  uint8_t occurrence = 0;
  std::string before;
  std::string after;
  bool operator==(const MlogLine&) const = default;
};

using MlogImage = std::array<uint8_t, kMlogRec.size>;

// The 115 bytes of a line; texts are cut to their fields and blank-padded.
MlogImage encode_mlog_line(const MlogLine& line);

// A stored line read back: false (with why) for a line of another length,
// an operation byte that is none of the four, a header line with an
// occurrence, or a field line with an application.
struct MlogDecoded {
  std::optional<MlogLine> line;
  std::string why;
};
MlogDecoded decode_mlog_line(std::span<const uint8_t> bytes);

// The lines of one logged operation.
struct MlogEntry {
  MlogLine header;
  std::vector<MlogLine> fields;
};
// A whole log, line by line, as its reader groups it: every header starts
// an operation and the field lines after it belong to it. A log that does
// not start with a header, or holds a line decode refuses, is refused with
// the 1-based number of the line and why.
struct MlogParsed {
  std::vector<MlogEntry> entries;
  size_t bad_line = 0;  // 0: the log is sound
  std::string why;
};
MlogParsed parse_mlog(const std::vector<std::span<const uint8_t>>& lines);

}  // namespace vorn
