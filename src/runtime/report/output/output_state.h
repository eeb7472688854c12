// What a process keeps of its report work and its totals, beside its
// process control block (by the block's serial, which a run never gives
// twice; made on first use by output_state, dropped once the block is
// freed):
//
// - the summary chain (summary_chain.h): one entry per compiled summary
//   reference of the process ("EM"/"SR", entry n for the record whose sum
//   number is n), then one per auto total of its nested Output children;
// - the report owner (the Output or Inquiry process whose run created the
//   report it writes into) and its output nesting depth (0 the owner);
// - in the owner only: the auto total items, one per total item of a
//   nested Output process, which the nested processes' column-heading pass
//   writes and their chains read. They hold pointers into running
//   processes, so they never leave memory: a list here stands for the
//   work file "OP"/"TB".
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "runtime/report/output/summary_buckets.h"
#include "runtime/process/process_control.h"
#include "runtime/report/report_buffers.h"
#include "runtime/report/report_images.h"

namespace vorn {

using SumRefRecord = std::array<uint8_t, kSumRef.size>;

// One auto total item: the total item of a nested Output process.
struct AutoTotal {
  uint8_t depth = 0;                // the nesting depth of the process the item belongs to
  ProcessControl* process = nullptr;
  SumRefRecord sum_ref{};
  const uint8_t* citm = nullptr;
  const uint8_t* cimg = nullptr;
};

// One entry of a summary chain.
struct SumEntry {
  // The entry of an ancestor's chain this total rolls into at level 0.
  SumEntry* target = nullptr;
  // One bucket per break level, level 0 the outermost; empty when the
  // summary reference does not accumulate.
  std::vector<Bucket> buckets;
  uint16_t top_level = 0;
  // An auto total's child item; empty for the process's own references.
  std::optional<AutoTotal> child;
};

// The interpreter's summary operands address a chain as an array of
// 28-byte entries (an occurrence moves the address on by 28), so the chain
// keeps such an array beside its entries; an address into it names the
// entry of the same index.
constexpr size_t kSumEntrySlotSize = 28;
using SumEntrySlot = std::array<uint8_t, kSumEntrySlotSize>;

struct SummaryChain {
  std::vector<SumEntry> entries;
  std::vector<SumEntrySlot> slots;
  uint16_t own_count = 0;
  uint16_t auto_count = 0;
  uint16_t level = 0;  // the current summary level
};

// The frames that head and foot the pages of a report (frame numbers; 0
// none).
struct HeadingFrames {
  uint32_t page_heading = 0, page_footing = 0, std_page_heading = 0, std_column_heading = 0;
};

// The frames of the process's ranges (range_frames.h): a subheading and a
// subtotal frame number per range level, the pseudo entries appended to
// the frame and child tables, and the range list they were made for.
struct RangeFrameState {
  bool built = false;
  std::vector<uint32_t> subheading, subtotal;
  uint32_t pseudo_count = 0;
  uint32_t own_frames = 0, own_children = 0;  // the tables' counts before the pseudo entries
  std::vector<uint8_t> spare_child;           // the child slot after the own ones, as it was
  std::vector<std::array<uint8_t, kLevelBreakSize>> breaks;
};

struct OutputState {
  SummaryChain sums;
  RangeFrameState ranges;
  ProcessControl* owner = nullptr;
  uint8_t depth = 0;
  uint16_t report_number = 0;      // the report's number when the process joined it
  arb* report_messages = nullptr;  // the report message file (the owner's process message file)
  HeadingFrames headings;
  // The buffer level saved at each range's group start.
  std::vector<uint16_t> group_levels;
  // The report window of each grouping frame, made on its first run.
  std::map<uint32_t, rpt_wnd*> windows;
  // The form's page breaks at the report's start and end.
  bool new_page_at_start = true, new_page_at_end = true;
  // ---- the owner's ----
  std::vector<AutoTotal> auto_totals;
  arb* stdtsum = nullptr;          // subtotal records (subtotal_records.h)
  arb* std_file = nullptr;         // the STD record (standard_heading_records.h)
  arb* stdhitm = nullptr;          // column heading records
  arb* stdhsub = nullptr;          // the subheading of the group that starts (subheading_records.h)
  std::vector<uint8_t> std_record; // what std_file holds, kept here and written through
  std::vector<uint8_t> std_held;   // where the record is read, held, before each write
  img_blk* empty_image = nullptr;  // image 1: blank lines before and after frames
};

// The process's state, made when first asked for.
OutputState& output_state(ProcessControl& p);
// The process's state, or null when it has none.
OutputState* find_output_state(const ProcessControl& p);

// The owner of the report the process writes into; the process itself
// when it has none recorded.
ProcessControl& report_owner(ProcessControl& p);

// A total item keeps its sum number where other items keep a reference,
// and reads its value directly, not through a pointer; its image is marked
// as one with totals.
bool is_total_item(const uint8_t* cimg, const uint8_t* citm);

// The text of a message of the user's language.
std::string message_text(uint32_t number);

}  // namespace vorn
