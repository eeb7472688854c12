// The process invocation request (invoc_req) as a 144-byte record image.
//
// Its fields are in kInvocReqFields below: the process asked for, how it
// is invoked, the caller's surfaces and the parent process (32-bit handles,
// 0 for none), a saved sort, the passed fields and, at 132, the result word
// the invoked process leaves.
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
    {"invoc_type", 36, 1, FieldKind::uint_le},        // 0 subprocess, 1 related, 2 detached
    {"subtype", 37, 1, FieldKind::uint_le},
    {"return_mode", 38, 1, FieldKind::uint_le},       // 1 return, 2 chain, 3 the caller ends after
    {"stop_disposition", 39, 1, FieldKind::uint_le},
    {"suspend", 40, 1, FieldKind::uint_le},
    {"first_frame_exit", 41, 1, FieldKind::uint_le},
    {"argument", 42, 4, FieldKind::text},
    {"surfaces", 48, 4, FieldKind::uint_le, 2},       // the caller's, for a subprocess; handles
    {"parent_ref", 60, 4, FieldKind::uint_le},        // the invoking process; a handle, 0 none
    {"mode", 64, 1, FieldKind::uint_le},              // 0xFF: the process's own
    {"pcf_key", 65, 1, FieldKind::uint_le},           // 0xFF: the compiled key
    {"sort_appl", 66, 3, FieldKind::text},            // a saved sort whose level breaks apply
    {"sort_name", 69, 30, FieldKind::text},
    {"query_option", 99, 1, FieldKind::uint_le},
    {"query_mode", 100, 1, FieldKind::uint_le},
    {"passed_count", 104, 4, FieldKind::uint_le},     // passed fields: count and the two lists
    {"passed_targets", 108, 4, FieldKind::uint_le},   // (constant numbers in a compiled child)
    {"passed_sources", 112, 4, FieldKind::uint_le},
    {"passed_length", 116, 4, FieldKind::uint_le},
    {"passed_values", 120, 4, FieldKind::uint_le},
    {"read_only", 124, 1, FieldKind::uint_le},        // in a compiled child: the passed fields make a whole key
    {"source_appl", 125, 3, FieldKind::text},         // the file the passed values come from
    {"source_area", 128, 4, FieldKind::uint_le},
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
