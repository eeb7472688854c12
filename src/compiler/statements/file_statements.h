// The file statements: READ, READNEXT, BEG AT, END AT, BEG READ, END READ,
// WRITE, REWRITE, DELETE, CREATE, SCRATCH, OPEN, CLOSE, IF EXIST and SCAN,
// and the builders of their instructions (550-580, module "IBFI").
//
// Statement operands (offsets in the statement record):
//   every verb but SCAN   application (3) at 88, file name (8) at 91
//   BEG AT, END AT        range option at 99 (7 inclusive, 8 exclusive),
//                         the key (field operand) at 100
//   BEG READ              hold option at 99, key field name (22) at 100
//   READ, READNEXT        hold option at 99, on-error mode at 100, key field
//                         name (22) at 101
//   CLOSE                 close option at 99 ("0", "1", blank for "1")
//   CREATE, OPEN          access option at 99 ("0", "1", blank for "0"),
//                         on-error mode at 100
//   IF EXIST, SCRATCH,    on-error mode at 99
//   WRITE, REWRITE
//   SCAN                  receiving field (field operand) at 88, the scanned
//                         field at 118
// A hold option of 0, 1 or 2 becomes the access mode 0, 0x40 or 0xC0; an
// on-error mode is 0 to 3.
//
// Each compile function resolves the statement's application and file
// (pc_ap, pc_fi), checks its options against the file, records in the
// file's compiled record what the process does with the file (the access
// bits 1 read, 2 write, 4 rewrite, 8 delete; the open-parameter bit 0x4000
// of a write, rewrite or delete in an Output, Action, Query or Update
// process; the start-open check cleared by IF EXIST, CREATE, OPEN and SCAN)
// and emits the instruction, which names the file by its control area
// (data-list type 1) and a read loop by its loop area (type 5). A statement
// of an application the build does not know becomes an abort instruction
// that raises 102260 when it runs.
//
// BEG READ and END READ are matched by file, not by nesting: every BEG READ
// of a file waits for the next END READ of that file, which sets each
// waiting loop's exit to the position behind it. What waits is kept beside
// the code (instructions/branch_state.h); the exit field holds 0 until
// then. A BEG READ still waiting when the process's statements are all
// compiled is a compile error (sc_end_read_loops), so no loop ever leaves
// to a position nobody chose.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/instructions/compiled_element.h"
#include "compiler/instructions/instruction_alloc.h"

namespace vorn {

// The verbs' own messages: stored first, reported when a builder fails.
constexpr uint32_t kMsgBegAt = 101000;
constexpr uint32_t kMsgBegRead = 101020;  // also: a BEG READ without its END READ
constexpr uint32_t kMsgClose = 101090;
constexpr uint32_t kMsgCreate = 101190;
constexpr uint32_t kMsgDelete = 101230;
constexpr uint32_t kMsgEndAt = 101270;
constexpr uint32_t kMsgEndRead = 101300;  // also: an END READ without an open BEG READ of its file
constexpr uint32_t kMsgIfExist = 101380;
constexpr uint32_t kMsgOpen = 101500;
constexpr uint32_t kMsgRead = 101590;
constexpr uint32_t kMsgReadNext = 101600;
constexpr uint32_t kMsgRewrite = 101640;
constexpr uint32_t kMsgScan = 101660;
constexpr uint32_t kMsgScratch = 101670;
constexpr uint32_t kMsgWrite = 101840;

// The checks' messages.
constexpr uint32_t kMsgUnknownApplication = 102260;  // raised by the abort instruction
constexpr uint32_t kMsgFileUnresolved = 102450;
constexpr uint32_t kMsgDeleteOrganisation = 102590;
constexpr uint32_t kMsgOnErrorMode = 102630;
constexpr uint32_t kMsgHoldOption = 102670;
constexpr uint32_t kMsgRangeOption = 102680;
constexpr uint32_t kMsgSingleRecordFile = 102740;
constexpr uint32_t kMsgCloseOption = 102760;
constexpr uint32_t kMsgRewriteVariable = 102780;
constexpr uint32_t kMsgAccessOption = 102790;
constexpr uint32_t kMsgKeyOnSingleRecord = 102860;
constexpr uint32_t kMsgKeyOnNumbered = 102980;
constexpr uint32_t kMsgReadLoopOrganisation = 102990;
constexpr uint32_t kMsgNotFileKey = 103000;
constexpr uint32_t kMsgNotNumeric = 103010;
constexpr uint32_t kMsgStorageKind = 103330;

// Access modes of a hold option.
constexpr uint16_t kAccessNoHold = 0;
constexpr uint16_t kAccessHold = 0x40;
constexpr uint16_t kAccessHoldSecond = 0xC0;
// Range modes of BEG AT and END AT.
constexpr uint8_t kRangeInclusive = 0;
constexpr uint8_t kRangeExclusive = 0x10;

// The compile functions of the verb table.
bool cmpl_beg_at(sc& ctx);
bool cmpl_end_at(sc& ctx);
bool cmpl_read(sc& ctx);
bool cmpl_readnext(sc& ctx);
bool cmpl_beg_read(sc& ctx);
bool cmpl_end_read(sc& ctx);
bool cmpl_write(sc& ctx);
bool cmpl_rewrite(sc& ctx);
bool cmpl_delete(sc& ctx);
bool cmpl_create(sc& ctx);
bool cmpl_scratch(sc& ctx);
bool cmpl_open(sc& ctx);
bool cmpl_close(sc& ctx);
bool cmpl_if_exist(sc& ctx);
bool cmpl_scan(sc& ctx);

// At the end of a process's statements: every BEG READ still waiting for
// its END READ is reported (101020, against the BEG READ) and its exit
// field set to the undefined target. True when none was waiting.
bool sc_end_read_loops(sc& ctx);

// ---- the builders (module "IBFI")

// The file a statement names, as its builder needs it.
struct FileTarget {
  std::string_view appl;     // 3 characters
  std::string_view name;     // 8 characters
  uint32_t control_area = 0; // the area code of its control area
};

// A key as READ, READNEXT and BEG READ take it: from a key field's element,
// or none (all 0).
struct KeyOperand {
  uint16_t length = 0;
  uint16_t offset = 0;
  uint8_t number = 0;
  uint8_t type = 0;
  bool named = false;
  static KeyOperand of(const celem& e);
};

// Each builder places its instruction and answers true; when the placement
// or a data-list reference fails it stores its verb's message in ctx and
// answers false.
bool bld_fi_550(sc& ctx, const FileTarget& f, const std::vector<KeySegment>& segments, uint16_t key_length,
                uint8_t range_mode);
bool bld_fi_552(sc& ctx, const FileTarget& f, const std::vector<KeySegment>& segments, uint16_t key_length,
                uint8_t range_mode);
bool bld_fi_554(sc& ctx, const FileTarget& f, const KeyOperand& key, uint16_t mode, uint8_t on_error);
bool bld_fi_556(sc& ctx, const FileTarget& f, const KeyOperand& key);
bool bld_fi_558(sc& ctx, const FileTarget& f, uint16_t mode);
bool bld_fi_560(sc& ctx, const FileTarget& f);
bool bld_fi_562(sc& ctx, const FileTarget& f, const KeyOperand& key, uint16_t mode, uint8_t on_error);
bool bld_fi_564(sc& ctx, const FileTarget& f, uint8_t on_error);
bool bld_fi_566(sc& ctx, const FileTarget& f, uint8_t on_error);
bool bld_fi_568(sc& ctx, const FileTarget& f);
bool bld_fi_570(sc& ctx, const FileTarget& f, uint8_t access_option, uint8_t on_error);
bool bld_fi_572(sc& ctx, const FileTarget& f, uint8_t on_error);
// path: the "0LA" file OLDPATH of an OPEN of a file of "0DO", else null.
bool bld_fi_574(sc& ctx, const FileTarget& f, const FileTarget* path, uint8_t access_option, uint8_t on_error);
bool bld_fi_576(sc& ctx, const FileTarget& f, uint8_t close_option);
// f null: the file was unknown when compiled.
bool bld_fi_578(sc& ctx, const FileTarget* f, uint8_t on_error);
// *continue_at receives the position of the continue field, which the
// caller fills once the option block behind the instruction is compiled.
bool bld_fi_580(sc& ctx, const FileTarget& f, CodePosition* continue_at);

// The segments of a group key: the group's members in the application's
// ELEMENT file by element number, from the group on, up to the one whose
// name is the group's through-name; group and header elements add none.
// At most `count` segments; the rest stay {0, 0}. Without the ELEMENT file
// the control block's status becomes 102070 and no segment is filled.
std::vector<KeySegment> bld_fi_keypath(pc& p, std::string_view appl, const celem& group, uint8_t count);

}  // namespace vorn
