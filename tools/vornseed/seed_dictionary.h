// Dictionaries in seed sources: FIELD, DOMAIN and RECORD records are the
// design of an application's data, and what a data root needs of them is
// their compiled form. The seed run keeps them back from the sink, writes
// them with the run's TOKEN records of the same application into a
// workspace of their own (a scratch data root, so that nothing of the root
// being seeded is touched), runs the engine's dictionary compile there
// (DD_CMPL: the domains, the work fields, then every file of the RECORD
// records), and hands the sink what the compile leaves: DOMAIN, FIELD and
// RECORD as the compile rewrote them, and ELEMENT, FILE, INITIAL and BITMAP.
//
// A compile message of the kind "error" (2 or 3 in the run's message file
// of language "00"), a field without its compiled element or a record
// without its FILE record fails the seed, each named with the application,
// the request and the object; warnings (the alignment of a binary field)
// do not.
//
// A FIELD record that gives no identity gets one from its name (the first
// word a hash of the name, the second 1): ELEMENT keeps one identity per
// element, and a name is unique in a dictionary.
//
// The 0AD dictionary, which describes the design files themselves, is
// generated from the record layouts (design_dictionary.h) rather than
// written by hand, so that the two never drift apart.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/file_description.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"
#include "vornseed/seed_statements.h"
#include "vornseed/seed_targets.h"

namespace vorn::seed {

class DictionarySources {
 public:
  // Keeps a record built for a file of the run when a compile needs it:
  // FIELD, DOMAIN, RECORD and TOKEN of a design, and the MESSAGE records
  // of language "00" (the compile's message texts and kinds). Others are
  // ignored. `origin` is "path:line" of the record's block.
  void keep(const fdb& fd, std::vector<uint8_t> image, const std::string& origin);
  // True when no application has dictionary records.
  bool empty() const { return designs_.empty(); }
  // Every record kept, as one text: two runs with the same content compile
  // to the same files.
  std::string content() const;

  struct Design {
    // By design file name (trimmed): the records and where each comes from.
    std::map<std::string, std::vector<std::vector<uint8_t>>> files;
    std::map<std::string, std::vector<std::string>> origins;
    std::string first_source;  // the path of the first dictionary source
  };
  // By application and version, each 3 and 2 characters.
  const std::map<std::pair<std::string, std::string>, Design>& designs() const { return designs_; }
  const std::vector<std::vector<uint8_t>>& messages() const { return messages_; }

 private:
  std::map<std::pair<std::string, std::string>, Design> designs_;
  // TOKEN records of applications that have no dictionary source (yet).
  std::map<std::pair<std::string, std::string>, std::vector<std::pair<std::vector<uint8_t>, std::string>>>
      pending_tokens_;
  std::vector<std::vector<uint8_t>> messages_;
};

// Every record of an application's design file in the running engine's
// data root, in key-0 order; none when the file is not there.
std::vector<std::vector<uint8_t>> read_design_records(DesignBuilder build, const std::string& appl,
                                                      const std::string& ver);

// Whether a target's records are dictionary sources (kept back and
// compiled) rather than written as they are.
bool is_dictionary_file(std::string_view file_name);

// The data root the seed replaces, when it holds one already (empty: a
// fresh root). Each application's compile then starts from the compiled
// FILE and ELEMENT records and the structure stamps that root holds of it,
// as a designer's compile again does: a file whose compiled structure did
// not change keeps its structure stamp, so that its data file needs no
// restructure; only a changed file gets a new one.
void compile_against_root(const std::string& root);

// Compiles every application's dictionary of `sources` and writes the
// result into `sink` (and the design records into `dictionary`, for the
// statements checked after it). `filled` holds the identities of the files
// the run has written already: a compiled file that another source filled
// by hand is an error. The engine must run (start_engine_on); the compile
// works in a scratch root of its own and leaves the engine's data root as
// it was.
void compile_dictionaries(const DictionarySources& sources, SeedSink& sink, SeedDictionary& dictionary,
                          std::set<std::string>& filled, SeedReport& report);

}  // namespace vorn::seed
