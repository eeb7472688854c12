// The process build on design records it cannot trust: a PROCESS record
// and the process's STMT records, of application "0DN", whose design files
// are memory files. Input: the PROCESS record (440 bytes), then statement
// records of 121 bytes each, written behind the process's own key. Whatever
// the records hold (process type, primary file, key field, switches,
// statements), the build ends in success or in a failed build with compile
// errors, and leaves no sub-file open after a failure.
#include <array>
#include <cstring>

#include "compiler/compile_errors.h"
#include "compiler/process_build.h"
#include "core/control_block.h"
#include "files/file_manager.h"
#include "files/record_access.h"
#include "fuzz_support.h"
#include "interpreter/error_display.h"

using namespace vorn;

namespace {

constexpr size_t kProcessKey = 31;

// The memory STMT design file of "0DN" with the statements of the input.
arb* statements(fuzz::Input& in, const uint8_t* process_key, SysFileDesc& d) {
  if (!fd_stmt(d.fd, KeyArray(d.keys), SegArray(d.segs), "0DN", "00")) return nullptr;
  d.fd.kind = kMemoryFile;
  if (!fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15)) return nullptr;
  for (int n = 0; n < 32 && in.left() > 0; ++n) {
    std::array<uint8_t, kStmt.size> rec{};
    std::memcpy(rec.data(), process_key, kProcessKey);
    const std::string_view rest = in.take(kStmt.size - kProcessKey);
    std::memcpy(rec.data() + kProcessKey, rest.data(), rest.size());
    (void)write_from(d.fd.arb, rec.data(), kStmt.size);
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
  SysFileDesc stmt_file{};
  arb* stmts = statements(in, process.data(), stmt_file);

  pc p;
  fuzz::build_design_process(p, process.data());
  pc_drop_sub_files(p);
  if (stmts) fm_close(stmts, arb_mode::kRemoveFile);
  fm_del_all(cmpl_err_file());
  return 0;
}
