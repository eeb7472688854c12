/*
 * Puts statements through the compiler and runs the result, for tests. The calls go in order: open
 * prepares the process record and the work files, add writes statements, compile compiles and
 * loads them, and execute runs the code of one event point. load ties code blocks, constants and
 * data slots to the em that process and runner share. Those tables are raw pointers into this
 * object's vectors, so another load replaces them.
 */
#include "support/compiled_statements.h"

#include <cstring>

#include "compiled/em_files.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/event_points.h"
#include "core/recovery_levels.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"

namespace vorn::test {

LayoutRecord work_field_record(const WorkField& f, uint32_t area) {
  LayoutRecord r = design_element(f.name, f.type == 5 ? 5 : 1, f.type == 5 ? f.digits : f.length, area);
  r.set("data_type", f.type).set("length", f.length).set("digits", f.digits).set("decimals", f.scale);
  // Offset 0 suits each field because write_work_fields gives each its own area: three fields from
  // first_area 10 get areas 10, 11 and 12.
  r.byte("work_field", '1').set("occurs", 1).set("area_code", area).set("offset", 0);
  r.byte("signed", f.is_signed ? '1' : '0').set("justification", f.justification);
  r.text("edit_mask", f.mask).text("display_mask", f.mask);
  r.text("ref_name", f.token_domain).set("token_len", f.token_length);
  return r;
}

::testing::AssertionResult write_work_fields(std::string_view appl, std::string_view ver,
                                             const std::vector<WorkField>& fields, uint32_t first_area) {
  std::vector<LayoutRecord> records;
  for (size_t i = 0; i < fields.size(); ++i)
    records.push_back(work_field_record(fields[i], first_area + static_cast<uint32_t>(i)));
  return write_design_file(appl, ver, fd_element, records);
}

::testing::AssertionResult CompiledStatements::open(std::string_view appl, std::string_view ver, uint8_t type,
                                                    std::string_view name) {
  // Copies fixed lengths without a check, so appl must hold at least 3 characters and ver at least
  // 2.
  std::memcpy(p.application, appl.data(), 3);
  std::memcpy(p.version, ver.data(), 2);
  process_record_ = design_process(type, name);
  // Points into the member process_record_, which therefore has to stay unchanged while p is in
  // use.
  p.dproc = process_record_.data();
  if (!pc_open_work_files(p, ctl.sys_level)) return ::testing::AssertionFailure() << "the build files do not open";
  p.em[kEmControl.field("proc_type").offset] = type;
  stmt_file_ = std::make_unique<OpenWorkFile>();
  if (auto made = fill_work_file(*stmt_file_, fd_pc_stmt, ctl.sys_level, {}); !made) return made;
  // stmt_file_ keeps ownership and p borrows the access. add writes through this pointer, so open
  // must have succeeded first.
  p.stmt.stmt_file = stmt_file_->access;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult CompiledStatements::add(const LayoutRecord& statement) {
  if (write_from(p.stmt.stmt_file, statement.data(), static_cast<uint16_t>(statement.size())))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the statement is not written: status " << p.stmt.stmt_file->status;
}

bool CompiledStatements::compile() {
  // sc_cmpl runs only if the first statement could be read. load follows in both cases, so a
  // failed compile replaces the tables too.
  const bool ok = sc_read_first(p.stmt, nullptr, 0) && sc_cmpl(p.stmt, false);
  load();
  return ok;
}

void CompiledStatements::load() {
  load_code();
  load_data();
  process.em = &em;
  runner->em = &em;
}

uint32_t CompiledStatements::execute(uint8_t event_point, uint32_t& result) {
  const CodePosition entry = p.stmt.entries[event_point];
  // An event point without code returns 0 and leaves result as the caller set it.
  if (entry.none()) return 0;
  ep_ctx ctx;
  const uint32_t code =
      protected_call([&] { mc_exec_ep_at(runner, event_point, &ctx, code_ref(entry.block, entry.offset)); });
  // Copied whatever code protected_call returned, so callers should look at the return value
  // first.
  result = ctx.result;
  return code;
}

void CompiledStatements::load_code() {
  blocks_.clear();
  // Blocks are numbered from 1 but stored from 0: with 3 blocks, block 1 is blocks_[0] and the
  // count is 3.
  for (uint16_t b = 1; b <= p.stmt.block; ++b) blocks_.push_back(fm_read_addr(p.stmt.code_file, b));
  // Constants keep their own numbers as index, with a null entry at 0. Four constants make a
  // vector of 5, and the count set below is 4.
  constants_.assign(1, nullptr);
  for (uint32_t n = 1; n <= em_count(p, "constant_count"); ++n) constants_.push_back(fm_read_addr(p.cn_file, n));
  em.control = p.em.data();
  // Taken after the last push_back, since a growing vector would move its storage and leave this
  // pointer dangling.
  em.tables.code_blocks = blocks_.data();
  em.tables.code_block_count = static_cast<uint16_t>(blocks_.size());
  em.tables.constants = constants_.data();
  em.tables.constant_count = static_cast<uint32_t>(constants_.size() - 1);
}

// One area per (class, application, area number, type) of the data list,
// and one of its own for each private entry (types 5 and 6); a slot per
// entry at its offset in its area.
void CompiledStatements::load_data() {
  // One entry more than the list has, so that ira can be the index directly. If start_at fails,
  // the slots stay null.
  slots_.assign(em_count(p, "data_list_count") + 1, nullptr);
  if (start_at(p.dlf_file, 0, nullptr, 0)) {
    std::vector<uint8_t> e(kDlf.size);
    uint16_t length = 0;
    while (read_next_into(p.dlf_file, e.data(), static_cast<uint16_t>(e.size()), &length)) {
      const uint32_t ira = get_u32(e.data(), kDlf.field("ira").offset);
      const uint32_t offset = get_u32(e.data(), kDlf.field("offset").offset);
      const uint32_t size = get_u32(e.data(), kDlf.field("length").offset);
      const uint8_t type = e[kDlf.field("type").offset];
      const bool own = type == 5 || type == 6;
      const AreaKey key{e[0], std::string(reinterpret_cast<char*>(e.data()) + 1, 3),
                        get_u32(e.data(), kDlf.field("area_no").offset), own ? ira : 0, type};
      auto& area = areas_[key];
      // The new area is zero-filled. Areas from an earlier load are kept with their contents, as
      // areas_ is not cleared here.
      if (!area) area = std::make_unique<std::array<uint8_t, kAreaSize>>();
      // The slot is set only if ira lies within slots_ and offset + size is at most kAreaSize;
      // otherwise it stays null. Entries with the same key point into one area, so those at
      // offsets 0 and 4 are 4 bytes apart.
      if (ira < slots_.size() && offset + size <= kAreaSize) slots_[ira] = area->data() + offset;
    }
  }
  em.tables.slots = slots_.data();
  em.tables.slot_count = static_cast<uint32_t>(slots_.size() - 1);
}

}  // namespace vorn::test
