// The image's design records on disk: the ROW, ITEM and CHR files of the
// application and version being designed, read into the memory copy at
// the start and written back on save.
//
// Records (owner "0AD"; each begins with the 40-byte image key):
//   ROW   variable length, at most 296 bytes: key, u32 row (1-based), the
//         row text (the editor keeps 250 characters; a row blank over the
//         image's width is not stored)
//   ITEM  204 bytes: key, u32 row, u32 column, ... (core/design_records.h)
//   CHR    64 bytes: key, u32 row, u32 column, u32 rows, u32 columns, four
//         flag characters, an extra attribute byte
//   IMAGE 228 bytes: the image key (37 bytes), ..., the image's rows and
//         columns, its ten cursor positions (core/design_records.h)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editors/image/image_design.h"

namespace vorn::image_editor {

struct LoadOutcome {
  bool read = false;       // false: a file could not be read (reported)
  bool editable = true;    // false: the design holds what the editor cannot show whole
};

// Reads the image's ROW, ITEM and CHR records into the design. A ROW past
// the image's rows or holding text past column 250 makes the image not
// editable (its text would otherwise be cut on save).
LoadOutcome load_design(ImageDesign& design, std::string_view appl, std::string_view ver);

// Reads the IMAGE record whose key (its first 37 bytes) image_record
// holds into image_record. A design process of another application cannot
// open this application's design files itself, so it may pass only the
// key. False (reported) when there is no such image.
bool read_image_record(uint8_t* image_record, std::string_view appl, std::string_view ver);

// Replaces the image's ROW, ITEM and CHR records by those of the design,
// and its IMAGE record (the cursor positions) by image_record when the
// IMAGE file holds it. Every new record is built first; the old ones are
// kept in memory, so that a failed delete or write puts the old design
// back. False (reported) when it failed.
bool write_design(const ImageDesign& design, const uint8_t* image_record, std::string_view appl,
                  std::string_view ver);

}  // namespace vorn::image_editor
