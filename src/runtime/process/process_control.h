// The process control block of the process runtime and the file that holds
// every block of the run.
//
// ProcessControl is the core's pcb (the request, the compiled process and
// what the interpreter reads of a process) with what the runtime keeps of
// it: its place in the PCB file (family, resolved identity, instance word,
// alternate byte), whether it started its family, its parent and the
// process chained into its place, its data-areas table, its show block and
// its profile. The request's first 36 bytes hold the resolved identity.
//
// The PCB file is a map on the file's key {family id, application,
// version, process type, process name, instance word, alternate byte}: a
// keyed read gives back the block that was filed, and callers keep and
// change it through the pointer. A block is made by the first invocation of
// its identity within its family and lives as long as the family; it is
// freed when the family ends (pi_del_pcbs).
//
// A request names its parent by the parent's handle (request offset 60,
// core/object_handles.h kind process); process_of_handle and as_process
// turn a handle or a core pcb back into the runtime's block, or null for a
// block the runtime did not make.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <list>
#include <memory>
#include <string_view>
#include <vector>

#include "core/pool_memory.h"
#include "core/process_blocks.h"
#include "core/process_request.h"
#include "core/system_records.h"
#include "files/keys/record_scopes.h"
#include "runtime/process/frame_state.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn {

struct pm_req;
struct rpt_blk;

// Offsets of the request fields the runtime reads.
namespace req {
constexpr size_t kApplication = kInvocReq.field("application").offset;
constexpr size_t kVersion = kInvocReq.field("version").offset;
constexpr size_t kType = kInvocReq.field("proc_type").offset;
constexpr size_t kName = kInvocReq.field("name").offset;
constexpr size_t kInvocType = kInvocReq.field("invoc_type").offset;
constexpr size_t kSubtype = kInvocReq.field("subtype").offset;
constexpr size_t kReturnMode = kInvocReq.field("return_mode").offset;
constexpr size_t kSuspend = kInvocReq.field("suspend").offset;
constexpr size_t kSurfaces = kInvocReq.field("surfaces").offset;
constexpr size_t kParent = kInvocReq.field("parent_ref").offset;
constexpr size_t kResult = kInvocReq.field("proc_result").offset;
// The identity: application, version, process type and name.
constexpr size_t kIdentitySize = 36;
}  // namespace req

// Invocation types and return modes.
constexpr uint8_t kInvocSubprocess = 0;
constexpr uint8_t kInvocRelated = 1;
constexpr uint8_t kReturnToCaller = 1;
constexpr uint8_t kReturnChain = 2;

// Process results (proc_result).
namespace result {
constexpr uint32_t kNormal = 1, kEnd = 2, kCancel = 3, kStop = 4, kBackwards = 5, kChained = 19,
                   kNotResolved = 20, kLogout = 24, kLogoutEnd = 25, kNotAllowed = 34, kAbort = 37;
}  // namespace result

constexpr size_t kLevelBreakSize = 68;  // one entry of the level-break table

// The run-time tables the data set-up builds from the compiled process:
// each entry starts with its compiled record; what follows belongs to the
// part of the runtime that uses it.
struct FrameEntry {
  std::vector<uint8_t> record;  // cfrm
  wnd* window = nullptr;        // the frame's own window while attached (attach_wnd)
  uint16_t attached_image = 0;  // the image whose window is attached for the frame; 0 none
  uint8_t saved_entry = 0;      // the Input entry position to restore when the frame runs again
};
struct ImageEntry {
  std::vector<uint8_t> record;  // cimg
  bool reset_mask = false;      // set for every image of a frame when the frame starts
  wnd* window = nullptr;        // the image's window while attached
  uint16_t report_image = 0;    // an output process's: the image's number in the report (cmpl_img)
};
// Display sources of an item (what dspl_itm shows).
namespace display_source {
constexpr uint8_t kValue = 0, kSaveArea = 1, kPrevious = 2;
}  // namespace display_source
// An item's conversion block decoded from its compiled item, with the
// stored bytes it was decoded from (runtime/frames/item_images.h).
struct DecodedConversion {
  std::array<uint8_t, kCnvImageSize> image{};
  bool sound = false;  // cnv_load took the bytes
  cnv block;
};
struct ItemEntry {
  std::vector<uint8_t> record;  // citm
  // Its conversion block as last decoded: a report converts every item for
  // every line. Decoded again whenever the record's block differs.
  std::shared_ptr<DecodedConversion> decoded;
  uint8_t display_source = display_source::kValue;
  uint8_t refresh_pending = 0;
  uint8_t input_state = 0;      // 0 not open, 1 open for entry, 2 entered and converted
  uint8_t duplicate = 0;        // passes its value to the next record added; the design value at first
  uint8_t open_for_input = 0;   // the item's characteristics allow input
  uint32_t chr_mask = 0xFFFFFFFF;  // the mask its characteristic records are applied under
  // The item's save area: the value a duplicate item offers the next record
  // and the characters the "*" positions of its edit mask keep; as long as
  // its value, made on first use (the compiled item has none).
  std::vector<uint8_t> save_area;
  bool refresh = false;         // converted for display again at its next update
};
struct ChildEntry {
  std::vector<uint8_t> record;  // cchld
  uint8_t* save_area = nullptr; // made when a change cascade needs it
};
// A compiled lookup (cdlu) with its state, which lives from the key copy
// that sets it to the next read (runtime/frames/field_lookups.h).
struct LookupEntry {
  std::vector<uint8_t> record;  // cdlu
  uint8_t state = 0;
};
// The scrolling frame of an Input process (runtime/types/input/input_windows.h): its
// window shows one region per row; each row is one PCF record, kept by its
// record position. The rows are in record order; `current` is the row of
// the record the user works on (rows.end(): none). List iterators stay
// valid while other rows come and go, and when the block is moved.
struct RowEntry {
  std::vector<uint8_t> position;  // the PCF access block's position bytes
};
using RowList = std::list<RowEntry>;
struct ScrollBlock {
  uint32_t frame = 0;           // the frame-table index of the scrolling frame
  RowList rows;
  RowList::iterator current = rows.end();
  uint16_t row_number = 0;      // the window region that shows the current row; 0 not shown
  uint16_t fill_row = 0;        // the row being filled while the window is filled
  uint8_t row_flag = 0;         // 1: the current row's record is held by another user
  uint8_t end_flag = 0;         // 1: the end of the PCF was reached while filling

  ScrollBlock() = default;
  ScrollBlock(const ScrollBlock&) = delete;
  ScrollBlock& operator=(const ScrollBlock&) = delete;
  ScrollBlock& operator=(ScrollBlock&& o) noexcept {
    const bool none = o.current == o.rows.end();
    frame = o.frame;
    rows = std::move(o.rows);  // the nodes move with their iterators
    current = none ? rows.end() : o.current;
    row_number = o.row_number;
    fill_row = o.fill_row;
    row_flag = o.row_flag;
    end_flag = o.end_flag;
    o.current = o.rows.end();
    return *this;
  }
  bool has_current() const { return current != rows.end(); }
  // Appends a row of the given record position and makes it current.
  RowEntry& append(const uint8_t* position, size_t length) {
    current = rows.insert(rows.end(), RowEntry{std::vector<uint8_t>(position, position + length)});
    return *current;
  }
  // Drops every row (the window's regions are the caller's).
  void clear_rows() {
    rows.clear();
    current = rows.end();
    row_number = 0;
    row_flag = 0;
  }
};
constexpr size_t kMessageLists = 5;
struct ProcessTables {
  bool built = false;
  // The current message list and the four before it.
  std::array<arb*, kMessageLists> message_lists{};
  std::vector<FrameEntry> frames;   // by frame number, 0 to the frame count
  std::vector<ImageEntry> images;
  std::vector<ItemEntry> items;
  std::vector<ChildEntry> children;  // 0 to the child count + 1
  std::vector<LookupEntry> lookups;  // by lookup number
  bool has_scroll = false;
  ScrollBlock scroll;
  uint32_t after_children[2] = {};
};

// The scope of the process's primary control file (pcf_scope.h): a chain
// of the file manager's scope blocks with the bytes they point at.
struct PcfScope {
  scb* first = nullptr;
  scb passed;                          // type 4: the passed fields
  std::vector<uint8_t> values;         // the passed values, in order
  std::vector<ScopeField> targets;     // their places in the primary record
  scb saved_sort;                      // type 3: a saved sort named by the request
  std::vector<uint8_t> sort_values;
  arb* cdb = nullptr;                  // the CDB work file, for an Input process
};

struct ProcessControl : pcb {
  uint32_t family = 0;
  uint16_t instance = 0;      // key segment 6
  uint8_t alternate = 0;      // key segment 7: flips when a process chains to its own identity
  bool family_owner = false;  // started its family: its end deletes the family's blocks
  uint16_t next_instance = 0; // when not 0, a reuse search goes on with this instance word
  ProcessControl* parent = nullptr;
  ProcessControl* chained = nullptr;  // set on the caller when a request chains into its place
  // The data-areas table (entries 0 to data_area_count), made by the data
  // set-up; null before.
  uint8_t** data_areas = nullptr;
  uint32_t data_area_count = 0;
  // The level each file slot of the data set-up wants its file created at,
  // by data-areas index (0 where none); the file opening reads it.
  std::vector<uint32_t> create_levels;
  // The primary control file (PCF), as the file opening leaves it: the
  // data-areas index of its file slot (0: the process has none open), the
  // access block the process reads it through, positioned at its first
  // record; the scope that access block reads in (the process's own scope
  // block, pcf_scope below); an Input process's two record buffers of the
  // PCF's record length.
  uint32_t pcf_slot = 0;
  arb* pcf_access = nullptr;
  // The handle under which the file slot names pcf_access as the access
  // block holding the current record (primary_records.h); 0 until a held
  // read needs it.
  uint32_t pcf_handle = 0;
  std::array<uint8_t*, 2> pcf_buffers{};
  // ---- primary-file record I/O (runtime/files/primary_records.h) ----
  // The before image (the record as last read or written) and the after
  // image (as last rewritten): an Input process's two PCF buffers; null
  // for other types.
  uint8_t* before_image() const { return pcf_buffers[0]; }
  uint8_t* after_image() const { return pcf_buffers[1]; }
  // The position save area: the record position of the last PCF record
  // read or written (pi_copy_rec).
  std::vector<uint8_t> position;
  // The sequence number add mode proposed (runtime/types/input/input_process.h): the
  // bytes of the record's number field as the proposal left them (empty:
  // no proposal stands), and whether a number could be made at all.
  std::vector<uint8_t> proposed_number;
  bool proposed_number_made = false;
  // The block that owns the STDMLOG file this Input process logs its
  // changes to (itself, its parent's owner, or null: no log); the STDMLOG
  // access block of a block that owns one; the access block of the
  // compiled data elements (delem) of the PCF's application, which the log
  // reads the fields' conversions from.
  ProcessControl* log_owner = nullptr;
  arb* mod_log = nullptr;
  arb* elements = nullptr;
  // The mode text an Input process's status line shows (runtime/types/input/input_process.h).
  std::array<char, 7> input_mode_text{' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // The level-break table of an Output, Update or Action process invoked
  // with a saved sort (runtime/process/level_breaks.h); empty: no breaks.
  std::vector<std::array<uint8_t, kLevelBreakSize>> breaks;
  // The show block of the process's screens; its surfaces are the process's
  // two surfaces.
  ShowBlock show;
  // The user's profile record for the process (its security map), set by
  // the access check; has_profile false when the user has none.
  std::array<uint8_t, kProfile.size> profile{};
  bool has_profile = false;
  // ---- the data set-up's state (data_areas.h, shared_areas.h,
  // process_tables.h, pcf_scope.h) ----
  // The number its SAA records are owned by: never an address, never
  // reused within a run.
  uint32_t serial = 0;
  // By area class: the block whose SAA records hold this process's areas
  // of the class, and the one its values are inherited from (serials; 0
  // none).
  std::array<uint32_t, 13> owners{};
  std::array<uint32_t, 13> prev_owners{};
  uint32_t pool_level = 0;     // the level of its process pool " PIPOOL    "
  uint32_t sub_pool_number = 0;  // its sub-pool " PISUBP    " with that number,
  uint32_t sub_pool_level = 0;   // at its surface level
  char pending_session[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};  // a resumed session's key
  // The passed values and their 6-byte targets a resumed process brought
  // from its suspend file: its invoker ran in the session it left.
  std::vector<uint8_t> carried_targets;
  std::vector<uint8_t> carried_values;
  // Its run-time tables (process_tables.h) and the scope of its primary
  // file (pcf_scope.h).
  ProcessTables tables;
  PcfScope pcf_scope;
  // ---- end of the data set-up's state ----
  // The frame processor's state (frame_state.h).
  FrameState frame;
  // The report the process writes into (runtime/report/report_block.h), the
  // print request its pages go to (what a print view of the process reads)
  // and the buffer level it writes at; null: none. The output process sets
  // them together (attach_report); the report's end clears them.
  rpt_blk* report = nullptr;
  pm_req* report_print = nullptr;
  uint16_t report_level = 0;
  uint32_t last_word = 0;  // cleared before event point 1
  bool running = false;    // its invoc_proc pass is under way
  bool retired = false;    // deleted from the PCB file while running: freed when it stops
  // The time-out word ILF code sets by RT_SET_TIMEOUT (seconds); kept for
  // the window manager's waits, which do not read it yet.
  uint16_t timeout_seconds = 0;

  uint8_t proc_type() const { return request[req::kType]; }
  uint8_t subtype() const { return request[req::kSubtype]; }
  uint8_t invoc_type() const { return request[req::kInvocType]; }
  uint8_t return_mode() const { return request[req::kReturnMode]; }
  bool suspended() const { return request[req::kSuspend] != 0; }
  std::string_view app() const { return {reinterpret_cast<const char*>(request) + req::kApplication, 3}; }
  std::string_view ver() const { return {reinterpret_cast<const char*>(request) + req::kVersion, 2}; }
  std::string_view proc_name() const { return {reinterpret_cast<const char*>(request) + req::kName, 30}; }
  uint32_t result() const { return get_u32(request, req::kResult); }
  void set_result(uint32_t code) { put_u32(request, req::kResult, code); }
  // The data area of a data-areas table index, or null.
  uint8_t* area(uint32_t index) const {
    return data_areas && index >= 1 && index <= data_area_count ? data_areas[index] : nullptr;
  }
};

// The key of the PCB file.
struct PcbKey {
  uint32_t family = 0;
  std::array<char, req::kIdentitySize> identity{};
  uint16_t instance = 0;
  uint8_t alternate = 0;
  auto operator<=>(const PcbKey&) const = default;
};
PcbKey key_of(const ProcessControl& p);
// The identity field of a key from a request's first 36 bytes.
std::array<char, req::kIdentitySize> identity_of(const uint8_t* request);

// A new zeroed block with its handle; the caller fills and files it.
ProcessControl* pcb_new();
// Frees a block that is in no PCB file record (after pcb_remove), giving
// back its compiled process.
void pcb_free(ProcessControl* p);

// The PCB file: exact read, write of a new record, delete, and the records
// of one family in key order.
ProcessControl* pcb_read(const PcbKey& key);
bool pcb_write(ProcessControl* p);
void pcb_remove(ProcessControl* p);
std::vector<ProcessControl*> pcb_family(uint32_t family);
std::vector<ProcessControl*> pcb_all();
size_t pcb_count();

// The block of a serial (its SAA records' owner key); null once freed.
ProcessControl* pcb_of_serial(uint32_t serial);

// The runtime's block a request's parent word or a core pcb names; null for
// 0, a stale handle or a block the runtime did not make.
ProcessControl* process_of_handle(uint32_t handle);
ProcessControl* as_process(pcb* p);

}  // namespace vorn
