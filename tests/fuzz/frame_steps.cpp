// The frame, image, characteristic, item and child steps of the process
// build on design records they cannot trust: FRAME, IMAGE, ROW, CHR, ITEM,
// CHILD and STMT records of a process of application "0DN", whose design
// files are memory files.
//
// Input: a process type byte, then records, each a kind byte (its value
// modulo 7: FRAME, IMAGE, ROW, CHR, ITEM, CHILD, STMT), for ROW a length
// byte, then the record's bytes after the process's key (the key itself,
// process type and name "SCREENS", is put in front). Whatever the records
// hold, the build ends in success or in a failed build with compile
// errors; a failed build leaves no sub-file open, a successful one has one
// line buffer of rows x columns bytes per compiled image.
#include <array>
#include <cstring>
#include <vector>

#include "compiled/em_files.h"
#include "compiler/context/compile_errors.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "fuzz_support.h"
#include "interpreter/error_display.h"

using namespace vorn;

namespace {

constexpr size_t kProcessKey = 31;
constexpr int kMaxRecords = 48;

using Describe = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);

struct DesignKind {
  Describe describe;
  uint16_t size;
};
const DesignKind kKinds[] = {{fd_frame, kFrame.size}, {fd_image, kImage.size}, {fd_row, kRow.size},
                             {fd_chr, kChr.size},     {fd_item, kItem.size},   {fd_child, kChild.size},
                             {fd_stmt, kStmt.size}};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

struct DesignFiles {
  std::array<SysFileDesc, kKindCount> desc{};
  std::array<arb*, kKindCount> open{};

  bool create() {
    for (size_t k = 0; k < kKindCount; ++k) {
      SysFileDesc& d = desc[k];
      if (!kKinds[k].describe(d.fd, KeyArray(d.keys), SegArray(d.segs), "0DN", "00")) return false;
      d.fd.kind = kMemoryFile;
      if (!fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15)) return false;
      open[k] = d.fd.arb;
    }
    return true;
  }
  void remove() {
    for (arb*& f : open)
      if (f) (void)fm_close(f, arb_mode::kRemoveFile), f = nullptr;  // the target looks for crashes; a close that fails is no finding
  }
};

void fill(fuzz::Input& in, const uint8_t* process_key, DesignFiles& files) {
  for (int n = 0; n < kMaxRecords && in.left() > 0; ++n) {
    const size_t k = in.byte() % kKindCount;
    uint16_t size = kKinds[k].size;
    if (kKinds[k].describe == fd_row) size = static_cast<uint16_t>(kRow.field("text").offset + 1 + in.byte() % 252);
    std::vector<uint8_t> rec(size, 0);
    std::memcpy(rec.data(), process_key, kProcessKey);
    const std::string_view rest = in.take(size - kProcessKey);
    std::memcpy(rec.data() + kProcessKey, rest.data(), rest.size());
    (void)write_from(files.open[k], rec.data(), size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_compiler();
  fuzz::Input in(data, size);
  std::array<uint8_t, kProcess.size> process{};
  std::memset(process.data() + 1, ' ', kProcess.size - 1);
  process[0] = static_cast<uint8_t>(1 + in.byte() % 10);
  std::memcpy(process.data() + 1, "SCREENS", 7);
  DesignFiles files;
  if (files.create()) fill(in, process.data(), files);

  pc p;
  if (fuzz::build_design_process(p, process.data()) && p.im_file) {
    size_t index = 0;
    std::array<uint8_t, kCimg.size> image{};
    uint16_t length = 0;
    if (start_at(p.im_file, 0, nullptr, 0))
      for (; read_next_into(p.im_file, image.data(), kCimg.size, &length); ++index)
        if (index >= p.image_lines.size() ||
            p.image_lines[index].size() != size_t{get_u32(image.data(), kCimg.field("rows").offset)} *
                                               get_u32(image.data(), kCimg.field("columns").offset))
          __builtin_trap();
    if (index != p.image_lines.size()) __builtin_trap();
  }
  pc_drop_sub_files(p);
  files.remove();
  (void)fm_del_all(cmpl_err_file());  // the target looks for crashes; a file left unemptied is no finding
  return 0;
}
