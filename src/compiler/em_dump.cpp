/*
 * Turns records, work files and generated code into readable text. dump_sub_file reads a work file
 * in the order of key 0 and hands each record to dump_record, which writes name=value pairs with
 * values from element_text. dump_code decodes the code blocks and lists their instructions. A file
 * that cannot be started or a block that cannot be read becomes a line of the returned text, not
 * an error report.
 */
#include "compiler/em_dump.h"

#include <cstdio>
#include <vector>

#include "compiler/code_blocks.h"
#include "files/record_access.h"
#include "files/record_wrappers.h"

namespace vorn {

namespace {

std::string hex(const uint8_t* p, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", p[i]);
    s += buf;
  }
  return s;
}

std::string element_text(const uint8_t* record, const FieldLayout& f) {
  switch (f.kind) {
    case FieldKind::text: {
      std::string_view t = field_text(record, f);
      while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
      // One byte outside printable ASCII turns the value into hex of the whole field, so the
      // blanks trimmed above show again: A, 01 and two blanks give x41012020.
      for (char c : t)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
          return "x" + hex(record + f.offset, f.length);
      return '"' + std::string(t) + '"';
    }
    case FieldKind::uint_le:
    case FieldKind::uint_be: return std::to_string(get_uint(record, f));
    case FieldKind::int_le: return std::to_string(get_int(record, f));
    default: return "x" + hex(record + f.offset, f.length);
  }
}

}  // namespace

std::string dump_record(const uint8_t* record, uint16_t length, const RecordLayout& layout) {
  // A shorter record would have fields past its end, so it is shown as raw hex, as is one without
  // a layout.
  if (layout.size == 0 || length < layout.size) return "x" + hex(record, length);
  std::string s;
  for (const FieldLayout& f : layout.fields) {
    if (!s.empty()) s += ' ';
    s += std::string(f.name) + '=';
    if (f.count == 1) {
      s += element_text(record, f);
      continue;
    }
    s += '[';
    for (uint32_t i = 0; i < f.count; ++i) s += (i ? "," : "") + element_text(record, f.at(i));
    s += ']';
  }
  return s;
}

std::string dump_sub_file(arb* access, const WorkFileSpec& spec) {
  std::string s = std::string(spec.module) + "/" + std::string(spec.name) + ":\n";
  if (!start_at(access, 0, nullptr, 0)) return s + "  (cannot be read)\n";
  std::vector<uint8_t> record(spec.rec_len);
  uint16_t length = 0;
  while (read_next_into(access, record.data(), spec.rec_len, &length))
    s += "  " + dump_record(record.data(), length, spec.layout) + '\n';
  return s;
}

std::string dump_code(arb* code_file, uint16_t blocks, uint16_t end) {
  std::vector<CodeBlockView> views;
  // Block numbers start at 1, so views[0] is block 1.
  for (uint16_t b = 1; b <= blocks; ++b) {
    const uint8_t* mem = fm_read_addr(code_file, b);
    if (!mem) return "code: block " + std::to_string(b) + " cannot be read\n";
    views.emplace_back(mem, kCodeBlockSize);
  }
  std::vector<DecodedInstruction> code;
  std::string error;
  const bool ok = decode_code(views, end, code, error);
  std::string s = "code:\n" + disassemble(code);
  // The error text follows whatever was decoded before it.
  if (!ok) s += error + '\n';
  return s;
}

}  // namespace vorn
