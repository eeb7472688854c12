#include "compiler/loader/em_verify.h"

#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

std::FILE* verify_log = nullptr;
arb* appl_file = nullptr;

constexpr uint32_t kNoStamp = 0xFFFFFFFF;

void log_line(const CompiledProcess& em, const char* format, std::string_view a = {}, int x = 0, int y = 0) {
  if (!verify_log) return;
  const std::string_view name = em.text("name");
  std::fprintf(verify_log, "%.*s - ", static_cast<int>(name.size()), name.data());
  std::fprintf(verify_log, format, static_cast<int>(a.size()), a.data(), x, y);
  std::fputc('\n', verify_log);
  std::fflush(verify_log);
}

bool stamps_equal(const uint8_t* a, size_t a_off, const uint8_t* b, size_t b_off) {
  return get_u32(a, a_off) == get_u32(b, b_off) && get_u32(a, a_off + 4) == get_u32(b, b_off + 4);
}

// A design file of an application, open for one verification.
class DesignFile {
 public:
  DesignFile(bool (*describe)(fdb&, KeyArray, SegArray, std::string_view, std::string_view), std::string_view appl,
             std::string_view ver) {
    if (describe(d_.fd, KeyArray(d_.keys), SegArray(d_.segs), appl, ver) &&
        fm_open(d_.fd, ctl.sys_level, fm_option::kSystemOwn, 1, 15))
      access_ = d_.fd.arb;
  }
  ~DesignFile() {
    if (access_ && !fm_close(access_, 0)) sys_err("PL", __LINE__, "design file close failed");
  }
  DesignFile(const DesignFile&) = delete;
  DesignFile& operator=(const DesignFile&) = delete;
  explicit operator bool() const { return access_ != nullptr; }
  // The record of a key 0 value into out.
  bool read(const uint8_t* key, uint16_t key_length, uint8_t* out, uint16_t size) {
    return read_by_key(access_, 0, key, key_length, out, size);
  }

 private:
  SysFileDesc d_{};
  arb* access_ = nullptr;
};

// The records of a sub-file that belong to one application (its first
// bytes at appl_offset), each handed to check until it answers false.
template <typename Check>
bool each_of_application(arb* sub, uint16_t rec_len, size_t appl_offset, std::string_view appl, Check check) {
  if (!sub) return true;
  if (!start_at(sub, 0, nullptr, 0)) return sub->status == kFmNotFound || sub->status == 0;
  std::vector<uint8_t> record(rec_len);
  uint16_t length = 0;
  while (read_next_into(sub, record.data(), rec_len, &length)) {
    if (std::memcmp(record.data() + appl_offset, appl.data(), 3) != 0) continue;
    if (!check(record.data())) return false;
  }
  return true;
}

// One kind of thing a process takes from an application, checked against
// the application's design file: the sub-file holding them, the design file
// and its record, where the name and the stamp lie on each side, and the
// log lines for a missing design file and for a change.
struct UsedPart {
  SubFile sub;
  bool (*describe)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);
  const char* no_file;
  const char* changed;
  const RecordLayout& record;  // the sub-file's
  size_t appl_at, name_at, name_length, stamp_at;
  const RecordLayout& design;  // the design record's
  size_t design_stamp_at;
  int key_type;  // the design key's leading process type, -1 for none
};

const UsedPart kUsedParts[] = {
    {SubFile::FI, fd_file, "NO DFI FILE(%.*s)", "DFI changed (%.*s)", kCfi, cfi_fdb_field("appl").offset,
     cfi_fdb_field("name").offset, 8, kCfi.field("area_stamp").offset, kFile, kFile.field("area_stamp").offset, -1},
    {SubFile::FL, fd_element, "NO DELEM FILE(%.*s)", "WRK changed (%.*s)", kCfld, 0, kCfld.field("name").offset, 22,
     kCfld.field("def_stamp").offset, kElement, kElement.field("def_stamp").offset, -1},
    {SubFile::LI, fd_process, "NO PROC FILE(%.*s)", "SUBR changed (%.*s)", kClib, 0, kClib.field("name").offset, 30,
     kClib.field("stamp").offset, kProcess, kProcess.field("mod_stamp").offset, 6 /* Subroutine */},
};

bool part_unchanged(CompiledProcess& em, const UsedPart& part, std::string_view appl, std::string_view ver) {
  arb* sub = em.sub(part.sub);
  if (!sub) return true;
  DesignFile design(part.describe, appl, ver);
  if (!design) return log_line(em, part.no_file, appl), false;
  std::vector<uint8_t> rec(part.design.size);
  return each_of_application(sub, static_cast<uint16_t>(part.record.size), part.appl_at, appl, [&](const uint8_t* r) {
    uint8_t key[31];
    size_t length = 0;
    if (part.key_type >= 0) key[length++] = static_cast<uint8_t>(part.key_type);
    std::memcpy(key + length, r + part.name_at, part.name_length);
    length += part.name_length;
    if (design.read(key, static_cast<uint16_t>(length), rec.data(), static_cast<uint16_t>(rec.size())) &&
        stamps_equal(r, part.stamp_at, rec.data(), part.design_stamp_at))
      return true;
    log_line(em, part.changed, std::string_view(reinterpret_cast<const char*>(r + part.name_at), part.name_length));
    return false;
  });
}

// What the process uses of one application whose dictionary stamp changed:
// true when every file, work field and subroutine is unchanged.
bool uses_unchanged(CompiledProcess& em, std::string_view appl, std::string_view ver) {
  for (const UsedPart& part : kUsedParts)
    if (!part_unchanged(em, part, appl, ver)) return false;
  return true;
}

// Checks each "AP" record; a record whose application is unchanged in
// what the process uses takes the APPL record's stamp and asks for a
// re-save. False when the process is out of date.
bool applications_unchanged(CompiledProcess& em) {
  arb* ap = em.sub(SubFile::AP);
  if (!ap) return true;
  // The records are collected first: stamps are renewed by rewriting them.
  std::vector<std::array<uint8_t, kCap.size>> caps;
  if (!start_at(ap, 0, nullptr, 0)) {
    sys_err("PL", __LINE__, "verify_em() - CAP start failed");
    return false;
  }
  std::array<uint8_t, kCap.size> r{};
  uint16_t length = 0;
  while (read_next_into(ap, r.data(), kCap.size, &length)) caps.push_back(r);
  if (ap->status != kFmNotFound) {
    sys_err("PL", __LINE__, "verify_em() - CAP rdnxt failed");
    return false;
  }
  const size_t stamp_at = kCap.field("dict_stamp").offset;
  const size_t appl_stamp_at = kAppl.field("dict_stamp").offset;
  for (auto& cap : caps) {
    const std::string_view appl = field_text(cap.data(), kCap.field("application"));
    const std::string_view ver = field_text(cap.data(), kCap.field("version"));
    const bool none_then = get_u32(cap.data(), stamp_at) == kNoStamp && get_u32(cap.data(), stamp_at + 4) == kNoStamp;
    std::array<uint8_t, kAppl.size> appl_rec{};
    if (!pl_read_appl(appl, ver, appl_rec.data())) {
      if (none_then) continue;
      return log_line(em, "OLD AP %.*s", appl), false;
    }
    if (none_then) return log_line(em, "NEW AP %.*s", appl), false;
    if (stamps_equal(cap.data(), stamp_at, appl_rec.data(), appl_stamp_at)) continue;
    if (!uses_unchanged(em, appl, ver)) return false;
    std::memcpy(cap.data() + stamp_at, appl_rec.data() + appl_stamp_at, 8);
    uint8_t key[3];
    std::memcpy(key, cap.data(), 3);
    uint8_t held[kCap.size];
    if (!read_by_key(ap, 0, key, 3, held, kCap.size, arb_mode::kHold) || !rewrite_from(ap, cap.data(), kCap.size)) {
      sys_err("PL", __LINE__, "verify_em() - CAP rewrite failed");
      return false;
    }
    em.status = kEmStatusResave;
  }
  return true;
}

}  // namespace

bool open_verify_log(const std::string& path) {
  close_verify_log();
  if (path.empty()) return true;
  verify_log = std::fopen(path.c_str(), "we");
  return verify_log != nullptr;
}

void close_verify_log() {
  if (verify_log) std::fclose(verify_log);
  verify_log = nullptr;
}

bool pl_read_appl(std::string_view appl, std::string_view ver, uint8_t* out) {
  if (!appl_file) {
    SysFileDesc d{};
    if (!fd_appl(d.fd, KeyArray(d.keys), SegArray(d.segs))) return false;
    if (!fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 1, 15)) return false;
    appl_file = d.fd.arb;
  }
  uint8_t key[5];
  std::memset(key, ' ', sizeof key);
  std::memcpy(key, appl.data(), std::min<size_t>(appl.size(), 3));
  std::memcpy(key + 3, ver.data(), std::min<size_t>(ver.size(), 2));
  return read_by_key(appl_file, 0, key, sizeof key, out, static_cast<uint16_t>(kAppl.size));
}

void pl_close_appl() {
  if (appl_file) fm_close_or_report(appl_file, 0, "PL", __LINE__);
  appl_file = nullptr;
}

bool verify_em(CompiledProcess& em, uint8_t invoc_type, const uint8_t* dproc) {
  em.status = 0;
  const uint8_t version = em.block[kEmControl.field("format_version").offset];
  std::array<uint8_t, kAppl.size> appl_rec{};
  const bool have_appl = pl_read_appl(em.text("application"), em.text("version"), appl_rec.data());
  if (version != kEmFormatVersion) {
    log_line(em, "BAD Version (%.*s%d:%d)", {}, version, kEmFormatVersion);
    if (!have_appl) {
      const std::string_view appl = em.text("application");
      sys_err("PL", __LINE__, "This engine is not compatible with this application (%.*s) (%d,%d)",
              static_cast<int>(appl.size()), appl.data(), kEmFormatVersion, version);
    }
    return false;
  }
  if (invoc_type == 0 && em.use_count != 0) return true;
  if (!have_appl || appl_rec[kAppl.field("no_verify").offset] == 'Y') return true;
  if (!stamps_equal(em.block.data(), kEmControl.field("mod_stamp").offset, dproc, kProcess.field("mod_stamp").offset)) {
    log_line(em, "Process Modified");
    return false;
  }
  if (!applications_unchanged(em)) return false;
  if (em.status == kEmStatusResave) {
    log_line(em, "RESAVE");
    return false;
  }
  return true;
}

}  // namespace vorn
