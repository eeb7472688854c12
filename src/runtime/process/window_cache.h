// The window cache of the Input processes and its links.
//
// The cache ("wcb") holds one record per window an Input process instance
// made: for a frame (image 0) or for one image of a frame. No system
// process reads it, so it is a plain map whose records name their windows
// by id: a window that went with its level is simply not found again. The
// links from an Input process to the Input processes it invoked as
// SUBPROCESS ("dis") are a second map, naming the called block by its
// serial. Both live for the run (ip_forget_windows at its end).
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>

namespace vorn {

struct WcbKey {
  uint32_t family = 0;
  std::string application, name;
  uint16_t instance = 0;
  uint16_t frame = 0;
  uint8_t image = 0;
  auto operator<=>(const WcbKey&) const = default;
};
struct WcbRecord {
  uint32_t window = 0;  // window id; 0 none
  uint8_t keep = 0;
};

// One instance: family, application, name, instance word.
struct Instance {
  uint32_t family = 0;
  std::string application, name;
  uint16_t instance = 0;
  auto operator<=>(const Instance&) const = default;
};
struct DisKey {
  Instance caller, called;
  auto operator<=>(const DisKey&) const = default;
};

struct WindowCache {
  std::map<WcbKey, WcbRecord> wcb;
  std::map<DisKey, uint32_t> dis;  // the called block's serial
};
WindowCache& window_cache();
// Forgets every cached window and link, for a runtime that ends (its
// windows go with their levels).
void ip_forget_windows();

}  // namespace vorn
