// The record-file analyser: the utilities of the options "-v=" (verify a
// data file and its indexes) and "-an=" (an interactive analyser that reads
// commands at the prompt "BRF> " from the standard input).
//
// Both read the files directly, in the formats of
// files/record_file/record_file_format.h and files/btree/btree_format.h,
// without taking the record or index layer's locks.
//
// Commands (upper or lower case, leading blanks skipped, the first name the
// line begins with counts; n is a decimal number):
//   DUMP HEADER        the data file's header and the index file's
//   DUMP INDEX @ n     the index page at seek n of the index SET KEY chose
//   DUMP REC @ n       the record (or free-record block) at seek n
//   DUMP FREE          the chain of free-record blocks
//   SET KEY # n        the index DUMP INDEX shows (0 at first)
//   VERIFY KEY # n     checks every key of index n against its record
//   VERIFY KEY # ALL   checks every index and compares their key counts
//   COUNT REC          counts active and deleted records
//   AGAIN              repeats the last dump, count or verify command
//   HELP               lists the commands
//   EXIT, QUIT         ends the analyser
//   DUMP KEY, DUMP REC #, FIND POINTERS do nothing; NEXT is not served.
// AGAIN before any command with a number uses 0. A file opened without its
// index file has no indexes: the index commands say the key number is bad.
//
// Exit statuses: verify ends with 0 when every record's header and trailer
// hold together (known flags, a length that is not 0, its own seek unless
// deleted, the trailer repeating the length, the records ending at the
// header's end of file), every index holds as many keys as the file has
// active records and every key leads to its record, and nothing the engine
// would read wrongly is found (record numbers in file order, the chains of
// deleted records, the index headers and trees: record_analyser_structure.cpp),
// else 1. A fixed-length
// file always has an index: one whose ".key" is missing or holds no valid
// header fails. Both end with 1 when the file cannot be opened, its header
// is cut short or it is of a newer or an older format (an older one must be
// upgraded first), and with 0 on an empty file (no byte at all). A
// headerless file the system knows (files/record_file/headerless_files.h)
// passes when it holds whole records; the analyser reports their number and
// ends. A variable-length file without its ".key" fails when its change page
// says it had one.
//
// "-vr=" repairs: a file with damaged records is first made again from the
// records that can be read (the damaged bytes kept in "<file>.dat.damaged",
// record_analyser_internal.h), then every index is made again and the file
// verified; it ends with 1 when records were lost.
#pragma once

#include "core/command_line.h"

namespace vorn {

// Verifies or analyses the data file file_name names (".dat" optional).
// Returns true for exit status 0.
bool brf_anal(const char* file_name, AnalyseMode mode);

}  // namespace vorn
