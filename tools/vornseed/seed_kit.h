// The bootstrap kit: what "vorn -b" imports, made from the seed sources.
//
// The sources are seeded into a scratch data root of their own, with
// DD_SUMMARY_FILE set so that each dictionary compile writes its
// application's SUMMARY text. The kit then holds, under its root:
//
//   00/<X>/Data/SUMMARY      the SUMMARY of X = "0AD", "0LA", "0DB", "0SA"
//   <file's place>/Portdata/<NAME>
//                            the raw data file (big-endian) of every file
//                            the seed wrote for the system applications:
//                            the design files of the four (owner "0AD"),
//                            the files of "0LA" and the system files of "0SA"
//
// A SUMMARY is the compile's text where the application has a dictionary,
// with the keys of each file the seed wrote taken from the description the
// seed (and the engine) makes it with; a file the dictionary does not
// describe (the message file, the system files) gets a block of its own
// from its description and its record layout, with the record's empty form
// as its images. An application without a dictionary ("0DB") gets the
// header alone. Each raw file is converted through the field table of its
// file's block, the same table the import converts it back with, and holds
// the records in the order of the seeded file.
#pragma once

#include <string>

#include "vornseed/seed_run.h"

namespace vorn::seed {

// Writes the kit of the sources under data_dir into kit_root (created when
// missing; files there are replaced). The seed the kit is made from goes
// into seed_root when one is named (it must not exist yet, or be empty) and
// stays there: the data root the kit must give back, record for record
// (a seed's stamps differ from run to run); else into a scratch directory
// that is removed. The report lists the seed's sources and errors; false
// with the reason in error when the kit was not written.
bool write_bootstrap_kit(const std::string& data_dir, const std::string& kit_root, const std::string& seed_root,
                         SeedReport& report, std::string& error);

}  // namespace vorn::seed
