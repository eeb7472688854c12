/*
 * Registers report blocks in a map under a blank-padded name and a number, and builds and tears
 * them down. create assembles a block in a local pointer and moves it into the map only once its
 * pool, print request and two chains exist, so an early return registers nothing. Callers get
 * plain pointers, good until forget_report or rm_init destroys the block.
 */
#include "runtime/report/report_block.h"

#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/pool_memory.h"
#include "runtime/print/print_manager.h"

namespace vorn {

namespace {

constexpr const char* kModule = "RM.C";

using ReportKey = std::pair<std::string, uint16_t>;

// The report file "RF" and the report counter.
struct ReportFile {
  std::map<ReportKey, std::unique_ptr<rpt_blk>> reports;
  uint32_t counter = 0;
};
ReportFile& report_file() {
  static ReportFile f;
  return f;
}

std::string fixed_text(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

ReportKey key_of(const rpt_blk& rpt) { return {rpt.name, rpt.number}; }

}  // namespace

// Reports left from an earlier start are forgotten, not freed: their pools
// went with the memory layer's own new start.
void rm_init() {
  ReportFile& f = report_file();
  f.reports.clear();
  f.counter = 0;
}

rpt_blk* create(std::string_view name, std::string_view prefix, uint16_t width, char* path) {
  ReportFile& f = report_file();
  auto rpt = std::make_unique<rpt_blk>();
  rpt->name = fixed_text(name, kReportNameLength);
  // The counter moves on even when create then fails. The cut to 16 bits gives the 65537th report
  // number 0 again, which clashes only while report 0 of the same name is still registered.
  rpt->number = static_cast<uint16_t>(f.counter++);
  if (f.reports.count(key_of(*rpt))) {
    sys_err(kModule, __LINE__, "create - write to report record failed");
    return nullptr;
  }
  rpt->report_pool = mm_get_pool(nullptr, ctl.sys_level);
  rpt->work_level = ctl.family_level;
  rpt->print_request = rpt->report_pool ? pm_new_request(rpt->report_pool) : nullptr;
  if (!rpt->print_request) {
    sys_err(kModule, __LINE__, "create - no room for the print request");
    if (rpt->report_pool) mm_free_pool(rpt->report_pool);
    return nullptr;
  }
  rpt->width = width;
  std::memcpy(rpt->print_request->name, fixed_text(prefix, kPrintPrefixLength).data(), kPrintPrefixLength);
  rm_push_buf(rpt.get());
  // Pushing works on current_chain, so it must be null again for the second push to start a new
  // base; otherwise that push would stack level 1 on the page chain.
  rpt->page_chain = rpt->current_chain;
  rpt->current_chain = nullptr;
  rm_push_buf(rpt.get());
  rpt->body_chain = rpt->current_chain;
  rpt_blk* made = rpt.get();
  f.reports.emplace(key_of(*made), std::move(rpt));
  // Without a print file the block stays registered and is still returned, so callers must check
  // status as well as null.
  made->status = pm_create(made->print_request, path) ? report_status::kOk : report_status::kNotCreated;
  return made;
}

rpt_blk* report_of(std::string_view name, uint16_t number) {
  auto it = report_file().reports.find({fixed_text(name, kReportNameLength), number});
  return it == report_file().reports.end() ? nullptr : it->second.get();
}

size_t report_count() { return report_file().reports.size(); }

bool forget_report(rpt_blk* rpt) {
  ReportFile& f = report_file();
  auto it = f.reports.find(key_of(*rpt));
  // The address is compared too, so a block that merely shares a registered key is refused.
  if (it == f.reports.end() || it->second.get() != rpt) {
    sys_err(kModule, __LINE__, "rm_cleanup - read report record failed");
    return false;
  }
  for (const auto& level : rpt->levels) rm_free_buf(level.get());
  if (rpt->report_pool) mm_free_pool(rpt->report_pool);
  f.reports.erase(it);
  return true;
}

}  // namespace vorn
