#include "runtime/process/level_breaks.h"

#include <array>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/runtime_environment.h"

namespace vorn {

namespace {

using SortRec = std::array<uint8_t, qsort_record::kSize>;
using Entry = std::array<uint8_t, kLevelBreakSize>;

constexpr size_t kSortKeyLength = 33;  // sort application and name
constexpr uint8_t kReadOnly = 1, kFullShare = 15;
// The option bytes of a sort record (70 to 74) in the entry's order.
constexpr std::array<std::pair<size_t, size_t>, 5> kOptionBytes{{{0, level_break::kNewPage},
                                                                  {1, level_break::kSubheading},
                                                                  {3, level_break::kSubtotal},
                                                                  {2, level_break::kByte61},
                                                                  {4, level_break::kNewPageBeforeSubtotal}}};

bool breaks(const SortRec& r) { return r[qsort_record::kBreakFlag] == '1'; }
bool sort_field(const SortRec& r) { return get_u32(r.data(), qsort_record::kSequence) != 0; }

// The reader of the PCF wants group levels (the request's levels-wanted
// byte, which the query driver keeps in its stream).
bool levels_wanted(const ProcessControl& p) { return p.request[kInvocReq.field("query_option").offset] != 0; }

// The QSORT file of the process's queries, open at the current level; null
// when it does not exist (or could not be opened, reported).
arb* open_qsort(const ProcessControl& p, SysFileDesc& d) {
  if (!fd_qsort(d.fd, KeyArray(d.keys), SegArray(d.segs), runtime_services_in_use().query_level(p))) return nullptr;
  if (fm_open(d.fd, ctl.cur_level, 0, kReadOnly, kFullShare)) return d.fd.arb;
  if (d.fd.status != kFmFileNotFound) fm_dump_fi(false, d.fd, "can't open QSORT file");
  return nullptr;
}

void close_sort(arb* access) {
  if (!fm_close(access, 0)) err_report(access->status, "pi_bld_breaks() - can't close QSORT file", "PIEXEC", __LINE__);
}

// The element's label from the ELEMENT file of its application, in the
// process's own version; blank when that file cannot be opened.
void element_title(const ProcessControl& p, const SortRec& r, uint8_t* title) {
  std::memset(title, ' ', 30);
  SysFileDesc d;
  const std::string_view appl(reinterpret_cast<const char*>(r.data()) + qsort_record::kFieldAppl, 3);
  if (!fd_element(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, p.ver())) return;
  if (!fm_open(d.fd, ctl.family_level, 0, kReadOnly, kFullShare)) return;
  std::array<uint8_t, kElement.size> element{};
  if (read_by_key(d.fd.arb, 0, r.data() + qsort_record::kFieldName, 22, element.data(), kElement.size))
    std::memcpy(title, element.data() + kElement.field("label").offset, 30);
  else
    err_report(d.fd.arb->status, "pi_bld_breaks() - bad read delem file", "PIEXEC", __LINE__);
  fm_close_or_report(d.fd.arb, 0, "PIEXEC", __LINE__);
}

Entry whole_report_entry() {
  Entry e{};
  std::memset(e.data() + level_break::kAppl, ' ', 25);
  std::memset(e.data() + level_break::kTitle, ' ', 30);
  return e;
}

Entry break_entry(const ProcessControl& p, const SortRec& r, bool first) {
  Entry e{};
  std::memcpy(e.data() + level_break::kAppl, r.data() + qsort_record::kFieldAppl, 25);
  const int16_t occurrence = static_cast<int16_t>(get_u16(r.data(), qsort_record::kOccurrence));
  put_u16(e.data(), level_break::kOccurrence, static_cast<uint16_t>(occurrence == 0 ? 1 : occurrence));
  if (first) std::memset(e.data() + level_break::kTitle, ' ', 30);
  else element_title(p, r, e.data() + level_break::kTitle);
  for (const auto& [option, at] : kOptionBytes) e[at] = r[qsort_record::kOptions + option] == '1' ? 1 : 0;
  return e;
}

// The sort records of the request's sort, in key order, through an access
// block restricted to them.
template <typename Each>
bool each_sort_record(arb* access, Each each) {
  access->mode = 0;
  if (!start_at(access, 0, nullptr, 0)) {
    if (access->status == kFmNotFound) return true;
    err_report(access->status, "pi_bld_breaks() - can't start QSORT file", "PIEXEC", __LINE__);
    return false;
  }
  SortRec r{};
  uint16_t length = 0;
  while (read_next_into(access, r.data(), qsort_record::kSize, &length)) each(r);
  return true;
}

}  // namespace

void pi_bld_breaks(ProcessControl* p) {
  if (!p) {
    sys_err("PIEXEC", __LINE__, "pi_bld_breaks() - NULL pcb pointer");
    return;
  }
  p->breaks.clear();
  if (!levels_wanted(*p)) return;
  SysFileDesc d;
  arb* file = open_qsort(*p, d);
  if (!file) return;
  const uint8_t* sort_key = p->request + kInvocReq.field("sort_appl").offset;
  arb* sorts = fm_attach_prefix(file, 0, sort_key, kSortKeyLength, ctl.cur_level);
  if (!sorts) {
    sys_err("PIEXEC", __LINE__, "pi_bld_breaks() - attach failed");
    close_sort(file);
    return;
  }
  size_t count = 0;
  bool first_record = true, whole_report = false;
  const bool counted = each_sort_record(sorts, [&](const SortRec& r) {
    if (first_record) whole_report = sort_field(r);
    first_record = false;
    if (breaks(r)) ++count;
  });
  if (counted && count) {
    if (whole_report) p->breaks.push_back(whole_report_entry());
    each_sort_record(sorts, [&](const SortRec& r) {
      if (breaks(r)) p->breaks.push_back(break_entry(*p, r, p->breaks.empty()));
    });
  }
  // Closing the attached access block closes the file with it.
  close_sort(sorts);
}

}  // namespace vorn
