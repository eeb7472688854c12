// A data file's STRUCT file as the file descriptions read it (mode 2): the
// header with its count of INITIAL copies, the FILE copy, the INITIAL
// copies and the elements, loaded into a memory ELEMENT file and built into
// the file's description with its keys and segments; and the same file as
// the file utilities read it beside its data file, with the record layer
// alone (struct_file_description). Any bytes give a description or a
// status, never a crash.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/control_block.h"
#include "core/file_description.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/struct_file_description.h"
#include "files/front/file_manager.h"
#include "files/record_file/headerless_files.h"
#include "files/front/record_access.h"
#include "fuzz_support.h"

using namespace vorn;

namespace {

constexpr size_t kMaxRecords = 64;  // a STRUCT file of a wide file, and more

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_file_manager(true);
  fuzz::clear_scratch_dir();
  const auto id = fuzz::tst_orders_identity();
  if (!fuzz::write_struct_input(data, size, id.data(), kMaxRecords)) return 0;
  NativeDescription d;
  bld_native_fdb(&d, id, kFromStructFile, nullptr, nullptr);
  if (arb* elements = mu_load_elems(id, kFromStructFile, nullptr, nullptr))
    (void)fm_close(elements, arb_mode::kRemoveFile);  // the target looks for crashes; a close that fails is no finding
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fuzz::scratch_dir(), ec)) {
    const std::filesystem::path& path = entry.path();
    if (path.filename() != "ORDERS.dat" || path.parent_path().filename() != "Struct") continue;
    (void)struct_file_description((path.parent_path().parent_path() / "Data" / "ORDERS").string());
    break;
  }
  return 0;
}
