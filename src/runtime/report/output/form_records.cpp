/*
 * Fetches a single FORM or PRINTER record by its id. Both public functions pass their describe
 * function to one template, which opens the system file read-only, reads by key and closes it
 * again.
 */
#include "runtime/report/output/form_records.h"

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr uint8_t kReadOnly = 1, kFullShare = 15;

// Opened as the other system files are read (runtime/process/system_lookups.cpp):
// the system's own files have no directory entry, which a plain open
// refuses.
template <typename Record>
std::optional<Record> read_system_record(bool (*describe)(fdb&, KeyArray, SegArray), std::string_view id) {
  if (id.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
  SysFileDesc d;
  // The open is tried only after a successful describe, and a failure of either returns before
  // there is anything to close.
  if (!describe(d.fd, KeyArray(d.keys), SegArray(d.segs)) ||
      !fm_open(d.fd, ctl.family_level, fm_option::kSystemOwn, kReadOnly, kFullShare))
    return std::nullopt;
  Record r{};
  const bool found = read_by_key(d.fd.arb, 0, reinterpret_cast<const uint8_t*>(id.data()),
                                 static_cast<uint16_t>(id.size()), r.data(), static_cast<uint16_t>(r.size()));
  // A failed close is only reported; the record already read is still returned.
  if (!fm_close(d.fd.arb, 0)) err_report(d.fd.arb->status, "rpt_start, close of a system file failed", "OP", __LINE__);
  if (!found) return std::nullopt;
  return r;
}

}  // namespace

std::optional<FormRecord> read_form(std::string_view id) { return read_system_record<FormRecord>(fd_form, id); }

std::optional<PrinterRecord> read_printer(std::string_view id) {
  return read_system_record<PrinterRecord>(fd_printer, id);
}

}  // namespace vorn
