// The action process "RESTRUCTURE" of application "0DB", version "00", that
// a restructure writes for one data file: a PROCESS record, a FRAME record
// and the ILF statements (STMT records) of three event points.
//
//   event point 1 (Start of Process): the OLDPATH fields name the data file
//     as the old copy "0DO"; OPEN of the old copy and CREATE of the new copy
//     "0DN" (each failure sets the ENTRY restructure status 104210 or 104220,
//     with the file status, and ENDs); the status 104260; the old record
//     restored from its initial image.
//   record part (event point 3, after each record of the old copy is read;
//     for a design file in event point 1 from statement 1001 in a read loop
//     of its own): each field of the new definition that has an old self
//     (by name, else by identity) is moved, an array over the smaller
//     number of occurrences; a conversion overflow restores the new field
//     and goes on; WRITE of the new record (a failure sets 300490 and
//     ENDs); the old record restored, its primary key kept across.
//   event point 6 (End of Process): both copies closed, the ENTRY record
//     rewritten with the status.
//
// The records are filled as the statement editor fills them: one statement
// buffer per event point, each statement writer setting its code, its
// condition columns and the operand fields it names, every other byte as the
// statement before it left it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/file_description.h"

namespace vorn {

class OldElements;

using StmtRecord = std::array<uint8_t, 152>;

struct RestructureDesign {
  std::array<uint8_t, 440> process{};
  std::array<uint8_t, 976> frame{};
  std::vector<StmtRecord> statements;  // in the order they were written
};

struct RestructureSource {
  explicit RestructureSource(std::span<const uint8_t, kFdbIdentitySize> id) : identity(id) {}
  std::span<const uint8_t, kFdbIdentitySize> identity;
  // The new definition's elements (any order: they are walked by name).
  std::vector<std::vector<uint8_t>> new_elements;
  const OldElements* old_elements = nullptr;
  uint8_t old_organisation = 0;  // the old FILE copy's organisation
  bool trap = false;             // VORN_TRAP_RESTRUCT: stop in the debugger
};

RestructureDesign db_gen_design(const RestructureSource& source);

}  // namespace vorn
