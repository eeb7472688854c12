// Flat-file load and unload: the utilities of the options "-i=" and "-e=".
//
// They move records between a native data file without index and a flat
// text file of one record per line. A flat file is each record's bytes
// followed by one line feed (byte 10), nothing else; a record holding a line
// feed cannot be told from two records. Records longer than 3000 bytes are
// unloaded cut to 3000 bytes; longer lines load as several records of up to
// 3000 bytes. Loading drops up to two carriage returns or line feeds at the
// end of each line and skips lines left empty (a record is never empty).
//
// The argument names the data file with or without ".dat" (any letter
// case); less that extension it is the base name of the data file and, as
// it stands, the name of the flat file. Messages go to the error output, the
// result line "<argument> - <n> records" to the standard output.
//
// Unload reads the records in file order, without the index: a headerless
// file the system knows (files/record_file/headerless_files.h) by its record
// length, any other by its header. A data file of another format or with a
// damaged header is refused. A damaged record costs only itself: it is named
// on the error output (seek, bytes left out, why), every other record is
// unloaded, and the unload ends with 1. Load creates a new data file: as
// the data root describes it (root_description.h: its record length and its
// indexes, built as the records go in), else one of variable-length records
// without index. Into a file of fixed-length records every record is read by
// its length and must be followed by its line end, so that a record holding
// a line feed loads whole; the flat file is checked whole before the file is
// made. When it fails after creating the file, the files it made are removed
// again.
#pragma once

#include <string>

namespace vorn {

constexpr size_t kFlatRecordMax = 3000;

// Each returns true when it succeeded (the program then ends with 0, else 1).
bool brf_unload(const char* argument);
bool brf_load(const char* argument);

// The argument less trailing blanks and less a final ".dat" in any letter
// case; empty for an empty name.
std::string brf_base_name(const char* name);

}  // namespace vorn
