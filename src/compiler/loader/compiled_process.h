// A compiled process in memory: the control block, the sub-files it owns,
// its data-list table and image lines, the loader's bookkeeping (status,
// use count, cache state) and the native side tables its relocation builds.
//
// The control block is kept in its stored form. Its access-block, pointer,
// pool and use-count slots stay 0 here: the open sub-files are the `subs`
// array, the side tables are `reloc`, and the use count and status are
// members. So a compiled process can be saved again at any time, and
// nothing stored is ever overwritten with an address.
//
// The process runtime and the interpreter see the `EM` base: `control`
// points at the control block, `data_file` at the constants ("CN"),
// `code_file` at the code and `tables` at the relocated side tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/process_blocks.h"
#include "core/system_files.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

// The sub-files in the order the EM file keeps them.
enum class SubFile : uint8_t {
  AP, FI, FL, LI, IN, FR, IM, CR, CL, IT, CN, CV, KD, SD, DL, PK, QL, QO, SR, CT, SC
};
constexpr size_t kSubFileCount = 21;

struct SubFileInfo {
  SubFile which;
  std::string_view name;        // the work file's two letters ("IN" for the code)
  std::string_view slot_field;  // the control block's slot of the open file
  bool (*describe)(fdb&, KeyArray, SegArray);
};
extern const std::array<SubFileInfo, kSubFileCount> kSubFiles;
const SubFileInfo& sub_file_info(SubFile which);

// Native companions that relocation builds beside the stored records.
struct RelocatedFile {
  uint16_t file_no = 0;
  const uint8_t* initial_image = nullptr;  // shared images of the file manager's cache
  const uint8_t* null_image = nullptr;
  std::vector<kdb> keys;                   // the file's key array, native
  std::vector<key_seg> segs;               // their segments, one run per key
};

struct RelocatedImage {
  uint32_t image_no = 0;
  arb* items = nullptr;       // attached to "IT", limited to this image's records
  arb* characters = nullptr;  // attached to "CR"
};

struct RelocatedTables {
  std::vector<uint8_t*> code_blocks;  // block b at [b - 1]
  std::vector<uint8_t*> constants;    // constant n at [n]; [0] null
  std::vector<uint8_t*> area_slots;   // the data-area address table, reference r at [r]
  std::vector<RelocatedFile> files;
  std::vector<RelocatedImage> images;
  std::vector<uint16_t> token_handles;  // token groups loaded for the token and item records
  bool done = false;
};

// The side tables' entry of a file, made on first use.
RelocatedFile& relocated_file(RelocatedTables& t, uint16_t file_no);

// Status values left in a compiled process.
constexpr uint32_t kEmStatusResave = 1;    // verified valid, its stamps renewed: save it again
constexpr uint32_t kEmStatusInUse = 7;     // in use: cannot be released or discarded
constexpr uint32_t kEmStatusResident = 8;  // resident: stays in the cache

struct CompiledProcess : EM {
  std::array<uint8_t, kEmControlSize> block{};  // the control block, stored form
  std::array<arb*, kSubFileCount> subs{};       // open sub-files, null where the process has none
  arb* toc_file = nullptr;                      // "DB"/"TC" and "DB"/"TR" until the DBG file is written
  arb* trap_file = nullptr;
  std::vector<uint8_t> data_list;               // entries 0 to n, 28 bytes each
  std::vector<std::vector<uint8_t>> image_lines;  // per "IM" record in key order: lines x line length

  uint32_t status = 0;
  uint32_t use_count = 0;
  bool kept = false;      // a fresh compile that may be saved
  bool cached = false;    // in the cache index
  bool orphaned = false;  // left the cache while in use: discarded when its last user lets go
  RelocatedTables reloc;

  CompiledProcess() { control = block.data(); }
  CompiledProcess(const CompiledProcess&) = delete;
  CompiledProcess& operator=(const CompiledProcess&) = delete;
  ~CompiledProcess();

  arb*& sub(SubFile which) { return subs[static_cast<size_t>(which)]; }
  arb* sub(SubFile which) const { return subs[static_cast<size_t>(which)]; }
  // Points the EM base's files at the sub-files (after a load or a build).
  void link_files();

  // A field of the control block, found by name when the program is
  // compiled: the counters are read for every frame a report line runs.
  struct ControlField {
    FieldLayout layout;
    consteval ControlField(const char* name) : layout(kEmControl.field(name)) {}
  };
  // Inline: system_area reads the data-list count for every area a frame
  // touches, several times a report line.
  uint32_t u32(ControlField field) const { return get_u32(block.data(), field.layout.offset); }
  // A u16 or u32 counter of the control block.
  uint32_t count(ControlField field) const {
    const FieldLayout& f = field.layout;
    return f.length == 2 ? get_u16(block.data(), f.offset) : get_u32(block.data(), f.offset);
  }
  std::string_view text(std::string_view field) const;
  void set_u32(ControlField field, uint32_t value);
  uint32_t data_list_count() const { return count("data_list_count"); }
  // Data-list entry index (1 to the count), or null when the list does not
  // hold it.
  const uint8_t* data_list_entry(uint32_t index) const {
    if (index == 0 || index > data_list_count() || (size_t{index} + 1) * kDlf.size > data_list.size()) return nullptr;
    return data_list.data() + size_t{index} * kDlf.size;
  }
};

// The compiled process behind an EM pointer that the loader handed out.
CompiledProcess* compiled_of(EM* em);

// Lets go of what relocation attached or borrowed (attached access blocks,
// record images) and empties the side tables.
void close_relocation(CompiledProcess& em);

// Closes every sub-file with the remove mode and empties its slot, in the
// order the loader gives, with the TOC and trap files; frees the data-list
// table, the image lines and the side tables. Safe to call twice.
void close_sub_files(CompiledProcess& em);

// Takes over what a process build made in its context: the control block,
// the sub-files, the code and the TOC and trap files (the context's slots
// are emptied) and the data-list table (made from the data list when the
// build did not get to it). False, with a system-error line, when the table
// does not match the data-list count.
struct pc;
bool adopt_build(pc& p, CompiledProcess& em);

// The process build as the loader runs it (the default of the loader's
// pl_process_build): the PROCESS record dproc compiled for process (its
// request names the application and version) at a recovery level of its
// own, the result taken over into em (adopt_build). False with em.status
// the reason: the build's status, or the data list the loader refused.
bool pc_build_em(const uint8_t* dproc, pcb& process, CompiledProcess& em, bool force);

// The control block as the EM file stores it: status 0 and every slot that
// held an access block, pointer, pool or use count 0.
std::array<uint8_t, kEmControlSize> stored_control(const CompiledProcess& em);

}  // namespace vorn
