/*
 * Switches a process to another application, version or database, records an application's phase,
 * and drains the parent's message file into a log. The two selections check the choice against the
 * system's records before they change the caller's control block, so a refused choice leaves it as
 * it was. The phase change and the log work on the caller's parent instead. System files are
 * opened through a small guard object whose destructor closes them on every return path.
 */
#include "runtime/services/application_services.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/message_record.h"
#include "core/recovery_levels.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "runtime/process/process_control.h"
#include "runtime/process/call_arguments.h"
#include "runtime/process/system_areas.h"
#include "runtime/process/system_lookups.h"

namespace vorn {

using namespace services;

namespace {

constexpr const char* kModule = "RT";
constexpr uint8_t kTrapsOff = 1;
constexpr uint32_t kDbxapOpen = 0x20;
constexpr uint8_t kNothingMoved = 255;
constexpr uint16_t kMessageKinds = 4;

// The system file of a description builder, opened at the current level.
struct OpenSystemFile {
  SysFileDesc d;
  bool open = false;
  OpenSystemFile(bool (*describe)(fdb&, KeyArray, SegArray), uint32_t options, uint8_t access) {
    describe(d.fd, KeyArray(d.keys), SegArray(d.segs));
    open = fm_open(d.fd, ctl.cur_level, options, access, 15) && d.fd.arb;
  }
  // Closes the file only if the open succeeded, so a caller may return early at any point without
  // closing it.
  ~OpenSystemFile() {
    if (open && !fm_close(d.fd.arb, 0)) err_report(d.fd.arb->status, close_failure, kModule, __LINE__);
  }
  arb* access() const { return d.fd.arb; }
  // Callers replace this text after construction; it is read only when the close in the destructor
  // fails.
  const char* close_failure = "close failed";
};

// The parent's operational phase: the control byte of its database area.
uint8_t* phase_of(ProcessControl& p) {
  // The area is asked for with a size of one byte past the control byte's offset, so that the byte
  // itself lies inside it.
  uint8_t* area = system_area(p, sysarea::kDatabase, sysarea::kControlByte + 1);
  return area ? area + sysarea::kControlByte : nullptr;
}

}  // namespace

uint32_t RT_SLCT_AP(pcb* caller, std::span<const CallArg> args) {
  if (!caller) {
    err_report(0, "NULL pcb pointer", kModule, __LINE__);
    return 0;
  }
  if (!has_arg(args, 0, 3)) {
    err_report(0, "NULL ap id pointer", kModule, __LINE__);
    return 0;
  }
  if (!has_arg(args, 1, 2)) {
    err_report(0, "NULL version pointer", kModule, __LINE__);
    return 0;
  }
  std::array<uint8_t, kAppl.size> record{};
  {
    OpenSystemFile appl(fd_appl, fm_option::kSystemOwn, 1);
    appl.close_failure = "AP close failed";
    if (!appl.open) {
      err_report(appl.d.fd.status, "can't open applications file", kModule, __LINE__);
      return 0;
    }
    uint8_t key[5];
    std::memcpy(key, args[0].address, 3);
    std::memcpy(key + 3, args[1].address, 2);
    // The read is an existence test: application (3) and version (2) form the key, and the
    // record's contents are not used. The enclosing block closes the file before the caller is
    // changed.
    if (!read_by_key(appl.access(), 0, key, sizeof key, record.data(), kAppl.size)) return 0;
  }
  std::memcpy(caller->application, args[0].address, 3);
  std::memcpy(caller->version, args[1].address, 2);
  // The design tools run with the debugger's traps on, until the level of
  // the process's pool ends.
  ProcessControl* p = as_process(caller);
  // A process without a pool level of its own falls back to the current level, which then decides
  // how long the traps stay on.
  const uint32_t level = p && p->pool_level ? p->pool_level : ctl.cur_level;
  ctl.traps_off = 0;
  ut_save_reset(level, &ctl.traps_off, &kTrapsOff, 1);
  return 1;
}

uint32_t RT_SLCT_DB(pcb* caller, std::span<const CallArg> args) {
  if (!caller) {
    err_report(0, "NULL pcb pointer", kModule, __LINE__);
    return 0;
  }
  if (!has_arg(args, 0, 3)) {
    err_report(0, "NULL database ID pointer", kModule, __LINE__);
    return 0;
  }
  if (!pi_get_db(std::string_view(reinterpret_cast<const char*>(args[0].address), 3))) return 0;
  std::memcpy(caller->database, args[0].address, 3);
  return 1;
}

uint32_t RT_CHANGE_PHASE(pcb* caller, std::span<const CallArg> args) {
  ProcessControl* me = as_process(caller);
  ProcessControl* parent = me ? me->parent : nullptr;
  const auto phase = has_arg(args, 0) ? arg_uint(args[0]) : std::nullopt;
  if (!parent || !phase) return 0;
  uint8_t* current = phase_of(*parent);
  // A phase that is already set succeeds at once, without opening the file.
  if (current && *current == *phase) return 1;
  if (*phase < 1 || *phase > 3) return 0;
  OpenSystemFile dbxap(fd_dbxap, kDbxapOpen | fm_option::kSystemOwn, 5);
  dbxap.close_failure = "ddbxap close failed";
  if (!dbxap.open) return 0;
  std::array<uint8_t, kDbxap.size> record{};
  uint8_t key[6];
  std::memcpy(key, current_database(*parent), 3);
  std::memcpy(key + 3, parent->application, 3);
  // The key is the parent's database followed by its application. The record is read with hold
  // because it is rewritten just below.
  if (!read_by_key(dbxap.access(), 0, key, sizeof key, record.data(), kDbxap.size, arb_mode::kHold)) return 0;
  record[kDbxap.field("phase").offset] = static_cast<uint8_t>(*phase);
  if (!rewrite_from(dbxap.access(), record.data(), kDbxap.size)) {
    err_report(dbxap.access()->status, "can't rewrite ddbxap", kModule, __LINE__);
    return 0;
  }
  // The phase in memory follows only after the rewrite has succeeded, so a failed rewrite leaves
  // the parent in its old phase.
  if (current) *current = static_cast<uint8_t>(*phase);
  // The cached record is stale now.
  pi_get_ddbxap(std::string_view{}, std::string_view{});
  return 1;
}

// Returns 0 only for unusable arguments; a missing or unreadable message file counts as nothing
// moved and still returns 1. For messages of kinds 0, 2, 2 and 7 the counts become 1, 0, 2, 0 and
// four entries are written, numbered 1 to 4.
uint32_t RT_ACT_LOG(pcb* caller, std::span<const CallArg> args) {
  arb* log = args.empty() ? nullptr : arg_file(args[0]);
  if (!log || !has_arg(args, 1, 1) || !has_arg(args, 2, kMessageKinds)) return 0;
  uint8_t& flag = args[1].address[0];
  uint8_t* counts = args[2].address;
  // Cleared before the early returns below, so the counts are valid even when there is no message
  // file.
  std::memset(counts, 0, kMessageKinds);
  ProcessControl* me = as_process(caller);
  arb* messages = me && me->parent ? me->parent->message_file : nullptr;
  if (!messages) {
    flag = kNothingMoved;
    return 1;
  }
  if (!start_at(messages, 0, nullptr, 0)) {
    err_report(messages->status, "Can't start cur msg file ", kModule, __LINE__);
    flag = kNothingMoved;
    return 1;
  }
  // 65535 bytes is the largest size the u16 length can express.
  std::vector<uint8_t> record(0xFFFF);
  uint16_t length = 0;
  uint16_t moved = 0;
  // Each message is held as it is read so that it can be deleted at the end of the pass. A record
  // that cannot be decoded ends the loop and stays in the file.
  while (read_next_into(messages, record.data(), static_cast<uint16_t>(record.size()), &length, arb_mode::kHold)) {
    const auto m = decode_message_record({record.data(), length});
    if (!m) break;
    ++moved;
    // The bound protects the four-byte count field; a message of a higher kind is still logged,
    // just not counted.
    if (m->kind < kMessageKinds) ++counts[m->kind];
    // Entry layout: sequence number (2), kind (1), text (250), together 253 bytes. Blanks pad a
    // short text and a longer one is cut.
    std::array<uint8_t, kActivityRecordSize> entry;
    entry.fill(' ');
    put_u16(entry.data(), 0, moved);
    entry[2] = static_cast<uint8_t>(m->kind);
    std::memcpy(entry.data() + 3, m->text.data(), std::min(m->text.size(), kActivityTextSize));
    if (!write_from(log, entry.data(), kActivityRecordSize))
      err_report(log->status, "Bad act log write ", kModule, __LINE__);
    if (!fm_del(messages)) err_report(messages->status, "Bad delete ", kModule, __LINE__);
  }
  // The flag is written only when nothing moved; otherwise it keeps the value the caller gave it.
  if (moved == 0) flag = kNothingMoved;
  return 1;
}

}  // namespace vorn
