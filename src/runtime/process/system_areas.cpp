#include "runtime/process/system_areas.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/system_records.h"
#include "runtime/process/database_settings.h"
#include "runtime/process/system_lookups.h"
#include "session/system_params.h"

namespace vorn {

namespace {

constexpr uint8_t kDetachedDefaultMode = 0xFF;
constexpr uint8_t kNotChecked = 2;
constexpr uint8_t kNoCode = 0xFF;
constexpr size_t kDbTextLength = 30;
constexpr size_t kDbTextSource[] = {38, 68, 98, 8};
constexpr char kDesignAppl[] = "0AD";
constexpr char kServiceAppl[] = "0LA";  // the system processes that work for their invoker

bool blank(const uint8_t* text, size_t n) { return std::all_of(text, text + n, [](uint8_t c) { return c == ' '; }); }

// What makes a value of a record count: its kind.
enum class Test : uint8_t { word_not_zero, code_not_ff, not_blank };

struct PrintValue {
  size_t area_offset;
  size_t width;
  size_t user, appl, sysparm;  // the value's offset in each record
  Test test;
};

// The print request's values and where the three records hold them.
constexpr PrintValue kPrintValues[] = {
    {16, 2, 274, 50, 110, Test::word_not_zero},  {60, 1, 273, 49, 109, Test::code_not_ff},
    {49, 1, 272, 48, 108, Test::code_not_ff},    {18, 1, 271, 47, 107, Test::not_blank},
    {61, 1, 268, 44, 104, Test::not_blank},      {62, 1, 269, 45, 105, Test::not_blank},
    {319, 1, 270, 46, 106, Test::not_blank},     {19, 10, 296, 72, 132, Test::not_blank},
    {29, 10, 286, 62, 122, Test::not_blank},     {39, 10, 306, 82, 142, Test::not_blank},
    {50, 10, 276, 52, 112, Test::not_blank},     {328, 2, 322, 98, 158, Test::word_not_zero},
    {330, 1, 319, 95, 155, Test::not_blank},     {628, 1, 318, 94, 154, Test::not_blank},
    {331, 10, 344, 120, 180, Test::not_blank},   {341, 10, 334, 110, 170, Test::not_blank},
    {351, 10, 354, 130, 190, Test::not_blank},   {361, 1, 320, 96, 156, Test::code_not_ff},
    {372, 1, 321, 97, 157, Test::code_not_ff},   {362, 10, 324, 100, 160, Test::not_blank},
};

bool sets(const uint8_t* value, const PrintValue& v) {
  switch (v.test) {
    case Test::word_not_zero: return get_u16(value, 0) != 0;
    case Test::code_not_ff: return value[0] != kNoCode;
    case Test::not_blank: return !blank(value, v.width);
  }
  return false;
}

const uint8_t* em_bytes(const ProcessControl& p) { return p.em ? p.em->control : nullptr; }

void fill_identity(ProcessControl& p) {
  if (uint8_t* user = system_area(p, sysarea::kUserId, 3); user && blank(user, 3)) std::memcpy(user, ctl.user_id, 3);
  if (uint8_t* process = system_area(p, sysarea::kProcess, sysarea::kProcArgument + 4)) {
    std::memcpy(process + sysarea::kProcAppl, p.request + req::kApplication, 3);
    std::memcpy(process + sysarea::kProcVer, p.request + req::kVersion, 2);
    process[sysarea::kProcType] = p.proc_type();
    std::memcpy(process + sysarea::kProcName, p.request + req::kName, 30);
    std::memcpy(process + sysarea::kProcArgument, p.request + kInvocReq.field("argument").offset, 4);
  }
  const uint8_t* em = em_bytes(p);
  if (!em) return;
  const bool has_pcf = !blank(em + kEmControl.field("primary_appl").offset, 3);
  if (uint8_t* options = system_area(p, sysarea::kOptions, 2); options && has_pcf) {
    const uint8_t first = em[kEmControl.field("process_byte_177").offset];
    const uint8_t second = em[kEmControl.field("process_byte_178").offset];
    if (first != ' ') options[0] = first;
    if (second != ' ') options[1] = second;
  }
  if (uint8_t* flag = system_area(p, sysarea::kProcessFlag, 1))
    flag[0] = em[kEmControl.field("process_byte_89").offset];
}

// The database area follows the requested database.
void fill_database(ProcessControl& p, uint8_t* request, const uint8_t* user) {
  uint8_t* area = system_area(p, sysarea::kDatabase, sysarea::kWorkVer + 2);
  if (!area) return;
  const uint8_t* wanted = request + sysarea::kRequestedDb;
  if (std::memcmp(area + sysarea::kCurrentDb, wanted, 3) != 0) {
    std::memcpy(area + sysarea::kCurrentDb, wanted, 3);
    if (blank(wanted, 3)) {
      std::memset(area + sysarea::kDbTexts, ' ', 4 * kDbTextLength);
    } else if (const uint8_t* db = pi_get_db(std::string_view(reinterpret_cast<const char*>(wanted), 3))) {
      for (size_t i = 0; i < 4; ++i)
        std::memcpy(area + sysarea::kDbTexts + i * kDbTextLength, db + kDbTextSource[i], kDbTextLength);
    } else {
      sys_err("PISHR", __LINE__, "init_pdf() - invalid database");
    }
  }
  uint8_t control = kNotChecked;
  const std::string_view db(reinterpret_cast<const char*>(area + sysarea::kCurrentDb), 3);
  if (!mc_is_sys_ap(p.app()) && !blank(area + sysarea::kCurrentDb, 3))
    if (const uint8_t* link = pi_get_ddbxap(db, p.app())) control = link[kDbxap.field("phase").offset];
  area[sysarea::kControlByte] = control;
  const uint8_t* work = request + sysarea::kRequestAppl;
  if (blank(work, 5) && user) {
    std::memcpy(area + sysarea::kWorkAppl, user + kUser.field("work_appl").offset, 3);
    std::memcpy(area + sysarea::kWorkVer, user + kUser.field("work_ver").offset, 2);
  } else {
    std::memcpy(area + sysarea::kWorkAppl, work, 3);
    std::memcpy(area + sysarea::kWorkVer, request + sysarea::kRequestVer, 2);
  }
}

// A request area that names no database: a process of an application
// takes the session's current one. A process of "0LA" works for the
// process that invoked it (as the status line reads it) and takes that
// one's database: a detached system screen, such as the one that shows a
// batch run's action log, would otherwise make no database the session's
// current one, and its prints would head their pages with none.
void default_requested_database(const ProcessControl& p, uint8_t* request) {
  uint8_t* wanted = request + sysarea::kRequestedDb;
  if (!blank(wanted, 3)) return;
  if (!mc_is_sys_ap(p.app())) std::memcpy(wanted, ctl.cur_db, 3);
  else if (p.app() == kServiceAppl && p.parent) std::memcpy(wanted, current_database(*p.parent), 3);
}

// A DETACHED process: its default mode, then the session's database or,
// in "0AD", the print request.
void fill_detached(ProcessControl& p, const uint8_t* user) {
  if (uint8_t* mode = system_area(p, sysarea::kDefaultMode, 1)) mode[0] = kDetachedDefaultMode;
  const uint8_t* database = system_area(p, sysarea::kDatabase, sysarea::kWorkVer + 2);
  if (p.app() != kDesignAppl) {
    // The status line and every later request take the session's current
    // database from here; the process's output settings come with it.
    if (database) rt_set_db(p, reinterpret_cast<const char*>(database) + sysarea::kCurrentDb);
    return;
  }
  const uint8_t* appl = nullptr;
  if (database)
    appl = pi_get_appl(std::string_view(reinterpret_cast<const char*>(database) + sysarea::kWorkAppl, 3),
                       std::string_view(reinterpret_cast<const char*>(database) + sysarea::kWorkVer, 2));
  const std::span<uint8_t> print = print_request_area(p);
  if (!print.empty()) fill_print_request(print, user, appl, pi_get_sysparm());
}

}  // namespace

uint8_t* system_area(const ProcessControl& p, uint32_t index, size_t needed) {
  if (!p.em) return nullptr;
  const CompiledProcess& em = *compiled_of(p.em);
  const uint8_t* e = em.data_list_entry(index);
  // Reached for every area a frame touches: the fields are found at compile time.
  constexpr size_t kAppl = kDlf.field("application").offset, kOffset = kDlf.field("offset").offset,
                   kLength = kDlf.field("length").offset;
  if (!e || std::memcmp(e + kAppl, "0LA", 3) != 0) return nullptr;
  if (get_u32(e, kOffset) + get_u32(e, kLength) < needed) return nullptr;
  return p.area(index);
}

std::span<uint8_t> print_request_area(const ProcessControl& p) {
  if (!p.em) return {};
  const uint8_t* e = compiled_of(p.em)->data_list_entry(sysarea::kPrintRequest);
  uint8_t* print = system_area(p, sysarea::kPrintRequest, 1);
  if (!print || !e) return {};
  constexpr size_t kOffset = kDlf.field("offset").offset, kLength = kDlf.field("length").offset;
  return {print, get_u32(e, kOffset) + get_u32(e, kLength)};
}

const char* current_database(const ProcessControl& p) {
  if (const uint8_t* area = system_area(p, sysarea::kDatabase, 3))
    return reinterpret_cast<const char*>(area + sysarea::kCurrentDb);
  return p.database;
}

void fill_print_request(std::span<uint8_t> area, const uint8_t* user, const uint8_t* appl, const uint8_t* sysparm) {
  for (const PrintValue& v : kPrintValues) {
    if (v.area_offset + v.width > area.size()) continue;
    for (const auto& [record, at] : {std::pair{user, v.user}, std::pair{appl, v.appl}, std::pair{sysparm, v.sysparm}})
      if (record && sets(record + at, v)) {
        std::memcpy(area.data() + v.area_offset, record + at, v.width);
        break;
      }
  }
}

// A process invoked with the suspend flag starts its areas afresh, so the
// print request's separate-session byte, which decides whether it goes to
// a session of its own, comes from its application's record.
void take_separate_session(ProcessControl& p) {
  if (!p.suspended()) return;
  uint8_t* print = system_area(p, sysarea::kPrintRequest, sysarea::kSeparateSession + 1);
  const uint8_t* appl = print ? pi_get_appl(p.app(), p.ver()) : nullptr;
  if (appl && appl[kAppl.field("separate_session").offset] == '1') print[sysarea::kSeparateSession] = '1';
}

void init_pdf(ProcessControl& p) {
  fill_identity(p);
  const bool resumes = !blank(reinterpret_cast<const uint8_t*>(p.pending_session), sizeof p.pending_session);
  take_separate_session(p);
  // A SUBPROCESS shares its parent's database area, unless it was invoked
  // with the suspend flag: it then starts its areas afresh and, left
  // blank, would open its files on no database.
  if (!resumes && (p.invoc_type() != kInvocSubprocess || p.suspended())) {
    const uint8_t* user_id = system_area(p, sysarea::kUserId, 3);
    const uint8_t* user =
        pi_get_dusr(std::string_view(user_id ? reinterpret_cast<const char*>(user_id) : ctl.user_id, 3));
    if (uint8_t* request = system_area(p, sysarea::kRequest, sysarea::kRequestVer + 2)) {
      default_requested_database(p, request);
      fill_database(p, request, user);
    }
    if (p.invoc_type() == kInvocDetached) fill_detached(p, user);
  }
  // What the file statements complete a file's description with.
  std::memmove(p.database, current_database(p), 3);
  std::memcpy(p.application, p.request + req::kApplication, 3);
  std::memcpy(p.version, p.request + req::kVersion, 2);
}

static uint8_t* mode_byte(const ProcessControl& p, size_t offset) {
  uint8_t* area = system_area(p, sysarea::kProcess, sysarea::kCurrentMode + 1);
  return area ? area + offset : nullptr;
}

uint8_t selected_mode(const ProcessControl& p) {
  const uint8_t* b = mode_byte(p, sysarea::kSelectedMode);
  return b ? *b : 0;
}
uint8_t current_mode(const ProcessControl& p) {
  const uint8_t* b = mode_byte(p, sysarea::kCurrentMode);
  return b ? *b : 0;
}
void set_selected_mode(ProcessControl& p, uint8_t mode) {
  if (uint8_t* b = mode_byte(p, sysarea::kSelectedMode)) *b = mode;
}
void set_current_mode(ProcessControl& p, uint8_t mode) {
  if (uint8_t* b = mode_byte(p, sysarea::kCurrentMode)) *b = mode;
}

uint8_t database_control_byte(const ProcessControl& p) {
  const uint8_t* area = system_area(p, sysarea::kDatabase, sysarea::kControlByte + 1);
  return area ? area[sysarea::kControlByte] : 0;
}

}  // namespace vorn
