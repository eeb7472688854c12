/*
 * Keeps a fixed table of routine names beside a parallel array of function pointers, and publishes
 * the names as a keyed file. A CALL's key is looked up in that file, which yields a row number,
 * and the row selects the pointer. Installing by name changes only the array, so it may happen
 * before or after the file is created. The file must exist before a key lookup can succeed, while
 * lookups by plain name need only the table. Two routines, an address fetch and a text-to-integer
 * conversion, are implemented here and are in their rows from the start.
 */
#include "interpreter/internal_functions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

// A name's position is its row in the routine array and, plus one, the number written to its
// record. The last two entries must stay last, because their routines are installed by counting
// back from the end.
constexpr std::string_view kNames[] = {
    "IE_INIT", "IE_EDIT", "SE_EDIT", "DD_CMPL", "DB_RESTRUCT", "RT_SLCT_AP", "RT_SLCT_DB", "PL_GEN_NAM", "MU_INIT",
    "MU_XLATE", "RT_CREATE", "RT_SCRATCH", "CV_XLATE_DAT_MSK", "CV_UNXLATE_DAT_MSK", "RT_SCAN_SETUP",
    "RT_POPULATE_SCAN", "RT_SCAN_CLEANUP", "PL_BLD", "PL_SCRATCH", "RT_PRINT_SETUP", "RT_POPULATE_PRINT",
    "RT_ACT_LOG", "OP_UPD_CHR", "FP_UPD_CHR", "SC_STMT_LIST", "RT_GETENV", "RT_GET_ITM_SIZE", "RT_GET_STATS",
    "RT_CHANGE_PHASE", "RT_SECR_BITS", "RT_VERSION", "RT_GET_PATH", "CV_XLATE_NUM_MSK", "CV_UNXLATE_NUM_MSK",
    "PB_VALID_EXPR", "RT_START_TRACE", "RT_STOP_TRACE", "MM_ALLOC_INFO", "RT_SCAN_PRINT", "RT_GET_AP",
    "RT_GET_VER", "RT_GET_PROC_NAM", "RT_GET_PROC_TYPE", "RT_GET_FRM_CLASS", "RT_GET_FRM_SNO",
    "RT_GET_ALT_IMG_NO", "RT_GETPARAM", "RT_KEATERM_EXEC", "RT_VPAN", "RT_PAN", "RT_WIDE_SCREEN",
    "RT_SCREEN_SIZE", "RT_KEAGET", "RT_KEAPUT", "RT_SLEEP", "RT_SET_TIMEOUT", "RT_OPEN_STREAM",
    "RT_WRITE_STREAM", "RT_READ_STREAM", "RT_CLOSE_STREAM", "RT_SET_VORN", "RT_SET_UID", "DBG_WATCH",
    "DBG_POPULATE_WATCH", "DBG_CLEANUP_WATCHES", "UT_SET_PASS", "UT_GET_PASS", "RT_POPULATE_STACK",
    "QP_CHK_SLCT", "QP_CHK_SORT", "QP_CHK_EXPR", "RT_PRINT_LINES",
    // the CALL function table
    "get_addr", "atol",
};
constexpr size_t kCount = std::size(kNames);

struct FunctionState {
  std::array<InternalFunction, kCount> routines{};
  arb* file = nullptr;
};

// Built on the first call, so a subsystem can install its routine at any point of start-up.
FunctionState& state() {
  static FunctionState s = [] {
    FunctionState f;
    f.routines[kCount - 2] = get_addr;
    f.routines[kCount - 1] = call_atol;
    return f;
  }();
  return s;
}

// The argument's bytes up to its first zero byte or its length.
std::string_view text_of(const CallArg& a) {
  // The view points into the argument's own memory. A 5-byte field holding "12", a zero byte and
  // two more bytes gives "12"; without a zero byte the whole field is the text.
  const auto* p = reinterpret_cast<const char*>(a.address);
  const void* nul = std::memchr(p, 0, a.length);
  return {p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : a.length};
}

}  // namespace

std::span<const std::string_view> internal_function_names() { return kNames; }

void ii_create_function_file() {
  std::array<kdb, kMaxSysKeys> keys{};
  std::array<key_seg, kMaxSysSegs> segs{};
  fdb fd;
  constexpr uint32_t kOptions = fm_option::kKeepOpen | fm_option::kSystemOwn;
  // Cleared first, so a failed creation leaves no file from an earlier call to be searched.
  state().file = nullptr;
  if (!fd_ifns(fd, keys, segs) || !fm_create(fd, ctl.sys_level, kCount, kOptions, 15, 15) || !fd.arb) {
    err_report(fd.status, "Bad int function file create ", "II", __LINE__);
    return;
  }
  state().file = fd.arb;
  uint8_t record[kInternalFunctionRecord.size];
  for (size_t i = 0; i < kCount; ++i) {
    // The buffer is reused for each row; clearing it keeps the fields not set below at zero.
    std::memset(record, 0, sizeof record);
    put_text(record, kInternalFunctionRecord.field("name"), kNames[i]);
    // Numbers start at 1, so "IE_INIT" is 1 and a zero never names a row.
    put_uint(record, kInternalFunctionRecord.field("routine"), i + 1);
    if (!write_from(fd.arb, record, sizeof record)) {
      err_report(fd.arb->status, "Bad int function file create ", "II", __LINE__);
      return;
    }
  }
}

arb* ii_function_file() { return state().file; }

bool ii_set_internal_function(std::string_view name, InternalFunction routine) {
  for (size_t i = 0; i < kCount; ++i) {
    // Names are compared whole, without the blank padding the file's key has.
    if (kNames[i] != name) continue;
    state().routines[i] = routine;
    return true;
  }
  return false;
}

InternalFunction ii_internal_function(std::string_view name) {
  for (size_t i = 0; i < kCount; ++i)
    if (kNames[i] == name) return state().routines[i];
  return nullptr;
}

bool ii_find_internal_function(const char (&key)[kFunctionNameLength], InternalFunction* routine, uint32_t* status) {
  arb* file = state().file;
  uint8_t record[kInternalFunctionRecord.size];
  // Without a file the lookup fails with status 0.
  if (!file || !read_by_key(file, 0, reinterpret_cast<const uint8_t*>(key), kFunctionNameLength, record, sizeof record)) {
    *status = file ? file->status : 0;
    return false;
  }
  // The number is checked against the table before it becomes an index; outside 1 to kCount the
  // routine is null, though the record was found.
  const uint64_t row = get_uint(record, kInternalFunctionRecord.field("routine"));
  *routine = row >= 1 && row <= kCount ? state().routines[row - 1] : nullptr;
  return true;
}

// Stores the address of its first argument into its second, which must
// hold a whole address (8 bytes here): a shorter field would take only part
// of it, so the call is refused.
uint32_t get_addr(pcb*, std::span<const CallArg> args) {
  if (args.size() < 2 || args[1].length < sizeof(uintptr_t)) return 0;
  const auto address = reinterpret_cast<uintptr_t>(args[0].address);
  // Copied bytewise because the target field need not be aligned; bytes after the address keep
  // their content.
  std::memcpy(args[1].address, &address, sizeof address);
  return 1;
}

// A decimal text to a 32-bit integer: leading blanks, a sign, digits; what
// follows is ignored. Out of range values are held to the 32-bit range.
uint32_t call_atol(pcb*, std::span<const CallArg> args) {
  if (args.empty()) return 0;
  const std::string_view t = text_of(args[0]);
  size_t k = 0;
  while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
  bool negative = false;
  // One sign at most: "+-5" stops at the second sign and gives 0.
  if (k < t.size() && (t[k] == '-' || t[k] == '+')) negative = t[k++] == '-';
  int64_t v = 0;
  // Holding the value at 2^32 keeps the next multiplication within 64 bits, yet still beyond the
  // 32-bit range: "99999999999" is held at 4294967296 and then clamped to 2147483647.
  for (; k < t.size() && t[k] >= '0' && t[k] <= '9'; ++k) v = std::min<int64_t>(v * 10 + (t[k] - '0'), int64_t{1} << 32);
  if (negative) v = -v;
  v = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  // A negative result travels as its two's complement bits: " -12abc" returns 4294967284, which
  // reads as -12 when taken as signed.
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}

}  // namespace vorn
