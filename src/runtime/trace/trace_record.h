// The event trace's record: one per traced event, 136 bytes, written into
// the file ILF code handed to RT_START_TRACE, where a viewer process reads
// it back. Records nest by sequence numbers: each names the record that
// opened its enclosing scope, so the viewer rebuilds the tree of events.
//
//   offset  width  field
//     0     u32    sequence number of the enclosing scope
//     4     u32    sequence number of this record
//     8     i32    time of day in hundredths of a second, -1 without a stamp
//    12     u8     kind (trace_kind)
//    13     3      application of the process; "---" for kind 9; the
//                  file's application for kind 8
//    16     8      file name (kind 8), blanks otherwise
//    24     22     system field name (kind 9), NUL after a shorter name,
//                  blanks otherwise
//    46     34     the field's value as text (kind 9), blanks otherwise
//    80     u32    event number: the message number naming the event
//    84     u8     process type
//    85     30     process name
//   115     u8     frame class of the current frame
//   116     u32    frame number of the current frame
//   120     u8     image number of the current image (0 for a child
//                  without one)
//   121     u8     option character of the current child
//   122     2      blanks
//   124     u32    number of the current child within its frame
//   128     u8     event point (kinds 6 and 7)
//   129     3      blanks
//   132     u32    0
//
// Numbers a kind does not fill stay 0, the texts above blank.
#pragma once

#include <cstdint>

#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kTraceRecordFields[] = {
    {"scope", 0, 4, FieldKind::uint_le},        {"sequence", 4, 4, FieldKind::uint_le},
    {"time", 8, 4, FieldKind::int_le},          {"kind", 12, 1, FieldKind::uint_le},
    {"application", 13, 3, FieldKind::text},    {"file_name", 16, 8, FieldKind::text},
    {"field_name", 24, 22, FieldKind::text},    {"field_value", 46, 34, FieldKind::text},
    {"event", 80, 4, FieldKind::uint_le},       {"proc_type", 84, 1, FieldKind::uint_le},
    {"proc_name", 85, 30, FieldKind::text},     {"frame_class", 115, 1, FieldKind::uint_le},
    {"frame_no", 116, 4, FieldKind::uint_le},   {"image_no", 120, 1, FieldKind::uint_le},
    {"option", 121, 1, FieldKind::uint_le},     {"blanks_122", 122, 2, FieldKind::text},
    {"child_no", 124, 4, FieldKind::uint_le},   {"event_point", 128, 1, FieldKind::uint_le},
    {"blanks_129", 129, 3, FieldKind::text},    {"zero_132", 132, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kTraceRecord{"trace record", 136, kTraceRecordFields};
static_assert(kTraceRecord.valid());

// The kind in the low byte of a trace call's kind word.
namespace trace_kind {
constexpr uint8_t kNone = 0;        // a call that only closes scopes
constexpr uint8_t kProcess = 1;
constexpr uint8_t kFrame = 2;
constexpr uint8_t kImage = 3;
constexpr uint8_t kChildImage = 4;  // a child with an image
constexpr uint8_t kChild = 5;       // a child without one
constexpr uint8_t kCodeStart = 6;   // an event point's code starts (data: its ep_ctx)
constexpr uint8_t kCodeEnd = 7;     // and ends
constexpr uint8_t kFile = 8;        // a file operation (data: its 28 identity bytes, fm_file_info)
constexpr uint8_t kField = 9;       // a system field changed (data: the field's address)
}  // namespace trace_kind

// The flags of a kind word.
namespace trace_flag {
constexpr uint32_t kCloseAfter = 0x100;   // close the scope after writing
constexpr uint32_t kCloseBefore = 0x200;  // close scopes down to the given one before writing
constexpr uint32_t kOpen = 0x400;         // open a scope after writing
constexpr uint32_t kStamp = 0x800;        // stamp the time of day
}  // namespace trace_flag

// The event numbers of a process start and of an event point's code.
constexpr uint32_t kTraceProcessStart = 600000;
constexpr uint32_t kTraceCodeStart = 600300;
constexpr uint32_t kTraceCodeEnd = 602500;
constexpr uint16_t kLastTracedEventPoint = 62;

}  // namespace vorn
