// The compiled process (EM) and the process control block (pcb), as far as
// the core and the file manager reach into them: the code references of the
// event points, the files of the compiled process, and the fields the
// event-point runner copies. The process compiler and the process runtime
// own these blocks and extend them with their own fields.
//
// Compiled records stay as they were read: a code reference is a 32-bit
// value {u16 record address (low half), u16 offset (high half)} into the
// compiled process's code file, record address 0xFFFF meaning no code; a
// compiled data reference below 65000 is a record address of its data file,
// from 65000 up a byte of the control block's fixed prefix. References are
// resolved into pointers kept beside them, never written over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/process_request.h"

namespace vorn {

struct arb;
struct pcb;
struct dbg_blk;

// The compiled process's control block (a record of its data file).
constexpr size_t kEmControlSize = 1340;
// Code references of the process event points 1 to 11: u32 at 1212 + 4n.
constexpr size_t kEmEventPointRefs = 1212;

constexpr uint32_t kCtlReferenceBase = 65000;  // data references from here name ctl
constexpr uint16_t kNoCode = 0xFFFF;            // record address of a code reference without code

inline uint16_t code_ref_record(uint32_t reference) { return static_cast<uint16_t>(reference & 0xFFFF); }
inline uint16_t code_ref_offset(uint32_t reference) { return static_cast<uint16_t>(reference >> 16); }
inline uint32_t code_ref(uint16_t record, uint16_t offset) { return record | (uint32_t{offset} << 16); }

// The native side tables of a loaded compiled process, built by its
// relocation: what an instruction's stored references are translated
// through on every run. Code blocks by number (code_blocks[0] is block 1),
// constant records by record number (constants[0] unused), and the
// data-area address table by data-list reference (slots[0] unused). The
// process runtime may point slots at another table while a second process
// runs the same compiled code, so the interpreter reads it afresh on every
// use.
struct LoadedTables {
  uint8_t* const* code_blocks = nullptr;
  uint16_t code_block_count = 0;
  uint8_t* const* constants = nullptr;
  uint32_t constant_count = 0;
  uint8_t** slots = nullptr;
  uint32_t slot_count = 0;
};

struct EM {
  const uint8_t* control = nullptr;  // kEmControlSize bytes
  arb* data_file = nullptr;          // compiled records; data references below 65000
  arb* code_file = nullptr;          // compiled code; code references
  arb* file_records = nullptr;       // the compiled file records (cfi), key 1 the file number
  arb* scan_requests = nullptr;      // the SCAN statements' option blocks, made by the first SCAN
  uint32_t context_count = 0;        // process-context table
  uint32_t* context_table = nullptr;
  pcb* owner = nullptr;              // set for a file event process
  LoadedTables tables;
  uint16_t event_point = 0;          // the event point running now (set by the interpreter)
  // The compiled file records read so far, by file number, each kept in a
  // block of its own that stays where it is until the files are linked
  // again: the records do not change once loaded, a READ in a loop asks for
  // the same one at every turn (each a keyed read of file_records), and the
  // file statements read it in place rather than copying it. kept_from is
  // the file they came from; a record of any other is not these files'.
  struct KeptFileRecord {
    uint16_t file_no = 0;
    std::unique_ptr<uint8_t[]> bytes;
  };
  const arb* kept_from = nullptr;
  std::vector<KeptFileRecord> kept_file_records;
  const KeptFileRecord* last_kept = nullptr;  // the one asked for last
  void forget_file_records() {
    kept_from = nullptr;
    kept_file_records.clear();
    last_kept = nullptr;
  }
};

struct pcb {
  uint8_t request[kInvocReqSize] = {};   // the invocation request (invoc_req image)
  // The process's handle (core/object_handles.h, kind process), by which a
  // request names it as the parent; 0 for a block the process runtime did
  // not make (tests, file event processes).
  uint32_t handle = 0;
  uint32_t result = 0;                   // receives a file event point's level result
  EM* em = nullptr;
  const uint8_t* frame_record = nullptr;  // current compiled frame: event points 21-25 at 24 + 4n
  const uint8_t* item_record = nullptr;   // current compiled item: event points 41-44 at 4(n - 1)
  uint32_t runner_words[2] = {};          // copied into every ep_ctx
  void* context = nullptr;                // process context (current database, application, version)
  uint32_t pending = 0;

  // What the interpreter reads and writes of the process. The process
  // runtime keeps these in its system data once it exists.
  arb* pif_file = nullptr;       // parameter records queued by PASS, keyed by sequence number
  uint32_t call_result = 0;      // the result word: the last CALL's or RUN's return value
  uint16_t option_code = 0;      // the user's last action (278 after a cancel)
  arb* message_file = nullptr;   // the warnings and errors the process collected
  uint8_t message_flags = 0;     // 4: a message was added
  uint16_t warning_count = 0;
  uint16_t error_count = 0;

  // The file statements' share of the system data.
  uint32_t file_status = 0;            // the status of the last file statement that failed
  char database[3] = {' ', ' ', ' '};  // the current database, application and version
  char application[3] = {' ', ' ', ' '};
  char version[2] = {' ', ' '};
  char next_database[3] = {' ', ' ', ' '};  // one-shot: the next file statement's target, then blank
  char next_application[3] = {' ', ' ', ' '};
  char next_version[2] = {' ', ' '};
  // The user profile's record-security classes (class c: bit c mod 8 of
  // byte c div 8); null when the process has no profile.
  const uint8_t* security_map = nullptr;
  uint32_t security_map_size = 0;
  arb* scan_file = nullptr;            // the PIF scan file, made by the first SCAN
  // The debugger's block of the process (runtime/debugger/debugger_block.h):
  // none until the debugger first stops in it, released when it ends.
  dbg_blk* debugger = nullptr;
};

}  // namespace vorn
