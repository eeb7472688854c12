// The restructure run: the records of a data file converted into a new copy
// by the generated action process "RESTRUCTURE" of "0DB" (the process and
// its memory design files: dictionary/restructure/), and the new copy put
// in the place of the file.
//
// While it runs, the data file's SYSDIR entry has its structure flag (byte
// 567) at "0", and an entry of "0DN" (a copy of the file's entry as it was)
// names the new copy. Both are put back when the run ends. A run that
// stopped half-way (the program ended inside it) leaves them behind; the
// next run of the same file finds the "0DN" entry, takes the flag back from
// it into the file's entry and deletes it before it starts.
//
// The replacement changes the data file only as a whole: the STRUCT file is
// replaced first (its records kept in memory), then the data file; when the
// data file cannot take the new copy's place, the STRUCT file is written
// back as it was. Either failure leaves the old file as it was, readable,
// drops the new copy and ends the run with 200860 and the file status.
#pragma once

#include <cstdint>

#include "core/process_blocks.h"

namespace vorn {

class RestructureContext;

// What the run ended with: the restructure status (104260 converted and
// replaced, 104250 stopped, 200860 failed, or the failure the generated
// process set) and the file status that went with it (0 for none).
struct RestructureOutcome {
  uint32_t status = 0;
  uint32_t file_status = 0;
};

// The APPL rows of "0DO" and "0DN", the memory files of the new definition,
// then db_gen_restruct. The context's dictionary files and its memory files
// of the old definition are open; its STRUCT file is closed.
RestructureOutcome db_restruct_run(RestructureContext& ctx, pcb* caller);

// Generates the process, runs it at a recovery level of its own and
// replaces the file.
RestructureOutcome db_gen_restruct(RestructureContext& ctx, pcb* caller);

}  // namespace vorn
