// What the user types into a query's selection lines, sort fields and
// selection expression, checked (and completed) before "QSLCT EDIT",
// "QSORT EDIT" and "QSLCT EXPRESSION" write it into the query files.
//
// The screens show only what the user decides; the rest of each record is
// the query's and is filled here: the key prefix (the query process's
// application and name, and for a selection line the kind 8 of the user's
// expression) and, for a field left without one, the application of the
// file the query reads. A record that fails a check is refused with a text
// that says why; nothing in the query files changes.
//
// A selection line: a number from 1, a comparison from 1 (EQ) to 7 (IN), a
// field of the dictionary, "1" or "0" (blank: "1") for on or off, and for a
// numeric field compared with a constant, a constant that is a number.
// A sort field: a sequence from 1, a field of the dictionary, "+" or "-"
// (blank: "+"), a break flag "1" or "0" (blank: "1") and five group options
// of "0" and "1" (blanks: "0").
// The expression: the grammar of the selection (selection_tree.h) over the
// query's own selection lines of kind 8. Error 200010 is shown with its
// message text and where parsing stopped; error 200000, whose message names
// three causes in more than a screen line, with the one that applies (a
// line the query does not have, a bracket not closed, text after the end).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/types/query/query_files.h"

namespace vorn {

// What a check needs to know of the query the record belongs to.
struct QueryEditContext {
  QueryKey key{};                       // application and process name
  std::string default_application;      // the application of the file the query reads
  // Data type of a field of the dictionary (application, name); nothing
  // when the dictionary has no such field.
  std::function<std::optional<uint8_t>(std::string_view, std::string_view)> field_type;
};

// Each checks the record in place (completing it as above): an empty text
// when it may be written, else why not.
std::string check_selection_line(uint8_t* qslct, const QueryEditContext& query);
std::string check_sort_field(uint8_t* qsort, const QueryEditContext& query);
// The user's expression of the QPARM record against the numbers of the
// query's selection lines of kind 8; message_of gives a message's text.
std::string check_expression(const uint8_t* qparm, const std::vector<uint32_t>& line_numbers,
                             const std::function<std::string(uint32_t)>& message_of);

// Whether the QPARM record's expression of the line's kind (8 the user's, 9
// the fixed one) names the QSLCT line. Such a line may not be deleted: the
// expression would name a line the query no longer has, and every reader
// of the query would fail to build it.
bool selection_line_named(const uint8_t* qparm, const uint8_t* qslct);

}  // namespace vorn
