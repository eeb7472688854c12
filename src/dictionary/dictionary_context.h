// The dictionary compile's context and the record helpers its steps share.
//
// One dd_ctx lives for one call of DD_CMPL, on the caller's stack. It names
// the application and version being compiled and the request name, holds
// the access blocks of the dictionary files and of the caller's two-level
// message log, and keeps the files this call opened (dd_open_fi) so that
// each is opened once and all are closed at the end.
//
// The compile reads design records written by designers and by other
// applications: every length, count and offset taken from them is checked
// before it steers a copy, and a record that does not fit is a compile
// message, never an overrun.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/system_files.h"

namespace vorn {

struct arb;
struct Pool;

// A stamp: {day number, hundredths of the day}; all ones means none.
constexpr uint32_t kNoStamp = 0xFFFFFFFFu;

// One file opened by this call: its description (which the access block's
// keys point into) and the access block.
struct DictOpenFile {
  SysFileDesc desc;
  arb* access = nullptr;
};

struct dd_ctx {
  char appl[3] = {' ', ' ', ' '};
  char ver[2] = {'0', '0'};
  char name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};  // the request name
  uint32_t level = 0;  // the level the call's files and pool belong to

  // Dictionary files of the application (token may be null: no TOKEN file).
  arb* element = nullptr;
  arb* file = nullptr;
  arb* domain = nullptr;
  arb* field = nullptr;
  arb* record = nullptr;
  arb* initial = nullptr;
  arb* bitmap = nullptr;
  arb* token = nullptr;
  // The caller's message log: first and second level.
  arb* msg1 = nullptr;
  arb* msg2 = nullptr;

  // Record images of the file being compiled, from the pool.
  uint8_t* init_image = nullptr;
  uint8_t* null_image = nullptr;
  Pool* pool = nullptr;

  // Set when the call has no calling process: print a trace line per
  // object compiled.
  bool trace = false;
  // Work file of the elements being compiled ("MELEM"), and of the open
  // group levels ("GROUP").
  arb* melem = nullptr;
  arb* group = nullptr;
  // Of the file being compiled: the open group levels and the key numbers
  // 0 to 16 claimed so far.
  uint32_t group_depth = 0;
  std::array<bool, 17> claimed_keys{};

  // The files this call opened, by identity (the first 28 bytes of the
  // description less the caller's word). Kept as a container rather than a
  // memory work file: its value is an access block, which no stored record
  // can hold.
  std::map<std::string, std::unique_ptr<DictOpenFile>> open;

  std::string_view appl_view() const { return {appl, 3}; }
  std::string_view ver_view() const { return {ver, 2}; }
  std::string_view name_view() const { return {name, 8}; }
  const uint8_t* name_bytes() const { return reinterpret_cast<const uint8_t*>(name); }
};

// A design-file builder of the core (fd_element, fd_domain, ...).
using DesignFileBuilder = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);

// ---- record helpers on an open access block. Each answers the file
// manager's status: 0 for success.

// Reads the record whose key key_number equals key (key form) into out.
uint32_t dd_read(arb* file, uint8_t key_number, const uint8_t* key, uint16_t key_length, uint8_t* out,
                 uint16_t out_size, bool hold);
uint32_t dd_write(arb* file, const uint8_t* record, uint16_t length);
uint32_t dd_rewrite(arb* file, const uint8_t* record, uint16_t length);
uint32_t dd_release(arb* file);
// Deletes the record last read with a hold.
uint32_t dd_delete_held(arb* file);

// One record met by dd_scan: the access block it was read through (for a
// rewrite or delete of a held record), its bytes and length.
struct ScannedRecord {
  arb* through;
  uint8_t* bytes;
  uint16_t length;
};
// Reads every record whose key key_number begins with prefix (every record
// of the file when prefix_length is 0), in key order, through an access
// block attached for the scan, with a hold when hold is set. visit answers
// false to stop. Returns the status that ended the scan: kFmNotFound after
// the last record, 0 when visit stopped it, a failure otherwise (an attach
// that failed is reported as attach_failure, module "DD1").
uint32_t dd_scan(arb* file, uint8_t key_number, const uint8_t* prefix, uint16_t prefix_length, uint16_t record_size,
                 bool hold, const char* attach_failure, const std::function<bool(const ScannedRecord&)>& visit);

// The key form of a 22-character name preceded by one byte (FIELD key 4,
// TOKEN key 0, DOMAIN key 0).
std::array<uint8_t, 23> byte_and_name(uint8_t first, const uint8_t* name22);

// Stamps.
bool stamp_is_none(const uint8_t* record, size_t offset);
void put_stamp(uint8_t* record, size_t offset, uint32_t day, uint32_t time);
void put_no_stamp(uint8_t* record, size_t offset);
void put_stamp_now(uint8_t* record, size_t offset);

// Length of a blank-padded text up to its last non-blank character.
size_t trimmed_length(const uint8_t* text, size_t width);
bool is_blank(const uint8_t* text, size_t width);

}  // namespace vorn
