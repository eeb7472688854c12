/*
 * Renders a compiled process as readable text, either straight from an EM file or from one already
 * in memory. dump_em_file opens the file, loads it into a temporary CompiledProcess and passes
 * that to dump_compiled_process, which writes the control block, the sub-files, the data list, the
 * images and last the code. Records are printed through their layout tables, so the field names
 * and types come from there. A load that fails part way still yields a dump of what was read,
 * closed by a line with the status.
 */
#include "compiler/loader/em_dump.h"

#include <array>
#include <cstdio>
#include <vector>

#include "compiled/code_blocks.h"
#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/loader/em_file.h"
#include "compiler/loader/em_relocate.h"
#include "core/control_block.h"
#include "core/file_paths.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"

namespace vorn {

namespace {

// Two lower-case digits per byte without separators: the bytes 0a ff give "0aff". The buffer holds
// the two digits and the terminating zero.
std::string hex(const uint8_t* p, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", p[i]);
    s += buf;
  }
  return s;
}

// Text is quoted without its trailing blanks, but one unprintable byte turns the entire field into
// hex, blanks included. In a field of four, 41 42 20 20 gives "AB" and 41 00 20 20 gives
// x41002020.
std::string element_text(const uint8_t* record, const FieldLayout& f) {
  switch (f.kind) {
    case FieldKind::text: {
      std::string_view t = field_text(record, f);
      while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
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
  // A record shorter than its layout is shown raw, because reading its fields would run past the
  // end; so is one whose layout has no size.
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
    // Each element gets a layout of its own from at(i), so an array of three numbers reads
    // name=[1,2,3].
    for (uint32_t i = 0; i < f.count; ++i) s += (i ? "," : "") + element_text(record, f.at(i));
    s += ']';
  }
  return s;
}

// A sub-file that cannot be started still gets its heading and a note, so the rest of the dump
// goes on.
std::string dump_sub_file(arb* access, const WorkFileSpec& spec) {
  std::string s = std::string(spec.module) + "/" + std::string(spec.name) + ":\n";
  if (!start_at(access, 0, nullptr, 0)) return s + "  (cannot be read)\n";
  std::vector<uint8_t> record(spec.rec_len);
  uint16_t length = 0;
  while (read_next_into(access, record.data(), spec.rec_len, &length))
    s += "  " + dump_record(record.data(), length, spec.layout) + '\n';
  return s;
}

// Blocks are numbered from 1. One unreadable block ends the dump with a message alone, since
// decoding needs all the blocks up to end.
std::string dump_code(arb* code_file, uint16_t blocks, uint16_t end) {
  std::vector<CodeBlockView> views;
  for (uint16_t b = 1; b <= blocks; ++b) {
    const uint8_t* mem = fm_read_addr(code_file, b);
    if (!mem) return "code: block " + std::to_string(b) + " cannot be read\n";
    views.emplace_back(mem, kCodeBlockSize);
  }
  std::vector<DecodedInstruction> code;
  std::string error;
  const bool ok = decode_code(views, end, code, error);
  std::string s = "code:\n" + disassemble(code);
  // The error follows the listing, so whatever was decoded before it stays visible.
  if (!ok) s += error + '\n';
  return s;
}

namespace {

// The code file's blocks by record address.
std::string dump_code_file(arb* code_file) {
  std::vector<uint8_t*> blocks;
  for (uint32_t b = 1;; ++b) {
    // No block count is passed in: the loop runs until a read gives null, and a missing code file
    // counts as 0 blocks.
    uint8_t* block = code_file ? fm_read_addr(code_file, b) : nullptr;
    // Blocks of any other length are not collected, as the decoder receives bare pointers without
    // a size.
    if (!block || code_file->record_length != kCodeBlockSize) break;
    blocks.push_back(block);
  }
  std::vector<DecodedInstruction> code;
  std::string fault;
  const bool ok = decode_blocks(blocks, code, fault);
  std::string s = "code: " + std::to_string(blocks.size()) + " blocks\n" + disassemble(code);
  if (!ok) s += fault + '\n';
  return s;
}

// The widths of the images' lines, from their records in the IM sub-file
// (the order the lines are kept in); empty when they cannot be read.
std::vector<uint32_t> image_widths(const CompiledProcess& em) {
  // Widths are matched to the image lines by position alone, so both must keep the same record
  // order.
  std::vector<uint32_t> widths;
  arb* im = em.sub(SubFile::IM);
  if (!im || !start_at(im, 0, nullptr, 0)) return {};
  std::array<uint8_t, kCimg.size> record{};
  uint16_t length = 0;
  while (read_next_into(im, record.data(), kCimg.size, &length))
    widths.push_back(get_u32(record.data(), kCimg.field("columns").offset));
  return widths;
}

// An image's lines that are not blank, each with its row number, as the
// screen shows them.
std::string image_text(const std::vector<uint8_t>& lines, uint32_t width) {
  std::string s;
  // Only whole rows are shown: 200 bytes at width 80 give rows 1 and 2, and the last 40 bytes are
  // left out. A width of 0 gives no rows and keeps the loop from running forever.
  for (size_t row = 0; width && (row + 1) * width <= lines.size(); ++row) {
    std::string line(lines.begin() + static_cast<std::ptrdiff_t>(row * width),
                     lines.begin() + static_cast<std::ptrdiff_t>((row + 1) * width));
    // For an all-blank row the search returns npos, and npos + 1 wraps to 0, so the whole line is
    // erased and skipped below. Its number is still used up, so the rows shown keep their true
    // positions.
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) continue;
    for (char& c : line)
      if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) == 0x7F) c = '.';
    s += "  row " + std::to_string(row + 1) + ": \"" + line + "\"\n";
  }
  return s;
}

std::string dump_tables(const CompiledProcess& em) {
  std::string s = "data list: " + std::to_string(em.data_list_count()) + " entries\n";
  // Runs over the bytes actually held, not the count in the control block, so a partly loaded
  // process is dumped without reading too far. Entry 0, the unused slot, is printed as well.
  for (size_t i = 0; (i + 1) * kDlf.size <= em.data_list.size(); ++i)
    s += "  " + std::to_string(i) + ": " + dump_record(em.data_list.data() + i * kDlf.size, kDlf.size, kDlf) + '\n';
  const std::vector<uint32_t> widths = image_widths(em);
  for (size_t i = 0; i < em.image_lines.size(); ++i) {
    s += "image " + std::to_string(i + 1) + ": " + std::to_string(em.image_lines[i].size()) + " bytes of lines\n";
    // An image without a known width keeps its size line but shows no rows.
    if (i < widths.size()) s += image_text(em.image_lines[i], widths[i]);
  }
  return s;
}

}  // namespace

bool dump_em_file(std::string_view appl, std::string_view ver, std::string_view file_name, std::string& out) {
  fdb fd;
  describe_em_file(fd, appl, ver, 0, 0);
  fd_name_db(fd, "", appl, ver, file_name, kDirEm);
  if (!fm_open(fd, ctl.sys_level, fm_option::kSystemOwn, 1, 15)) {
    const txt_desc path = ss_fname(file_identity(fd), ctl.data_path, nullptr, nullptr);
    out = "cannot open the EM file " + std::string(path.text ? path.text : "") + " (status " +
          std::to_string(fd.status) + ")\n";
    return false;
  }
  CompiledProcess em;
  uint32_t status = 0;
  // The rest is read only when the head was good, so status comes from the step that failed.
  const bool read = em_read_head(fd.arb, em, status) && em_read_rest(fd.arb, em, status);
  // Closed without the remove mode, so the EM file stays on disk. The dump below needs only em,
  // whose destructor closes the sub-files on return.
  fm_close_or_report(fd.arb, 0, "PL", __LINE__);
  out = dump_compiled_process(em, read, status);
  return read;
}

std::string dump_compiled_process(const CompiledProcess& em, bool read, uint32_t status) {
  std::string out = "control block:\n  " + dump_record(em.block.data(), kEmControlSize, kEmControl) + '\n';
  for (const SubFileInfo& info : kSubFiles) {
    arb* sub = em.sub(info.which);
    // The code is left out here because it is decoded into instructions at the end, not printed as
    // records.
    if (!sub || info.which == SubFile::IN) continue;
    if (const WorkFileSpec* spec = work_file_spec("EM", info.name)) out += dump_sub_file(sub, *spec);
  }
  out += dump_tables(em) + dump_code_file(em.sub(SubFile::IN));
  if (!read) out += "damaged EM file (status " + std::to_string(status) + ")\n";
  return out;
}

}  // namespace vorn
