// What the record calls of the primary control file (PCF) share
// (runtime/files/primary_records.h): the PCF's compiled file record, the access
// block that holds its current record, the process event points around a
// record operation and the trace lines of the calls.
#pragma once

#include <cstdint>
#include <string_view>

#include "interpreter/file_statements.h"
#include "runtime/process/process_control.h"

namespace vorn {

// The process event points the record calls run.
namespace pcf_event {
constexpr uint16_t kPostRead = 3;         // "Post PCF Read"
constexpr uint16_t kPreUpdate = 4;        // "Pre-PCF Update"
constexpr uint16_t kPostUpdate = 5;       // "Post PCF Update"
constexpr uint16_t kExtendedValues = 11;  // "Set Extended Values"
}  // namespace pcf_event

// Trace classes of the record calls.
namespace pcf_trace {
constexpr uint16_t kRecord = 0x0008;       // a record call and its status
constexpr uint16_t kCascade = 0x0400;      // a cascade starts
constexpr uint16_t kCascadeStep = 0x0100;  // a cascade's steps
constexpr uint16_t kCascadeEnd = 0x0200;   // a cascade ends
}  // namespace pcf_trace

// The PCF's compiled file record, read by the number its file slot holds.
struct PcfFile {
  CfiRecord cfi{};
  bool found = false;

  explicit PcfFile(const ProcessControl& p);
  // The access byte of the compiled file: 4 change allowed, 8 delete allowed.
  // (The places are constants: a lookup by name at run time reads the
  // layout's names one by one, and these are asked for every record read.)
  uint8_t access_byte() const {
    constexpr size_t kAccess = cfi_fdb_field("access").offset;
    return cfi[kAccess];
  }
  uint16_t record_length() const {
    constexpr size_t kRecordLength = cfi_fdb_field("rec_len").offset;
    return get_u16(cfi.data(), kRecordLength);
  }
  bool variable_length() const {
    constexpr size_t kVariableLength = cfi_fdb_field("var_len").offset;
    return cfi[kVariableLength] == 1;
  }
  std::string_view label() const;
};

// The PCF record area's length: the compiled record length, bounded by the
// access block's buffer.
size_t pcf_record_length(const ProcessControl& p);

// The record length a write or rewrite of the PCF record area gives the
// file manager: the file's own, or 0 for a variable-length file, whose
// stored length the file manager works out from the record.
uint16_t pcf_write_length(const ProcessControl& p);

// The access block through which the PCF's current record is held (the
// file slot's holding access block), or null; and naming the PCF's own.
arb* pcf_holder(const ProcessControl& p);
void pcf_hold_through_own(ProcessControl& p);

// Runs process event point n: false when its code raised an error.
bool run_pcf_event(ProcessControl& p, uint16_t n);

// A trace line of the record calls: a message number, or a status.
void trace_pcf(const ProcessControl& p, uint16_t trace_class, uint32_t message);

// Fails the call: the result word 32 and a trace of the access block's status.
bool pcf_file_failed(ProcessControl& p, const arb* access);

}  // namespace vorn
