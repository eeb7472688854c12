// The PORT file: a data file in portable text, to move it between machines
// of another byte order or sign convention.
//
// A disk file in the portable-data directory (directory kind 5), named like
// the data file; variable-length records of at most 900 bytes, no keys.
// Records in order:
//
//   1. header, 18 characters:
//        0  1  "1" when the stored structure follows, else "0"
//        1  1  blank
//        2  8  file name
//       10  1  blank
//       11  6  text length of one data record, zero-filled digits
//       17  1  "+"
//   2. when the header says "1", the stored structure (the STRUCT file):
//        the STRUCT header's text (23: the numbers of INITIAL and of
//        ELEMENT copies); the FILE copy's text (625); the text of each
//        INITIAL copy (the INITIAL header's text, then the record image in
//        the data map's columns; initial_copy_text_len characters) cut
//        into pieces of 900; one record per ELEMENT copy (724); an end
//        record of one blank
//   3. each data record's text (the header's text length) cut into pieces
//      of 900 and a last one of the rest.
//
// Every length read from the file is checked before it sizes anything: a
// header that is not exactly the form above, a text length other than the
// map's, a piece longer than what is still missing, all refuse the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/file_description.h"

namespace vorn {

struct arb;

constexpr uint16_t kPortPiece = 900;
constexpr uint16_t kPortHeaderLength = 18;
constexpr uint32_t kPortTextMax = 999999;

struct port_header {
  bool with_structure = false;
  std::string name;  // 8 characters
  uint32_t text_len = 0;
};

std::string encode_port_header(const port_header& h);
// Nothing when the bytes are not a header.
std::optional<port_header> decode_port_header(std::span<const uint8_t> bytes);

// Texts of the structure part.
constexpr uint16_t kInitialHeaderText = 26;  // the INITIAL header's columns and the blank after them

// The text length of one INITIAL copy: its header's columns, then the
// record image in the data map's columns.
uint32_t initial_copy_text_len(uint32_t data_text_len);
// The number of PORT records that hold the INITIAL copies; the export
// writes exactly this many and the import skips exactly this many.
uint32_t initial_text_records(uint32_t copies, uint32_t data_text_len);
// The number of PORT records of one text of text_len characters.
uint32_t pieces_of(uint32_t text_len);

// Writes text as pieces of 900 and a last one of the rest. False (the
// file's status in the arb) when a write fails, and for an empty text.
bool write_port_text(arb* port, std::string_view text);

// Reads the next text of text_len characters, joining its pieces.
enum class port_read { ok, end, bad };
port_read read_port_text(arb* port, std::string& text, uint32_t text_len);

// Reads and drops the next count records. False when the file ends first.
bool skip_port_records(arb* port, uint32_t count);

// A disk file without keys named like the data file, in another directory
// kind: the PORT file, the STRUCT file.
fdb companion_file(std::span<const uint8_t, kFdbIdentitySize> identity, uint8_t dir_kind, uint16_t rec_len,
                   bool var_len);

// The PORT file of a data file (identification as in the request): created
// afresh (an old one scratched first) or opened for reading, at the system
// level. Null on failure with the file manager's status in *status.
arb* mu_create_port(std::span<const uint8_t, kFdbIdentitySize> identity, uint32_t* status);
arb* mu_open_port(std::span<const uint8_t, kFdbIdentitySize> identity, uint32_t* status);

}  // namespace vorn
