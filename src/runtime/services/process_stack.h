// The process stack record RT_POPULATE_STACK writes, one per ancestor of the
// caller (55 bytes):
//
//   0   u32  sequence: 1 for the parent, 2 for its parent ...
//   4   u32  the process's family id
//   8   u32  current child: its number within the frame when no image is
//            current, else its option character; 0 when none
//   12  u32  frame number of the current frame; 0 none
//   16  u8   frame class of the current frame; 0 none
//   17  u8   image number of the current image; 0 none or no current child
//   18  u8   invocation type (0 SUBPROCESS, 1 RELATED, 2 DETACHED)
//   19  u8   process type
//   20  3    application
//   23  2    version
//   25  30   process name
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn {

struct ProcessControl;

constexpr size_t kStackRecordSize = 55;
namespace stack_at {
constexpr size_t kSequence = 0, kFamily = 4, kChild = 8, kFrame = 12, kFrameClass = 16, kImage = 17, kInvocType = 18,
                 kProcType = 19, kApplication = 20, kVersion = 23, kName = 25;
}  // namespace stack_at

std::array<uint8_t, kStackRecordSize> stack_record(const ProcessControl& p, uint32_t sequence);

}  // namespace vorn
