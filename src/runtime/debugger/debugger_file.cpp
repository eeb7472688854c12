// The DBG file: reading and checking it, dbg_init and dbg_ep_traps.
#include "runtime/debugger/debugger_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "compiled/code_blocks.h"
#include "compiled/compiled_records.h"
#include "compiled/debug_records.h"
#include "compiled/instruction_set.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/loader/em_file.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "interpreter/process_messages.h"
#include "runtime/debugger/debugger_control.h"
#include "runtime/debugger/debugger_screen_state.h"

namespace vorn {

namespace {

constexpr uint16_t kDbgHeaderSize = 16;
constexpr uint16_t kDbgRecordSize = 12;
// The event points the debugger stops in; above are the numbers of other
// compiled code.
constexpr uint16_t kLastDebuggedEventPoint = 80;
// A statement's first instruction lies on a multiple of 4 below this offset
// of its code block.
constexpr uint32_t kStatementOffsetLimit = 2017;
// The DBG and STMT files are opened at the system level like the EM file,
// for reading, shared with every other run.
constexpr uint32_t kDbgOpenOptions = fm_option::kPreload | fm_option::kSystemOwn;
constexpr uint8_t kReadOnly = 1;
constexpr uint8_t kShareAll = 15;

std::string_view control_text(const EM& em, std::string_view field) {
  const FieldLayout& f = kEmControl.field(field);
  return {reinterpret_cast<const char*>(em.control + f.offset), f.length};
}
uint32_t stamp_word(const EM& em, int word) {
  return get_u32(em.control, kEmControl.field("name_stamp").offset + 4u * word);
}

// Reads count records of 12 bytes; false when the file ends early or holds
// a record of another length.
template <typename Entry>
bool read_records(arb* file, uint32_t count, std::vector<Entry>& out) {
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    uint16_t length = 0;
    if (!read_next_into(file, e.record.data(), kDbgRecordSize, &length) || length != kDbgRecordSize) return false;
    out.push_back(e);
  }
  return true;
}

bool check_toc(const DbgFileContents& c, std::string& why) {
  const uint64_t traps = c.traps.size();
  for (const DbgToc& toc : c.toc) {
    if (toc.sequence() >= c.toc.size()) {
      why = "a TOC sequence number beyond the TOC count";
      return false;
    }
    // A group without statements has its last index one below its first.
    const uint64_t first = toc.first_trap(), end = uint64_t{toc.last_trap()} + 1;
    if (toc.last_trap() == 0xFFFFFFFF ? first != 0 : (first > traps || end > traps || end < first)) {
      why = "TOC trap indexes outside the trap records";
      return false;
    }
  }
  return true;
}

bool check_traps(const DbgFileContents& c, uint16_t code_blocks, std::string& why) {
  for (const DbgTrap& trap : c.traps) {
    const uint32_t position = trap.position();
    if (position == 0) continue;
    const CodePosition at{code_ref_record(position), code_ref_offset(position)};
    if (at.block == 0 || at.block > code_blocks) {
      why = "a code block beyond the code";
      return false;
    }
    if (at.offset >= kStatementOffsetLimit || at.offset % 4 != 0) {
      why = "a code offset that is no instruction's";
      return false;
    }
  }
  return true;
}

arb* open_dbg_file(const EM& em) {
  fdb fd;
  describe_dbg_file(fd, control_text(em, "application"), control_text(em, "version"), stamp_word(em, 0),
                    stamp_word(em, 1));
  return fm_open(fd, ctl.sys_level, kDbgOpenOptions, kReadOnly, kShareAll) ? fd.arb : nullptr;
}

DbgRead read_open_file(arb* file, const EM& em, DbgFileContents& out, std::string& why) {
  std::array<uint8_t, kDbgHeaderSize> header{};
  uint16_t length = 0;
  if (!start_at(file, 0, nullptr, 0) || !read_next_into(file, header.data(), kDbgHeaderSize, &length) ||
      length != kDbgHeaderSize) {
    why = "no header";
    return DbgRead::damaged;
  }
  out.stamp_day = get_u32(header.data(), 0);
  out.stamp_time = get_u32(header.data(), 4);
  const uint32_t tocs = get_u32(header.data(), 8), traps = get_u32(header.data(), 12);
  if (out.stamp_day != stamp_word(em, 0) || out.stamp_time != stamp_word(em, 1)) {
    why = "another compile's name stamp";
    return DbgRead::foreign;
  }
  if (tocs == 0 || traps == 0) {
    why = "no statements";
    return DbgRead::foreign;
  }
  // The tables grow as records come, so a count beyond the file's size
  // costs no more than the records there.
  if (!read_records(file, tocs, out.toc) || !read_records(file, traps, out.traps)) {
    why = "fewer records than the header counts";
    return DbgRead::damaged;
  }
  const bool sound = check_toc(out, why) && check_traps(out, em.tables.code_block_count, why);
  return sound ? DbgRead::ok : DbgRead::damaged;
}

// The address of a checked code position in the loaded code; null for
// none.
uint8_t* instruction_at(const EM& em, uint32_t position) {
  if (position == 0) return nullptr;
  const uint16_t block = code_ref_record(position);
  uint8_t* base = em.tables.code_blocks[block - 1];
  return base ? base + code_ref_offset(position) : nullptr;
}

// Steps 9-12 of the preparation: the tables, the statement starts marked,
// the entries with code sorted by address.
void load_tables(const EM& em, dbg_blk& blk, DbgFileContents& contents) {
  blk.toc = std::move(contents.toc);
  blk.traps = std::move(contents.traps);
  blk.by_address.clear();
  for (DbgTrap& trap : blk.traps) {
    trap.instruction = instruction_at(em, trap.position());
    if (!trap.instruction) continue;
    trap.instruction[2] |= kFlagStatementStart;
    blk.by_address.push_back(&trap);
  }
  std::stable_sort(blk.by_address.begin(), blk.by_address.end(), dbg_trap_sort_cmp);
}

// The process a restructure generates keeps its statements in memory
// design files of "0DB", where its build read them.
bool generated_restructure(const EM& em) {
  return control_text(em, "application") == "0DB" && control_text(em, "name") == "RESTRUCTURE                   ";
}

arb* open_statements(const EM& em) {
  std::array<kdb, kMaxSysKeys> keys{};
  std::array<key_seg, kMaxSysSegs> segs{};
  fdb fd;
  if (!fd_stmt(fd, keys, segs, control_text(em, "application"), control_text(em, "version"))) return nullptr;
  if (generated_restructure(em)) fd.kind = kMemoryFile;
  return fm_open(fd, ctl.sys_level, kDbgOpenOptions, kReadOnly, kShareAll) ? fd.arb : nullptr;
}

// Steps 4-14 for a block just attached; false leaves it to be released.
bool prepare_block(pcb* process, dbg_blk& blk) {
  EM& em = *process->em;
  if (!em.code_file || em.tables.code_block_count == 0) return false;
  CompiledProcess& compiled = *compiled_of(&em);
  // A compile that was never saved still holds its TOC and trap records:
  // its DBG file is written now, and later preparations open it.
  if ((compiled.toc_file || compiled.trap_file) && !pl_put_dbg(compiled)) return false;
  DbgFileContents contents;
  std::string why;
  const DbgRead read = dbg_read_file(em, contents, why);
  // A damaged file goes with the EM file that names it: the next run
  // compiles the process and writes both anew.
  if (read == DbgRead::damaged && !em_scratch_file(compiled))
    sys_err("DBG", __LINE__, "dbg_init() - damaged DBG file (%s), EM file not removed", why.c_str());
  if (read != DbgRead::ok) return false;
  blk.statements = open_statements(em);
  if (!blk.statements) return false;
  load_tables(em, blk, contents);
  if (!dbg_build_screen(process, blk)) return false;
  blk.elements = ii_open_element(control_text(em, "application"), control_text(em, "version"));
  blk.language_elements = ii_open_element("0LA", control_text(em, "version"));
  // The generated restructure belongs to "0DB", which has no dictionary of
  // its own: its fields are all of "0DO", "0DN" and "0LA".
  if ((!blk.elements && !generated_restructure(em)) || !blk.language_elements) return false;
  blk.error_mode = 0;
  blk.first = blk.last = -1;
  blk.ready = true;
  return true;
}

void close_reported(arb*& file, const char* what) {
  if (file && !fm_close(file, 0)) err_report(file->status, what, "DBG", __LINE__);
  file = nullptr;
}

}  // namespace

DbgRead dbg_read_file(const EM& em, DbgFileContents& out, std::string& why) {
  arb* file = open_dbg_file(em);
  if (!file) {
    why = "no DBG file";
    return DbgRead::missing;
  }
  const DbgRead read = read_open_file(file, em, out, why);
  if (!fm_close(file, 0)) err_report(file->status, "dbg_init() - Can't close .DBG file", "DBG", __LINE__);
  return read;
}

bool dbg_init(pcb* process) {
  if (!process || !process->em || process->em->event_point > kLastDebuggedEventPoint) return false;
  if (dbg_blk* existing = process->debugger) return existing->ready && dbg_ep_traps(process);
  process->debugger = new dbg_blk;
  if (!prepare_block(process, *process->debugger)) {
    // A block that could not be prepared is never kept for a stop.
    dbg_cleanup_process(process);
    return false;
  }
  return dbg_ep_traps(process);
}

bool dbg_ep_traps(pcb* process) {
  dbg_blk* blk = process ? process->debugger : nullptr;
  if (!blk || !process->em || blk->traps.empty()) return false;
  const uint16_t event_point = process->em->event_point;
  const auto count = static_cast<int32_t>(blk->traps.size());
  auto in_event_point = [&](int32_t i) { return blk->traps[i].event_point() == event_point; };
  if (blk->first == -1) {
    int32_t i = 0;
    while (i < count && !in_event_point(i)) ++i;
    if (i == count) return false;
    blk->first = i;
  }
  if (blk->last == -1) {
    int32_t i = count - 1;
    while (i >= 0 && !in_event_point(i)) --i;
    if (i < 0) return false;
    blk->last = i;
  }
  for (int32_t i = blk->last; i >= blk->first; --i) {
    if (uint8_t* instruction = blk->traps[i].instruction) {
      instruction[2] |= kFlagLastStatement;
      break;
    }
  }
  return true;
}

bool dbg_trap_sort_cmp(const DbgTrap* a, const DbgTrap* b) {
  return reinterpret_cast<uintptr_t>(a->instruction) < reinterpret_cast<uintptr_t>(b->instruction);
}

DbgTrap* dbg_find_trap(dbg_blk& blk, const uint8_t* address, int32_t& index) {
  index = -1;
  const auto at = reinterpret_cast<uintptr_t>(address);
  auto it = std::lower_bound(blk.by_address.begin(), blk.by_address.end(), at,
                             [](const DbgTrap* t, uintptr_t a) { return reinterpret_cast<uintptr_t>(t->instruction) < a; });
  if (it == blk.by_address.end() || reinterpret_cast<uintptr_t>((*it)->instruction) != at) return nullptr;
  index = static_cast<int32_t>(*it - blk.traps.data());
  return *it;
}

DbgTrap* dbg_find_prev_trap(const EM& em, dbg_blk& blk, const uint8_t* address, int32_t& index) {
  index = -1;
  const auto at = reinterpret_cast<uintptr_t>(address);
  const LoadedTables& t = em.tables;
  // The block that holds the address, and the one read before it.
  uintptr_t base = 0, previous = 0;
  bool found = false;
  for (uint16_t b = 0; b < t.code_block_count && !found; ++b) {
    const auto start = reinterpret_cast<uintptr_t>(t.code_blocks[b]);
    if (start && start <= at && at < start + kCodeBlockSize) {
      base = start;
      found = true;
    } else {
      previous = start;
    }
  }
  if (!found) return nullptr;
  // Back one byte at a time, into the previous block's last instruction
  // place and no further.
  uintptr_t p = at;
  for (;;) {
    if (DbgTrap* trap = dbg_find_trap(blk, reinterpret_cast<const uint8_t*>(p), index)) return trap;
    if (p > base) {
      --p;
      continue;
    }
    if (!previous) return nullptr;
    base = previous;
    previous = 0;
    p = base + kCodeBlockSize - 4;
  }
}

void dbg_release(pcb* process) {
  dbg_blk* blk = process ? process->debugger : nullptr;
  if (!blk) return;
  // A block never goes without its screen (a release that skipped the
  // clean-up, or a preparation that failed after the screen was built).
  dbg_release_screen(*blk);
  close_reported(blk->statements, "dbg_cleanup() - Can't close statement file");
  close_reported(blk->elements, "dbg_cleanup() - Can't close current element file");
  close_reported(blk->language_elements, "dbg_cleanup() - Can't close langauge element file");
  delete blk;
  process->debugger = nullptr;
}

}  // namespace vorn
