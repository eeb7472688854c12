#include "runtime/scan/scan_work_files.h"

#include "compiled/em_files.h"

namespace vorn {

namespace {

// Key 0 of both files: one binary segment at offset 0, two bytes,
// ascending, no duplicates.
constexpr uint8_t kUniqueKey = 8;
constexpr WorkSeg kOffsetKey[] = {{0, kUniqueKey, 1, 0, 2, kSegBinary}};

}  // namespace

bool fd_scanctl(fdb& fd, KeyArray kd, SegArray sd) {
  // The descriptor's name is "SCANCTL "; a work file keeps its first two
  // characters.
  return describe_work_file({"fd_scanctl", "RT", "SC", kScanControl.size, false, kOffsetKey, kScanControl}, fd, kd, sd);
}

bool fd_scantag(fdb& fd, KeyArray kd, SegArray sd, uint16_t position_length) {
  const bool unknown = position_length == 0;
  const auto length = static_cast<uint16_t>(kScanTagLineSize + (unknown ? kScanTagMaxPosition : position_length));
  return describe_work_file({"fd_scantag", "RT", "SC", length, unknown, kOffsetKey, RecordLayout{}}, fd, kd, sd);
}

}  // namespace vorn
