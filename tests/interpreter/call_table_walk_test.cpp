// The CALL table walked: with the program's own wiring in place, every name
// of the internal-function table whose routine exists is called from a
// compiled CALL and must be reached, with each PASS field's length.
//
// The walk runs in a child process (the wiring sets the program's seams,
// which the other tests of this binary must not see). Each routine is
// replaced for the walk by a marker that records its call and the lengths
// it was given: the walk proves the name reaches the routine's row, not
// what the routine does (its own tests do that).
//
// The argument shapes are the routines' own, by name. A name that gets a
// routine and has no shape here fails the walk: add its shape.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <utility>

#include "compiler/statements/statement_list.h"
#include "core/startup_seams.h"
#include "engine_wiring.h"
#include "runtime/runtime_services_fixture.h"

namespace vorn::test {
namespace {

// Field names by the argument they stand for. "FILE" is a file of the
// caller; the marker does not read it, so a field stands in for it.
const std::map<std::string, std::vector<std::string>>& argument_shapes() {
  static const std::map<std::string, std::vector<std::string>> shapes = {
      {"DD_CMPL", {"T30", "FILE", "FILE"}},
      {"MU_INIT", {}},
      {"MU_XLATE", {"T30", "FILE", "FILE"}},
      {"RT_SLCT_AP", {"A3", "T2"}},
      {"RT_SLCT_DB", {"A3"}},
      {"PL_GEN_NAM", {"T8", "T8B"}},
      {"RT_CREATE", {"T30", "FILE", "FILE", "T1"}},
      {"RT_SCRATCH", {"T30", "FILE", "FILE"}},
      {"DB_RESTRUCT", {"T30", "FILE", "FILE"}},
      {"CV_XLATE_DAT_MSK", {"T100"}},
      {"CV_UNXLATE_DAT_MSK", {"T100"}},
      {"CV_XLATE_NUM_MSK", {"T100"}},
      {"CV_UNXLATE_NUM_MSK", {"T100"}},
      {"RT_SCAN_SETUP", {"T600", "FILE"}},
      {"RT_POPULATE_SCAN", {"T600", "FILE"}},
      {"RT_SCAN_CLEANUP", {"T600", "FILE"}},
      {"PL_BLD", {"A3", "T2", "U1", "T30", "T1"}},
      {"PL_SCRATCH", {"A3", "T2", "U1", "T30", "U4"}},
      {"RT_PRINT_SETUP", {"T600"}},
      {"RT_POPULATE_PRINT", {"T600", "FILE"}},
      {"RT_SCAN_PRINT", {"T600", "FILE"}},
      {"RT_ACT_LOG", {"FILE", "U1", "U4"}},
      {"FP_UPD_CHR", {"T30", "T100"}},
      {"OP_UPD_CHR", {"T30", "T100"}},
      {"SC_STMT_LIST", {"FILE"}},
      {"RT_GETENV", {"T30", "U4"}},
      {"RT_GET_ITM_SIZE", {"T600", "T30B", "T30C"}},
      {"RT_GET_STATS", {}},
      {"RT_CHANGE_PHASE", {"U1"}},
      {"RT_SECR_BITS", {"U2", "T100", "T30", "T1", "T1B"}},
      {"RT_VERSION", {"FILE"}},
      {"RT_GET_PATH", {"T30", "FILE", "FILE", "T600"}},
      {"RT_START_TRACE", {"FILE"}},
      {"RT_STOP_TRACE", {}},
      {"MM_ALLOC_INFO", {"U4", "U4B"}},
      {"RT_GET_AP", {"T30"}},
      {"RT_GET_VER", {"T2"}},
      {"RT_GET_PROC_NAM", {"T30"}},
      {"RT_GET_PROC_TYPE", {"U1"}},
      {"RT_GET_FRM_CLASS", {"U1"}},
      {"RT_GET_FRM_SNO", {"U4"}},
      {"RT_GET_ALT_IMG_NO", {"U1"}},
      {"RT_GETPARAM", {"T30", "U2"}},
      {"RT_KEATERM_EXEC", {"FILE"}},
      {"RT_VPAN", {"T1"}},
      {"RT_PAN", {"T1"}},
      {"RT_WIDE_SCREEN", {}},
      {"RT_SCREEN_SIZE", {"U4", "U4B"}},
      {"RT_KEAGET", {"T100", "U4"}},
      {"RT_KEAPUT", {"T100"}},
      {"RT_SLEEP", {"U2"}},
      {"RT_SET_TIMEOUT", {"U2"}},
      {"RT_OPEN_STREAM", {"T100", "T2", "U4"}},
      {"RT_WRITE_STREAM", {"T100", "U4"}},
      {"RT_READ_STREAM", {"T100", "U4B", "U4"}},
      {"RT_CLOSE_STREAM", {"U4"}},
      {"RT_SET_VORN", {}},
      {"RT_SET_UID", {}},
      {"DBG_WATCH", {"A3", "T30", "U4"}},
      {"DBG_POPULATE_WATCH", {"FILE"}},
      {"DBG_CLEANUP_WATCHES", {}},
      {"UT_SET_PASS", {"T30", "U2", "T30B", "U2B", "A3"}},
      {"UT_GET_PASS", {"T30", "U2", "A3"}},
      {"RT_POPULATE_STACK", {"FILE"}},
      {"QP_CHK_SLCT", {"T600", "T100"}},
      {"QP_CHK_SORT", {"T600", "T100"}},
      {"QP_CHK_EXPR", {"T600", "T100"}},
      {"RT_PRINT_LINES", {"T600", "FILE"}},
      {"SE_EDIT", {"T100"}},
      {"PB_VALID_EXPR", {"T100", "U4", "U4"}},
      {"IE_INIT", {"T600", "FILE", "T1", "T1", "T1", "T30"}},
      {"IE_EDIT", {"T600", "T600", "T100", "FILE", "T1", "T1", "T1", "T100", "T30"}},
      {"get_addr", {"T30", "T8"}},
      {"atol", {"A10"}},
  };
  return shapes;
}

// What the markers saw, by row of the table.
struct Seen {
  bool reached = false;
  std::vector<uint32_t> lengths;
};
std::array<Seen, 128>& seen() {
  static std::array<Seen, 128> s;
  return s;
}
template <size_t Row>
uint32_t marker(pcb*, std::span<const CallArg> args) {
  seen()[Row].reached = true;
  for (const CallArg& a : args) seen()[Row].lengths.push_back(a.length);
  return 1;
}
template <size_t... Rows>
constexpr std::array<InternalFunction, sizeof...(Rows)> markers(std::index_sequence<Rows...>) {
  return {marker<Rows>...};
}
constexpr auto kMarkers = markers(std::make_index_sequence<128>{});

class CallTableWalk : public RuntimeServices {
 public:
  std::vector<WorkField> fields() const override {
    auto f = RuntimeServices::fields();
    for (const char* name : {"T8B", "T30C", "T1B", "FILE"}) f.push_back({name, 1, 8});
    f.push_back({"U2B", 5, 2, 5, 0, false, "99999"});
    return f;
  }

  // The walk itself; its findings, one a line, empty when every routine was
  // reached as its shape says.
  std::string walk() {
    wire_engine();
    if (startup_seams.sc_init) startup_seams.sc_init();
    std::string findings;
    const auto names = internal_function_names();
    if (names.size() > kMarkers.size()) return "the walk has fewer markers than the table has names\n";
    std::vector<size_t> rows;
    uint32_t number = 100;
    for (size_t row = 0; row < names.size(); ++row) {
      const std::string name(names[row]);
      char key[kFunctionNameLength];
      std::memset(key, ' ', sizeof key);
      std::memcpy(key, name.data(), name.size());
      InternalFunction routine = nullptr;
      uint32_t status = 0;
      if (!ii_find_internal_function(key, &routine, &status) || !routine) continue;
      const auto shape = argument_shapes().find(name);
      if (shape == argument_shapes().end()) {
        findings += name + ": has a routine but the walk knows no argument shape for it\n";
        continue;
      }
      ii_set_internal_function(name, kMarkers[row]);
      rows.push_back(row);
      for (const std::string& f : shape->second) {
        Stmt pass(1, number, kVerbPass);
        pass.field(88, "TST", f).byte(118, 1).byte(119, '1');
        add(pass);
        number += 100;
      }
      Stmt call(1, number, kVerbCall);
      call.constant(88, "," + name).byte(118, 0).byte(119, ' ').byte(120, 0);
      add(call);
      number += 100;
    }
    if (!compile()) return findings + "the walk's statements do not compile\n";
    if (run(1) != 1) return findings + "the walk's code did not run to its end\n";
    for (size_t row : rows) {
      const std::string name(names[row]);
      const Seen& s = seen()[row];
      std::vector<uint32_t> expected;
      for (const std::string& f : argument_shapes().at(name)) expected.push_back(field_length(f));
      if (!s.reached)
        findings += name + ": not reached\n";
      else if (s.lengths != expected)
        findings += name + ": reached with other argument lengths\n";
    }
    findings += "reached " + std::to_string(rows.size()) + " routines\n";
    return findings;
  }

  uint32_t field_length(const std::string& name) const {
    for (const WorkField& f : fields())
      if (f.name == name) return f.length;
    return 0;
  }
};

TEST_F(CallTableWalk, EveryRoutineInTheTableIsReachedByCall) {
  EXPECT_EXIT(
      {
        const std::string findings = walk();
        std::fputs(findings.c_str(), stderr);
        std::fflush(stderr);
        const bool clean = findings.find(':') == std::string::npos && findings.find("the walk") == std::string::npos;
        _exit(clean ? 0 : 1);
      },
      testing::ExitedWithCode(0), "reached [0-9]+ routines");
}

// SC_STMT_LIST's output file in the wired program: a file the caller passed
// is found through its control area, any other argument names no file.
bool statement_list_output_found_as_passed() {
  wire_engine();
  const auto listing = keyless_file(80);
  const CallArg file = listing->arg();
  CallArg value = file;
  value.cls = 1;
  return statement_list_seams.output_file(nullptr, file) == listing->file.access &&
         statement_list_seams.output_file(nullptr, value) == nullptr;
}

TEST_F(CallTableWalk, TheWiredStatementListFindsTheFileItIsPassed) {
  EXPECT_EXIT(
      {
        const bool right = statement_list_output_found_as_passed();
        std::fputs(right ? "found as passed\n" : "not found as passed\n", stderr);
        std::fflush(stderr);
        _exit(right ? 0 : 1);
      },
      testing::ExitedWithCode(0), "found as passed");
}

}  // namespace
}  // namespace vorn::test
