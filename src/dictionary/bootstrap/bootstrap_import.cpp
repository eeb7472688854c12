// bs_main and the three passes over a SUMMARY's blocks.
#include "dictionary/bootstrap/bootstrap_import.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "core/control_block.h"
#include "core/error_report.h"
#include "dictionary/bootstrap/block_description.h"
#include "dictionary/bootstrap/bootstrap_switches.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "platform/environment.h"
#include "platform/notice.h"

namespace vorn {

namespace {

constexpr uint32_t kStructCreate = fm_option::kNoDirectory;  // 2048: build the stored structure

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

const char* summary_fault_text(SummaryFault fault) {
  switch (fault) {
    case SummaryFault::header: return "bs_import() - bad summary header";
    case SummaryFault::file:
    case SummaryFault::key: return "bs_import() - bad file in summary";
    case SummaryFault::segment: return "bs_import() - bad seg in summary";
    case SummaryFault::field: return "bs_import() - bad fld in summary";
    case SummaryFault::image: return "bs_import() - bad proto in summary";
    case SummaryFault::none: break;
  }
  return "bs_import() - unexpected case switch";
}

// A block is taken by the passes when it is the last of its file name: a
// file compiled twice has two blocks, and the later one holds.
bool last_of_its_name(const std::vector<SummaryBlock>& blocks, size_t at) {
  for (size_t later = at + 1; later < blocks.size(); ++later)
    if (blocks[later].name == blocks[at].name) return false;
  return true;
}

bool eligible(const SummaryBlock& block, const fdb& target) {
  if (block.flag14 != '0' || block.storage_kind != kDiskFile) return false;
  const std::string_view wanted = trimmed(std::string_view(target.name, sizeof target.name));
  return wanted.empty() || wanted == block_file_name(block);
}

// The image pass takes every block, whatever its kind; the two file passes
// the eligible ones. Each only the last block of a file name.
template <typename Pass>
void for_each_last_block(const std::vector<SummaryBlock>& blocks, Pass pass) {
  for (size_t at = 0; at < blocks.size(); ++at)
    if (last_of_its_name(blocks, at)) pass(blocks[at]);
}

// Internal errors while the import runs: counted for the exit status, and
// handed to the receiver installed before (a test's) or else written to the
// standard error and the system-error log at once, without waiting for a
// key: nobody is there to answer.
class ImportReports {
 public:
  ImportReports() {
    previous_ = set_sys_err_sink([this](const SysErrReport& r) {
      ++count_;
      if (previous_) previous_(r);
      else record_notice("VORN Error Detected", r.module + " - " + r.text);
    });
  }
  ~ImportReports() { set_sys_err_sink(std::move(previous_)); }
  ImportReports(const ImportReports&) = delete;
  ImportReports& operator=(const ImportReports&) = delete;
  size_t count() const { return count_; }

 private:
  SysErrSink previous_;
  size_t count_ = 0;
};

bool design_target(const fdb& target) { return std::string_view(target.appl, 3) == "0AD"; }

}  // namespace

fdb bs_summary_target(std::string_view appl) {
  fdb fd = fdb_template();
  fd_name(fd, appl, "00", "SUMMARY ", kDirData);
  return fd;
}

fdb bs_design_target(std::string_view appl) {
  fdb fd = fdb_template();
  fd_name(fd, appl, "00", "", kDirData);
  return fd;
}

fdb bs_0la_target() {
  fdb fd = fdb_template();
  fd_name_ap(fd, "00", "", kDirData);
  return fd;
}

fdb bs_system_target() {
  fdb fd = fdb_template();
  fd_name_sys(fd, "", kDirData);
  return fd;
}

bool bs_read_summary(const fdb& summary, std::vector<SummaryBlock>* blocks) {
  const std::string path = bootstrap_path(summary);
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    sys_err("BS", __LINE__, "bs_import() - missing summary file (%s)", path.c_str());
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SummaryError error;
  if (parse_summary(text, blocks, &error)) return true;
  blocks->clear();
  sys_err("BS", __LINE__, "%s (%s, line %zu: %s)", summary_fault_text(error.fault), path.c_str(), error.line,
          error.what.c_str());
  return false;
}

void bs_import(const fdb& summary, const std::vector<SummaryBlock>& blocks) {
  const std::string_view appl(summary.targ_appl, 3), ver(summary.targ_ver, 2);
  for_each_last_block(blocks, [&](const SummaryBlock& block) {
    upd_init(appl, ver, block.name, block.initial, kImageInitial);
    upd_init(appl, ver, block.name, block.null_image, kImageNull);
  });
}

void bs_load_data(const std::vector<SummaryBlock>& blocks, const fdb& target) {
  for_each_last_block(blocks, [&](const SummaryBlock& block) {
    if (!eligible(block, target)) return;
    // The design files' INITIAL is filled by the image pass.
    if (design_target(target) && block_file_name(block) == "INITIAL") return;
    const BlockDescription raw(block, target, kDirPortdata);
    BlockDescription native(block, target, kDirData);
    raw_to_native(raw.fd, native.fd, block);
  });
}

void bs_bld_struct(const std::vector<SummaryBlock>& blocks, const fdb& target) {
  for_each_last_block(blocks, [&](const SummaryBlock& block) {
    if (!eligible(block, target)) return;
    BlockDescription native(block, target, kDirData);
    if (fm_create(native.fd, ctl.sys_level, 0, kStructCreate, 0, 15)) return;
    // A file its application keeps no FILE record for has no structure to
    // build: it is made as the system makes its own files.
    const uint32_t status = native.fd.status;
    if ((status == kFmNoFileRecord || status == kFmNoDesignFile) &&
        fm_create(native.fd, ctl.sys_level, 0, fm_option::kSystemOwn, 0, 15))
      return;
    err_report(status, ("bs_bld_struct() - bad file create " + bootstrap_path(native.fd)).c_str(), "BS", __LINE__);
  });
}

int bs_main() {
  // The run's reports start a fresh system-error log, as a session's do
  // when its language is selected (which "-b" comes before).
  if (const char* log = env_text(EnvVar::sys_err_log))
    if (FILE* emptied = std::fopen(log, "we")) std::fclose(emptied);
  ImportReports reports;
  if (!bootstrap_allowed()) {
    sys_err("BS", __LINE__, "Invalid command switch");
    return kBootstrapRefused;
  }
  std::vector<SummaryBlock> blocks;

  // The design summary: its images, and the design files of every system
  // application the switches leave in.
  const fdb design_summary = bs_summary_target("0AD");
  if (bs_read_summary(design_summary, &blocks)) {
    for (const SystemApplication& app : system_applications()) {
      if (app.skipped()) continue;
      const fdb target = bs_design_target(app.id);
      if (app.id == std::string_view("0AD")) bs_import(design_summary, blocks);
      bs_load_data(blocks, target);
      bs_bld_struct(blocks, target);
    }
  }
  // The files of "0LA", the images of "0DB", the system files.
  const fdb la_summary = bs_summary_target("0LA");
  if (bs_read_summary(la_summary, &blocks)) {
    bs_import(la_summary, blocks);
    bs_load_data(blocks, bs_0la_target());
    bs_bld_struct(blocks, bs_0la_target());
  }
  const fdb db_summary = bs_summary_target("0DB");
  if (bs_read_summary(db_summary, &blocks)) bs_import(db_summary, blocks);
  const fdb sa_summary = bs_summary_target("0SA");
  if (bs_read_summary(sa_summary, &blocks)) {
    bs_import(sa_summary, blocks);
    bs_load_data(blocks, bs_system_target());
    bs_bld_struct(blocks, bs_system_target());
  }
  std::fflush(stdout);
  return reports.count() == 0 ? kBootstrapDone : kBootstrapWithErrors;
}

}  // namespace vorn
