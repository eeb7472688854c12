// The query files of a query: QPARM (its parameters), QSLCT (its selection
// lines), QSORT (its sort fields) and QTAG (its tagged records), memory
// files of "0LA" that every Query process opens (its compiled file list
// names them) and that "QSLCT EDIT" and "QSORT EDIT" edit.
//
// Each file keeps the records of any number of queries, keyed first by the
// query process's application (3) and name (30); a query's records are the
// ones under that 33-byte prefix.
//
// QPARM (1644 bytes):
//   0     3    application of the query process
//   3     30   process name
//   36    u32  the value of the sort frame (0 without one)
//   40    1    the byte of the selection frame
//   41    800  the user's selection expression (kind 8), blank-padded
//   841   800  the fixed selection expression (kind 9), blank-padded
//   1641  2    version of the query process
// QSLCT (112 bytes) and QSORT (92 bytes) have the layouts of the compiled
// process's "QL" and "QO" records, which are the query's defaults.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"

namespace vorn {

namespace qparm_record {
constexpr size_t kSize = 1644;
constexpr size_t kAppl = 0, kName = 3, kSortValue = 36, kSelectByte = 40, kUserText = 41, kFixedText = 841,
                 kVersion = 1641;
constexpr size_t kTextLength = 800;
}  // namespace qparm_record

namespace qslct_record {
constexpr size_t kSize = 112;
constexpr size_t kKind = 33, kLine = 36, kLeftOccurrence = 40, kLeftAppl = 42, kLeftName = 45,
                 kRightOccurrence = 70, kRightAppl = 72, kRight = 75, kOperator = 105, kOn = 106, kNamed = 107;
}  // namespace qslct_record

constexpr size_t kQueryKeyLength = 33;  // application and process name
using QueryKey = std::array<uint8_t, kQueryKeyLength>;

// The key prefix of a query's records.
QueryKey query_key(std::string_view application, std::string_view process);

// The access blocks of the process's own query files, found in its compiled
// file list; null where the process has no such file open.
struct QueryFileSet {
  arb* qparm = nullptr;
  arb* qslct = nullptr;
  arb* qsort = nullptr;
  arb* qtag = nullptr;
};
QueryFileSet query_files_of(const ProcessControl& p);

// Calls each with every record of the query, in key order; false (with the
// file's status) when the file cannot be read.
bool each_query_record(arb* file, const QueryKey& key, uint16_t size,
                       const std::function<void(const std::vector<uint8_t>&)>& each);

// Deletes every record of the query; false on a failure.
bool purge_query_records(arb* file, const QueryKey& key, uint16_t size);

// The query's records of a file, in key order.
std::vector<std::vector<uint8_t>> query_records(arb* file, const QueryKey& key, uint16_t size);

}  // namespace vorn
