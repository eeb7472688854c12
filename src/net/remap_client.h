// The thin client's side of REMAP: the keyboard definition utility runs on
// the client's terminal and hands the keymap to the host, which writes it
// into its KEYMAP file (net/remap_host.h; the parts are in
// net/wire_format.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "terminal/keyboard_definition/keyboard_definition.h"

namespace vorn {

// The host at the other end of fd as the utility's keymap target: open
// reads the host's reply, terminal type and user; replace sends the keymap;
// abandon sends the reply back unchanged, which tells the host to write
// nothing.
class HostKeymapTarget : public KeymapTarget {
 public:
  explicit HostKeymapTarget(int fd) : fd_(fd) {}
  std::string open() override;
  KeymapOwner owner() override { return owner_; }
  bool holds_records() override { return false; }
  bool writes_here() const override { return false; }
  std::string replace(std::span<const KeymapEntry> entries) override;
  void abandon() override;

 private:
  int fd_;
  uint8_t reply_[2] = {};
  KeymapOwner owner_;
};

// cli_remap with the utility (installed with cli_set_remap): ends the
// program with the utility's exit code.
[[noreturn]] void cli_keys_remap(int fd);

}  // namespace vorn
