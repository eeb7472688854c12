// One seed run: every source under a data directory, parsed, built into
// record images and handed to a sink.
//
// Sources are the files under the directory whose names end in ".msg",
// ".tok", ".rec", ".ilf" or ".key", taken in path order. Each names its
// target file in its header; several sources may fill one file (it is
// created once, by the first of them). Dictionary sources (FIELD, DOMAIN,
// RECORD) are compiled before the statements are read, and their compiled
// files written in their place (seed_dictionary.h); the engine must run
// for that (start_engine_on).
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vornseed/seed_compile.h"
#include "vornseed/seed_sink.h"
#include "vornseed/seed_source.h"

namespace vorn::seed {

class BuiltDataRecords;

struct SeedReport {
  struct Source {
    std::string path;
    std::string file;  // label of the target file, e.g. "MESSAGE (0LA 00)"
    size_t records = 0;
  };
  std::vector<Source> sources;
  size_t files = 0;    // distinct target files
  size_t records = 0;  // records written
  std::vector<SeedError> errors;
  // Shown, but they do not stop the seed: what was taken, but not as
  // written (a value cut to its field), or a design that is likely a slip
  // (an Input process that allows no mode).
  std::vector<SeedError> warnings;
  std::vector<SeededProcess> processes;  // the PROCESS records written, to be compiled
  std::vector<std::string> notes;        // what the report says besides errors
  // By application and version ("0AD00"): the SUMMARY text its dictionary
  // compile wrote, when DD_SUMMARY_FILE is set (the bootstrap kit's).
  std::map<std::string, std::string> summaries;
  // The applications and versions ("DEM 01") whose dictionary did not
  // compile: what is checked against it is not checked.
  std::set<std::string> failed_dictionaries;
  bool ok() const { return errors.empty(); }
  // The errors that are causes (not following from another).
  size_t causes() const;
};

// The source files under `data_dir`, sorted; a missing directory is an
// error in the report.
std::vector<std::string> find_sources(const std::string& data_dir, std::vector<SeedError>& errors);

// Seeds `sink` from the given sources. Errors do not stop the run: every
// source is read and every block built, so that one run lists every fault;
// records with errors are not written.
//
// `adding`: the sink's data root holds applications already, and the
// sources add one (or a changed dictionary) to them. The files the sources
// fill keep their other records (the sink's keep_old_records), the
// statements are checked against the root's dictionaries where the run has
// none of its own, data files there already are not made empty, and every
// process whose design records the sources give is compiled again.
//
// `built`: the records of the DATA sources an earlier run over the same
// sources built (seed_data_files.h), written as they are; those this run
// builds are kept there.
SeedReport seed_sources(const std::vector<std::string>& paths, SeedSink& sink, bool adding = false,
                        BuiltDataRecords* built = nullptr);

// find_sources and seed_sources together.
SeedReport seed_data(const std::string& data_dir, SeedSink& sink, bool adding = false,
                     BuiltDataRecords* built = nullptr);

}  // namespace vorn::seed
