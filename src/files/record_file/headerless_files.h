// Data files without a header: fixed-length records without index, stored
// as a bare array of records (record_file_format.h). Nothing in such a file
// tells its record length; the engine takes it from the file's description.
// The utilities that read a data file on its own (-e, -v, -an) know the
// system's own headerless files by where they lie:
//   ".../0SA/Data/SYSPARM"      the system parameters (fd_sysparm's length)
//   ".../<appl>/Data/PARAM"     an application's parameters (fd_param's)
//   ".../<appl>/Struct/<name>"  a STRUCT file (kStructRecordLength)
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

// A STRUCT file's records (files/front/structure_files.cpp documents them).
constexpr uint16_t kStructRecordLength = 1016;

// The record length of the headerless file whose base name (its path less
// ".dat", relative to the working directory or absolute) is base; 0 when
// base names none of the files above.
uint32_t headerless_record_length(const std::string& base);

}  // namespace vorn
