// The action log: its files, the family records, the logging of a
// process's messages and the presentation at the owner's end.
#include "runtime/types/recorddriven/action_log.h"

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/message_record.h"
#include "core/record_buffer.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/front/record_wrappers.h"
#include "files/memory/memory_file_driver.h"
#include "files/status/file_status.h"
#include "runtime/process/current_application.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_surfaces.h"
#include "runtime/types/recorddriven/action_log_records.h"
#include "runtime/types/recorddriven/record_identification.h"
#include "runtime/frames/service_requests.h"
#include "session/messages.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/window_manager.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {

constexpr const char* kModule = "AP";
constexpr uint32_t kCreateOptions = fm_option::kKeepOpen | fm_option::kSystemOwn;

ActionLogFiles g_files;

// The progress windows shown, by process; each lives at its process's
// surface level and goes with it.
std::map<const ProcessControl*, wnd*>& progress_windows() {
  static std::map<const ProcessControl*, wnd*> windows;
  return windows;
}

const uint8_t* design(const ProcessControl& p) { return p.em ? p.em->control : nullptr; }

bool create_file(arb*& slot, fdb& fd) {
  slot = nullptr;
  if (!fm_create(fd, ctl.sys_level, 0, kCreateOptions, 15, 15) || !fd.arb) {
    err_report(fd.status, "Can't create ALOG file ", kModule, __LINE__);
    return false;
  }
  slot = fd.arb;
  return true;
}

bool write_alog_id(uint32_t log_id, bool rewrite) {
  arb* file = g_files.alogid;
  if (!file) return false;
  uint8_t rec[kAlogIdSize];
  put_u32(rec, 0, log_id);
  if (rewrite) {
    // The one record, held: the file has no key to read it by.
    uint8_t held[kAlogIdSize];
    uint16_t length = 0;
    if (!start_at(file, 0, nullptr, 0) ||
        !read_next_into(file, held, sizeof held, &length, arb_mode::kHold)) {
      err_report(file->status, "Bad alog_id read ", kModule, __LINE__);
      return false;
    }
    if (!rewrite_from(file, rec, sizeof rec)) {
      err_report(file->status, "Bad alog id write ", kModule, __LINE__);
      return false;
    }
    return true;
  }
  if (write_from(file, rec, sizeof rec)) return true;
  err_report(file->status, "Bad alog_id write ", kModule, __LINE__);
  return false;
}

// The key image of p's family record.
AlogFamImage family_key_of(const ProcessControl& p) {
  return encode_alog_family(AlogFamily{std::string(p.app()), p.proc_type(), std::string(p.proc_name()), 0, 0, ""});
}

// Reads the family record of the key image rec into rec (with a hold when
// asked).
bool read_family_record(AlogFamImage& rec, bool hold) {
  arb* file = g_files.alogfam;
  return file && read_by_record_key(file, 0, rec.data(), static_cast<uint16_t>(rec.size()), hold ? arb_mode::kHold : 0);
}

std::optional<AlogFamily> family_of(const ProcessControl& p, bool hold) {
  AlogFamImage rec = family_key_of(p);
  if (!read_family_record(rec, hold)) return std::nullopt;
  return decode_alog_family(rec);
}

// The log id of the family record of key, without making the record's
// texts; none when it cannot be read.
std::optional<uint32_t> family_log_id(AlogFamImage key) {
  static constexpr const FieldLayout& kLogId = kAlogFam.field("log_id");
  if (!read_family_record(key, false)) return std::nullopt;
  return static_cast<uint32_t>(get_uint(key.data(), kLogId));
}

// Reads the log's records in key order from record id `from` on, calling
// each(record) until it answers false; positions by the log id.
template <typename Each>
bool each_log_record(uint32_t log_id, uint16_t mode, Each each) {
  arb* file = g_files.stdalog;
  StdAlogImage rec{};
  put_u32(rec.data(), 0, log_id);
  put_u32(rec.data(), 4, 0);
  file->record = rec.data();
  file->buffer_size = static_cast<uint16_t>(rec.size());
  file->mode = 0;
  fm_setkey(file, 0, rec.data());
  if (!fm_start(file)) return fm_absent(file->status);
  for (;;) {
    file->record = rec.data();
    file->buffer_size = static_cast<uint16_t>(rec.size());
    file->mode = mode;
    if (!fm_rdnxt(file)) return fm_absent(file->status);
    if (get_u32(rec.data(), 0) != log_id) {
      if (mode & arb_mode::kHold) fm_release(file);
      return true;
    }
    if (!each(rec)) return true;
  }
}

// Reads the whole log: only for a log this session has not written yet,
// or one that another writer added to behind the count.
uint32_t highest_record_id(uint32_t log_id) {
  uint32_t highest = 0;
  each_log_record(log_id, 0, [&](const StdAlogImage& rec) {
    highest = get_u32(rec.data(), 4);
    return true;
  });
  return highest;
}

uint32_t last_record_id(uint32_t log_id) {
  auto& known = g_files.last_record_ids;
  const auto it = known.find(log_id);
  if (it != known.end()) return it->second;
  return known[log_id] = highest_record_id(log_id);
}

bool log_has_records(uint32_t log_id) {
  bool found = false;
  each_log_record(log_id, 0, [&](const StdAlogImage&) {
    found = true;
    return false;
  });
  return found;
}

// Writes one log record under the next record id. A record id taken
// already (a record put into the log past this session's count) sends the
// count to the log's highest id once and the record is written after it,
// so nothing of the batch is lost.
bool write_log_record(AlogEntry& e) {
  arb* file = g_files.stdalog;
  for (int attempt = 0; attempt < 2; ++attempt) {
    e.record_id = last_record_id(e.log_id) + 1;
    const StdAlogImage rec = encode_alog_entry(e);
    if (write_from(file, rec.data(), static_cast<uint16_t>(rec.size()))) {
      g_files.last_record_ids[e.log_id] = e.record_id;
      return true;
    }
    if (file->status != kFmDuplicateKey) break;
    g_files.last_record_ids[e.log_id] = highest_record_id(e.log_id);
  }
  err_report(file->status, "Bad alog write ", kModule, __LINE__);
  return false;
}

// The progress window: one row with the text, centred a little above the
// middle of the screen, shown once without input; it stays up while the
// run goes on.
void show_progress_window(ProcessControl& p, std::string text) {
  if (!wm_started()) return;
  const int32_t rows = ctl.screen_rows ? static_cast<int32_t>(ctl.screen_rows) : 24;
  const int32_t cols = ctl.screen_cols ? static_cast<int32_t>(ctl.screen_cols) : 80;
  if (static_cast<int32_t>(text.size()) > cols) text.resize(static_cast<size_t>(cols));
  const int32_t width = std::max<int32_t>(1, static_cast<int32_t>(text.size()));
  srf* surface = wm_create_srf(rows, cols, ctl.surface_level);
  if (!surface) return;
  wm_attach_block block;
  block.row = std::max<int32_t>(1, (rows - 3) / 2 - 2);
  block.column = std::max<int32_t>(1, (cols - width) / 2);
  block.rows = 1;
  block.columns = width;
  if (!wm_attach(&block, surface, ctl.surface_level) || !wm_write_reg(block.window, text.c_str(), nullptr)) {
    sys_err(kModule, __LINE__, "ap_start_log() - progress window attach failed");
    return;
  }
  ShowBlock show;
  show.flags = kEditRepaint;
  show.front = surface;
  wm_show(&show, nullptr);
  progress_windows()[&p] = block.window;
}

std::string trimmed_text(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string standard_text(uint32_t number, size_t width) {
  std::string text(width, ' ');
  txt_desc dest{static_cast<uint16_t>(width), text.data()};
  la_xlate(number, &dest);
  return text;
}

void write_family(ProcessControl& p) {
  AlogFamily f{std::string(p.app()), p.proc_type(), std::string(p.proc_name()), 0, 0, ""};
  if (ap_nested(p) && p.invoc_type() == kInvocSubprocess) {
    const ProcessControl& parent = *p.parent;
    const auto parents = family_of(parent, false);
    if (!parents) {
      err_report(g_files.alogfam->status, "Bad alog fam read ", kModule, __LINE__);
      return;
    }
    f.log_id = parents->log_id;
    f.owner_type = parents->owner_type;
    f.owner_name = parents->owner_name;
  } else {
    f.log_id = g_files.next_log_id++;
    f.owner_type = p.proc_type();
    f.owner_name = std::string(p.proc_name());
  }
  const AlogFamImage rec = encode_alog_family(f);
  if (write_from(g_files.alogfam, rec.data(), static_cast<uint16_t>(rec.size()))) return;
  // A process that ran before keeps its family record and so its log id.
  if (g_files.alogfam->status != kFmDuplicateKey)
    err_report(g_files.alogfam->status, "Bad alog family write", kModule, __LINE__);
}

const char* action_log_tag(uint8_t type) {
  switch (type) {
    case kProcAction: return "ACT ";
    case kProcUpdate: return "UPD ";
    case kProcJob: return "JOB ";
    case kProcStatus: return "STAT";
    default: return nullptr;
  }
}

uint32_t run_log_process(ProcessControl& p, std::string_view name, uint8_t type, uint8_t invoc_type,
                         const char* tag) {
  Request r = request_from_template("0LA", "00", type, name, invoc_type);
  uint8_t* request = r.data();
  std::memset(request + req::kSurfaces, 0, 8);
  put_caller_surfaces(request, p);
  if (tag) std::memcpy(request + kInvocReq.field("argument").offset, tag, 4);
  put_u32(request, req::kParent, p.handle);
  put_u32(request, req::kResult, 0);
  pi_exec(request);
  return get_u32(request, req::kResult);
}

bool owns_log(const ProcessControl& p, const AlogFamily& family) {
  return family.owner_type == p.proc_type() && family.owner_name == trimmed_text(p.proc_name());
}

bool delete_log(uint32_t log_id) {
  arb* file = g_files.stdalog;
  g_files.last_record_ids.erase(log_id);
  bool ok = true;
  const bool read_all = each_log_record(log_id, arb_mode::kHold, [&](const StdAlogImage&) {
    file->mode = 0;
    ok = fm_del(file);
    return ok;
  });
  return ok && read_all;
}

}  // namespace

ActionLogFiles& action_log_files() { return g_files; }

void ap_open_alog() {
  g_files = ActionLogFiles{};
  progress_windows().clear();
  SysFileDesc d;
  if (!fd_stdalog(d.fd, KeyArray(d.keys), SegArray(d.segs)) || !create_file(g_files.stdalog, d.fd)) return;
  SysFileDesc f;
  if (!fd_alogfam(f.fd, KeyArray(f.keys), SegArray(f.segs)) || !create_file(g_files.alogfam, f.fd)) return;
  fdb id;
  if (!fd_alogid(id) || !create_file(g_files.alogid, id)) return;
  g_files.next_log_id = 1;
  write_alog_id(0, false);
}

std::string ap_start_text(const ProcessControl& p) {
  const uint8_t* em = design(p);
  if (!em) return std::string(60, ' ');
  return std::string(field_text(em, kEmControl.field("process_text_246")));
}

bool ap_log_flag(const ProcessControl& p) {
  const uint8_t* em = design(p);
  return em && em[kEmControl.field("switches_376").offset] != 0;
}

bool ap_stop_flag(const ProcessControl& p) {
  const uint8_t* em = design(p);
  return em && em[kEmControl.field("switches_376").offset + 1] != 0;
}

bool ap_nested(const ProcessControl& p) {
  if (!p.parent) return false;
  const uint8_t type = p.parent->proc_type();
  return type == kProcAction || type == kProcUpdate || type == kProcJob;
}

bool ap_has_progress_window(const ProcessControl& p) { return progress_windows().count(&p) != 0; }

void ap_start_log(ProcessControl& p) {
  pi_set_cur_appl(p);
  const bool nested = ap_nested(p);
  p.log_owner = nested && p.parent->log_owner ? p.parent->log_owner : &p;
  progress_windows().erase(&p);
  const std::string start = ap_start_text(p);
  const std::string text = trimmed_text(start);
  // Two double quotes ask for a silent run; a nested process without a
  // text of its own leaves its parent's window alone.
  const bool silent = start.compare(0, 2, "\"\"") == 0 || (nested && text.empty());
  if (!silent) show_progress_window(p, text.empty() ? trimmed_text(standard_text(kProgressDefaultText, 60)) : text);
  if (!ap_log_flag(p) && g_files.alogfam) write_family(p);
}

const std::string& ActionLogRun::phase_text(uint32_t phase) {
  const auto known = phases_.find(phase);
  if (known != phases_.end()) return known->second;
  return phases_[phase] = standard_text(phase, 18);
}

const AlogFamImage& ActionLogRun::family_key(const ProcessControl& p) {
  if (!family_key_) family_key_ = family_key_of(p);
  return *family_key_;
}

void ap_log_msgs(ProcessControl& p, uint32_t phase, ActionLogRun& run) {
  arb* messages = p.message_file;
  if (!messages || !g_files.stdalog || !g_files.alogfam) return;
  if (!start_at(messages, 1, nullptr, 0)) {
    if (!fm_absent(messages->status)) err_report(messages->status, "Msg start failed", kModule, __LINE__);
    return;
  }
  RecordBuffer buffer;
  uint16_t length = 0;
  // A list whose driver counts its records has given them all once that
  // many are read: the read that would find its end is left out (the list
  // does not change while its messages go into the log, another file).
  const std::optional<uint32_t> count = mm_record_count(messages);
  uint32_t taken = 0;
  const auto next_message = [&] {
    if (count && taken == *count) return false;
    if (!read_next_into(messages, buffer.data(), static_cast<uint16_t>(buffer.size()), &length)) return false;
    ++taken;
    return true;
  };
  if (!next_message()) return;
  const std::optional<uint32_t> log_id = family_log_id(run.family_key(p));
  if (!log_id) {
    err_report(g_files.alogfam->status, "Bad alog read ", kModule, __LINE__);
    return;
  }
  RecordIdentification where = run.identify();
  AlogEntry& e = run.entry();
  e.log_id = *log_id;
  e.proc_name.assign(p.proc_name());
  e.phase = run.phase_text(phase);
  e.file_name = std::move(where.file_name);
  e.record_text = std::move(where.record_text);
  // Each message goes into the log as it is read (the log is another file).
  bool written = false;
  do {
    const auto m = decode_message_record({buffer.data(), length});
    if (!m) continue;
    e.message.assign(m->text);
    e.first = !written;
    if (!write_log_record(e)) break;
    written = true;
  } while (next_message());
  if (written && !la_empty_fi(messages)) err_report(messages->status, "Del msg file ", kModule, __LINE__);
}

void ap_drop_log(ProcessControl& p) {
  if (ap_log_flag(p) || !g_files.alogfam || !g_files.stdalog) return;
  const auto family = family_of(p, true);
  if (!family) {
    // Never written, or gone with an end already made.
    if (!fm_absent(g_files.alogfam->status)) err_report(g_files.alogfam->status, "Bad alog read ", kModule, __LINE__);
    return;
  }
  if (!owns_log(p, *family)) {
    release_held(g_files.alogfam);
    return;
  }
  if (!delete_log(family->log_id)) err_report(g_files.stdalog->status, "Bad delete all ", kModule, __LINE__);
  g_files.alogfam->mode = 0;
  if (!fm_del(g_files.alogfam)) err_report(g_files.alogfam->status, "Bad family del ", kModule, __LINE__);
}

uint32_t log_end(ProcessControl& p) {
  if (ap_log_flag(p)) {
    const char* tag = action_log_tag(p.proc_type());
    if (!tag) {
      sys_err(kModule, __LINE__, "ap.c, log_end, invalid switch");
      return result::kEnd;
    }
    return run_log_process(p, "ACTION LOG", kProcInput, kInvocSubprocess, tag);
  }
  if (!g_files.alogfam) return result::kEnd;
  const auto family = family_of(p, true);
  if (!family) {
    err_report(g_files.alogfam->status, "Bad alog read ", kModule, __LINE__);
    return result::kEnd;
  }
  if (!owns_log(p, *family)) {
    release_held(g_files.alogfam);
    return result::kEnd;
  }
  if (!log_has_records(family->log_id)) {
    release_held(g_files.alogfam);
    return result::kEnd;
  }
  if (!write_alog_id(family->log_id, true)) {
    release_held(g_files.alogfam);
    return result::kEnd;
  }
  const uint32_t shown = run_log_process(p, "CONSTRAIN ALOG ID", kProcAction, kInvocDetached, nullptr);
  if (!delete_log(family->log_id)) err_report(g_files.stdalog->status, "Bad delete all ", kModule, __LINE__);
  if (family_of(p, true)) {
    g_files.alogfam->mode = 0;
    if (!fm_del(g_files.alogfam)) err_report(g_files.alogfam->status, "Bad family del ", kModule, __LINE__);
  } else {
    err_report(g_files.alogfam->status, "Bad family del ", kModule, __LINE__);
  }
  return shown;
}

}  // namespace vorn
