// The process build on design records it cannot trust: a PROCESS record
// and the process's SELECT, SORT and STMT records, of application "0DN",
// whose design files are memory files. Input: the PROCESS record (440
// bytes); a byte counting SELECT records (at most 7) and one counting SORT
// records (at most 7), then those records (113 and 77 bytes each), then
// statement records of 121 bytes each; every record is written behind the
// process's own key. Whatever the records hold (process type, primary file,
// key field, switches, selections, sort keys, statements), the build ends
// in success or in a failed build with compile errors, and leaves no
// sub-file open after a failure.
#include <array>
#include <cstring>
#include <vector>

#include "compiled/em_files.h"
#include "compiler/context/compile_errors.h"
#include "compiler/process_build/process_build.h"
#include "core/control_block.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "fuzz_support.h"
#include "interpreter/error_display.h"

using namespace vorn;

namespace {

constexpr size_t kProcessKey = 31;

// A memory design file of "0DN" with up to `count` records of the input.
arb* design_records(fuzz::Input& in, DesignFileFn describe, size_t length, int count, const uint8_t* process_key,
                    SysFileDesc& d) {
  if (!describe(d.fd, KeyArray(d.keys), SegArray(d.segs), "0DN", "00")) return nullptr;
  d.fd.kind = kMemoryFile;
  if (!fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15)) return nullptr;
  for (int n = 0; n < count && in.left() > 0; ++n) {
    std::vector<uint8_t> rec(length, 0);
    std::memcpy(rec.data(), process_key, kProcessKey);
    const std::string_view rest = in.take(length - kProcessKey);
    std::memcpy(rec.data() + kProcessKey, rest.data(), rest.size());
    (void)write_from(d.fd.arb, rec.data(), static_cast<uint16_t>(length));
  }
  return d.fd.arb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_compiler();
  fuzz::Input in(data, size);
  std::array<uint8_t, kProcess.size> process{};
  const std::string_view head = in.take(kProcess.size);
  std::memcpy(process.data(), head.data(), head.size());
  const int selects = in.byte() % 8;
  const int sorts = in.byte() % 8;
  SysFileDesc select_file{}, sort_file{}, stmt_file{};
  arb* files[] = {design_records(in, fd_select, kSelect.size, selects, process.data(), select_file),
                  design_records(in, fd_sort, kSort.size, sorts, process.data(), sort_file),
                  design_records(in, fd_stmt, kStmt.size, 32, process.data(), stmt_file)};

  pc p;
  fuzz::build_design_process(p, process.data());
  pc_drop_sub_files(p);
  for (arb* f : files)
    if (f) (void)fm_close(f, arb_mode::kRemoveFile);  // the target looks for crashes; a close that fails is no finding
  (void)fm_del_all(cmpl_err_file());  // the target looks for crashes; a file left unemptied is no finding
  return 0;
}
