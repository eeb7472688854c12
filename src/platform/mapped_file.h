// Shared mappings of files: reads without a system call.
//
// A MAP_SHARED mapping shows the file's pages in the page cache, the same
// pages every pwrite of every process changes, so a copy out of it sees what
// a pread at that moment would. Two things a pread does not suffer:
//   - a page the file no longer reaches (another process cut the file) is
//     not zeros but SIGBUS. Every copy out of a mapping goes through
//     mapped_copy, which catches that fault and answers false; the caller
//     then reads with pread, which sees the cut file as it is;
//   - on a network filesystem another machine's writes do not reach the
//     mapping. Only local filesystems are mapped (mapping_suits).
//
// The engine's process has one thread; the guard is per thread all the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

struct MappedRegion {
  uint8_t* base = nullptr;
  size_t length = 0;
};

// Whether the file open as handle lies on a filesystem whose mappings stay
// coherent with every writer's pwrite (a local one).
bool mapping_suits(int handle);

// Maps length bytes of the file from offset 0 (more than the file holds is
// allowed: those pages fault until the file grows). writable maps for
// stores too (the file must be open for writing). An empty region on
// failure.
MappedRegion map_shared(int handle, size_t length, bool writable);
void unmap(MappedRegion& region);

// Copies count bytes out of a mapping; false when a page of them is no
// longer in the file (nothing else happened; `to` holds partial bytes).
bool mapped_copy(void* to, const void* from, size_t count);

// Copies count bytes into a writable mapping; false as mapped_copy (some of
// the bytes may have been stored).
bool mapped_store(void* to, const void* from, size_t count);

// Reads a u64 out of a mapping as one atomic load (acquire); false as
// mapped_copy.
bool mapped_load_u64(const void* from, uint64_t* value);
// Reads count consecutive u64s out of a mapping, each as one atomic load
// (acquire), in order, under one guard; false as mapped_copy.
bool mapped_load_u64s(const void* from, uint64_t* values, size_t count);

// Runs read(context) with every read of a mapping inside it guarded as
// mapped_copy's is, under one guard in place of one a copy: the answer of
// read, or false when a page it touched is no longer in the file (read was
// left where it faulted). So read must hold nothing that needs undoing or
// destroying (no lock, no allocation, no object with a destructor) while it
// reads a mapping. Guards nest.
bool mapped_guarded(bool (*read)(void* context), void* context);

// For a fatal-signal handler installed over the guard's: a SIGBUS of a
// guarded copy goes back to that copy (the call does not return then);
// anything else returns.
void mapped_fault_return(int sig);

}  // namespace vorn
