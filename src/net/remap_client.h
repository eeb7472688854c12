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
// reads the host's reply, terminal type and user; replace sends the keymap
// and waits for the host's FINISH, whose exit code 1 says the keymap was
// written; abandon sends the reply back unchanged, which tells the host to
// write nothing.
//
// A host that is lost on the way, or ends without writing, is a failure the
// user sees in a box on the utility's screen at once; failure() then holds
// it for standard error.
class HostKeymapTarget : public KeymapTarget {
 public:
  explicit HostKeymapTarget(int fd) : fd_(fd) {}
  std::string open() override;
  KeymapOwner owner() override { return owner_; }
  bool holds_records() override { return false; }
  bool writes_here() const override { return false; }
  std::string replace(std::span<const KeymapEntry> entries) override;
  void abandon() override;

  // The line for standard error when the host failed; empty otherwise.
  const std::string& failure() const { return failure_; }

 private:
  // Shows the failure and keeps its line; returns the dialogue's text.
  std::string failed(const std::string& title, const std::string& text);

  int fd_;
  uint8_t reply_[2] = {};
  KeymapOwner owner_;
  std::string failure_;
};

// cli_remap with the utility (installed with cli_set_remap): ends the
// program with the utility's exit code, after saying on standard error
// what failed on the host's side.
[[noreturn]] void cli_keys_remap(int fd);

}  // namespace vorn
