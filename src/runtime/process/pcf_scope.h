// The scope of a process's primary control file (PCF), built when the
// process starts (bld_pcf_scb): the chain of record scopes the file opening
// hands to the file manager when it attaches the PCF.
//
//   passed fields (scb type 4)  the values of the fields its invoker passed,
//                               each with its target {field number, offset
//                               in the PCF record, length}; in a change or
//                               delete cascade (subtype not 0) only the
//                               flagged ones
//   saved sort (scb type 3)     in front of it, when the request names a
//                               saved sort and the subtype is 0: the pool
//                               level of the owner of area class 7, the sort
//                               application, the process's version, the sort
//                               name, the request's byte 99, 1 for an Output,
//                               Update or Action process (else 0), the
//                               request's byte 100
//
// A request's passed fields name, as its invoker's compiled child record
// holds them, two constants of the invoker's compiled process: the target
// list (6 bytes each, compiled_records.h kPassedTarget) and the source list
// (kPassedSource: an area of the invoker or a constant).
//
// CDB work file: memory file of module "PI", name "CD", of the 6-byte
// targets, for an Input process in a normal run (subtype 0) that was passed
// values; made at its surface level. Its one key is the whole 16-bit field
// number at offset 0, no duplicates, so fields n and n + 256 stay apart.
//
// A request whose passed values come from a record of another file than
// the process's PCF ends the process: message 200750 goes to the invoker's
// current message list and the process's level is left with result 2.
#pragma once

#include <array>
#include <vector>

#include "core/file_description.h"
#include "runtime/process/process_control.h"

namespace vorn {

constexpr uint32_t kMsgPassedRecordMismatch = 200750;

// pi_cdb_fdb: describes the CDB work file.
bool pi_cdb_fdb(fdb& fd, kdb& key, std::array<key_seg, 1>& segs);

void bld_pcf_scb(ProcessControl& p);
// Forgets the scope (its blocks are the block's own).
void pcf_scope_clear(ProcessControl& p);

// pi_pass_back: puts the values the scope fixes (the passed fields, in a
// cascade the flagged ones) into a record of the PCF before it is written,
// each at its target's offset, so that a field passed by the invoker keeps
// its value. A target beyond the record is reported and left out.
void pi_pass_back(const ProcessControl& p, uint8_t* record, size_t record_length);

// The values p is passed and their 6-byte targets, flat, in order (in a
// cascade only the flagged ones): from its invoker, or those a resumed
// process carried over from its suspend file; false when none.
bool pi_passed_fields(const ProcessControl& p, std::vector<uint8_t>& targets, std::vector<uint8_t>& values);

// The passed-field lists of a request as its invoker's compiled process
// holds them: the count entries of size bytes of the invoker's constant
// (empty, reported, when the constant is shorter); and the bytes of one
// passed value (a kPassedSource entry) in the invoker, null (reported)
// when the value does not lie wholly inside its source.
std::vector<uint8_t> passed_list(const ProcessControl& invoker, uint32_t constant, uint32_t count, size_t size);
const uint8_t* passed_source(const ProcessControl& invoker, const uint8_t* source);

}  // namespace vorn
