// A data file's STRUCT file as the restructure reads it: loaded into the
// memory files of the old definition (the INITIAL copies cut back to their
// pieces' lengths), and its elements taken as the old and the new
// definition of the process the restructure generates (moves by name and
// identity, loops over occurrences, the date rule). Any bytes give records
// or a reported failure, never a crash.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/file_description.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/restructure/restructure_context.h"
#include "dictionary/restructure/restructure_elements.h"
#include "dictionary/restructure/restructure_process.h"
#include "dictionary/restructure/structure_compare.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "fuzz_support.h"

using namespace vorn;

namespace {

constexpr size_t kMaxRecords = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_file_manager(true);
  fuzz::clear_scratch_dir();
  const auto id = fuzz::tst_orders_identity();
  if (!fuzz::write_struct_input(data, size, id.data(), kMaxRecords)) return 0;
  RestructureContext ctx(id);
  if (ctx.open_structure() != 0 || !db_load_struct(ctx)) return 0;
  const OldElements old(read_all(ctx.at(Slot::old_element), 0, nullptr, 0, kElement.size));
  RestructureSource source(id);
  source.new_elements = read_all(ctx.at(Slot::old_element), 0, nullptr, 0, kElement.size);
  source.old_elements = &old;
  source.old_organisation = ctx.old_file_record[13];
  (void)db_gen_design(source);
  return 0;
}
