// How the action log names the PCF record a message was queued on: the
// PCF's file name and the display forms of the record's key fields (the
// process's compiled key conversions "CV", paired in order with the
// segments of key 0 in "PK"), or, for a PCF without keys, the record's
// number. A process without a PCF, or whose PCF is neither, gives blanks.
#pragma once

#include <string>
#include <vector>

#include "conversions/conversion_block.h"
#include "runtime/process/process_control.h"

namespace vorn {

struct RecordIdentification {
  std::string file_name;    // 8 characters or empty
  std::string record_text;  // 60 characters or empty
};

// The identification of one process's PCF records. The key segments and
// their compiled conversions are read from the process's sub-files once
// and kept with the PCF's name: a batch run names a record for every
// message it logs, and the sub-files do not change while the process runs. A process whose compiled
// form changed (another EM) is read again.
class RecordIdentifier {
 public:
  explicit RecordIdentifier(ProcessControl& p) : p_(p) {}
  RecordIdentification identify();

 private:
  struct KeyField {
    uint16_t offset = 0;
    uint16_t length = 0;
    cnv conversion;
  };
  void prepare();

  ProcessControl& p_;
  const EM* prepared_for_ = nullptr;
  bool has_conversions_ = false;
  bool numbered_ = false;  // no key segments: the record number names it
  std::vector<KeyField> fields_;
  std::string primary_file_;         // the PCF's name, from the compiled process
  std::vector<std::string> values_;  // the key fields shown, kept for their room
};

}  // namespace vorn
