// How the action log names the PCF record a message was queued on: the
// PCF's file name and the display forms of the record's key fields (the
// process's compiled key conversions "CV", paired in order with the
// segments of key 0 in "PK"), or, for a PCF without keys, the record's
// number. A process without a PCF, or whose PCF is neither, gives blanks.
#pragma once

#include <string>

#include "runtime/process/process_control.h"

namespace vorn {

struct RecordIdentification {
  std::string file_name;    // 8 characters or empty
  std::string record_text;  // 60 characters or empty
};

RecordIdentification identify_pcf_record(ProcessControl& p);

}  // namespace vorn
