// raw_to_native and copy_recs: one raw data file into its native file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/error_report.h"
#include "dictionary/bootstrap/block_description.h"
#include "dictionary/bootstrap/bootstrap_import.h"
#include "dictionary/bootstrap/byte_fixes.h"
#include "dictionary/bootstrap/raw_data_file.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

// Kept open, no stored structure, no directory entry needed: the load
// writes records; the structure pass builds the structure afterwards.
constexpr uint32_t kLoadCreate =
    fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoDirectory | fm_option::kNoStructFile;
constexpr size_t kRecordsPerDot = 100;

bool is_design_stmt(const fdb& fd) {
  return std::string_view(fd.appl, 3) == "0AD" && std::string_view(fd.name, 8) == "STMT    ";
}

// The records of the raw bytes into the open native file.
void copy_recs(std::span<const uint8_t> raw, arb* native, bool statements, const SummaryBlock& block,
               const std::string& path) {
  const RawShape shape{static_cast<uint16_t>(block.initial.size()), block.var_len == '1',
                       static_cast<uint8_t>(block.org)};
  std::vector<uint8_t> record(shape.rec_len);
  RawRecordSink sink;
  sink.on_header = [](size_t headers) {
    if (headers % kRecordsPerDot != 0) return;
    std::fputc('.', stdout);
    std::fflush(stdout);
  };
  sink.on_notice = [&](RawFault fault) { sys_err("BS", __LINE__, "%s (%s)", raw_fault_text(fault), path.c_str()); };
  sink.on_record = [&](std::span<const uint8_t> body) {
    const std::span<uint8_t> rec(record.data(), body.size());
    std::copy(body.begin(), body.end(), rec.begin());
    bs_fix_rec(rec, block.fields);
    if (statements) bs_fix_stmt(rec);
    if (write_from(native, rec.data(), static_cast<uint16_t>(rec.size()))) return true;
    // A single record that cannot be written ends its file; in a file of
    // many the next record is tried.
    const bool single = shape.org == kOrgSingle;
    err_report(native->status, single ? "copy_recs() - bad rec write" : "copy_recs() - bad native write", "BS",
               __LINE__);
    return !single;
  };
  const RawFault fault = read_raw_file(raw, shape, sink);
  if (fault != RawFault::none) sys_err("BS", __LINE__, "%s (%s)", raw_fault_text(fault), path.c_str());
}

}  // namespace

void raw_to_native(const fdb& raw, fdb& native, const SummaryBlock& block) {
  const std::string path = bootstrap_path(raw);
  std::ifstream in(path, std::ios::binary);
  // A file without its raw file is passed over: the structure pass makes
  // it empty.
  if (path.empty() || !in) return;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!fm_create(native, ctl.sys_level, 0, kLoadCreate, 0, 15)) {
    err_report(native.status, ("raw_to_native() - bad file create " + bootstrap_path(native)).c_str(), "BS", __LINE__);
    return;
  }
  std::printf("%s", path.c_str());
  std::fflush(stdout);
  copy_recs(bytes, native.arb, is_design_stmt(native), block, path);
  std::printf("\n");
  std::fflush(stdout);
  if (!fm_close(native.arb, arb_mode::kCloseAll))
    err_report(native.arb->status, "raw_to_native() - bad file close", "BS", __LINE__);
}

}  // namespace vorn
