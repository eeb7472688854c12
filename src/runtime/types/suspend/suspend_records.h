// The records of a suspend file (process_suspend.h has the layout): their
// encoding and decoding, shared by the writer and the reader.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/process/process_control.h"
#include "runtime/process/shared_areas.h"

namespace vorn::suspend {

constexpr uint16_t kRecordMax = 32767;
constexpr size_t kSessionSize = 152;
constexpr size_t kSessionDb = 144;
constexpr size_t kSessionPassedLength = 148;
constexpr size_t kPassedTargetSize = 6;
constexpr std::array<uint8_t, 4> kSaaMark{'S', 'A', 'A', 'S'};
constexpr size_t kClassRecordSize = 4;
constexpr size_t kSaaSlotSize = 16;
constexpr uint8_t kNoValues = 0, kAreaValues = 1, kAncestorValues = 2;

// The SESSION record of p: its request as a DETACHED one that holds no
// reference of this session, its database and the passed values' length.
std::array<uint8_t, kSessionSize> encode_session(const ProcessControl& p, const char db[3], uint32_t passed_length);

// The PASSED record: the count, the targets, the values.
std::vector<uint8_t> encode_passed(const std::vector<uint8_t>& targets, const std::vector<uint8_t>& values);
// False when the record is not one (too short for its count and values).
bool decode_passed(std::span<const uint8_t> record, uint32_t values_length, std::vector<uint8_t>& targets,
                   std::vector<uint8_t>& values);

// An SAA record with its slots; what each slot's values are.
std::vector<uint8_t> encode_saa(const SaaRecord& r, const std::vector<SaaSlot>& slots);
uint8_t values_of(const SaaSlot& slot);

struct SavedSaa {
  uint32_t count = 0;
  std::array<char, 3> appl{};
  std::array<char, 2> ver{};
  uint8_t flags = 0;
  std::vector<SaaSlot> slots;           // area and ancestor null
  std::vector<uint8_t> values;          // per slot: kNoValues, kAreaValues or kAncestorValues
};
// False when the record's length does not fit its slot count.
bool decode_saa(std::span<const uint8_t> record, SavedSaa& out);

}  // namespace vorn::suspend
