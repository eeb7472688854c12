// A suspend file as a new session's first process takes itself back from
// it (pi_resume): the SESSION record with the passed values, the data
// files of the session it left (descriptions, keys, segments, record
// streams), "SAAS" and the areas of each class. Input: records, each a
// u16 length (taken modulo the record limit) and that many bytes; an
// empty record is left out.
//
// The process is of application TST 01, whose compiled application record
// gives three areas in every class, so that SAA records of TST are
// restored into areas. Whatever the file holds, the resume refuses it or
// restores areas each of which holds its values (state 2 with an area);
// the process's level then gives back all it made.
#include <array>
#include <cstring>
#include <string>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/file_description.h"
#include "core/recovery_levels.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "fuzz_support.h"
#include "runtime/process/data_areas.h"
#include "runtime/process/process_control.h"
#include "runtime/process/runtime_start.h"
#include "runtime/process/shared_areas.h"
#include "runtime/types/suspend/process_suspend.h"
#include "runtime/types/suspend/suspend_records.h"

using namespace vorn;

namespace {

constexpr char kKey[8] = {'F', 'U', 'Z', 'Z', 'S', 'U', 'S', 'P'};
constexpr uint32_t kClasses = 13;
constexpr uint32_t kAreasPerClass = 3;
constexpr size_t kMaxRecords = 4096;

// The compiled process: only its application record file, keyed on the
// application, which the areas' records are sized by.
CompiledProcess& compiled() {
  static CompiledProcess* em = [] {
    fuzz::start_file_manager(true);
    pi_init();
    static key_seg seg;
    static kdb key;
    fdb fd;
    kd_set_seg(seg, 1, 0, 3, kSegChars, '+');
    kd_init(key, 0, '+', 0, &seg, 1);
    fd_init(fd, kMemoryFile, kCap.size, 0, &key, 1);
    fd_name_work(fd, "FZ", "AP", kDirData);
    if (!fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15)) __builtin_trap();
    std::array<uint8_t, kCap.size> cap{};
    put_text(cap.data(), kCap.field("application"), "TST");
    put_text(cap.data(), kCap.field("version"), "01");
    for (uint32_t c = 0; c < kClasses; ++c) put_u32(cap.data(), kCap.field("highest_area").at(c).offset, kAreasPerClass);
    if (!write_from(fd.arb, cap.data(), kCap.size)) __builtin_trap();
    auto* made = new CompiledProcess;
    made->sub(SubFile::AP) = fd.arb;
    return made;
  }();
  return *em;
}

void write_suspend_file(fuzz::Input& in) {
  fdb fd;
  describe_suspend_file(fd, "TST", "01", kKey);
  (void)fm_scratch(fd, fm_option::kTemporary);  // a file not there yet is no finding
  if (!fm_create(fd, ctl.sys_level, 0, fm_option::kTemporary | fm_option::kKeepOpen, 15, 15)) __builtin_trap();
  for (size_t n = 0; in.left() > 0 && n < kMaxRecords; ++n) {
    const std::string_view r = in.take(in.u16() % (suspend::kRecordMax + 1));
    // A file of variable-length records holds no empty one (a length of 0
    // asks for the whole record length).
    if (r.empty()) continue;
    if (!write_from(fd.arb, reinterpret_cast<const uint8_t*>(r.data()), static_cast<uint16_t>(r.size())))
      __builtin_trap();
  }
  (void)fm_close(fd.arb, arb_mode::kCloseAll);  // the target looks for crashes; a close that fails is no finding
}

// Every restored area holds its values; nothing restored is left without.
void check_areas(const ProcessControl& p) {
  for (uint32_t c = 0; c < kClasses; ++c)
    for (const SaaRecord& r : saa_records_of(c, p.serial))
      for (const SaaSlot& slot : r.slots())
        if (slot.state == saa_state::kRestored && (!slot.area || slot.ancestor)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CompiledProcess& em = compiled();
  fuzz::Input in(data, size);
  write_suspend_file(in);
  ProcessControl* p = pcb_new();
  std::memset(p->request, ' ', req::kIdentitySize);
  std::memcpy(p->request + req::kApplication, "TST", 3);
  std::memcpy(p->request + req::kVersion, "01", 2);
  p->em = &em;
  // The process's pool, its areas and the files it loads live at a level
  // of their own, given back whole at its end.
  protected_call([p] {
    p->pool_level = ctl.cur_level;
    pi_resume(*p, kKey);
    check_areas(*p);
    if (p->carried_targets.size() % suspend::kPassedTargetSize != 0) __builtin_trap();
    pi_free_data(*p, 1);
  });
  p->em = nullptr;
  pcb_free(p);
  fdb fd;
  describe_suspend_file(fd, "TST", "01", kKey);
  (void)fm_scratch(fd, fm_option::kTemporary);  // gone after a whole read; kept after a refusal
  fuzz::clear_scratch_dir();
  return 0;
}
