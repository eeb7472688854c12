// What the message layer's files share: the language stack, the last
// system error, the log and the translation buffers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/system_records.h"

namespace vorn {

struct arb;

struct LanguageEntry {
  char language[2];
  arb* file;  // the open MESSAGE file
  uint32_t level;
};

struct MessageState {
  std::vector<LanguageEntry> stack;  // the top is the selected language
  std::string last_system_error;     // "*" and the text, empty when none
  FILE* log = nullptr;               // VORN_SYS_ERR_LOG
  std::string prefixed;              // label, " - " and text of a translation
  std::vector<uint8_t> record;       // the MESSAGE record last read
  std::string unknown;               // the text given for a number without record
  std::vector<uint8_t> list_record;  // a message work file record being built
  uint8_t default_locale[kLocaleArea.size] = {};
  uint32_t work_file_counter = 0;
};

MessageState& message_state();

}  // namespace vorn
