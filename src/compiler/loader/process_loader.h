// The process loader: hands the process runtime the compiled process a
// process control block asks for, from the cache of compiled processes,
// from the process's EM file, or compiled afresh; every one it hands out is
// verified, relocated and entered in the cache.
//
// Ownership: the loader owns every compiled process it made. A pcb holds a
// use of the one it points to (use count); the runtime gives the use back
// with pl_let_go. A process whose design changed while it is in use is
// never purged under its users: it leaves the cache index, is marked
// orphaned, and is discarded when its last user lets go.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "compiler/loader/compiled_process.h"

namespace vorn {

// Results left in the pcb (its proc_result).
constexpr uint32_t kPlCacheHit = 202;
constexpr uint32_t kPlNoProcess = 200140;
constexpr uint32_t kPlNoImages = 200130;
// A file the process reads has no record images of the length it was
// compiled with (its dictionary not compiled, or its INITIAL file not
// found through the system directory).
constexpr uint32_t kPlNoFileImages = 200150;
// PL_BLD's answer for a process found in the cache.
constexpr int kPlAlreadyCached = 7;

// The process build the loader runs for a fresh compile: fills em from the
// PROCESS record dproc (its sub-files, control block and data list) and
// answers true, or false with em.status the reason. By default pc_bld at
// a recovery level of its own (run_at_new_level); tests put in builds of
// their own.
using ProcessBuild = std::function<bool(const uint8_t* dproc, pcb& p, CompiledProcess& em, bool force)>;
extern ProcessBuild pl_process_build;

// Message numbers the loader shows while it compiles (300560) and saves
// (300570), with the process's title and its process type; a seam the
// window manager fills (none: nothing is shown).
extern std::function<void(uint32_t message, std::string_view title, uint8_t proc_type)> pl_show_message;

void pl_init();
// Discards every compiled process and closes what the loader holds (the
// end of a run; tests between cases).
void pl_end();

int pl_get(pcb* p, bool force);
int pl_cache_get(pcb& p, const uint8_t* dproc, bool verify);
bool pl_get_proc(pcb& p, uint8_t* dproc);
bool pl_read_proc(const uint8_t* request, uint8_t* dproc, uint8_t* file_id, uint32_t& status);
bool pl_compile_em(const uint8_t* dproc, pcb* p, bool force);
bool pl_keep_em(const uint8_t* dproc, const pcb& p);

bool pl_release(CompiledProcess& em);
bool pl_discard(CompiledProcess& em, bool free);
bool purge_em(CompiledProcess& em, bool scratch, arb* em_file);
bool cache_put(pcb& p);
int remove_init_null(CompiledProcess& em);
void pl_scratch_sub(arb*& slot);

// The runtime gives back the use a pcb held (when the process's data areas
// are freed): an orphaned or uncached process is discarded with its last use.
void pl_let_go(EM* em);

// Internal functions for design processes. PL_BLD answers 7 for a process
// the cache holds; with force "1" it builds such a process afresh (the
// design tools' build after an edit) and the cache takes the new compile.
int PL_BLD(std::string_view appl, std::string_view ver, uint8_t proc_type, std::string_view name, char force);
int PL_SCRATCH(std::string_view appl, std::string_view ver, uint8_t proc_type, std::string_view name,
               uint32_t& status);

// What the cache holds, for tests and the debugger: entries in residency
// order, and the number of compiled processes alive.
size_t pl_cache_count();
size_t pl_live_count();
CompiledProcess* pl_cached(std::string_view appl, std::string_view ver, uint8_t proc_type, std::string_view name);

}  // namespace vorn
