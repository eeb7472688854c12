// The statements the item step writes for an item: its field's dictionary
// constraints as IF and AND tests of event point 'R', and, for an
// accumulating item, the TOTAL of its image's event point 45. They are STMT
// records (core/design_records.h) in the build's memory statement files.
#include <algorithm>
#include <cstring>

#include "compiler/process_build/item_steps.h"
#include "core/bytes.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

using Statement = std::array<uint8_t, kStmt.size>;

constexpr size_t kOperand1 = 88;  // the operand area: two 30-byte operands
constexpr size_t kOperand2 = 118;
constexpr size_t kOperator = 148;  // relation of a test, operator of TOTAL
constexpr uint16_t kOccurrenceNumber = 0;
constexpr uint16_t kNoOccurrence = 2;
constexpr uint8_t kNoConstraint = 255;

// One constraint of a field: its operator byte and its 30-character value.
struct Constraint {
  const char* op;
  const char* value;
};
constexpr Constraint kConstraints[] = {
    {"dom_low_op", "dom_low_range"}, {"dom_high_op", "dom_high_range"}, {"low_op", "low_range"}, {"high_op", "high_range"}};

// A statement of the item's image: the item's key up to its image number,
// then no option, two blanks, owner number, event point and number.
Statement statement_of(const uint8_t* item, uint32_t owner, uint8_t event_point, uint32_t number, uint16_t verb) {
  Statement s{};
  std::memcpy(s.data(), item, kImageKey.field("image_no").end());
  std::memset(s.data() + kStmt.field("owner_part3").offset, ' ', 2);
  put_u32(s.data(), kStmt.field("owner_part4").offset, owner);
  s[kStmt.field("event_point").offset] = event_point;
  std::memset(s.data() + kStmt.field("blanks").offset, ' ', 3);
  put_u32(s.data(), kStmt.field("stmt_no").offset, number);
  std::memset(s.data() + kStmt.field("added_by").offset, ' ', 6);
  std::memset(s.data() + kStmt.field("cond").offset, ' ', 6);
  put_u16(s.data(), kStmt.field("verb").offset, verb);
  std::memset(s.data() + kOperand1, ' ', kStmt.size - kOperand1);
  return s;
}

void operand(Statement& s, size_t at, uint16_t occurrence, uint16_t kind, std::string_view appl, std::string_view name) {
  put_u16(s.data(), at, occurrence);
  put_u16(s.data(), at + 2, kind);
  std::memcpy(s.data() + at + 4, appl.data(), std::min<size_t>(appl.size(), 3));
  std::memcpy(s.data() + at + 7, name.data(), std::min<size_t>(name.size(), 22));
}

bool write_statement(arb* file, const Statement& s) {
  if (write_from(file, s.data(), kStmt.size)) return true;
  err_report(file->status, "Bad mem stmt write ", "PCITM", __LINE__);
  return false;
}

std::string_view item_text(const uint8_t* item, std::string_view field) { return field_text(item, kItem.field(field)); }

}  // namespace

bool write_stmt(pc&, arb* file, const uint8_t* item, const celem& e, uint16_t occurrence, uint32_t& counter,
                int which) {
  const Constraint& c = kConstraints[which - 1];
  const uint8_t op = e.bytes[kElement.field(c.op).offset];
  const std::string_view value = e.text(c.value);
  if (op == kNoConstraint || value.find_first_not_of(' ') == std::string_view::npos) return false;
  const uint32_t number = counter++;
  Statement s = statement_of(item, 0, kEventPointConstraints, number, number == 1 ? kVerbIfCode : kVerbAndCode);
  operand(s, kOperand1, occurrence, kOccurrenceNumber, item_text(item, "field_appl"), e.text("name"));
  operand(s, kOperand2, 0, kNoOccurrence, "   ", value.substr(0, 22));
  s[kOperator] = op;
  return write_statement(file, s);
}

void pc_itm_cnst(pc&, arb* file, const uint8_t* item, uint16_t occurrence, uint32_t& counter) {
  Statement s = statement_of(item, 0, kEventPointTotals, counter++, kVerbTotalCode);
  const std::string_view appl = item_text(item, "field_appl"), name = item_text(item, "field_name");
  operand(s, kOperand1, occurrence, kOccurrenceNumber, appl, name);
  operand(s, kOperand2, occurrence, kOccurrenceNumber, appl, name);
  s[kOperator] = item[kItem.field("accumulate").at(1).offset] == 2 ? 'P' : '+';
  write_statement(file, s);
}

}  // namespace vorn
