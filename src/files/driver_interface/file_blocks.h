// Logical and physical file blocks, and the logical-name record that names a
// file.
//
// The front layer allocates and links these blocks; a driver's file slots
// (bind, allocate, unbind, free) read them and keep their file id in them.
// In-memory blocks: natural structs with the file manager's field names.
#pragma once

#include <cstdint>

#include "core/file_description.h"
#include "core/lists.h"
#include "core/record_layout.h"
#include "files/driver_interface/access_block.h"
#include "files/keys/key_shape.h"
#include "files/keys/key_structures.h"

namespace vorn {

struct pfb;

// LFN work-file record (40 bytes): a physical file block and the identity
// part of the file description that resolved to it.
inline constexpr FieldLayout kLfnFields[] = {
    {"pfb", 0, 4, FieldKind::uint_le},
    {"first_word", 4, 4, FieldKind::uint_le},
    {"application", 8, 3, FieldKind::text},
    {"version", 11, 2, FieldKind::text},
    {"file_name", 13, 8, FieldKind::text},
    {"database", 21, 3, FieldKind::text},
    {"target_application", 24, 3, FieldKind::text},
    {"target_version", 27, 2, FieldKind::text},
    {"directory_kind", 29, 1, FieldKind::uint_le},
    {"blank", 30, 2, FieldKind::text},
    {"unused", 32, 8, FieldKind::bytes},
};
inline constexpr RecordLayout kLfnRecord{"LFN", 40, kLfnFields};
static_assert(kLfnRecord.valid());

// Logical file block: one open of a logical name.
struct lfb {
  pfb* physical = nullptr;
  uint8_t* lfn = nullptr;          // its LFN record (kLfnRecord)
  void* driver_file_id = nullptr;  // 0 at allocation; a driver's bind copies its file id here
  uint32_t level = 0;              // level passed to the open
  uint8_t access = 0;
  uint8_t share = 0;
  uint8_t user_counted = 0;
  uint32_t options = 0;            // open option word (fm_option bits)
  uint32_t size_hint = 0;
  arb* master = nullptr;
  uint32_t status = 0;
  uint32_t os_error = 0;
  ListAnchor streams;              // its STRMs (STRM::lfb_link)
  ListLink group_link;
  ListLink pfb_link;
  ListLink scope_link;
};

constexpr uint32_t kOptionOpenAfterCreate = fm_option::kKeepOpen;

constexpr uint8_t kStorageDisk = 1;
constexpr uint8_t kStorageMemory = 2;
constexpr uint8_t kOrganisationKeyed = 3;

// Physical file block: one physical file, shared by every logical file that
// resolves to it.
struct pfb {
  uint32_t id = 0;                      // its number in the LFN records (never 0 for a registered block)
  uint16_t driver_tag = 0;
  void* driver_file_id = nullptr;       // set by the driver's slot 1
  const fms_vector* vector = nullptr;
  void* event_process = nullptr;
  uint16_t record_length = 0;
  uint8_t variable_length = 0;
  const uint8_t* record_image = nullptr;  // default record for trimming and padding, or null
  uint8_t record_variant = 0;
  uint8_t exact_images = 0;               // fdb::exact_images
  uint8_t kind = kStorageDisk;
  uint8_t organisation = kOrganisationKeyed;
  uint32_t structure_stamp[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  // The file's keys: normalised kdb copies, key part lists, the key-number
  // table, the key count and the minimum record length
  // (files/keys/key_structures.h).
  PfbKeys key_section;
  uint32_t owner_level = 0;
  uint8_t opened = 0;
  uint16_t users = 0;
  uint16_t event_depth = 0;
  uint32_t process_data = 0;
  // The recovery level whose pools hold the physical file's data: the owner
  // level when the name has one, else the level of the open that made this
  // block. Memory files are kept per name and level.
  uint32_t level = 0;
  ListAnchor files;                     // its lfbs (lfb::pfb_link)
  ListLink list_link;
  ListLink scope_link;
};

}  // namespace vorn
