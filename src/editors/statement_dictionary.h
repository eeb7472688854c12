// What the statement checks read of the dictionaries: elements, FILE and
// PROCESS design records and tokens, by application id.
//
// The checks (`validate`, `se_xlate_token`) ask through this interface so
// that the statement editor reads the design files through the file
// manager (FileStatementDictionary below), while the seed tool checks
// statements against the dictionary records its own sources define, before
// any file is written.
//
// An application id typed into a statement is outside input that names a
// directory of the data root: an id holding "/", "\", NUL, "." or another
// control character never reaches a path; it answers kNoFile, as an
// application whose files cannot be opened.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/design_records.h"

namespace vorn {

enum class dict_answer {
  kFound,
  kNotFound,
  kNoFile,   // the application's design file cannot be opened
  kFailed,   // the file is there but the read failed for another reason (status says why)
};

using element_record = std::array<uint8_t, kElement.size>;

class StatementDictionary {
 public:
  virtual ~StatementDictionary() = default;
  // The ELEMENT record of a name (22 characters, blank-padded).
  virtual dict_answer element(std::string_view appl, std::string_view name, element_record& out) = 0;
  // The FILE record of a file name (8 characters).
  virtual dict_answer file_record(std::string_view appl, std::string_view name,
                                  std::array<uint8_t, kFile.size>& out) = 0;
  // Whether a PROCESS record of that type and name (30 characters) exists.
  virtual dict_answer process(std::string_view appl, uint8_t proc_type, std::string_view name) = 0;
  // The token of a number in a group (22 characters): its text (30).
  virtual dict_answer token_text(std::string_view appl, std::string_view group, int32_t number, std::string& text) = 0;
  // The token of a text in a group: its number.
  virtual dict_answer token_number(std::string_view appl, std::string_view group, std::string_view text,
                                   int32_t& number) = 0;
  // The file-manager status of the last kFailed answer.
  uint32_t status = 0;
};

// True when an application id may name a directory of the data root.
bool appl_id_is_safe(std::string_view appl);

// The version at which the checks read an application's dictionary while
// the statements of edited_appl/edited_ver are edited: the edited version
// for the edited application and for other applications, "00" for a
// system application.
std::string dictionary_version(std::string_view appl, std::string_view edited_appl, std::string_view edited_ver);

// The dictionaries as design files, read through the file manager. The
// edited application is read at its version, a system application at "00",
// any other at the edited version. Each look-up opens the file at the
// current level and closes it again.
class FileStatementDictionary : public StatementDictionary {
 public:
  FileStatementDictionary(std::string_view edited_appl, std::string_view edited_ver);

  dict_answer element(std::string_view appl, std::string_view name, element_record& out) override;
  dict_answer file_record(std::string_view appl, std::string_view name, std::array<uint8_t, kFile.size>& out) override;
  dict_answer process(std::string_view appl, uint8_t proc_type, std::string_view name) override;
  dict_answer token_text(std::string_view appl, std::string_view group, int32_t number, std::string& text) override;
  dict_answer token_number(std::string_view appl, std::string_view group, std::string_view text,
                           int32_t& number) override;

 private:
  std::string ver_of(std::string_view appl) const;

  std::string edited_appl_, edited_ver_;
};

}  // namespace vorn
