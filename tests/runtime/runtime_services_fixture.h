// The run-time services reached as ILF code reaches them: PASS statements
// and a CALL of ",NAME" compiled by the statement compiler and run by the
// interpreter, as a block of the process runtime with a parent of its own.
// A routine that takes a file gets a file control area naming an open
// memory file.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/file_description.h"
#include "core/object_handles.h"
#include "interpreter/compile_and_run_fixture.h"
#include "interpreter/file_control_area.h"
#include "interpreter/internal_functions.h"
#include "support/internal_function_guard.h"
#include "runtime/process/process_control.h"
#include "runtime/services/runtime_services.h"

namespace vorn::test {

// A file control area naming an open access block: what a CALL hands a
// routine for a file of the caller (class 2).
struct FileArgument {
  std::array<uint8_t, kFileControlSize> area{};
  CallArg arg() { return CallArg{area.data(), 0, 1, 2, true}; }
};
inline std::unique_ptr<FileArgument> file_argument_of(arb* access) {
  auto f = std::make_unique<FileArgument>();
  put_u32(f->area.data(), file_control::kOpenLevel, ctl.sys_level);
  FileControl(f->area.data()).set_main(access);
  return f;
}
// Every record of a file, in the order of its first key.
inline std::vector<std::vector<uint8_t>> records_of(arb* access, uint16_t size) {
  std::vector<std::vector<uint8_t>> out;
  if (!start_at(access, 0, nullptr, 0)) return out;
  std::vector<uint8_t> r(size);
  uint16_t length = 0;
  while (read_next_into(access, r.data(), size, &length)) out.emplace_back(r.begin(), r.begin() + length);
  return out;
}
// Statements at an event point: PASS of each work field of "TST" named (by
// reference), then CALL of the routine.
inline std::vector<Stmt> call_statements(uint8_t event_point, const std::string& routine,
                                         const std::vector<std::string>& fields) {
  std::vector<Stmt> out;
  uint32_t n = 100;
  for (const std::string& f : fields) {
    Stmt pass(event_point, n, kVerbPass);
    pass.field(88, "TST", f).byte(118, 1).byte(119, '1');
    out.push_back(pass);
    n += 100;
  }
  Stmt call(event_point, n, kVerbCall);
  call.constant(88, routine).byte(118, 0).byte(119, ' ').byte(120, 0);
  out.push_back(call);
  return out;
}

// A routine called directly with the arguments a CALL would give it.
inline uint32_t call_routine(std::string_view name, pcb* caller, std::vector<CallArg> args) {
  char key[kFunctionNameLength];
  std::memset(key, ' ', sizeof key);
  std::memcpy(key, name.data(), name.size());
  InternalFunction routine = nullptr;
  uint32_t status = 0;
  EXPECT_TRUE(ii_find_internal_function(key, &routine, &status)) << name;
  EXPECT_NE(routine, nullptr) << name;
  return routine ? routine(caller, args) : 0;
}

// An open memory file of keyless records of record_length bytes, and the
// file argument naming it.
struct KeylessFile {
  OpenWorkFile file;
  std::unique_ptr<FileArgument> argument;
  CallArg arg() { return argument->arg(); }
  std::vector<std::vector<uint8_t>> records() { return records_of(file.access, file.fd.rec_len); }
};
inline uint16_t& keyless_record_length() {
  static uint16_t length = 0;
  return length;
}
inline std::unique_ptr<KeylessFile> keyless_file(uint16_t record_length) {
  auto f = std::make_unique<KeylessFile>();
  keyless_record_length() = record_length;
  auto describe = [](fdb& fd, KeyArray, SegArray) {
    fd_init(fd, kMemoryFile, keyless_record_length(), 0, nullptr, 0);
    fd.org = kOrgPlain;
    fd_name_work(fd, "TS", "RT", kDirData);
    return true;
  };
  EXPECT_TRUE(fill_work_file(f->file, describe, ctl.sys_level, {}));
  f->argument = file_argument_of(f->file.access);
  return f;
}

class RuntimeServices : public CompileAndRun {
  // SetUp registers the run-time services; the table is put back after the test.
  const SavedInternalFunctions saved_routines_;

 public:
  std::vector<WorkField> fields() const override {
    auto f = CompileAndRun::fields();
    for (uint16_t n : {1, 2, 8, 30, 100, 600}) f.push_back({"T" + std::to_string(n), 1, n});
    f.push_back({"T30B", 1, 30});
    f.push_back({"U1", 5, 1, 3, 0, false, "999"});
    f.push_back({"U2", 5, 2, 5, 0, false, "99999"});
    f.push_back({"U4", 5, 4, 10, 0, false, "9999999999"});
    f.push_back({"U4B", 5, 4, 10, 0, false, "9999999999"});
    return f;
  }

  void SetUp() override {
    CompileAndRun::SetUp();
    register_runtime_services();
    me = pcb_new();
    parent = pcb_new();
    compiled.runner = me;
  }
  void TearDown() override {
    compiled.runner = &compiled.process;
    for (ProcessControl* p : {me, parent}) {
      p->em = nullptr;
      pcb_free(p);
    }
  }

  void call_at(uint8_t event_point, const std::string& routine, const std::vector<std::string>& fields) {
    for (const Stmt& s : call_statements(event_point, routine, fields)) add(s);
  }
  // The routine's result word after a run of the event point.
  uint32_t call_result(uint8_t event_point) {
    EXPECT_EQ(run(event_point), 1u);
    return me->call_result;
  }
  void set_u32(std::string_view name, uint32_t v) { put_u32(field(name), 0, v); }
  uint32_t u32(std::string_view name) { return get_u32(field(name), 0); }

  static std::unique_ptr<KeylessFile> file_argument(uint16_t record_length) { return keyless_file(record_length); }

  static uint32_t call_direct(std::string_view name, pcb* caller, std::vector<CallArg> args) {
    return call_routine(name, caller, std::move(args));
  }

  ProcessControl* me = nullptr;
  ProcessControl* parent = nullptr;
};

}  // namespace vorn::test
