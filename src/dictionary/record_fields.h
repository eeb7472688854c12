// The fields of a data file's record as its dictionary's ELEMENT records
// describe them, for drivers that keep a record field by field (the SQL
// driver's columns). Installed as sql_field_source by the engine's wiring.
#pragma once

#include <vector>

#include "sql/sql_fields.h"

namespace vorn {

struct lfb;

// The field elements of the file's application dictionary (the ELEMENT
// design file of its application and version, by key 2: file name and
// element number), in element order. Groups, header elements, substrings
// and synonyms (element classes 2 to 5) are left out: they occupy no place
// of their own. False, with out empty, when the ELEMENT file cannot be
// opened or holds no field of the file (it was never compiled).
bool dd_record_fields(const lfb* file, std::vector<SqlField>& out);

}  // namespace vorn
