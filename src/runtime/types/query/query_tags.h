// Tagged queries: a Query process whose definition marks it tagged lets
// the user pick its records by hand through "SCAN" instead of selecting
// them, and the query's result is exactly the records picked.
//
// The flag is PROCESS byte 383, which the build copies into the compiled
// control block (field "process_byte_383"); 1 or the character "1" marks
// the query tagged (design tools write flag characters, seeds may write the
// number).
//
// QTAG record (memory file of "0LA" at the query's level, variable length
// up to 1064 bytes; key: application, process name, 3 blanks, number):
//   0   3     application of the Query process
//   3   30    its name
//   33  3     blanks
//   36  u32   number: 0, 1, ... in the order the records were tagged
//   40  ...   the tagged record's position: its primary key's value (the
//             key's segments in order), or its record address for a file
//             of organisation 1 or 2
//
// The first read of a tagged query turns its tags into the pointer file in
// that order, without sort and without group levels, and deletes them: a
// tag is used once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/driver_interface/file_blocks.h"
#include "runtime/process/process_control.h"
#include "runtime/types/query/pointer_file.h"

namespace vorn {

constexpr size_t kQueryTagNumber = 36;
constexpr size_t kQueryTagHead = 40;
constexpr size_t kQueryTagMaximum = 1064;
constexpr size_t kQueryTagPositionMaximum = kQueryTagMaximum - kQueryTagHead;

// The Query process's own flag, from its compiled control block.
bool query_process_tagged(const ProcessControl& p);

// The flag of the Query process of that name, from its compiled process;
// false when it cannot be loaded.
bool query_is_tagged(std::string_view application, std::string_view version, std::string_view process);

// Whether a tagged query's positions are record addresses (files of
// organisation 1 or 2) rather than primary-key values.
bool tags_are_record_addresses(const pfb* physical);

// The position length of a tagged query's records: the length of key 0
// of the file, or the record address's length.
uint32_t tag_position_length(const pfb* physical, uint32_t address_length);

// One QTAG record of length bytes: its number and the first
// position_length bytes of its position (zeros past the record's end);
// false when the record is shorter than its head.
struct QueryTag {
  uint32_t number = 0;
  std::vector<uint8_t> position;
};
bool decode_query_tag(const uint8_t* record, size_t length, uint32_t position_length, QueryTag& out);

// The query's tags at the level, in order, as pointer records (both levels
// 65535), each tag deleted once copied. Null with the failing status and
// text in status and error.
struct TaggedResult {
  std::unique_ptr<PointerFile> pointers;
  uint32_t status = 0;
  std::string error;
};
TaggedResult tagged_pointers(uint32_t level, std::string_view application, std::string_view process,
                             uint32_t position_length);

}  // namespace vorn
