// Record images built from seed blocks through the layout tables.
//
// An image starts as the record's empty form: zero bytes, every text field
// (also those of nested blocks such as a print settings block) blank. Then
// the header's default.<field> values are laid in, then the block's own.
// Each value is checked against its field: a text must fit its width, an
// integer its width and sign, an array takes as many elements as it has.
// A field the file keeps in another form than it is given (the scrambled
// USER password) is then turned into that form.
// A record of a variable-length file ends after the last non-blank byte of
// its last field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vornseed/seed_source.h"
#include "vornseed/seed_targets.h"

namespace vorn::seed {

struct ImageRequest {
  const SeedTarget* target;
  bool var_len;                       // the file has variable-length records
  const std::vector<SeedField>* defaults;  // from the header, names without "default."
  const std::string* path;            // of the source, for errors
};

// Builds the image of one block. On failure appends the errors (with the
// lines of the offending fields) and answers false.
bool build_image(const ImageRequest& req, const SeedBlock& block, std::vector<uint8_t>& image,
                 std::vector<SeedError>& errors);

// The record's empty form: zero bytes, every text field blank.
std::vector<uint8_t> empty_image(const RecordLayout& layout);

// Checks the header's defaults once, so that a bad one is reported at its
// own line rather than at every record. False when any is wrong.
bool check_defaults(const ImageRequest& req, std::vector<SeedError>& errors);

// The header's default.<field> lines, with the prefix removed.
std::vector<SeedField> header_defaults(const SeedBlock& header);

}  // namespace vorn::seed
