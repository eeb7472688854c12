// What a query asks, read from its query files at the query's level: the
// QPARM record's two expressions, the QSLCT selection lines and the QSORT
// sort fields, with the fields they name resolved through the ELEMENT
// file of each field's application (offset, length, data type).
//
// A selection line compares its left field with a constant or a second
// field of the record: alpha fields byte by byte (a constant blank-padded
// to the field; '" "' stands for blanks), numeric fields (binary, packed,
// scaled) by value, the constant read as a decimal number. Operators are
// the statement compiler's comparison codes: 1 EQ, 2 GE, 3 GT, 4 LE, 5 LT,
// 6 NE, 7 IN (the constant holds the field's text).
//
// Every QSORT record with a sequence and a break flag other than "0"
// becomes one sort element and one break level, in key order; a final
// sequence element keeps equal keys in the order they were selected.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/types/query/query_files.h"
#include "runtime/types/query/query_selection_run.h"

namespace vorn {

// A field of the record as the dictionary places it.
struct RecordField {
  uint32_t offset = 0;
  uint32_t length = 0;
  uint8_t data_type = 0;
  uint8_t decimals = 0;
  bool is_signed = false;
};

// One selection line ready to be tested on a record.
struct SelectionTest {
  uint32_t line = 0;
  uint8_t op = 0;
  RecordField left;
  std::optional<RecordField> right_field;  // else the constant
  std::string constant;
};

// Tests the line on a record.
bool test_selection_line(const SelectionTest& test, const uint8_t* record);

struct QueryDefinition {
  std::vector<uint8_t> qparm;
  std::vector<std::vector<uint8_t>> lines;  // QSLCT records
  std::vector<std::vector<uint8_t>> sorts;  // QSORT records
  QueryPlan plan;
  std::vector<SelectionTest> tests;
  std::string error;  // why the query cannot be built
  uint32_t status = 0;
};

// Reads the query's files at the level and builds its plan; version is the
// query process's (the ELEMENT files of non-system applications).
bool load_query_definition(uint32_t level, std::string_view application, std::string_view version,
                           std::string_view process, QueryDefinition& out);

// Whether every field the query tests or sorts on lies inside a record of
// the length: a dictionary that does not match the file must not make the
// query read past its record.
bool query_fields_fit(const QueryDefinition& q, uint32_t record_length);

// Whether the query's files at the level hold a QPARM record for it.
bool query_is_prepared(uint32_t level, std::string_view application, std::string_view process);

}  // namespace vorn
