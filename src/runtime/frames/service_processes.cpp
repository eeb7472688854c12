// The key branches of the built-in service processes (service_processes.h)
// SELECT KEY is select_key.cpp's, the HELP record
// help_record.cpp's, the work files service_work_files.cpp's and the
// requests with their common run service_requests.cpp's.
//
// Every answer a service process leaves in a work file is checked before
// it is used: an entry attribute other than "1" or "0", or a duplicate
// byte other than "1" or "0", is ignored as a blank is.
#include "runtime/frames/service_processes.h"

#include <array>
#include <cstring>
#include <string_view>

#include "compiled/compiled_records.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_records.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames/image_execution.h"
#include "runtime/frames/image_records.h"
#include "runtime/frames/select_key.h"
#include "runtime/frames/service_records.h"
#include "runtime/frames/service_requests.h"
#include "runtime/frames/service_work_files.h"
#include "runtime/process/system_areas.h"
#include "runtime/process/system_lookups.h"
#include "session/system_params.h"

namespace vorn {

namespace {

constexpr uint8_t kNoProcessType = 0xFF;
constexpr uint16_t kScanEndsImage = 22;
constexpr std::string_view kDesignApplication = "0AD";
constexpr std::string_view kTestArgument = "TEST";

bool attribute_value(uint8_t b) { return b == '1' || b == '0'; }

std::string_view text_of(const uint8_t* record, const FieldLayout& f) {
  return {reinterpret_cast<const char*>(record) + f.offset, f.length};
}
bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The database field of system area 5 holds another database while a
// service process runs, and its own again after.
class RequestedDatabase {
 public:
  RequestedDatabase(ProcessControl& p, std::string_view db)
      : area_(system_area(p, sysarea::kRequest, sysarea::kRequestedDb + 3)) {
    if (!area_) return;
    std::memcpy(saved_, area_ + sysarea::kRequestedDb, 3);
    std::memcpy(area_ + sysarea::kRequestedDb, db.data(), 3);
  }
  ~RequestedDatabase() {
    if (area_) std::memcpy(area_ + sysarea::kRequestedDb, saved_, 3);
  }
  RequestedDatabase(const RequestedDatabase&) = delete;
  RequestedDatabase& operator=(const RequestedDatabase&) = delete;

 private:
  uint8_t* area_;
  uint8_t saved_[3] = {' ', ' ', ' '};
};

// SET ATTRIBS: the two entry attributes and the current item's duplicate
// attribute, offered to "SET ENTRY ATTRIBUTES" and taken back.
void set_attributes(ProcessControl& p) {
  uint8_t* options = system_area(p, sysarea::kOptions, 2);
  ItemEntry* item = p.frame.item && p.frame.item < p.tables.items.size() ? &p.tables.items[p.frame.item] : nullptr;
  std::array<uint8_t, kEntryRecord.size> entry;
  entry.fill(' ');
  // An attribute the area has not set (a process without a primary file
  // leaves the area zeroed) goes as a blank, so the service shows no
  // control character in its place.
  for (size_t i = 0; options && i < 2; ++i)
    if (attribute_value(options[i])) entry[i] = options[i];
  if (item) entry[2] = item->duplicate ? '1' : '0';
  if (!write_single_record(WorkFile::entry, entry.data())) return;
  Request request = service_request(ServiceRequest::set_attributes);
  if (!run_service_request(p, request, true).readable) return;
  if (!read_single_record(WorkFile::entry, entry.data())) return;
  for (size_t i = 0; options && i < 2; ++i)
    if (attribute_value(entry[i])) options[i] = entry[i];
  if (item && attribute_value(entry[2])) item->duplicate = entry[2] == '1';
}

// SCAN: true when the scan left 22 in the option field (the image ends).
bool scan(ProcessControl& p) {
  Request request = service_request(ServiceRequest::scan);
  run_service_request(p, request, true);
  const FrameAreas areas(p);
  return areas.screen && get_u16(areas.screen, frame_area::kOptionField) == kScanEndsImage;
}

// HELP ON ITEM: the current item described in the HELP record for "HELP".
void help_on_item(ProcessControl& p) {
  if (p.frame.item == 0) return;
  std::array<uint8_t, kHelpRecord.size> help;
  fp_bld_help(p, help.data(), p.frame.item);
  if (!write_single_record(WorkFile::help, help.data())) return;
  Request request = service_request(ServiceRequest::help);
  run_service_request(p, request, true);
}

// The HELPOPT record of a hot-key child.
std::array<uint8_t, kHelpOptRecord.size> helpopt_record(const uint8_t* child) {
  std::array<uint8_t, kHelpOptRecord.size> r;
  r.fill(' ');
  const uint8_t* request = child + cchld_at::kRequest;
  r[kHelpOptRecord.field("hot_key").offset] = child[cchld_at::kHotKey];
  std::memcpy(r.data() + kHelpOptRecord.field("appl").offset, request + req::kApplication, 3);
  r[kHelpOptRecord.field("proc_type").offset] = request[req::kType];
  std::memcpy(r.data() + kHelpOptRecord.field("proc_name").offset, request + req::kName, 30);
  return r;
}

// HELP ON OPT: the image's hot-key children listed in HELPOPT for "HELP
// OPTION"; an image without them starts nothing.
void help_on_options(ProcessControl& p) {
  if (!empty_helpopt()) return;
  if (p.frame.image == 0 || p.frame.image >= p.tables.images.size()) return;
  const uint32_t image_id = ImageView{p.tables.images[p.frame.image].record.data()}.id();
  size_t written = 0;
  for (const ChildEntry& child : p.tables.children) {
    if (child.record.size() < kCchld.size || get_u32(child.record.data(), cchld_at::kImage) != image_id) continue;
    if (!write_helpopt(helpopt_record(child.record.data()).data())) return;
    ++written;
  }
  if (written == 0) return;
  Request request = service_request(ServiceRequest::help_option);
  run_service_request(p, request, true);
}

// DIRECT PROC1: the system's direct process, under SYSPARM's database.
void direct_first(ProcessControl& p) {
  const uint8_t* sysparm = pi_get_sysparm();
  if (!sysparm || sysparm[kSysparm.field("direct_proc_type").offset] == kNoProcessType) return;
  Request request = request_from_template(text_of(sysparm, kSysparm.field("direct_appl")), "  ",
                                   sysparm[kSysparm.field("direct_proc_type").offset],
                                   text_of(sysparm, kSysparm.field("direct_proc")), kInvocDetached);
  const RequestedDatabase db(p, text_of(sysparm, kSysparm.field("direct_db")));
  run_service_request(p, request, false);
}

// The screen area's word at byte 69, kept around a direct process of the
// design application.
class KeptScreenWord {
 public:
  explicit KeptScreenWord(ProcessControl& p) : area_(system_area(p, sysarea::kScreen, sysarea::kScreenVersion + 2)) {
    if (area_) saved_ = get_u16(area_, sysarea::kScreenVersion);
  }
  ~KeptScreenWord() {
    if (area_) put_u16(area_, sysarea::kScreenVersion, saved_);
  }
  KeptScreenWord(const KeptScreenWord&) = delete;
  KeptScreenWord& operator=(const KeptScreenWord&) = delete;

 private:
  uint8_t* area_;
  uint16_t saved_ = 0;
};

// DIRECT PROC2: the process's own direct process, else the application's
// (its PARAM record).
void direct_second(ProcessControl& p) {
  if (!p.em || !p.em->control) return;
  const uint8_t* em = p.em->control;
  const std::string_view own_appl = text_of(em, kEmControl.field("process_appl_179"));
  std::string_view appl, name;
  uint8_t type = 0;
  if (!blank(own_appl)) {
    appl = own_appl;
    name = text_of(em, kEmControl.field("process_name_182"));
    type = em[kEmControl.field("process_byte_212").offset];
  } else {
    const uint8_t* param = pi_get_dparm(p.app(), p.ver());
    if (!param || blank(text_of(param, kParam.field("direct_appl")))) return;
    appl = text_of(param, kParam.field("direct_appl"));
    name = text_of(param, kParam.field("direct_proc"));
    type = param[kParam.field("direct_proc_type").offset];
  }
  const std::string_view ver = mc_is_sys_ap(appl) ? std::string_view("00") : p.ver();
  const bool design = blank(own_appl) && p.app() == kDesignApplication;
  Request request = request_from_template(appl, ver, type, name, design ? kInvocSubprocess : kInvocDetached);
  if (!design) {
    run_service_request(p, request, false);
    return;
  }
  put_text(request.data(), kInvocReq.field("argument"), kTestArgument);
  const KeptScreenWord kept(p);
  run_service_request(p, request, false);
}

void keaterm(ProcessControl& p, ServiceRequest which) {
  Request request = service_request(which);
  const RequestedDatabase db(p, keaterm_database());
  run_service_request(p, request, false);
}

}  // namespace

bool run_service_process(ProcessControl& p, ServiceProcess service) {
  switch (service) {
    case ServiceProcess::scan: return scan(p);
    case ServiceProcess::select_key: return fp_select_key(p);
    case ServiceProcess::set_attributes: set_attributes(p); return false;
    case ServiceProcess::help_item: help_on_item(p); return false;
    case ServiceProcess::help_option: help_on_options(p); return false;
    case ServiceProcess::direct_first: direct_first(p); return false;
    case ServiceProcess::direct_second: direct_second(p); return false;
    case ServiceProcess::keaterm_start: keaterm(p, ServiceRequest::keaterm_start); return false;
  }
  return false;
}

void keaterm_after_child(ProcessControl& p) { keaterm(p, ServiceRequest::keaterm_after_child); }

void fp_init_services() {
  create_service_work_files();
  prepare_service_requests();
}

}  // namespace vorn
