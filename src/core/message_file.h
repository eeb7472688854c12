// The MESSAGE file of a language: where it lives and how it is keyed.
//
// One file per language: owner "0LA", the two-character language code as
// its version, name "MESSAGE", directory kind 1 (so its path is data root,
// language, "0LA", "Data", "MESSAGE"). Variable-length records of at most
// 508 bytes laid out as kMessage (system_records.h): u32 message number,
// u32 kind, then the text (the record's length less 8). One key, key 0: the
// message number, unsigned binary, ascending.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/file_description.h"
#include "core/system_records.h"

namespace vorn {

constexpr uint16_t kMessageRecMax = kMessage.size;
constexpr uint16_t kMessageTextOffset = kMessage.field("text").offset;
// Message kinds: 1 warning, 2 and 3 error, any other value plain text.
constexpr uint32_t kMsgWarning = 1;
constexpr uint32_t kMsgError = 2;
constexpr uint32_t kMsgSystemError = 3;

// Fills the description of the MESSAGE file of `language` (its first two
// characters, blank-padded) with its one key and key segment.
void la_msg_file(fdb& fd, kdb& kd, key_seg& seg, std::string_view language);

}  // namespace vorn
