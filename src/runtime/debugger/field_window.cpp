/*
 * Fills the field lines of the debugger screen, draws them and stores changed values back. A
 * statement's verb selects its operands, each operand becomes a field line through put_field(),
 * and cnv_fld_val() converts the field's bytes into the line's text. cnv_fld_store() goes the
 * other way. Both directions set up their conversion in conversion_of(), so the same test decides
 * what can be shown and what can be stored.
 */
#include "runtime/debugger/field_window.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/error_report.h"
#include "core/statement_verbs.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/regions.h"

namespace vorn {

namespace {

constexpr size_t kOperandSize = 30;     // i16 appearance, i16 kind, application 3, name 23
constexpr size_t kOperand1 = 0;         // in the operand area (record bytes 88-117)
constexpr size_t kOperand2 = 30;        // record bytes 118-147
// Window columns count from 1, so the drawing code subtracts 1 to get an index into its text.
constexpr int32_t kApplColumn = 1, kNameColumn = 6, kOccColumn = 29, kValueColumn = kDbgValueColumn;

enum class Shown : uint8_t { none, first, both, second, loop_counter };

// A verb not listed here shows no fields, so a new verb with field operands needs its case added.
Shown operands_of(uint16_t verb) {
  switch (verb) {
    case 3: case 4: case 16: case 18: case 20: case 23: case 24: case 38: case 52: case 66: case 69: case 71:
    case 72: case 74: case 78:
      return Shown::both;
    case 5: case 9: case 10: case 11: case 27: case 28: case 41: case 46: case 48: case 49: case 50: case 56:
    case 57: case 70: case 81:
      return Shown::first;
    case 77: return Shown::second;
    case kVerbEndLoop: return Shown::loop_counter;
    default: return Shown::none;
  }
}

bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::string_view text_at(const uint8_t* p, size_t length) { return {reinterpret_cast<const char*>(p), length}; }

// The occurrence an operand names: a number, or the value of the "0LA"
// field its two characters name; 1 otherwise.
uint32_t occurrence_of(const ProcessControl& p, const uint8_t* operand) {
  const num3 appearance = get_num3(operand, 0);
  if (appearance.kind == appearance_kind::kNumber) return appearance.value > 0 ? uint32_t(appearance.value) : 1;
  if (appearance.kind != appearance_kind::kCode) return 1;
  // The operand's first two bytes serve as the counter's field name here. A counter holding 7
  // selects occurrence 7, while one that is missing or zero selects occurrence 1.
  const std::optional<FieldPlace> counter = find_field_place(p, "0LA", text_at(operand, 2), 1);
  const uint8_t* value = counter ? counter->bytes(p) : nullptr;
  if (!value) return 1;
  const uint32_t n = counter->length >= 4 ? get_u32(value, 0) : counter->length == 2 ? get_u16(value, 0) : value[0];
  return n ? n : 1;
}

// The line is reset before application and name are copied, so neither may point into that same
// line.
void put_field(const ProcessControl& p, DbgFieldLine& line, std::string_view application, std::string_view name,
               uint32_t occurrence, bool editable) {
  line = DbgFieldLine{};
  std::memcpy(line.application.data(), application.data(), std::min<size_t>(3, application.size()));
  line.name = field_name_key(name);
  line.occurrence = occurrence ? occurrence : 1;
  // Just the text is limited to three digits: occurrence 1200 shows as 999 but is still looked up
  // as 1200.
  const std::string occ = std::to_string(std::min<uint32_t>(line.occurrence, 999));
  line.occurrence_text.fill(' ');
  // Right-aligned in three columns: "12" is copied to index 1 and leaves one blank before it.
  std::memcpy(line.occurrence_text.data() + (3 - occ.size()), occ.data(), occ.size());
  line.shown = true;
  line.place = find_field_place(p, text_at(reinterpret_cast<const uint8_t*>(line.application.data()), 3),
                                text_at(reinterpret_cast<const uint8_t*>(line.name.data()), 22), line.occurrence);
  // Must run before editable is set, because it sets the line's found and display_size.
  cnv_fld_val(p, line);
  line.editable = editable && line.found && line.display_size <= kDbgLineWidth;
}

void put_operand(const ProcessControl& p, DbgFieldLine& line, const uint8_t* operand, bool editable) {
  // The two 16-bit numbers put the application at byte 4 and the name at byte 7, of which 22 bytes
  // are used.
  const std::string_view application = text_at(operand + 4, 3), name = text_at(operand + 7, 22);
  if (blank(application) || blank(name)) return;  // a constant
  put_field(p, line, application, name, occurrence_of(p, operand), editable);
}

// The conversion of a field line's value between its bytes and the line's
// value text.
enum class Conversion : uint8_t { none, shown_only, storable };
// Prepares block to convert between the field's bytes in the process and line.value, and sets
// line.display_size on the way. It converts nothing itself; the caller picks the direction.
Conversion conversion_of(const ProcessControl& p, DbgFieldLine& line, cnv& block) {
  uint8_t* value = line.place ? line.place->bytes(p) : nullptr;
  if (!value) return Conversion::none;
  const std::string appl(line.application.data(), 3);
  const std::string ver(p.ver());
  if (!cv_get_cnv(block, line.place->element.data(), appl.c_str(), ver.c_str())) return Conversion::none;
  // This points into the live process data. cnv_fld_store() swaps in a copy before it converts
  // towards the field.
  block.value = value;
  block.value_indirect = 0;
  block.address_mode = 0;
  block.display = line.value.data();
  line.display_size = block.display_size;
  if (block.display_size <= kDbgLineWidth && block.rows == 1) return Conversion::storable;
  // One row of at most the line's width: a longer display is cut, and such
  // a value is then shown only, never stored back (it would lose its end).
  block.rows = 1;
  // A display of 120 in one row becomes 80 columns. One of 60 in two rows becomes a single row of
  // 60 and is likewise shown only.
  block.columns = std::min<int32_t>(block.display_size, kDbgLineWidth);
  block.display_size = static_cast<uint16_t>(block.columns);
  block.row_stride = static_cast<uint32_t>(block.columns);
  line.display_size = block.display_size;
  return Conversion::shown_only;
}

// Adding 1 counts the value column itself, so the value ends at the window's right edge at the
// latest and the text built in dbg_write_fields() keeps its row length.
int32_t value_width(const DbgScreen& s) { return std::min(s.columns - kValueColumn + 1, kDbgLineWidth); }

// An enterable cell: an alpha item over the line's text, shown as stored.
ItemImage cell(int32_t row, int32_t column, char* text, uint16_t length) {
  ItemImage i = wm_alpha_item(column, text, length);
  i.row = row;
  return i;
}

void mark(wnd* window, int32_t row, int32_t column, int32_t columns, uint32_t attribute) {
  const Chr chr{row, column, 1, columns, attribute, 0, 0, 0};
  wm_upd_chr(window, &chr, 0xFFFFFFFF);
}

}  // namespace

void dbg_clear_fields(DbgScreen& s) {
  for (DbgFieldLine& line : s.field_lines) line = DbgFieldLine{};
}

void dbg_fields_of_statement(const ProcessControl& p, DbgScreen& s, const dstmt& stmt, bool editable) {
  // Clearing first means that a verb without fields, or an operand that is a constant, leaves its
  // line empty.
  dbg_clear_fields(s);
  const uint8_t* operands = stmt.operands();
  switch (operands_of(stmt.verb())) {
    case Shown::none: break;
    case Shown::first: put_operand(p, s.field_lines[0], operands + kOperand1, editable); break;
    case Shown::second: put_operand(p, s.field_lines[0], operands + kOperand2, editable); break;
    case Shown::both:
      put_operand(p, s.field_lines[0], operands + kOperand1, editable);
      put_operand(p, s.field_lines[s.field_lines[0].shown ? 1 : 0], operands + kOperand2, editable);
      break;
    case Shown::loop_counter:
      // The first two bytes of the operand area name the counter, not the application and name
      // positions that put_operand() reads.
      put_field(p, s.field_lines[0], "0LA", text_at(operands, 2), 1, editable);
      break;
  }
}

// The views must not point into s.field_lines, since both lines are cleared before the names are
// read.
void dbg_field_on_first_line(const ProcessControl& p, DbgScreen& s, std::string_view application,
                             std::string_view name, uint32_t occurrence, bool editable) {
  dbg_clear_fields(s);
  if (blank(application) || blank(name)) return;
  put_field(p, s.field_lines[0], application, name, occurrence, editable);
}

void cnv_fld_val(const ProcessControl& p, DbgFieldLine& line) {
  // Blanks first, so a display shorter than the line leaves no old characters behind it.
  line.value.fill(' ');
  cnv block;
  const Conversion conversion = conversion_of(p, line, block);
  if (conversion == Conversion::none || !cv_to_ext_complete(block)) {
    line.value.fill('?');
    line.found = false;
    return;
  }
  if (cnv_type_is_alpha(block.data_type))
    for (size_t i = 0; i < block.display_size; ++i)
      if (line.value[i] < 0x20 || line.value[i] > 0x7E) line.value[i] = '`';
  // A cut value keeps its text but counts as not found, which stops put_field() from making it
  // editable. Its display_size alone would not, having been reduced to the line's width.
  line.found = conversion == Conversion::storable;
}

// The status is set just when the conversion itself fails. When the field has no place, or its
// display does not fit the line, the result is false and the status is left as it was.
bool cnv_fld_store(const ProcessControl& p, DbgFieldLine& line, uint32_t* status) {
  cnv block;
  if (conversion_of(p, line, block) != Conversion::storable) return false;
  // Convert into a copy first: a text that does not convert changes nothing.
  std::vector<uint8_t> copy(block.stored_len);
  auto* field = static_cast<uint8_t*>(block.value);
  // The copy starts from the present bytes, so a byte the conversion does not write goes back
  // unchanged.
  std::memcpy(copy.data(), field, copy.size());
  block.value = copy.data();
  if (!cv_to_int(block)) {
    if (status) *status = block.status;
    return false;
  }
  std::memcpy(field, copy.data(), copy.size());
  return true;
}

bool dbg_write_fields(DbgScreen& s, bool inquiry) {
  const auto columns = size_t(s.columns);
  // One string holds the heading row and the field rows. Each replace below puts in as many
  // characters as it takes out, which keeps the rows aligned.
  std::string text(3 * columns, ' ');
  text.replace(0, sizeof kDbgFieldHeading - 1, kDbgFieldHeading);
  const int32_t width = value_width(s);
  for (int32_t n = 0; n < kDbgFieldLines; ++n) {
    const DbgFieldLine& line = s.field_lines[size_t(n)];
    std::string& t = text;
    // In an 80-column window the second line (n = 1) starts at index 160, and its name at 160 + 6
    // - 1 = 165.
    const size_t at = size_t(n + 1) * columns;
    if (!line.shown) continue;
    t.replace(at + kApplColumn - 1, 3, line.application.data(), 3);
    t.replace(at + kNameColumn - 1, 22, line.name.data(), 22);
    t.replace(at + kOccColumn - 1, 3, line.occurrence_text.data(), 3);
    t.replace(at + kValueColumn - 1, size_t(width), line.value.data(), size_t(width));
  }
  if (!wm_write_reg(s.fields, text.data(), nullptr)) {
    err_report(s.fields->status, "dbg_screen() - can't write field region", "DBG", __LINE__);
    return false;
  }
  mark(s.fields, 1, 1, s.columns, dbg_attr::kHeading);
  for (int32_t n = 0; n < kDbgFieldLines; ++n) {
    DbgFieldLine& line = s.field_lines[size_t(n)];
    const int32_t row = n + 2;
    // Inquiry opens the three naming cells of the first line and closes its value cell; the second
    // line's value can still take entry.
    const bool asks_field = inquiry && n == 0;
    struct Cell {
      int32_t column;
      char* text;
      int32_t length;
      bool enterable;
    } cells[] = {
        {kApplColumn, line.application.data(), 3, asks_field},
        {kNameColumn, line.name.data(), 22, asks_field},
        {kOccColumn, line.occurrence_text.data(), 3, asks_field},
        {kValueColumn, line.value.data(), line.editable ? std::min<int32_t>(line.display_size, width) : width,
         !asks_field && line.editable && line.display_size <= width},
    };
    for (const Cell& c : cells) {
      if (!c.enterable) {
        mark(s.fields, row, c.column, c.length, dbg_attr::kFieldCell);
        continue;
      }
      ItemImage item = cell(row, c.column, c.text, static_cast<uint16_t>(c.length));
      // A cell that cannot be placed is reported, but the remaining cells are still placed and the
      // function returns true.
      if (!wm_insert_itm(s.fields, &item, dbg_attr::kEnterable, 0xFFFFFFFF, 0))
        err_report(s.fields->status, "dbg_screen() - can't place field cell", "DBG", __LINE__);
    }
  }
  return true;
}

}  // namespace vorn
