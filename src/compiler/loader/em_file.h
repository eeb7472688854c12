// The EM file of a compiled process and its debugger (DBG) file: naming,
// saving and loading. The file formats are described at the top of
// em_file.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "compiler/loader/compiled_process.h"
#include "core/system_files.h"

namespace vorn {

// The 31 characters of compiled-process file names.
inline constexpr std::string_view kEmNameAlphabet = "BCDFGHJKLMNPQRSTVWXYZ0123456789";

// PL_GEN_NAM: the 8-character file name of a name stamp {day number, time
// of day}. Every digit is taken modulo 31, so any stamp (the all-ones
// "none" stamp too) gives a name of the alphabet.
std::array<char, 8> pl_gen_nam(uint32_t day, uint32_t time);

// The EM file (directory kind "Em") and the DBG file ("Dbg") of a process
// of application appl and version ver with the given name stamp.
void describe_em_file(fdb& fd, std::string_view appl, std::string_view ver, uint32_t stamp_day, uint32_t stamp_time);
void describe_dbg_file(fdb& fd, std::string_view appl, std::string_view ver, uint32_t stamp_day, uint32_t stamp_time);
// The same for a compiled process, from its control block.
void describe_em_file(fdb& fd, const CompiledProcess& em);

// pl_put: saves the compiled process in its EM file (and, for a fresh
// compile, its table-of-contents and trap records in its DBG file). True
// also when the old file could not be removed or the new one not created
// for another reason than a failed write (nothing is saved then); false with
// the status in em.status when a write (the create's too) or the close
// failed, and then no EM file is left.
[[nodiscard]] bool pl_put(CompiledProcess& em);
// Writes the DBG file and then the EM file's records to the open file.
[[nodiscard]] bool pl_put_em(arb* file, CompiledProcess& em);
// Writes the DBG file of a fresh compile from the TOC and trap records it
// still holds and lets go of them, as a save does (the debugger's first
// preparation of a process that is never saved). False when the file could
// not be replaced or written.
[[nodiscard]] bool pl_put_dbg(CompiledProcess& em);

// How many times the open of a busy EM file is tried, and the wait between
// tries (a seam: tests count the waits instead of sleeping).
constexpr uint32_t kEmOpenTries = 15;
extern std::function<void()> em_open_wait;

// Reading an open EM file, from its first record. Each part checks what
// it reads (record lengths, counts, sizes); a failure answers false with
// the status (kFmNotFound for a damaged file) and a system-error line. The
// head is the control block and the sub-files "AP", "FI", "FL" and "LI";
// the rest the other sub-files, the data-list table and the image lines.
bool em_read_head(arb* file, CompiledProcess& em, uint32_t& status);
bool em_read_rest(arb* file, CompiledProcess& em, uint32_t& status);

// The outcome of pl_load.
enum class EmLoad {
  loaded,    // out holds the compiled process, verified
  missing,   // no EM file (status 200340): compile
  busy,      // the file stayed busy through every try: compile, and do not save
  stale,     // verification found it out of date: compile and save (the file stays until then)
  damaged,   // unreadable or inconsistent: the file was removed; compile and save
  failed,    // another failure (the pcb's result says which)
};

// pl_load: the compiled process of the PROCESS record dproc from its EM
// file, verified against the design for the pcb's invocation; a re-save is
// done here when verification asks for one.
EmLoad pl_load(const uint8_t* dproc, pcb& p, std::unique_ptr<CompiledProcess>& out);

// Removes the EM file of a compiled process (after a load whose contents
// proved bad later, for instance in relocation).
[[nodiscard]] bool em_scratch_file(const CompiledProcess& em);

}  // namespace vorn
