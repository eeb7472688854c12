// DATA sources: the records of an application's data files, written by the
// names its dictionary gives their fields.
//
//   file = DATA               <- header: the database, the application and
//   db = DM1                     version whose dictionary describes the
//   appl = DEM                   file, and the file
//   ver = 01
//   name = CUSTOMER
//
//   field = CUSTOMER NUMBER: 1          <- one block per record
//   field = CUSTOMER NAME: Ada Lovelace
//
// A value is written as a user types it and converted through its
// element's data type and mask the way the compiler converts a constant
// for the element; fields a block does not name keep the record's initial
// form (the one the dictionary compile gives the file). The files are made
// after every other file of the run, as the engine makes a data file (its
// STRUCT file and its directory stamp), so the file's FILE and ELEMENT
// records must come from the run's dictionary sources and its SYSDIR entry
// from the run's SYSDIR sources. A header-only source makes an empty file.
//
// A file whose SYSDIR entry asks for SQL (fms_code 4) is a table on the
// server its settings name, made through the SQL driver; every root that
// names the data source shares it. A table that is there already is kept
// with its rows (another host seeded it, or users added to it): the root
// gets the file's structure, and the DATA records are not written.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"
#include "vornseed/seed_source.h"
#include "vornseed/seed_statements.h"

namespace vorn::seed {

// The name a DATA source's header gives after "file =".
inline constexpr std::string_view kDataSourceFile = "DATA";

// The records a seed run built from its DATA sources, kept for a second run
// over the same sources: vornseed checks everything into memory first and
// then writes the data root, and the second run writes the records the
// first one built instead of reading and converting every value again.
class BuiltDataRecords {
 public:
  struct Source {
    RecordBatch records;
    std::vector<uint32_t> lines;  // of each record's block
  };
  // The records kept for the source at `path`, handed over; false when
  // none were.
  bool take(const std::string& path, Source& out);
  void keep(const std::string& path, Source built) { sources_[path] = std::move(built); }

 private:
  std::map<std::string, Source> sources_;
};

// The keys (database, application, version, name: the first 16 bytes) of
// the SYSDIR records of a run, each with its driver code (fms_code).
using DirectoryKeys = std::map<std::string, uint16_t>;

// Makes the file of every DATA source and writes its records, in path
// order; several sources of one file fill it in turn. Every fault goes
// into the report with the source's file and line; a record with a fault
// is not written. Then every other data file of the run's SYSDIR entries
// whose application the run compiled is made empty, so that a process on
// it finds its file (native files, and SQL tables not there yet).
// With `built`, a source's records kept there are written as they are,
// and the records built of the others are kept there.
void seed_data_files(const std::vector<SeedSource>& sources, SeedDictionary& dictionary,
                     const DirectoryKeys& directory, SeedSink& sink, SeedReport& report,
                     BuiltDataRecords* built = nullptr);

}  // namespace vorn::seed
