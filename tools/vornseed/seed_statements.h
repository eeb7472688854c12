// Statements in seed sources, written as the statement editor shows them.
//
//   file = STMT               <- header: the application and version whose
//   appl = DEM                   statements these are
//   ver = 01
//
//   proc_type = 2             <- one block per event point: its key
//   proc_name = ORDER ENTRY      (the STMT fields before the statement
//   event_point = 1              number), then its lines in order
//   line = "      IF       DEM CUSTOMER NAME ..."
//
// Each line is read by the editor's parser and checked against the
// dictionary records the other sources of the same run define (ELEMENT,
// FILE, PROCESS, TOKEN of each application), as the editor checks a line
// typed into it; a token constant is then stored as its token number. The
// statements of a block are numbered 100, 200, ... as the editor saves them.
// A line the editor would refuse, or accept only with a warning, is an
// error naming the source line and the column in it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "editors/statement_dictionary.h"
#include "vornseed/seed_image.h"
#include "vornseed/seed_source.h"

namespace vorn::seed {

// The dictionary records of a seed run, as the statement checks read them.
class SeedDictionary : public StatementDictionary {
 public:
  // Keeps a record written into a design file (name, application, version).
  void add(std::string_view file, std::string_view appl, std::string_view ver, std::span<const uint8_t> rec);
  // The application and version whose statements are checked next.
  void edit(std::string_view appl, std::string_view ver);
  const std::string& edited_appl() const { return edited_appl_; }
  const std::string& edited_ver() const { return edited_ver_; }

  dict_answer element(std::string_view appl, std::string_view name, element_record& out) override;
  dict_answer file_record(std::string_view appl, std::string_view name, std::array<uint8_t, kFile.size>& out) override;
  dict_answer process(std::string_view appl, uint8_t proc_type, std::string_view name) override;
  dict_answer token_text(std::string_view appl, std::string_view group, int32_t number, std::string& text) override;
  dict_answer token_number(std::string_view appl, std::string_view group, std::string_view text,
                           int32_t& number) override;

  using Records = std::vector<std::vector<uint8_t>>;
  // The records of a design file of an application (at the version being
  // edited), or null when the run has none (the file "cannot be opened").
  const Records* file(std::string_view name, std::string_view appl) const;
  // Whether the run gave records of that design file.
  bool holds(std::string_view name, std::string_view appl, std::string_view ver) const {
    return files_.count({std::string(name), std::string(appl), std::string(ver)}) != 0;
  }
  // The versions of an application that have records of a design file.
  std::vector<std::string> versions(std::string_view name, std::string_view appl) const;

 private:

  std::map<std::tuple<std::string, std::string, std::string>, Records> files_;  // name, appl, ver
  std::string edited_appl_, edited_ver_;
};

// Builds the statement records of one block of a STMT source. False, with
// the errors appended, when any line is wrong; no record is given then.
bool build_statements(const ImageRequest& req, const SeedBlock& block, SeedDictionary& dict,
                      std::vector<std::vector<uint8_t>>& images, std::vector<SeedError>& errors);

}  // namespace vorn::seed
