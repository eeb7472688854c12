// What the format check found for an open file, kept with the file when an
// open that only reads lets it go (kept_files.h).
//
// The check takes the whole-file locks of the data and index files (and
// the writer lock) to find the index of every file key in the index file;
// for the design files a run opens and closes again and again, those locks
// are most of what a take-back of a kept file costs. Its result depends on
// two things only: what it is asked (the keys of the file's description,
// the null record of the keys that leave it out, whether it may upgrade or
// mend) and the files' contents. Every write to a native file's data or
// index file is made inside a change that moves the journal's change
// number, so a number that reads the same, and no change under way, proves
// that the contents are those the check saw. A take-back asked the same
// then finds the same without taking a lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "files/record_file/record_file.h"

namespace vorn {

struct lfb;

struct FormatProof {
  const brf_file* file = nullptr;  // null: no proof
  uint64_t change_number = 0;      // the journal's number the check stood under
  std::vector<uint8_t> asked;      // format_check_asked() of the check
  std::array<int16_t, 256> index_numbers{};
  uint32_t key_count = 0;
};

// What a format check of file is asked, as bytes: equal bytes, equal
// questions. Empty when a key cannot be made into an index definition (the
// check itself reports that).
std::vector<uint8_t> format_check_asked(const lfb* file, bool upgrade, bool repair);

// The proof, when the check of file just run gave index_numbers and
// key_count and the journal showed number before as it shows now; an empty
// proof when it cannot tell.
FormatProof prove_format(const brf_file* file, bool number_known, uint64_t number_before, std::vector<uint8_t> asked,
                         const std::array<int16_t, 256>& index_numbers, uint32_t key_count);

// Whether proof still answers the check of file asked: same file object
// (the check leaves state in it), same question, and the journal shows the
// same number with no change under way.
bool format_proof_holds(const FormatProof& proof, const brf_file* file, const std::vector<uint8_t>& asked);

}  // namespace vorn
