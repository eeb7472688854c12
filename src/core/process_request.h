// The process invocation request (invoc_req) as a 144-byte record image.
//
// Byte layout (little-endian):
//   0  application id (3)     3  version (2)        5  proc_type (1)
//   6  process name (30)      36 invoc_type (1)     132 proc_result (u32)
// The bytes between are the process runtime's (subtype, return mode,
// surfaces and the parent process, written as 32-bit handles, 0 for none).
// The same image is the first 144 bytes of a child session's session file
// and the layout of cur_proc, the request of the process running now.
#pragma once

#include <cstdint>

#include "core/record_layout.h"

namespace vorn {

constexpr uint32_t kInvocReqSize = 144;

inline constexpr FieldLayout kInvocReqFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"version", 3, 2, FieldKind::text},
    {"proc_type", 5, 1, FieldKind::uint_le},
    {"name", 6, 30, FieldKind::text},
    {"invoc_type", 36, 1, FieldKind::uint_le},
    {"proc_result", 132, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kInvocReq{"invoc_req", kInvocReqSize, kInvocReqFields};
static_assert(kInvocReq.valid());

// proc_type values.
enum ProcType : uint8_t {
  kProcMenu = 1, kProcInput = 2, kProcOutput = 3, kProcAction = 4, kProcQuery = 5,
  kProcSubroutine = 6, kProcUpdate = 7, kProcJob = 8, kProcInquiry = 9, kProcStatus = 10
};

// invoc_type values main uses.
constexpr uint8_t kInvocDetached = 2;

// The request of the current process (all zero before the first process).
extern uint8_t cur_proc[kInvocReqSize];

// Copies a 144-byte request image into cur_proc.
void os_set_cur_proc(const uint8_t* request);

}  // namespace vorn
