// EM files of compiled processes, read as emdump reads them and loaded as a
// run loads them. Input: the file's records, each a 2-byte length and its
// bytes.
//
// The records are read back from a memory file as the loader reads an EM
// file (control block, sub-files, data-list table, image lines) and dumped
// as emdump prints them. Then they are written as the EM file of the Input
// process ORDERS of application TST 01 in a data root, and the process
// loader is asked for that process as for a run: it opens the file, checks
// that it is that process's, verifies it against the PROCESS record and the
// application's dictionary stamp, reads the rest and relocates it with
// every reference checked. The control block is given the PROCESS record's
// modification stamp first, so that inputs get past that comparison. No
// process is ever compiled here.
//
// Whatever the records hold, the loader refuses the file or hands out a
// compiled process whose tables name only what it has and whose code the
// interpreter may start anywhere it names.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/loader/em_dump.h"
#include "compiler/loader/em_file.h"
#include "compiler/loader/em_relocate.h"
#include "compiler/loader/process_loader.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/process_request.h"
#include "core/record_layout.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "fuzz_support.h"

using namespace vorn;

namespace {

constexpr uint8_t kInputProcess = 2;
constexpr uint32_t kNameDay = 9000, kNameTime = 360000;
constexpr uint32_t kDictionaryStamp[2] = {0x11, 0x22};

constexpr uint32_t kModified[2] = {11, 12};

using Records = std::vector<std::string>;

// Creates a file of the data root afresh with these records.
template <typename Describe>
void write_file(Describe describe, const std::vector<const uint8_t*>& records, uint16_t length) {
  SysFileDesc d{};
  if (!describe(d)) __builtin_trap();
  fm_scratch(d.fd, 0);
  if (!fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn | fm_option::kNoStructFile, 2,
                 0))
    __builtin_trap();
  for (const uint8_t* r : records)
    if (!write_from(d.fd.arb, r, length)) __builtin_trap();
  if (!fm_close(d.fd.arb, 0)) __builtin_trap();
}

// Once: the native driver on the scratch data root with the conversions,
// the application's APPL record, and a loader that never compiles.
void start_loader() {
  static bool started = false;
  if (started) return;
  started = true;
  fuzz::start_file_manager(true);
  cv_init();
  std::array<uint8_t, kAppl.size> appl;
  appl.fill(' ');
  put_text(appl.data(), kAppl.field("appl"), "TST");
  put_text(appl.data(), kAppl.field("ver"), "01");
  put_u32(appl.data(), kAppl.field("dict_stamp").offset, kDictionaryStamp[0]);
  put_u32(appl.data(), kAppl.field("dict_stamp").offset + 4, kDictionaryStamp[1]);
  write_file([](SysFileDesc& d) { return fd_appl(d.fd, KeyArray(d.keys), SegArray(d.segs)); }, {appl.data()},
             kAppl.size);
  std::array<uint8_t, kProcess.size> dproc;
  dproc.fill(' ');
  dproc[kProcess.field("proc_type").offset] = kInputProcess;
  put_text(dproc.data(), kProcess.field("proc_name"), "ORDERS");
  put_u32(dproc.data(), kProcess.field("name_stamp").offset, kNameDay);
  put_u32(dproc.data(), kProcess.field("name_stamp").offset + 4, kNameTime);
  put_u32(dproc.data(), kProcess.field("mod_stamp").offset, kModified[0]);
  put_u32(dproc.data(), kProcess.field("mod_stamp").offset + 4, kModified[1]);
  write_file([](SysFileDesc& d) { return fd_process(d.fd, KeyArray(d.keys), SegArray(d.segs), "TST", "01"); },
             {dproc.data()}, kProcess.size);
  pl_init();
  pl_process_build = [](const uint8_t*, pcb&, CompiledProcess&, bool) { return false; };
}

// What the control block, the sub-files and the data-list table give,
// printed as emdump prints it.
void read_and_dump(const Records& records) {
  fdb fd;
  fd_init(fd, kMemoryFile, 32767, 1, nullptr, 0);
  fd_name_work(fd, "FZ", "EM", kDirData);
  if (!fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15)) __builtin_trap();
  for (const std::string& r : records)
    write_from(fd.arb, reinterpret_cast<const uint8_t*>(r.data()), static_cast<uint16_t>(r.size()));
  {
    CompiledProcess em;
    uint32_t status = 0;
    const bool read = em_read_head(fd.arb, em, status) && em_read_rest(fd.arb, em, status);
    if (dump_compiled_process(em, read, status).empty()) __builtin_trap();
  }
  (void)fm_close(fd.arb, arb_mode::kRemoveFile);  // the target looks for crashes; a close that fails is no finding
}

// The process the loader handed out: its tables hold what they name, and
// its code still passes the check relocation made.
void check_loaded(EM& em) {
  const LoadedTables& t = em.tables;
  for (uint16_t b = 0; b < t.code_block_count; ++b)
    if (!t.code_blocks[b]) __builtin_trap();
  for (uint32_t c = 1; c <= t.constant_count; ++c)
    if (!t.constants[c]) __builtin_trap();
  std::string fault;
  if (!check_code(*compiled_of(&em), fault)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start_loader();
  fuzz::Input in(data, size);
  Records records;
  while (in.left() > 0 && records.size() < 4096) {
    const std::string_view bytes = in.take(in.u16() % 4096);
    if (!bytes.empty()) records.emplace_back(bytes);
  }
  read_and_dump(records);

  const size_t modified = kEmControl.field("mod_stamp").offset;
  if (!records.empty() && records[0].size() >= modified + 8) {
    put_u32(records[0].data(), modified, kModified[0]);
    put_u32(records[0].data(), modified + 4, kModified[1]);
  }
  fdb em_file;
  describe_em_file(em_file, "TST", "01", kNameDay, kNameTime);
  fm_scratch(em_file, 0);
  if (!fm_create(em_file, ctl.sys_level, 0,
                 fm_option::kKeepOpen | fm_option::kSystemOwn | fm_option::kNoStructFile, 2, 0))
    __builtin_trap();
  for (const std::string& r : records)
    write_from(em_file.arb, reinterpret_cast<const uint8_t*>(r.data()), static_cast<uint16_t>(r.size()));
  if (!fm_close(em_file.arb, 0)) __builtin_trap();

  pcb p;
  put_text(p.request, kInvocReq.field("application"), "TST");
  put_text(p.request, kInvocReq.field("version"), "01");
  put_uint(p.request, kInvocReq.field("proc_type"), kInputProcess);
  put_text(p.request, kInvocReq.field("name"), "ORDERS");
  put_uint(p.request, kInvocReq.field("invoc_type"), 1);
  if (pl_get(&p, false) == 1) {
    check_loaded(*p.em);
    pl_let_go(p.em);
  }
  // Nothing stays in the cache for the next input.
  pl_end();
  pl_init();
  fm_scratch(em_file, 0);
  return 0;
}
