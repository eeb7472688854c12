// A data file's STRUCT file (its layout: files/front/structure_files.cpp)
// as the restructure handles it whole: described, read into memory,
// written back, and written anew from the dictionary.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/file_description.h"

namespace vorn {

class RestructureContext;

using StructRecords = std::vector<std::vector<uint8_t>>;

// The description of the STRUCT file of fd: its identity in the STRUCT
// directory, records of 1016 bytes without keys.
fdb struct_of(const fdb& fd);

// Every record of a STRUCT file; nothing when it cannot be opened.
std::optional<StructRecords> read_struct_file(fdb st);

// The STRUCT file made anew with these records. False when it could not
// be written whole.
bool write_struct_file(fdb st, const StructRecords& records);

// The STRUCT file of the context's data file written from the dictionary:
// the header, the FILE record, the file's INITIAL records and its elements
// in element-number order. Every record is read before the file is
// touched. False after a failure (reported).
bool renew_struct_file(RestructureContext& ctx);

}  // namespace vorn
