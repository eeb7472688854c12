// The golden statements: one per layout and per tail, each with the
// 80-column line it shows as. Shared by the display and parser tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editors/statement_dictionary.h"
#include "editors/statement_record.h"

namespace vorn::test {

// One change to a statement's operand area.
struct OperandSet {
  enum Kind { text, number, byte } kind;
  uint16_t offset;
  std::string str;
  int value = 0, appearance_kind = 0;
};
inline OperandSet T(uint16_t off, std::string s) { return {OperandSet::text, off, std::move(s)}; }
inline OperandSet N(uint16_t off, int value, int kind) { return {OperandSet::number, off, {}, value, kind}; }
inline OperandSet B(uint16_t off, int value) { return {OperandSet::byte, off, {}, value}; }

struct GoldenStatement {
  std::string name;
  uint16_t verb;
  std::string cond;
  std::vector<OperandSet> operands;
  std::string line;
};

// Builds a statement: blanks, no appearance in every number field of the
// verb's layout, then the changes given.
dstmt build_statement(const GoldenStatement& g);

const std::vector<GoldenStatement>& golden_statements();
// The golden statement whose name starts with prefix.
const GoldenStatement& golden(const std::string& prefix);

// The display line of a statement as a string (row 0, width 80).
std::string line_of(dstmt s, bool bold = false);

// Parses a line into a fresh statement; the parse result and, out, the
// statement and the error and application columns.
struct Parsed {
  bool ok = false;
  dstmt stmt;
  int error_col = 0;
  int appl_col = 0;
};
struct se_blk_options {
  bool bold = false;
  StatementDictionary* dict = nullptr;
  const char* appl = "DEM";
};
Parsed parse_line(const std::string& line, se_blk_options options = {});

}  // namespace vorn::test
