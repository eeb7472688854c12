#include "dictionary/port/portable_translation.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "dictionary/dictionary_context.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/message_log.h"
#include "dictionary/port/data_file_map.h"
#include "dictionary/port/fixed_maps.h"
#include "dictionary/port/port_file.h"
#include "dictionary/port/record_text.h"
#include "dictionary/port/structure_transfer.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

using Identity = std::span<const uint8_t, kFdbIdentitySize>;

constexpr const char* kModule = "MU";
// The translation's own status: a PORT text whose structure or records do
// not convert (its message, 200720, in the MESSAGE file).
constexpr uint32_t kPortTextDamaged = 200720;
constexpr uint16_t kNativeBuffer = 32767;
constexpr uint16_t kCloseRemoving = arb_mode::kRemoveFile | arb_mode::kCloseAll;
constexpr uint32_t kScratchOptions = fm_option::kTemporary;
// A data file is translated whether or not the system directory lists it.
constexpr uint32_t kNativeOptions = fm_option::kNoDirectory;

std::string_view field(Identity id, size_t offset, size_t length) {
  return {reinterpret_cast<const char*>(id.data()) + offset, length};
}
std::string_view owner(Identity id) { return field(id, 4, 3); }
std::string_view file_name(Identity id) { return field(id, 9, 8); }
bool is_stmt_file(Identity id) { return file_name(id) == "STMT    "; }
bool is_design_element_file(Identity id) { return owner(id) == "0AD" && file_name(id) == "ELEMENT "; }

// One translation: the request's identification, the caller's log, the
// open files and the map.
struct Translation {
  std::array<uint8_t, kFdbIdentitySize> id_bytes{};
  arb* msg1 = nullptr;
  arb* msg2 = nullptr;
  NativeDescription native;
  arb* native_file = nullptr;
  arb* port = nullptr;
  TranslationMap map;
  bool stmt = false;

  Identity id() const { return Identity(id_bytes); }
  void log(uint32_t status) const {
    if (msg1 && msg2) db_put_msg(status, id(), msg1, msg2);
  }
  ~Translation() {
    if (native_file) fm_close_or_report(native_file, 0, kModule, __LINE__);
    if (port) fm_close_or_report(port, 0, kModule, __LINE__);
  }
};

bool start_log(const Translation& t) {
  const Identity id = t.id();
  const bool design = owner(id) == "0AD";
  uint8_t key[kDbMsgKeyLength];
  std::memcpy(key, field(id, design ? 20 : 4, 3).data(), 3);
  std::memcpy(key + 3, field(id, design ? 23 : 7, 2).data(), 2);
  std::memcpy(key + 5, file_name(id).data(), 8);
  return start_log_entry(t.msg1, key, field(id, 17, 3).data(), kModule);
}

// The map of the file (step 3 of a translation): the fixed maps of the
// dictionary's own layouts, otherwise the file's own from its STRUCT file.
bool build_map(Translation& t) {
  t.stmt = is_stmt_file(t.id());
  if (is_design_element_file(t.id())) t.map = fill_src_tme_tbl(fixed_map::element);
  else if (t.stmt) t.map = fill_src_tme_tbl(fixed_map::stmt);
  else if (auto map = fill_tme_fi(t.id(), t.msg1, t.msg2)) t.map = std::move(*map);
  else return false;
  return true;
}

// Opens the data file through the structure it was created with; null
// (the status in native.fd) when it cannot be opened.
arb* mu_open_native(Translation& t) {
  if (!bld_native_fdb(&t.native, t.id(), kFromStructFile, t.msg1, t.msg2)) return nullptr;
  fdb fd = t.native.fd;
  if (!fm_open(fd, ctl.sys_level, kNativeOptions, 0, 15) || !fd.arb) {
    if (fd.status != kFmEndOfData) {
      t.native.fd.status = fd.status;
      return nullptr;
    }
    fd = t.native.fd;
    if (!fm_open(fd, ctl.sys_level, kNativeOptions, 15, 15) || !fd.arb) {
      t.native.fd.status = fd.status;
      return nullptr;
    }
  }
  return fd.arb;
}

bool read_native(Translation& t, std::vector<uint8_t>& record, uint16_t* length) {
  // A variable-length record leaves the rest of the buffer blank.
  if (t.native.fd.var_len) std::memset(record.data(), ' ', record.size());
  if (read_next_into(t.native_file, record.data(), static_cast<uint16_t>(record.size()), length)) return true;
  if (t.native_file->status == kFmNotFound) return false;
  sys_err(kModule, __LINE__, "rdnxt_native_fi() - Cannot read NATIVE file\n");
  return false;
}

void report_faults(const record_faults& f, uint32_t record_no, const char* direction) {
  if (f.overflows)
    sys_err(kModule, __LINE__, "%s() - record %u: %u binary value(s) wider than their PORT columns", direction,
            record_no, f.overflows);
  if (f.bad) sys_err(kModule, __LINE__, "%s() - record %u: %u field(s) did not convert", direction, record_no, f.bad);
}

// ---- export ----

bool export_records(Translation& t) {
  std::vector<uint8_t> record(t.native.fd.rec_len ? t.native.fd.rec_len : 1, 0);
  std::string text;
  uint16_t length = 0;
  if (!start_at(t.native_file, 0, nullptr, 0)) return t.native_file->status == kFmNotFound;
  for (uint32_t n = 1; read_native(t, record, &length); ++n) {
    const record_faults f = t.stmt ? stmt_to_text(t.map, record, text) : record_to_text(t.map, record, text);
    report_faults(f, n, "native_to_port");
    if (!write_port_text(t.port, text)) {
      sys_err(kModule, __LINE__, "main() - Cannot write PORT file\n");
      return false;
    }
  }
  return t.native_file->status == kFmNotFound;
}

uint32_t export_file(Translation& t, bool with_structure) {
  t.native_file = mu_open_native(t);
  if (!t.native_file) {
    t.log(t.native.fd.status ? t.native.fd.status : kFmFileNotFound);
    return 1;
  }
  uint32_t status = 0;
  t.port = mu_create_port(t.id(), &status);
  if (!t.port || status == kFmAlreadyCreated) {
    t.log(status);
    return 0;
  }
  if (!build_map(t)) return 0;
  // A file without a field to carry has no text an import would take.
  if (t.map.text_len == 0) {
    sys_err(kModule, __LINE__, "Zero record len - PORT file");
    return 0;
  }
  const std::string header =
      encode_port_header({with_structure, std::string(file_name(t.id())), t.map.text_len});
  if (!write_from(t.port, reinterpret_cast<const uint8_t*>(header.data()), kPortHeaderLength)) {
    err_report(t.port->status, "Bad PORT HEADER write ", kModule, __LINE__);
    return 0;
  }
  if (with_structure && !mu_struct_to_port(t.id(), t.port, t.map, t.msg1, t.msg2)) return 0;
  return export_records(t) ? 1 : 0;
}

// ---- import ----

std::optional<port_header> read_header(Translation& t) {
  uint8_t bytes[kPortPiece];
  uint16_t length = 0;
  if (start_at(t.port, 0, nullptr, 0) && read_next_into(t.port, bytes, sizeof bytes, &length))
    if (auto h = decode_port_header(std::span<const uint8_t>(bytes, length))) return h;
  err_report(t.port->status, "Bad PORT HEADER read ", kModule, __LINE__);
  return std::nullopt;
}

// The dictionary must hold a compiled FILE record for a file re-created
// from it.
bool dictionary_file_compiled(Translation& t) {
  SysFileDesc d;
  const std::string_view appl = owner(t.id());
  if (!fd_file(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, mc_is_sys_ap(appl) ? "00" : field(t.id(), 7, 2)) ||
      !fm_open(d.fd, ctl.family_level, kScratchOptions, 15, 15) || !d.fd.arb) {
    t.log(kFmNoDesignFile);
    return false;
  }
  uint8_t file[kFile.size];
  const uint32_t status =
      dd_read(d.fd.arb, 0, reinterpret_cast<const uint8_t*>(file_name(t.id()).data()), 8, file, kFile.size, false);
  fm_close_or_report(d.fd.arb, 0, kModule, __LINE__);
  if (status) {
    t.log(kFmNoDesignFile);
    return false;
  }
  const size_t stamp = kFile.field("compile_stamp").offset;
  if (get_u32(file, stamp) == 0xFFFFFFFF || get_u32(file, stamp + 4) == 0xFFFFFFFF) {
    t.log(kFmNotCompiled);
    return false;
  }
  return true;
}

bool remove_old_file(Translation& t) {
  const std::string_view appl = owner(t.id());
  fdb fd = t.native.fd;
  if (appl != "0SA" && appl != "0LA" && file_name(t.id()) != "FILE    ") {
    if (fm_scratch(fd, kScratchOptions) || fd.status == kFmFileNotFound) return true;
    t.log(fd.status);
    return false;
  }
  if (!fm_open(fd, ctl.sys_level, kScratchOptions, 15, 15) || !fd.arb) {
    sys_err(kModule, __LINE__, "can't open SYS_ADM file before scratch");
    return false;
  }
  if (fm_close(fd.arb, kCloseRemoving)) return true;
  t.log(fd.arb->status);
  return false;
}

// Import mode 2: the file scratched and created anew, from the travelling
// structure when there is one. The text was checked whole before.
arb* mu_recreate_fi(Translation& t, const std::optional<TravellingStructure>& travelling) {
  if (t.native.fd.rec_len && !remove_old_file(t)) return nullptr;
  uint32_t options = fm_option::kKeepOpen | kNativeOptions;
  if (travelling) {
    if (!mu_write_struct(t.id(), *travelling)) return nullptr;
    if (!bld_native_fdb(&t.native, t.id(), kFromStructFile, t.msg1, t.msg2)) {
      t.log(t.native.fd.status);
      return nullptr;
    }
    // The STRUCT file just written is the file's structure.
    options |= fm_option::kNoStructFile;
  }
  fdb fd = t.native.fd;
  if (!fm_create(fd, ctl.sys_level, 0, options, 0, 15) || !fd.arb) {
    t.log(fd.status ? fd.status : kFmOtherError);
    return nullptr;
  }
  return fd.arb;
}

// Mode 2 needs a structure to create the file from: the travelling one, or
// the one the file has here (and, for a file of an application, a
// compiled FILE record in the dictionary).
bool can_recreate(Translation& t, const port_header& h) {
  if (!h.with_structure && !mc_is_sys_ap(owner(t.id())) && !dictionary_file_compiled(t)) return false;
  if (bld_native_fdb(&t.native, t.id(), kFromStructFile, t.msg1, t.msg2) || h.with_structure) return true;
  t.log(t.native.fd.status ? t.native.fd.status : kFmNoStructFile);
  return false;
}

void echo_unwritten(const std::string& text) {
  std::fprintf(stderr, "Portable record contains:\n%.79s\n%.79s\n", text.c_str(),
               text.size() > 79 ? text.c_str() + 79 : "");
  sys_err(kModule, __LINE__, "main() - Cannot write NATIVE file\n");
}

// Writes one record; mode 1 replaces a record with the same key.
bool store_record(Translation& t, const std::vector<uint8_t>& record, uint8_t mode) {
  const auto length = static_cast<uint16_t>(record.size());
  if (write_from(t.native_file, record.data(), length)) return true;
  if (mode != '1' && mode != 1) return false;
  std::vector<uint8_t> held(record);
  if (!read_by_record_key(t.native_file, 0, held.data(), length, arb_mode::kHold)) {
    err_report(t.native_file->status, "Bad NATIVE file read ", kModule, __LINE__);
    return false;
  }
  return rewrite_from(t.native_file, record.data(), length);
}

bool is_mode(uint8_t byte, int mode) { return byte == mode || byte == '0' + mode; }

// The bytes of one record's text through the map, into a record of zeros
// (so that no byte of the one before stays where no field lies).
record_faults convert_text(const Translation& t, const std::string& text, std::vector<uint8_t>& record) {
  std::fill(record.begin(), record.end(), 0);
  return t.stmt ? text_to_stmt(t.map, text, record) : text_to_record(t.map, text, record);
}

// The bytes a record must have for every field of the map to land in it.
size_t map_extent(const TranslationMap& map) {
  size_t extent = 1;
  for (const tme& e : map.entries) extent = std::max<size_t>(extent, size_t{e.native_offset} + e.native_len);
  return extent;
}

// What a look at every data record of the text found, before any is
// written: how many there are, and the numbers (from 1) of those whose
// text does not convert. False when the text cannot be read to its end.
struct TextCheck {
  uint32_t records = 0;
  std::vector<uint32_t> damaged;
};
std::optional<TextCheck> check_records(Translation& t) {
  TextCheck check;
  std::vector<uint8_t> record(t.native.fd.rec_len ? std::max<size_t>(t.native.fd.rec_len, map_extent(t.map))
                                                  : map_extent(t.map));
  std::string text;
  for (;;) {
    const port_read r = read_port_text(t.port, text, t.map.text_len);
    if (r == port_read::end) return check;
    if (r == port_read::bad) {
      sys_err(kModule, __LINE__, "rdnxt_port_fi() - Cannot read PORT file after record %u", check.records);
      return std::nullopt;
    }
    ++check.records;
    if (convert_text(t, text, record).bad) check.damaged.push_back(check.records);
  }
}

// Puts the PORT file back at its first data record.
bool rewind_to_records(Translation& t, const port_header& h) {
  if (!start_at(t.port, 0, nullptr, 0) || !skip_port_records(t.port, 1) ||
      (h.with_structure && !mu_rdnxt_struct(t.port, h.text_len))) {
    err_report(t.port->status, "Bad PORT file read ", kModule, __LINE__);
    return false;
  }
  return true;
}

// Writes the records whose text converts; those of check.damaged are left
// out, each costing only itself. The number of the others that could not
// be written (mode 0 stops at the first: it and those after it count).
uint32_t import_records(Translation& t, uint8_t mode, const TextCheck& check) {
  std::vector<uint8_t> record(t.native.fd.rec_len ? t.native.fd.rec_len : 1);
  std::string text;
  uint32_t unwritten = 0;
  size_t next_damaged = 0;
  for (uint32_t n = 1; n <= check.records; ++n) {
    if (read_port_text(t.port, text, t.map.text_len) != port_read::ok) {
      sys_err(kModule, __LINE__, "rdnxt_port_fi() - Cannot read PORT file\n");
      return unwritten + check.records - n + 1;
    }
    if (next_damaged < check.damaged.size() && check.damaged[next_damaged] == n) {
      ++next_damaged;
      continue;
    }
    const record_faults f = convert_text(t, text, record);
    report_faults(f, n, "port_to_native");
    if (!f.bad && store_record(t, record, mode)) continue;
    ++unwritten;
    if (is_mode(mode, 0)) return unwritten + check.records - n;
    echo_unwritten(text);
  }
  return unwritten;
}

// A refusal of the whole text: reported and logged, nothing was changed.
uint32_t refuse_text(const Translation& t, uint32_t status, const char* why) {
  sys_err(kModule, __LINE__, "PORT file of %.8s refused, nothing was changed: %s", file_name(t.id()).data(), why);
  t.log(status);
  return 0;
}

uint32_t import_file(Translation& t, uint8_t* structure_byte, uint8_t mode) {
  uint32_t status = 0;
  t.port = mu_open_port(t.id(), &status);
  if (!t.port) {
    t.log(status);
    return status == kFmFileNotFound ? 1 : 0;
  }
  const auto header = read_header(t);
  if (!header) return 0;
  *structure_byte = header->with_structure ? '1' : '0';
  const bool recreate = is_mode(mode, 2);
  // Everything the text holds is read and converted before anything is
  // changed: its structure, then each data record through the map.
  std::optional<TravellingStructure> travelling;
  if (header->with_structure) {
    travelling = mu_read_struct(t.port, header->text_len);
    if (!travelling) return refuse_text(t, kPortTextDamaged, "its structure does not convert");
  }
  if (recreate && !can_recreate(t, *header)) return 0;
  if (recreate && travelling && !is_stmt_file(t.id()) && !is_design_element_file(t.id())) {
    t.stmt = false;
    t.map = travelling_map(*travelling);
  } else if (!build_map(t)) {
    return 0;
  }
  if (t.map.text_len == 0) {
    sys_err(kModule, __LINE__, "Zero record len - PORT file");
    return 0;
  }
  // The text of a record is what the map of the file here says; a PORT
  // file written for another layout is refused before any record is read.
  if (header->text_len != t.map.text_len) {
    sys_err(kModule, __LINE__, "PORT file text length %u, the file's map %u", header->text_len, t.map.text_len);
    t.log(kFmRecordLength);
    return 0;
  }
  const auto check = check_records(t);
  if (!check) return refuse_text(t, kPortTextDamaged, "its records cannot be read to the end");
  // A file made anew from a damaged text would lose, besides the damaged
  // records, the versions the old file holds of them: it stays as it is
  // (mode 1 takes the sound records into it).
  if (recreate && !check->damaged.empty())
    return refuse_text(t, kPortTextDamaged, ("record " + std::to_string(check->damaged.front()) + " and " +
                                           std::to_string(check->damaged.size() - 1) + " more do not convert")
                                              .c_str());
  if (!rewind_to_records(t, *header)) return 0;
  if (recreate) {
    t.native_file = mu_recreate_fi(t, travelling);
    if (!t.native_file) return 0;
  } else {
    t.native_file = mu_open_native(t);
    if (!t.native_file) {
      t.log(t.native.fd.status ? t.native.fd.status : kFmFileNotFound);
      return 1;
    }
  }
  // Records left out make the translation a failure; the damaged ones are
  // named in its log (those that could not be written were reported).
  const bool whole = import_records(t, mode, *check) == 0 && check->damaged.empty();
  if (!check->damaged.empty()) t.log(kPortTextDamaged);
  if (header->with_structure && !mu_port_to_struct(t.id(), t.map, t.msg1, t.msg2)) return 0;
  return whole ? 1 : 0;
}

}  // namespace

uint32_t MU_INIT() {
  // The statement maps are built once, from the operand layouts in force.
  (void)stmt_operand_map(0);
  return 1;
}

uint32_t MU_XLATE(pcb*, std::span<uint8_t, kPortRequestSize> request, arb* msg1, arb* msg2) {
  Translation t;
  std::memset(t.id_bytes.data(), ' ', t.id_bytes.size());
  std::memcpy(t.id_bytes.data(), request.data(), kRequestDirection);
  t.msg1 = msg1;
  t.msg2 = msg2;
  if (msg1 && !start_log(t)) return 0;
  if (request[kRequestDirection] == '1')
    return import_file(t, &request[kRequestStructure], request[kRequestMode]);
  return export_file(t, request[kRequestStructure] == '1');
}

}  // namespace vorn
