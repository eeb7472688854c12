// The compile of the seeded processes: every PROCESS record the sources
// give is compiled by the engine's own process build, on the data root just
// written, as the loader compiles a process it is asked for. A process whose
// design does not compile fails the seed: each compile error becomes an
// error of the seed naming the process and the source of its PROCESS
// record. A process of an application that has no APPL record (a data root
// seeded in parts, statement sources checked on their own) cannot be
// compiled by any run: it is passed by with a note. A process whose PROCESS
// record says keep = "1" leaves its EM file in the data root; the others are
// compiled again at their first run, as their keep settings say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vornseed/seed_source.h"

namespace vorn::seed {

// A PROCESS record the run wrote.
struct SeededProcess {
  std::string appl, ver;  // the application and version whose process it is
  uint8_t proc_type = 0;
  std::string name;       // blank-padded to 30, as stored
  std::string path;       // the source and the line of its block
  uint32_t line = 0;
};

// Compiles each process on the running engine's data root. The errors and
// notes are appended; false when any process failed to compile.
bool compile_processes(const std::vector<SeededProcess>& processes, std::vector<SeedError>& errors,
                       std::vector<std::string>& notes);

}  // namespace vorn::seed
