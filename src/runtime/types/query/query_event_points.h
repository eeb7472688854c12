// The Query process's event points while its result is built: 9 "Query
// Pre-execute" before the first record is read, 7 "Query Pre-select" and 8
// "Query Post Select" on every record read, 10 "Query Post Execute" after
// the last one.
//
// They run on a control block of the query process of their own, made for
// the selection and freed after it: the compiled process and its data areas
// (no files are opened; the query files stay as the Query process left
// them). Before event point 7 or 8 the record being judged is copied into
// the process's record area of its primary file, and the query's selection
// byte (byte 63 of the screen area, system data area 7) is set to blank;
// after it "0" excludes the record and "1" (event point 7 only) selects it
// without the query's selection lines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/process/process_control.h"

namespace vorn {

struct QuerySession;

constexpr uint16_t kQueryPreSelect = 7, kQueryPostSelect = 8, kQueryPreExecute = 9, kQueryPostExecute = 10;
constexpr size_t kQuerySelectByte = 63;  // in the screen area

class QueryEventPoints {
 public:
  // Null when the process cannot be loaded or has no code at event points
  // 7 to 10: the selection then runs without them. With the query's
  // session, the areas start as the Query process left them.
  static std::unique_ptr<QueryEventPoints> load(std::string_view application, std::string_view version,
                                                std::string_view process, const QuerySession* session = nullptr);
  ~QueryEventPoints();
  QueryEventPoints(const QueryEventPoints&) = delete;
  QueryEventPoints& operator=(const QueryEventPoints&) = delete;

  // Event point 9 or 10.
  void run(uint16_t point);
  // Whether the process has code at event point 7 or 8, which judge each
  // record as it is read.
  bool judges_records() const { return has(kQueryPreSelect) || has(kQueryPostSelect); }
  // Event point 7 or 8 on the record: the selection byte it left.
  char judge(uint16_t point, const uint8_t* record, size_t length);
  // The query process's tag, its "PROCESS CODE" (data area 17), as the
  // event points left it; blanks without one.
  std::array<char, 4> query_tag() const;

 private:
  explicit QueryEventPoints(ProcessControl* p) : p_(p) {}
  bool has(uint16_t point) const;

  ProcessControl* p_;
  decltype(EM::owner) previous_owner_ = nullptr;
  std::vector<uint8_t*> previous_slots_;
  uint8_t* record_area_ = nullptr;
  uint16_t record_length_ = 0;
};

}  // namespace vorn
