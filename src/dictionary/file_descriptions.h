// File descriptions from the dictionary: the description (fdb with its key
// descriptions and segments) the file manager needs to open, create or
// scratch a data file, built from the file's FILE record and compiled
// elements, taken either from the dictionary of the file's application
// (mode 1) or from the copy the file manager keeps in the file's STRUCT
// file (any other mode: the structure the file was created with).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/file_description.h"

namespace vorn {

struct arb;

constexpr int kFromDictionary = 1;
constexpr int kFromStructFile = 2;

// The most INITIAL and ELEMENT copies a STRUCT file can hold: two images of
// at most 32767 bytes in pieces of 1000, and one element per field slot.
constexpr uint32_t kMaxInitialCopies = 66;
constexpr uint32_t kMaxElementCopies = 32767;

// A description and the key and segment arrays it points into; it stays
// valid while this object lives and is not copied.
struct NativeDescription {
  fdb fd;
  std::vector<kdb> keys;
  std::vector<key_seg> segs;
  NativeDescription() = default;
  NativeDescription(const NativeDescription&) = delete;
  NativeDescription& operator=(const NativeDescription&) = delete;
};

// Builds the description of the file whose identification (the first 28
// bytes of a description: owner application, version, name, database,
// target application and version, directory kind) is given. True when
// every key was built; a key whose element cannot be read is logged in the
// caller's two-level log (msg1 and msg2 may be null: no log). A STRUCT file
// that cannot be opened leaves its status in out->fd.status.
bool bld_native_fdb(NativeDescription* out, std::span<const uint8_t, kFdbIdentitySize> identity, int mode,
                    arb* msg1, arb* msg2);

// One key: the key element number's element read from the element file
// (key 2: file name, element number) and its segments, at most seg_count of
// them. False only when the key element cannot be read.
bool bld_kdb(arb* elements, const uint8_t* file_name8, uint32_t element_no, uint8_t seg_count, uint16_t key_length,
             kdb* kd, std::span<key_seg> segs);

// The same description from records the caller holds: the file's FILE
// record and its ELEMENT records in the order of ELEMENT key 2 (by element
// number). False when a key's element is not among them.
bool fdb_from_records(NativeDescription* out, std::span<const uint8_t, kFdbIdentitySize> identity,
                      const uint8_t* file_record, std::span<const uint8_t* const> elements);

// ELEMENT records (a STRUCT file's ELEMENT copies, as they stand in it) in
// the order of ELEMENT key 2, the order fdb_from_records takes and the
// memory ELEMENT file of mu_load_elems gives: by file name and element
// number, copies of one key in their order.
std::vector<const uint8_t*> elements_in_key_order(const std::vector<std::vector<uint8_t>>& elements);

// An element file holding the file's elements: the application's ELEMENT
// design file (mode 1), or a memory ELEMENT file loaded from the STRUCT
// file. Null on failure, with the file manager's status in *status when
// given (kFmNoStructRecord for a STRUCT file that ends before the records
// its header promises); the caller closes it.
arb* mu_load_elems(std::span<const uint8_t, kFdbIdentitySize> identity, int mode, arb* msg1, arb* msg2,
                   uint32_t* status = nullptr);

// Names fd as the file whose identification is given, in directory kind
// dir_kind: a design file of "0AD" under its target application, a "0LA"
// file by its version, a "0SA" file as a system file, any other with its
// database, application and version. The STRUCT and PORT files of a data
// file are named this way.
void name_data_file(fdb& fd, std::span<const uint8_t, kFdbIdentitySize> identity, uint8_t dir_kind);

}  // namespace vorn
