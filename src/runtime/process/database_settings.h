// The output and submission settings of a process's settings area (its
// print request, system area 1), merged from the records of the session's
// user, its database and application, the database given and SYSPARM.
#pragma once

#include <cstdint>
#include <span>

namespace vorn {

struct ProcessControl;

// The merge of rt_set_db, called by the process set-up: the database
// becomes the session's current one.
void rt_set_db(ProcessControl& p, const char database[3]);

// The merge itself: each field of the two 48-byte settings blocks from the
// first record (in the order given: USER, DBXAP, DATABASE, SYSPARM; a
// record may be null) that sets it, into the settings area; a field no
// record sets, or that lies past the area, is left alone.
void merge_settings(std::span<uint8_t> area, const uint8_t* user, const uint8_t* dbxap, const uint8_t* database,
                    const uint8_t* sysparm);

}  // namespace vorn
