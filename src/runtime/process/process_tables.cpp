/*
 * Builds the numbered run-time tables of a process from its compiled sub-files, and empties them
 * again. The message lists come first, then the zeroed area addresses, then the records of frames,
 * images, items, children and lookups, and the first failure ends the build. Records are copied
 * into the tables, so finding one by number needs no further file read. fp_set_frame hands out
 * pointers into those copies, which hold only until the tables are emptied or refilled.
 */
#include "runtime/process/process_tables.h"

#include <cstring>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/pool_memory.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "core/message_record.h"
#include "session/messages.h"
#include "runtime/process/shared_areas.h"

namespace vorn {

namespace {

constexpr uint8_t kScrollFlag = 13;  // cfrm: the FRAME record's byte 67, a scrolling frame in an Input process

// A list already present is kept. After a failure the lists made so far stay in the table, where
// pi_free_tables finds and closes them.
bool make_message_lists(ProcessControl& p) {
  for (size_t i = 0; i < kMessageLists; ++i) {
    arb*& list = p.tables.message_lists[i];
    if (!list) list = la_create_fi(kProcessMessageText, p.pool_level);
    if (!list) {
      sys_err("PISHR", __LINE__, i == 0 ? "no err file" : "no prev err file");
      return false;
    }
  }
  p.message_file = p.tables.message_lists[0];
  return true;
}

// Every record of a compiled sub-file put at its number; false when the
// file cannot be started.
template <typename Entry>
bool fill_table(arb* file, const RecordLayout& layout, size_t number_at, size_t number_width, uint32_t count,
                uint32_t extra, std::vector<Entry>& table, const char* failure,
                bool (*each)(ProcessControl&, uint32_t, const uint8_t*), ProcessControl& p) {
  // Slot 0 is kept so that a record's number is its index: 5 children with extra 1 give 7 slots, 0
  // to 6.
  table.assign(size_t{count} + 1 + extra, Entry{});
  if (!file) return true;
  if (!start_at(file, 0, nullptr, 0)) {
    // An absent sub-file counts as an empty one: the slots stay, each with an empty record, and
    // the build goes on.
    if (fm_absent(file->status)) return true;
    err_report(file->status, failure, "PISHR", __LINE__);
    return false;
  }
  std::vector<uint8_t> record(layout.size);
  uint16_t length = 0;
  while (read_next_into(file, record.data(), static_cast<uint16_t>(record.size()), &length)) {
    const uint32_t number = number_width == 4 ? get_u32(record.data(), number_at) : get_u16(record.data(), number_at);
    // A number past the count is dropped before the callback sees it, so it cannot fail the build.
    if (number >= table.size()) continue;
    table[number].record = record;
    if (each && !each(p, number, record.data())) return false;
  }
  return true;
}

// There is room for one scroll block only, so a second flagged frame in an Input process fails the
// whole build.
bool note_scroll(ProcessControl& p, uint32_t number, const uint8_t* frame) {
  if (p.proc_type() != kProcInput || frame[kScrollFlag] == 0) return true;
  if (p.tables.has_scroll) {
    sys_err("PISHR", __LINE__, "pcb_iscroll already set");
    return false;
  }
  p.tables.has_scroll = true;
  p.tables.scroll = ScrollBlock{};
  p.tables.scroll.frame = number;
  return true;
}

// The compiled lookups by number; the control block does not count them.
bool fill_lookups(arb* file, std::vector<LookupEntry>& table) {
  table.assign(1, LookupEntry{});
  if (!file) return true;
  if (!start_at(file, 0, nullptr, 0)) {
    if (fm_absent(file->status)) return true;
    err_report(file->status, "bad cdlu start", "PISHR", __LINE__);
    return false;
  }
  std::vector<uint8_t> record(kCdlu.size);
  uint16_t length = 0;
  while (read_next_into(file, record.data(), static_cast<uint16_t>(record.size()), &length)) {
    const uint16_t number = get_u16(record.data(), kCdlu.field("lookup_no").offset);
    if (number == 0) continue;
    // If the first lookup is number 7, the table grows from 1 entry to 8 and 1 to 6 keep empty
    // records. The sum is made in size_t, so number 65535 does not wrap to 0.
    if (number >= table.size()) table.resize(size_t{number} + 1);
    table[number].record = record;
  }
  return true;
}

}  // namespace

bool pi_bld_pcb_tbls(ProcessControl& p) {
  if (!make_message_lists(p)) return false;
  const CompiledProcess& em = *compiled_of(p.em);
  const uint32_t n = em.data_list_count();
  Pool* pool = mm_get_pool(kProcessPoolName, p.pool_level);
  // Data-list entries are numbered from 1, hence the extra pointer; point_em_at copies the same
  // count + 1 addresses.
  p.data_areas = static_cast<uint8_t**>(mm_alloc(pool, (size_t{n} + 1) * sizeof(uint8_t*)));
  if (!p.data_areas) return false;
  std::memset(p.data_areas, 0, (size_t{n} + 1) * sizeof(uint8_t*));
  p.data_area_count = n;
  ProcessTables& t = p.tables;
  // Must be cleared before the frames load, because note_scroll takes a set flag for a second
  // scrolling frame.
  t.has_scroll = false;
  const bool ok =
      fill_table(em.sub(SubFile::FR), kCfrm, kCfrm.field("frame_id").offset, 4, em.count("frame_count"), 0, t.frames,
                 "bad cfrm start", note_scroll, p) &&
      fill_table(em.sub(SubFile::IM), kCimg, kCimg.field("image_id").offset, 4, em.count("image_count"), 0, t.images,
                 "bad cimg start", nullptr, p) &&
      fill_table(em.sub(SubFile::IT), kCitm, kCitm.field("item_no").offset, 2, em.count("item_count"), 0, t.items,
                 "bad citm start", nullptr, p) &&
      fill_table(em.sub(SubFile::CL), kCchld, kCchld.field("child_no").offset, 4, em.count("child_count"), 1,
                 t.children, "bad cchld start", nullptr, p) &&
      fill_lookups(em.sub(SubFile::DL), t.lookups);
  t.after_children[0] = t.after_children[1] = 0;
  t.built = ok;
  return ok;
}

void pi_free_tables(ProcessControl& p) {
  for (arb*& list : p.tables.message_lists) {
    // A failed close is reported but does not stop the loop, so the remaining lists are still
    // closed.
    if (list && !fm_close(list, arb_mode::kRemoveFile))
      err_report(list->status, "pi_free_data() - close failed", "PISHR", __LINE__);
    list = nullptr;
  }
  p.message_file = nullptr;
  p.tables = ProcessTables{};
}

FrameEntry* fp_set_frame(ProcessControl& p, uint32_t n) {
  // The size test also refuses a number within range whose slot never received a record.
  if (n == 0 || n >= p.tables.frames.size() || p.tables.frames[n].record.size() < kCfrm.size) return nullptr;
  FrameEntry& entry = p.tables.frames[n];
  p.frame.frame = n;
  p.frame_record = entry.record.data();
  p.frame.cursor_request = cursor_request::kNone;
  return &entry;
}

}  // namespace vorn
