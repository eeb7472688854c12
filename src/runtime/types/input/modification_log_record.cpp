/*
 * Turns log lines into their fixed-size byte image and back, and groups a whole log into
 * operations. Encoding checks no values, so a malformed line only shows when it is decoded.
 * parse_mlog decodes the lines in order up to the first refusal, adding the one rule that needs
 * context: a field line must follow a header.
 */
#include "runtime/types/input/modification_log_record.h"

namespace vorn {

namespace {

const FieldLayout& field(std::string_view name) { return kMlogRec.field(name); }

// The codes are compared whole, not as bits: 3 (add and delete together) is refused.
bool known_operation(uint8_t op) {
  return op == mlog_op::kAdd || op == mlog_op::kDelete || op == mlog_op::kChange || op == mlog_op::kField;
}

MlogDecoded refused(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

MlogImage encode_mlog_line(const MlogLine& line) {
  MlogImage out{};
  put_uint(out.data(), field("operation"), line.operation);
  put_text(out.data(), field("application"), line.application);
  put_text(out.data(), field("description"), line.description);
  put_uint(out.data(), field("occurrence"), line.occurrence);
  put_text(out.data(), field("before_text"), line.before);
  put_text(out.data(), field("after_text"), line.after);
  return out;
}

MlogDecoded decode_mlog_line(std::span<const uint8_t> bytes) {
  // Must precede the field reads, which go through a bare pointer: after_text ends at byte 75 + 40
  // = 115.
  if (bytes.size() != kMlogRec.size)
    return refused("a line of " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(kMlogRec.size));
  const uint8_t* rec = bytes.data();
  MlogLine line;
  line.operation = static_cast<uint8_t>(get_uint(rec, field("operation")));
  if (!known_operation(line.operation)) return refused("operation " + std::to_string(line.operation) + " is unknown");
  line.application = std::string(field_text(rec, field("application")));
  line.description = std::string(field_text(rec, field("description")));
  line.occurrence = static_cast<uint8_t>(get_uint(rec, field("occurrence")));
  line.before = std::string(field_text(rec, field("before_text")));
  line.after = std::string(field_text(rec, field("after_text")));
  const bool header = line.operation != mlog_op::kField;
  if (header && line.occurrence != 0) return refused("a header line with occurrence " + std::to_string(line.occurrence));
  if (!header && line.application != "   ") return refused("a field line names an application");
  return {std::move(line), {}};
}

MlogParsed parse_mlog(const std::vector<std::span<const uint8_t>>& lines) {
  MlogParsed out;
  for (size_t i = 0; i < lines.size(); ++i) {
    MlogDecoded d = decode_mlog_line(lines[i]);
    // Keeps entries.back() below from running on an empty vector; the replaced result then takes
    // the refusal path.
    if (d.line && d.line->operation == mlog_op::kField && out.entries.empty()) d = refused("a field line before any header");
    if (!d.line) {
      // All or nothing: a bad third line gives bad_line 3 and drops the operations already
      // grouped.
      out.entries.clear();
      out.bad_line = i + 1;
      out.why = std::move(d.why);
      return out;
    }
    if (d.line->operation == mlog_op::kField) out.entries.back().fields.push_back(std::move(*d.line));
    else out.entries.push_back({std::move(*d.line), {}});
  }
  return out;
}

}  // namespace vorn
