// Writing, reading and loading a query's session file.
#include "runtime/types/query/query_session_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/loader/em_file.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/startup_seams.h"
#include "core/system_files.h"
#include "files/front/file_close.h"
#include "files/front/file_copies.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/data_areas.h"
#include "runtime/process/file_error.h"
#include "runtime/process/pcf_scope.h"
#include "runtime/process/process_types.h"
#include "runtime/types/query/pending_queries.h"
#include "runtime/types/query/query_files.h"

namespace vorn {

namespace {

constexpr const char* kModule = "QP";
constexpr uint16_t kRecordMax = 32767;
constexpr uint8_t kFullAccess = 15, kReadOnly = 1;
constexpr uint32_t kClassUnit = 1000000;
constexpr uint8_t kKindField = 0, kKindFileSlot = 1, kKindWork = 2, kKindRecordCopy = 3;
constexpr uint32_t kTemporaryFile = 0x1;  // open parameter: a file of its class's owner
constexpr uint32_t kMsgSessionNotCreated = 300230;  // "The session file cannot be created."

void put_text_at(uint8_t* out, size_t at, std::string_view text, size_t width) {
  std::memset(out + at, ' ', width);
  std::memcpy(out + at, text.data(), std::min(text.size(), width));
}

std::string text_at(const uint8_t* bytes, size_t at, size_t width) {
  return std::string(reinterpret_cast<const char*>(bytes) + at, width);
}

// One own area of the process: where it is, how long, which kind.
struct OwnArea {
  const uint8_t* entry = nullptr;
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  uint8_t kind = 0;
  uint32_t ira = 0;
};

uint8_t entry_kind(const uint8_t* e) { return e[kDlf.field("type").offset]; }
uint8_t entry_class(const uint8_t* e) { return e[kDlf.field("class").offset]; }

bool is_written(uint8_t kind) {
  return kind == kKindField || kind == kKindFileSlot || kind == kKindWork || kind == kKindRecordCopy;
}

// The areas a session file holds, in data-list order, each once: an
// area's extent is what its entries reach. Every area of the process
// counts as its own, shared ones too: the reader sets the query up as the
// owner of all its areas, so the records line up only when the writer
// leaves none out.
std::vector<OwnArea> own_areas(const ProcessControl& p) {
  std::vector<OwnArea> out;
  const CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  if (!em) return out;
  using Group = std::tuple<uint8_t, std::string, uint32_t, uint8_t>;
  std::map<Group, size_t> seen;
  for (uint32_t i = 1; i <= em->data_list_count(); ++i) {
    const uint8_t* e = em->data_list_entry(i);
    if (!e || !is_written(entry_kind(e))) continue;
    const Group g{entry_class(e), text_at(e, kDlf.field("application").offset, 3),
                  get_u32(e, kDlf.field("area_no").offset), entry_kind(e)};
    const uint32_t offset = get_u32(e, kDlf.field("offset").offset);
    const uint32_t reach = offset + get_u32(e, kDlf.field("length").offset);
    const uint32_t ira = get_u32(e, kDlf.field("ira").offset);
    uint8_t* at = p.area(ira);
    auto found = seen.find(g);
    if (found == seen.end()) {
      seen.emplace(g, out.size());
      out.push_back({e, at ? at - offset : nullptr, reach, entry_kind(e), ira});
      continue;
    }
    OwnArea& area = out[found->second];
    area.size = std::max(area.size, reach);
    if (!area.bytes && at) area.bytes = at - offset;
  }
  return out;
}

// The compiled file record whose file slot the entry is.
bool file_slot_identity(const ProcessControl& p, const OwnArea& area, SessionIdentity& out) {
  arb* files = p.em ? compiled_of(p.em)->file_records : nullptr;
  if (!files || !start_at(files, 0, nullptr, 0)) return false;
  const uint8_t* e = area.entry;
  const uint32_t code = entry_class(e) * kClassUnit + get_u32(e, kDlf.field("area_no").offset);
  std::array<uint8_t, kCfi.size> cfi{};
  uint16_t length = 0;
  while (read_next_into(files, cfi.data(), kCfi.size, &length)) {
    if (get_u32(cfi.data(), kCfi.field("control_area").offset) != code ||
        std::memcmp(cfi.data() + cfi_fdb_field("appl").offset, e + kDlf.field("application").offset, 3) != 0)
      continue;
    std::memcpy(out.data(), cfi.data(), out.size());
    const uint32_t options = get_u32(cfi.data(), cfi_fdb_field("options").offset);
    if ((options & kTemporaryFile) && area.ira < p.create_levels.size())
      put_u32(out.data(), 0, p.create_levels[area.ira]);
    return true;
  }
  return false;
}

bool write_record(arb* file, const uint8_t* bytes, size_t length, const char* failure) {
  if (length == 0) return true;
  if (length <= kRecordMax && write_from(file, bytes, static_cast<uint16_t>(length))) return true;
  err_report(length > kRecordMax ? kFmOtherError : file->status, failure, kModule, __LINE__);
  return false;
}

bool write_areas(const ProcessControl& p, arb* file) {
  for (const OwnArea& area : own_areas(p)) {
    if (area.kind == kKindFileSlot) {
      SessionIdentity id{};
      if (!file_slot_identity(p, area, id)) {
        sys_err(kModule, __LINE__, "can't find qfi cfi");
        return false;
      }
      if (!write_record(file, id.data(), id.size(), "SUSPEND write failed")) return false;
      continue;
    }
    // An area the set-up gave no bytes is saved as zeros: the reader
    // counts one record per area.
    std::vector<uint8_t> bytes(std::max<uint32_t>(area.size, 1), 0);
    if (area.bytes) std::memcpy(bytes.data(), area.bytes, area.size);
    if (!write_record(file, bytes.data(), bytes.size(), "SUSPEND write failed")) return false;
  }
  return true;
}

SessionHeader header_of(const ProcessControl& p, uint32_t passed_count, uint32_t passed_length) {
  SessionHeader h;
  h.application = std::string(p.app());
  h.process = std::string(p.proc_name());
  h.type = kProcQuery;
  if (p.em) {
    h.stamp[0] = get_u32(p.em->control, kEmControl.field("name_stamp").offset);
    h.stamp[1] = get_u32(p.em->control, kEmControl.field("name_stamp").offset + 4);
  }
  h.source_application = text_at(p.request, kInvocReq.field("sort_appl").offset, 3);
  h.source_name = text_at(p.request, kInvocReq.field("sort_name").offset, 30);
  h.source_option = p.request[kInvocReq.field("query_option").offset];
  h.source_mode = p.request[kInvocReq.field("query_mode").offset];
  h.passed_count = passed_count;
  h.passed_length = passed_length;
  // The PROCESS record's tagged-query byte, as the compile keeps it (1 or
  // "1").
  const uint8_t tagged = p.em ? p.em->control[kEmControl.field("process_byte_383").offset] : 0;
  h.tagged = tagged == 1 || tagged == '1';
  if (p.has_profile) {
    const auto at = kProfile.field("profile");
    h.profile = text_at(p.profile.data(), at.offset, std::min<size_t>(at.length, 30));
  }
  return h;
}

// The level that owns the process's query files: where its readers look.
uint32_t query_files_level(const ProcessControl& p) {
  const QueryFileSet f = query_files_of(p);
  SessionIdentity id{};
  if (f.qparm && fm_file_info(f.qparm, &id)) return get_u32(id.data(), 0);
  return p.pool_level;
}

bool process_name_stamp(std::string_view appl, std::string_view ver, std::string_view process, uint32_t stamp[2]) {
  SysFileDesc d{};
  if (!fd_process(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver)) return false;
  if (!fm_open(d.fd, ctl.cur_level, fm_option::kSystemOwn, kReadOnly, kFullAccess)) return false;
  std::array<uint8_t, kProcess.size> record{};
  put_uint(record.data(), kProcess.field("proc_type"), kProcQuery);
  put_text(record.data(), kProcess.field("proc_name"), process);
  const bool found = read_by_record_key(d.fd.arb, 0, record.data(), kProcess.size);
  fm_close_or_report(d.fd.arb, 0, kModule, __LINE__);
  if (!found) return false;
  stamp[0] = get_u32(record.data(), kProcess.field("name_stamp").offset);
  stamp[1] = get_u32(record.data(), kProcess.field("name_stamp").offset + 4);
  return true;
}

void describe_session(fdb& fd, std::string_view appl, std::string_view ver, const uint32_t stamp[2], uint32_t level) {
  fd_init(fd, kMemoryFile, kRecordMax, 1, nullptr, 0);
  // Its records are written once, most a few hundred bytes: each image holds
  // its record only, not the 32 KB a record may reach.
  fd.exact_images = 1;
  const std::array<char, 8> name = pl_gen_nam(stamp[0], stamp[1]);
  fd_name(fd, appl, ver, std::string_view(name.data(), name.size()), kDirSess);
  fd.first_word = level;
}

// Creates the session file afresh. A file that cannot be created ends the
// process with the error display: the readers of the query would otherwise
// build their result from the query's defaults, or from an older session
// file, and show it as this run's.
arb* create_session_file(ProcessControl& p, fdb& fd) {
  // A session file left behind that cannot be scratched is reported; the
  // create then tells whether the query can be saved at all.
  if (!fm_scratch(fd, kSessionOpen) && fd.status != kFmFileNotFound)
    err_report(fd.status, "can't scratch suspend file", kModule, __LINE__);
  if (!fm_create(fd, fd.first_word, 0, kSessionCreate, kFullAccess, 0))
    pi_file_err(p, fd, kMsgSessionNotCreated, fd.status);
  return fd.arb;
}

bool write_session(ProcessControl& p, arb* file) {
  std::vector<uint8_t> targets, values;
  if (p.em && !pi_passed_fields(p, targets, values)) targets.clear(), values.clear();
  const uint32_t count = static_cast<uint32_t>(targets.size() / session_header::kPassedTargetSize);
  const auto header = encode_session_header(header_of(p, count, static_cast<uint32_t>(values.size())));
  if (!write_record(file, header.data(), header.size(), "SUSPEND write failed")) return false;
  if (count) {
    if (!write_record(file, values.data(), values.size(), "can't write constraint record")) return false;
    if (!write_record(file, targets.data(), targets.size(), "can't write cdb record")) return false;
  }
  return write_areas(p, file);
}

// Read in place: the records are copied out at once, and a short one need
// not be padded to the file's record length (32,767 bytes) first.
bool next_record(arb* file, std::vector<uint8_t>& out, const char* failure) {
  uint16_t length = 0;
  const uint8_t* record = read_next_in_place(file, &length);
  if (!record) {
    err_report(fm_absent(file->status) ? kFmNotFound : file->status, failure, kModule, __LINE__);
    return false;
  }
  out.assign(record, record + length);
  return true;
}

}  // namespace

std::array<uint8_t, session_header::kSize> encode_session_header(const SessionHeader& h) {
  using namespace session_header;
  std::array<uint8_t, kSize> r{};
  put_text_at(r.data(), kApplication, h.application, 3);
  put_text_at(r.data(), kName, h.process, 30);
  r[kType] = h.type;
  put_u32(r.data(), kStamp, h.stamp[0]);
  put_u32(r.data(), kStamp + 4, h.stamp[1]);
  put_text_at(r.data(), kSourceApplication, h.source_application, 3);
  put_text_at(r.data(), kSourceName, h.source_name, 30);
  r[kSourceOption] = h.source_option;
  r[kSourceMode] = h.source_mode;
  put_u32(r.data(), kPassedCount, h.passed_count);
  put_u32(r.data(), kPassedLength, h.passed_length);
  r[kTagged] = h.tagged ? 1 : 0;
  put_text_at(r.data(), kProfileName, h.profile, 30);
  return r;
}

bool decode_session_header(const uint8_t* bytes, size_t length, SessionHeader& h) {
  using namespace session_header;
  if (!bytes || length != kSize) return false;
  h.application = text_at(bytes, kApplication, 3);
  h.process = text_at(bytes, kName, 30);
  h.type = bytes[kType];
  h.stamp[0] = get_u32(bytes, kStamp);
  h.stamp[1] = get_u32(bytes, kStamp + 4);
  h.source_application = text_at(bytes, kSourceApplication, 3);
  h.source_name = text_at(bytes, kSourceName, 30);
  h.source_option = bytes[kSourceOption];
  h.source_mode = bytes[kSourceMode];
  h.passed_count = get_u32(bytes, kPassedCount);
  h.passed_length = get_u32(bytes, kPassedLength);
  h.tagged = bytes[kTagged] == 1;
  h.profile = text_at(bytes, kProfileName, 30);
  return true;
}

fdb session_file_of(const SessionIdentity& identity) {
  fdb fd;
  fd_init(fd, kMemoryFile, kRecordMax, 1, nullptr, 0);
  std::array<uint8_t, kFdbImageSize> image{};
  encode_fdb(fd, image);
  std::memcpy(image.data(), identity.data(), identity.size());
  fdb out = decode_fdb(image);
  // Only a session file: whatever the identification says, the file is a
  // memory file of the session directory.
  out.kind = kMemoryFile;
  out.dir_kind = kDirSess;
  out.keys = nullptr;
  out.key_count = 0;
  out.var_len = 1;
  out.rec_len = kRecordMax;
  return out;
}

bool is_session_identity(const SessionIdentity& identity) {
  std::array<uint8_t, kFdbImageSize> image{};
  std::memcpy(image.data(), identity.data(), identity.size());
  const fdb fd = decode_fdb(image);
  const auto is = [](const char* field, size_t size, std::string_view text) {
    return std::string_view(field, size) == text;
  };
  const auto printable = [](const char* field, size_t size) {
    return std::all_of(field, field + size, [](char c) { return c >= ' ' && c <= '~'; });
  };
  return is(fd.appl, 3, "0AD") && is(fd.ver, 2, "00") && is(fd.db, 3, "   ") && fd.dir_kind == kDirSess &&
         printable(fd.name, 8) && !is(fd.name, 8, "        ") && printable(fd.targ_appl, 3) && printable(fd.targ_ver, 2);
}

bool describe_query_session_file(fdb& fd, std::string_view application, std::string_view version,
                                 std::string_view process, uint32_t level) {
  uint32_t stamp[2];
  if (!process_name_stamp(application, version, process, stamp)) return false;
  describe_session(fd, application, version, stamp, level);
  return true;
}

bool qp_suspend(ProcessControl& p) {
  if (!p.em) return false;
  const uint32_t stamp[2] = {get_u32(p.em->control, kEmControl.field("name_stamp").offset),
                             get_u32(p.em->control, kEmControl.field("name_stamp").offset + 4)};
  fdb fd;
  describe_session(fd, p.app(), p.ver(), stamp, query_files_level(p));
  arb* file = create_session_file(p, fd);
  SessionIdentity id{};
  fd_identity(fd, id);
  const bool written = add_pending_query(id) && write_session(p, file);
  if (written && fm_close(file, 0)) return true;
  if (written) err_report(file->status, "SUSPEND close failed", kModule, __LINE__);
  // Half a session file would give the readers half the query's areas.
  if (!fm_close(file, arb_mode::kRemoveFile)) err_report(file->status, "SUSPEND close failed", kModule, __LINE__);
  (void)remove_pending_query(id);
  return false;
}

bool read_query_session(arb* file, QuerySession& out) {
  std::vector<uint8_t> record;
  if (!next_record(file, record, "suspend header read failed")) return false;
  if (!decode_session_header(record.data(), record.size(), out.header)) {
    err_report(kFmOtherError, "suspend header read failed", kModule, __LINE__);
    return false;
  }
  if (out.header.passed_count) {
    if (!next_record(file, out.passed_values, "suspend cns read failed")) return false;
    if (!next_record(file, out.passed_targets, "suspend cdb read failed")) return false;
    if (out.passed_values.size() != out.header.passed_length ||
        out.passed_targets.size() != size_t{out.header.passed_count} * session_header::kPassedTargetSize) {
      err_report(kFmOtherError, "suspend cdb read failed", kModule, __LINE__);
      return false;
    }
  }
  uint16_t length = 0;
  while (const uint8_t* record = read_next_in_place(file, &length)) out.areas.emplace_back(record, record + length);
  if (fm_absent(file->status)) return true;
  err_report(file->status, "read suspend", kModule, __LINE__);
  return false;
}

bool query_session_pending(uint32_t level, std::string_view application, std::string_view version,
                           std::string_view process) {
  fdb fd;
  if (!describe_query_session_file(fd, application, version, process, level)) return false;
  SessionIdentity id{};
  fd_identity(fd, id);
  return is_pending_query(id);
}

bool load_query_session(uint32_t level, std::string_view application, std::string_view version,
                        std::string_view process, QuerySession& out) {
  fdb fd;
  if (!describe_query_session_file(fd, application, version, process, level)) return false;
  SessionIdentity id{};
  fd_identity(fd, id);
  (void)remove_pending_query(id);
  if (!fm_open(fd, ctl.cur_level, kSessionOpen, kFullAccess, kFullAccess)) return false;
  const bool read = read_query_session(fd.arb, out);
  // Loaded once: the next reader of a query prepared again gets the new one.
  if (!fm_close(fd.arb, arb_mode::kRemoveFile)) err_report(fd.status, "can't scratch SUSPEND file", kModule, __LINE__);
  return read;
}

void restore_session_areas(ProcessControl& p, const QuerySession& session) {
  // Only a session of this very process: another build of it may lay its
  // areas out otherwise.
  if (!p.em || session.header.type != kProcQuery ||
      session.header.stamp[0] != get_u32(p.em->control, kEmControl.field("name_stamp").offset) ||
      session.header.stamp[1] != get_u32(p.em->control, kEmControl.field("name_stamp").offset + 4))
    return;
  const std::vector<OwnArea> areas = own_areas(p);
  if (areas.size() != session.areas.size()) {
    sys_err(kModule, __LINE__, "load_suspend() - %zu areas saved for %zu", session.areas.size(), areas.size());
    return;
  }
  for (size_t n = 0; n < areas.size(); ++n) {
    const OwnArea& area = areas[n];
    const std::vector<uint8_t>& saved = session.areas[n];
    if (area.kind == kKindFileSlot || !area.bytes) continue;
    std::memcpy(area.bytes, saved.data(), std::min<size_t>(saved.size(), area.size));
  }
}

void register_query_sessions() {
  startup_seams.qp_create_pend = [] { (void)qp_create_pend(); };
}

void add_parents_pending_queries(ProcessControl& p) {
  if (p.parent) qp_add_pend(p.pool_level, p.parent->pool_level);
}

}  // namespace vorn
