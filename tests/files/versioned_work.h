// Work on a file of versioned records (versioned_records.h) for the tests
// that run writers in other processes: the operations, the model of what
// the file holds after them, a writer that runs them, and what a reader
// finds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/fork_child.h"
#include "versioned_records.h"

namespace vorn::test {

using Model = std::map<int, int>;  // key -> version

struct Op {
  enum Kind { kAdd, kRewrite, kDelete } kind;
  int key;
};

void apply(Model& model, const Op& op);

// Runs one operation on an open access: an add of version 0, or a rewrite
// to the next version or a delete of the record read with a hold, which
// must be of the version expected. 0 when it succeeded, else the failing
// step (2 add, 3 hold, 4 rewrite or delete).
int run_op(brf_access* a, const Op& op, int expected);

// Runs the work on its own open of the file, acknowledging each operation
// that returned success on acks; 0 at the end, else the failing step. The
// records it rewrites or deletes are at version 0 unless the work changed
// them before.
int run_work(const std::string& path, const std::vector<Op>& ops, Channel& acks);

// The records read through index 0 of access, as a model; false when a scan
// fails or a record is not exactly the record of its key and version.
bool scan(brf_access* a, Model* model);

// Whether the journal's change number (bytes 8-15, little-endian) is odd:
// a change is under way, or its writer died and no one put it back.
bool journal_says_change_under_way(const std::string& path);

}  // namespace vorn::test
