// The SUMMARY file: a plain text file per application that describes every
// data file the dictionary compile compiled for it (storage attributes, keys
// and their segments, data fields, and the INITIAL and NULL record images),
// so that the application's files can be rebuilt elsewhere from raw data.
//
// Format (every number decimal, every line ended by "\n"):
//
//   1                                                  header, once
//   FILE:  <name 8> <kind> <org> <flag14> <reclen> <varlen> <keys> <fields>
//   KEY:  <element 22> <order 1> <key no> <flags> <segments>    per key
//   SEGMENT:  <element 22> <order 1> <fld no> <offset> <length> <type>
//   <element 22> <count> <data type> <offset> <length>          per field
//   <hex>                              INITIAL image, 40 bytes a line
//   <hex>                              NULL image, the same way
//
// after which the next FILE line or the end follows. Blocks are appended in
// compile order; a file compiled twice has two blocks. The two flags of the
// FILE line are one digit each; an order is "+" (ascending), "-"
// (descending) or a blank (a segment in its key's order, a key on a header
// element). The images hold binary fields (types 5, 6, 7) big-endian and
// packed fields with the sign nibbles C and D, whatever machine wrote them,
// since the readers convert them as such.
//
// Every reader parses through parse_summary: the text is taken line by
// line, each line must have exactly the form above, every count and
// position must fit the record, and the first fault refuses the text with
// its line number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct SummarySegment {
  std::string element;  // 22 characters
  char order = '+';
  int field_no = 0;
  int offset = 0;
  int length = 0;
  int type = 1;  // 1 characters, 8 binary integer
  bool operator==(const SummarySegment&) const = default;
};

struct SummaryKey {
  std::string element;  // 22 characters
  char order = '+';
  int key_no = 0;  // 0 the primary key
  int flags = 0;
  std::vector<SummarySegment> segments;
  bool operator==(const SummaryKey&) const = default;
};

struct SummaryField {
  std::string element;  // 22 characters
  int count = 1;
  int data_type = 1;
  int offset = 0;
  int length = 0;  // of one occurrence
  bool operator==(const SummaryField&) const = default;
};

struct SummaryBlock {
  std::string name;  // 8 characters
  int storage_kind = 1;
  int org = 3;
  char flag14 = '0';
  char var_len = '0';
  std::vector<SummaryKey> keys;
  std::vector<SummaryField> fields;
  std::vector<uint8_t> initial;  // the record length's worth each
  std::vector<uint8_t> null_image;
  bool operator==(const SummaryBlock&) const = default;
};

// What a reader refuses: the line and what is wrong with it. The kind names
// the part of the grammar (the texts the import reports go by it).
enum class SummaryFault { none, header, file, key, segment, field, image };
struct SummaryError {
  SummaryFault fault = SummaryFault::none;
  size_t line = 0;  // 1-based
  std::string what;
};

// Limits the readers hold the numbers to.
constexpr int kSummaryMaxRecord = 65535;
constexpr int kSummaryMaxKeys = 17;
constexpr int kSummaryMaxKeyNo = 16;
constexpr int kSummaryMaxSegments = 255;
constexpr size_t kSummaryImageBytesPerLine = 40;

std::string summary_header();
// The text of one block. The block's name and element names are cut or
// padded to their widths; its images must hold the same number of bytes.
std::string write_summary_block(const SummaryBlock& block);

// Parses a whole SUMMARY text into blocks; false and *error on the first
// fault. An empty text is refused (no header).
bool parse_summary(std::string_view text, std::vector<SummaryBlock>* blocks, SummaryError* error);

// Converts an image between the machine's forms and the SUMMARY's (binary
// fields big-endian, packed sign nibbles C and D), field by field.
void summary_image_to_portable(uint8_t* image, size_t length, const std::vector<SummaryField>& fields);
void summary_image_from_portable(uint8_t* image, size_t length, const std::vector<SummaryField>& fields);

}  // namespace vorn
