// Reader of the seed sources under data/: the text from which vornseed
// builds the records of a fresh data root. docs/seed-format.md describes the
// format for the people who edit it; in short:
//
//   # A comment line.
//   file = MESSAGE            <- header block: the target file and its
//   language = 00                parameters, and default.<field> values
//
//   msg_no = 580              <- one record per block; blocks are
//   text = AND                   separated by blank lines
//
// A line is "name = value" or "name += value" (the value appended to the
// field's earlier value in the same block). A name is a field of the
// record's layout table, optionally with an element index ("keep[2]") or a
// nested block ("locale.currency"). A value is the rest of the line with the
// blanks around it removed, or a quoted text "..." in which \" \\ and \xHH
// stand for a quote, a backslash and any byte.
//
// The reader checks only the shape of the text; what a name and a value
// mean is the record builder's business (seed_image.h). Every error carries
// the file and the line it was found on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::seed {

// One error in the sources, shown as "file:line: message".
struct SeedError {
  std::string file;
  uint32_t line = 0;
  std::string message;
  uint32_t column = 0;  // in the source line, 0 when the error names none
  // The error follows from another one (a source not checked because the
  // dictionary it is checked against did not compile): listed after the
  // causes, so that the first cause is read first.
  bool follows = false;
  std::string text() const;  // "file:line: message", "file:line:column: message"
};

// One "name = value" line.
struct SeedField {
  std::string name;    // as written, e.g. "locale.currency" or "keep[2]"
  std::string value;   // unquoted, escapes resolved
  bool append = false;  // written with "+="
  uint32_t line = 0;
  uint32_t value_column = 0;  // of the value's first character in the source line (after an opening quote)
};

// One block: the lines between blank lines.
struct SeedBlock {
  uint32_t line = 0;  // of its first field
  std::vector<SeedField> fields;
};

// A parsed source: its header and its record blocks.
struct SeedSource {
  std::string path;
  SeedBlock header;
  std::vector<SeedBlock> records;
  // A source read with its records left unread (read_source's
  // `records_later`) has them read by for_each_record from its file, one
  // block at a time: a source of a hundred thousand records is then held
  // as its bytes while it is walked, not as a string a value.
  bool records_unread = false;
  size_t records_at = 0;       // where the text after the header begins in the file
  uint32_t records_line = 0;   // the number of the line before it
  // The header's value of `name`, or empty.
  std::string header_value(std::string_view name) const;
};

// The value of a quoted text ("..." with \" \\ and \xHH): the characters
// between the quotes with the escapes resolved. Empty error text on
// success, else what is wrong.
std::string unquote(std::string_view quoted, std::string& out);

// Parses the text of one source. Errors are appended to `errors`; a block
// with an error is dropped, the rest is still read so that one run shows
// every error of a file. False when anything was wrong.
bool parse_source(std::string_view path, std::string_view text, SeedSource& out, std::vector<SeedError>& errors);

// Reads the file at `path` and parses it. A source whose header says
// "file = <records_later>" has its header read and parsed only; its
// records are read from the file by for_each_record, which reports their
// faults.
bool read_source(const std::string& path, SeedSource& out, std::vector<SeedError>& errors,
                 std::string_view records_later = {});

// Hands each record block of the source to `each`, in order: the blocks
// parsed, or those of the text left unread, parsed as parse_source parses
// them (a block with a fault is reported into `errors` and skipped; walk
// such a source once, or its faults are reported again). The block handed
// over lives only until the call returns.
void for_each_record(const SeedSource& src, std::vector<SeedError>& errors,
                     const std::function<void(const SeedBlock&)>& each);

}  // namespace vorn::seed
