// The report of a process whose file cannot be used: the error-display
// record byte for byte, and pi_file_err's end of the process; the address
// of a field of a data area (pi_find_pass).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/loader/compiled_process.h"
#include "core/file_description.h"
#include "core/recovery_levels.h"
#include "runtime/process/file_error.h"
#include "runtime/process/invocation.h"
#include "runtime/process/process_data.h"
#include "runtime/runtime_fixture.h"

namespace vorn::test {
namespace {

using FileError = RuntimeTest;

std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

fdb file(const char* owner, const char* name, const char* db, const char* target) {
  fdb fd;
  std::memcpy(fd.appl, owner, 3);
  std::memcpy(fd.name, padded(name, 8).data(), 8);
  std::memcpy(fd.db, db, 3);
  std::memcpy(fd.targ_appl, target, 3);
  return fd;
}

// The record for HOOKED (RTA, a Subroutine) and a file, by the file's owner.
TEST_F(FileError, TheErrorDisplayRecordByteForByte) {
  ProcessControl p;
  std::memcpy(p.request, request("HOOKED").data(), kInvocReqSize);
  struct Case {
    const char* what;
    fdb file;
    uint32_t status;
    const char* origin;  // bytes 0-47 after the kind byte
    uint8_t kind;
  };
  const std::string message = padded("ERROR - A file this process needs cannot be used.", 608);
  const std::string status = padded("ERROR - The record was not found.", 608);
  const Case cases[] = {
      {"a data file", file("RTA", "VISITS", "RTA", "   "), 200450,
       "RTAVISITS  RTARTAHOOKED                        ", 2},
      {"a design file: the application of the design", file("0AD", "PROCESS", "   ", "RTA"), 0,
       "RTAPROCESS    RTAHOOKED                        ", 3},
      {"a file of 0LA", file("0LA", "MESSAGE", "XYZ", "   "), 0, "---MESSAGE    RTAHOOKED                        ", 3},
      {"a file of 0SA: no database", file("0SA", "USER", "XYZ", "   "), 0,
       "0SAUSER       RTAHOOKED                        ", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ErrDspl r = fill_err_dspl(p, c.file, 300270, c.status);
    const std::string expected = std::string(1, char(c.kind)) + c.origin + std::string(1, char(kProcSubroutine)) +
                                 message + (c.status ? status : std::string(608, ' '));
    ASSERT_EQ(expected.size(), r.size());
    EXPECT_EQ(std::string(r.begin(), r.end()), expected);
  }
}

// pi_file_err shows the record, sets result 4, deletes the family of the
// process that owns it and leaves the level with 4; End of Process still
// runs for that code.
TEST_F(FileError, AFileErrorEndsTheProcessWithFour) {
  EventPointScript script;
  size_t blocks_at_end = 99;
  script.on("HOOKED", 1, [](ep_ctx&, ProcessControl& p) {
    pi_file_err(p, file("RTA", "VISITS", "RTA", "   "), 300270, 200450);
  });
  script.on("HOOKED", 6, [&](ep_ctx&, ProcessControl& p) {
    blocks_at_end = pcb_count();
    EXPECT_EQ(p.result(), 4u);
  });
  EXPECT_EQ(run("HOOKED"), 4u);
  EXPECT_EQ(blocks_at_end, 0u) << "the family was deleted with the error";
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"RTA HOOKED, file RTA VISITS: ERROR - A file this process needs "
                                                      "cannot be used. - ERROR - The record was not found."});
}

// A field of an area by application, area number and kind; an area of the
// right number and another kind is none.
TEST_F(FileError, AFieldOfADataAreaByItsAreaNumberAndKind) {
  EventPointScript script;
  script.on("HOOKED", 1, [](ep_ctx&, ProcessControl& p) {
    const CompiledProcess& em = *compiled_of(p.em);
    const uint8_t* e = em.data_list.data() + 1 * kDlf.size;  // the print request area of 0LA
    const uint32_t number = e[kDlf.field("class").offset] * 1000000u + get_u32(e, kDlf.field("area_no").offset);
    const uint8_t kind = e[kDlf.field("type").offset];
    uint32_t index = 0;
    EXPECT_EQ(pi_find_pass(p, "0LA", number, kind, 5, &index), p.area(1) + 5);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(pi_find_pass(p, "0LA", number, static_cast<uint8_t>(kind + 1), 5, nullptr), nullptr);
    EXPECT_EQ(pi_find_pass(p, "RTA", number, kind, 5, nullptr), nullptr);
    EXPECT_EQ(pi_find_pass(p, "0LA", number + 1000000, kind, 5, nullptr), nullptr) << "another class";
  });
  EXPECT_EQ(run("HOOKED"), 2u);
}

}  // namespace
}  // namespace vorn::test
