// The version records RT_VERSION writes into a file of the caller:
//
//   0   u32  item number
//   4   30   label, blank-padded
//   34  60   value, blank-padded
//
// Items 1 to 7 and 9, in order; the platform gives no item 8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

constexpr size_t kVersionRecordSize = 94;
constexpr size_t kVersionLabel = 4, kVersionLabelSize = 30;
constexpr size_t kVersionValue = 34, kVersionValueSize = 60;

struct VersionItem {
  uint32_t number;
  std::string label;
  std::string value;
};

// The items this build and host give: the build's date ("Mmm dd yyyy") and
// time ("hh:mm:ss"), the host facts of ss_host_info, "OS Type" "LINUX".
std::vector<VersionItem> version_items();
std::array<uint8_t, kVersionRecordSize> version_record(const VersionItem& item);

}  // namespace vorn
