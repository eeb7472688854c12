// The process build on a temporary data root: a process's design records
// (PROCESS, STMT, ...) and a small dictionary of application "TST" go in,
// the control block, the sub-files and the compile errors come out.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compiler/build_fixture.h"
#include "compiler/process_build_fixture.h"
#include "compiler/context/compile_errors.h"
#include "compiler/loader/compiled_process.h"
#include "compiled/em_files.h"
#include "compiler/statements/operands.h"
#include "compiler/process_build/primary_file.h"
#include "compiler/context/scan_records.h"
#include "compiler/context/sums.h"
#include "conversions/conversion_block.h"
#include "compiler/process_build/process_build.h"
#include "compiler/loader/process_loader.h"
#include "compiler/statements/statement_compiler.h"
#include "core/process_request.h"
#include "core/statement_verbs.h"
#include "interpreter/error_display.h"

namespace vorn::test {
namespace {

// An area code is the class times 1000000 plus the area number: class 2 and class 3 of area 31,
// which is also the number of the CUSTOMER file below.
constexpr uint32_t kCustRecord = 2000031;
constexpr uint32_t kCustControl = 3000031;
constexpr uint16_t kUnknownVerb = 250;  // no verb has this code: never compiles

// Follows one subroutine from its design records to the control block. The other process's
// statement has a verb that never compiles, so the build could not succeed if that statement were
// taken in.
TEST_F(ProcessBuild, SubroutineGetsOnlyItsOwnSubFilesAndItsStatementCode) {
  const FrameRef proc{kProcSubroutine, "CALC TAX"};
  statements({design_stmt(StmtKey{proc}.at_event_point(3), 10, kVerbComment),
              // Another process's statements stay out of the scope.
              design_stmt(StmtKey{FrameRef{kProcSubroutine, "OTHER"}}.at_event_point(1), 10, kUnknownVerb)});
  LayoutRecord process = design_process(kProcSubroutine, "CALC TAX");
  // The three forms of a number field: "0042" is stored as 42, "  7 " as 7 with its blanks
  // ignored, and a code left blank becomes -1, which keeps it apart from a real 0.
  process.text("access_code", "0042").text("codes", 0, "  7 ").text("report_proc", "PRINT TAX");
  pc& p = build(process);
  ASSERT_TRUE(built) << em_count(p, "status");
  EXPECT_TRUE(compile_errors().empty());

  const uint8_t* em = p.em.data();
  EXPECT_EQ(em[0], kEmFormatVersion);
  EXPECT_EQ(field_text(em, kEmControl.field("application")), "TST");
  EXPECT_EQ(em[kEmControl.field("proc_type").offset], kProcSubroutine);
  // Names are held in 30 characters and padded with blanks: 8 for "CALC TAX" and 22 more. The
  // title field holds 60.
  EXPECT_EQ(field_text(em, kEmControl.field("name")), "CALC TAX" + std::string(22, ' '));
  EXPECT_EQ(get_int(em, kEmControl.field("access_code")), 42);
  EXPECT_EQ(get_int(em, kEmControl.field("number_94")), 7);
  EXPECT_EQ(get_int(em, kEmControl.field("number_98")), -1) << "blank";
  EXPECT_EQ(field_text(em, kEmControl.field("report_name")), "PRINT TAX" + std::string(21, ' '));
  EXPECT_EQ(field_text(em, kEmControl.field("title")), "CALC TAX" + std::string(52, ' '));

  // Only the subroutine's sub-files; the empty library records are
  // removed at the end, and the build's own work files are gone.
  std::set<std::string> kept;
  // An empty slot means that the sub-file was never created or was removed again, so the set holds
  // what the finished build keeps.
  for (const SubFileRef& f : pc_sub_files(p))
    if (*f.slot) kept.emplace(f.name);
  kept.erase("FI");  // the files of "0LA" every process refers to, when the data root has them
  kept.erase("FL");
  EXPECT_EQ(kept, (std::set<std::string>{"AP", "CL", "CN", "CT", "KD", "PK", "SC", "SD", "SR", "TC", "TR"}));
  EXPECT_EQ(p.tdlu_file, nullptr);
  EXPECT_EQ(p.dlf_file, nullptr);
  ASSERT_NE(p.stmt.code_file, nullptr);
  EXPECT_EQ(event_point(p, 3), code_ref(1, 0)) << "the group of event point 3 starts the code";
  // An event point without statements must carry kNoCode and not 0, as block 1 offset 0 is a real
  // place: event point 3 starts there.
  for (uint32_t ep : {1u, 2u, 4u, 11u}) EXPECT_EQ(code_ref_record(event_point(p, ep)), kNoCode) << ep;
  EXPECT_EQ(em_count(p, "trap_count"), 1u);
  // The list has one slot more than its count, so its size is (count + 1) entries.
  EXPECT_EQ(p.data_list.size(), (em_count(p, "data_list_count") + 1) * kDlf.size);
}

// Without statements no code file is made at all, so users of the build have to expect a null
// code_file next to kNoCode in all eleven event points.
TEST_F(ProcessBuild, ProcessWithoutStatementsHasNoCode) {
  pc& p = build(design_process(kProcSubroutine, "EMPTY"));
  ASSERT_TRUE(built);
  EXPECT_EQ(p.stmt.code_file, nullptr);
  for (uint32_t ep = 1; ep <= 11; ++ep) EXPECT_EQ(code_ref_record(event_point(p, ep)), kNoCode) << ep;
}

// The build goes on after a statement that fails, so both bad statements are reported in one go.
// The good one between them uses up no number: the errors are numbered 1 and 2.
TEST_F(ProcessBuild, FailingStatementsGiveConsecutiveErrorsAndOneFailedBuild) {
  const FrameRef proc{kProcSubroutine, "BROKEN"};
  statements({design_stmt(StmtKey{proc}.at_event_point(1), 10, kUnknownVerb),
              design_stmt(StmtKey{proc}.at_event_point(1), 20, kVerbComment),
              design_stmt(StmtKey{proc}.at_event_point(2), 10, kUnknownVerb)});
  int shown = 0;
  // The hook's lambda captures nothing, so it reaches the local counter through a static pointer.
  // The fixture's TearDown puts the former hook back.
  static int* shown_count = nullptr;
  shown_count = &shown;
  pc_show_compile_errors = [](pc&) { ++*shown_count; };
  pc& p = build(design_process(kProcSubroutine, "BROKEN"), true);
  EXPECT_FALSE(built);
  EXPECT_EQ(em_count(p, "status"), kMsgBuildFailed);
  EXPECT_EQ(shown, 1) << "a forced build shows its errors once";
  const Records errors = compile_errors();
  ASSERT_EQ(errors.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(get_u32(errors[i].data(), kCmplErr.field("sequence").offset), i + 1);
    EXPECT_EQ(get_u16(errors[i].data(), kCmplErr.field("kind").offset), static_cast<uint16_t>(CmplErrKind::statement));
  }
  // Nothing of the failed build stays open.
  for (const SubFileRef& f : pc_sub_files(p)) EXPECT_EQ(*f.slot, nullptr) << f.name;
  EXPECT_EQ(p.stmt.code_file, nullptr);

  // A second compile of the same process replaces its errors.
  build(design_process(kProcSubroutine, "BROKEN"));
  EXPECT_FALSE(built);
  EXPECT_EQ(compile_errors().size(), 2u);
}

// A BEG READ is matched by the next END READ of its file in the whole
// process, across event points; one that no END READ closes fails the build
// with 101020 against it, so no loop is saved without its exit.
TEST_F(ProcessBuild, ABegReadLeftOpenFailsTheBuild) {
  ASSERT_TRUE(write_design_file("TST", "01", fd_file, {file_rec("LOG", 41)}));
  ASSERT_TRUE(write_design_file("TST", "01", fd_element, {file_field("LOG TEXT", "LOG", 41, 0, 10, 1, 901)}));
  // Writes the operand of a read statement: 64 blanks from byte 88, then 3 characters of
  // application and 8 of file name. The hold flag follows at 88 + 11 = 99 and has to be set after
  // the blanks, which would otherwise stand in it.
  const auto read_stmt = [](const FrameRef& proc, uint8_t ep, uint32_t n, uint16_t verb) {
    LayoutRecord r = design_stmt(StmtKey{proc}.at_event_point(ep), n, verb);
    std::memset(r.data() + 88, ' ', 64);
    std::memcpy(r.data() + 88, "TSTLOG     ", 11);
    r.data()[99] = 0;  // no hold
    return r;
  };
  const FrameRef open{kProcSubroutine, "OPEN LOOP"}, closed{kProcSubroutine, "CLOSED LOOP"};
  // Both processes share one statement file, so the clean build of CLOSED LOOP also shows that the
  // open reads of the other process do not count against it. Its BEG READ and END READ stand at
  // event points 1 and 2.
  statements({read_stmt(closed, 1, 10, 8 /* BEG READ */), read_stmt(closed, 2, 10, 33 /* END READ */),
              read_stmt(open, 1, 10, 8), read_stmt(open, 1, 20, 8)});
  build(design_process(kProcSubroutine, "CLOSED LOOP"));
  EXPECT_TRUE(built);
  EXPECT_TRUE(compile_errors().empty());

  pc& p = build(design_process(kProcSubroutine, "OPEN LOOP"));
  EXPECT_FALSE(built);
  EXPECT_EQ(em_count(p, "status"), kMsgBuildFailed);
  const Records errors = compile_errors();
  // Two BEG READs of the file stay open but one error is written. It carries a copy of the
  // statement's record, whose statement number 10 tells which one is meant.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(get_u32(errors[0].data(), kCmplErr.field("message").offset), 101020u);
  EXPECT_EQ(get_u32(errors[0].data(), kCmplErr.field("record").offset + 48), 10u) << "the first BEG READ of the file";
}

// Equal input has to give equal bytes in the control block, the data list and each sub-file.
// Anything that changes from run to run, such as a clock value or a memory address, would break
// this once it got into them.
TEST_F(ProcessBuild, BuildingTwiceGivesTheSameBytes) {
  const FrameRef proc{kProcSubroutine, "TWICE"};
  statements({design_stmt(StmtKey{proc}.at_event_point(1), 10, kVerbComment),
              design_stmt(StmtKey{proc}.at_event_point(5), 10, kVerbComment2)});
  pc& first = build(design_process(kProcSubroutine, "TWICE"));
  ASSERT_TRUE(built);
  pc& second = build(design_process(kProcSubroutine, "TWICE"));
  ASSERT_TRUE(built);
  EXPECT_EQ(first.em, second.em);
  EXPECT_EQ(first.data_list, second.data_list);
  EXPECT_EQ(sub_files(first), sub_files(second));
}

// ---- the loader compiles through the build

class LoaderBuild : public ProcessBuild {
 protected:
  // The loader starts after the data root is there and ends before the root is taken down, so
  // TearDown runs the steps in the opposite order.
  void SetUp() override {
    ProcessBuild::SetUp();
    pl_init();
  }
  void TearDown() override {
    pl_end();
    ProcessBuild::TearDown();
  }
  // The loader identifies a process by application, version, type and name; the rest of the
  // request keeps its initial state.
  static pcb request(std::string_view name) {
    pcb p;
    put_text(p.request, kInvocReq.field("application"), "TST");
    put_text(p.request, kInvocReq.field("version"), "01");
    put_uint(p.request, kInvocReq.field("proc_type"), kProcSubroutine);
    put_text(p.request, kInvocReq.field("name"), name);
    return p;
  }
  static uint32_t result(const pcb& p) { return get_u32(p.request, kInvocReq.field("proc_result").offset); }
  // Takes the records by value so that the name stamps go onto copies and the caller's records
  // stay unchanged.
  static void processes(std::vector<LayoutRecord> records) {
    for (LayoutRecord& r : records) r.set("name_stamp", 0, 9000).set("name_stamp", 1, 5);
    ASSERT_TRUE(write_design_file("TST", "01", fd_process, records));
  }
};

// The first request finds nothing compiled and goes through the build; the second comes after
// pl_end and has to give the same block and data list.
TEST_F(LoaderBuild, AMissCompilesThroughTheBuildAndTheSavedFileLoadsAlike) {
  const FrameRef proc{kProcSubroutine, "CALC TAX"};
  statements({design_stmt(StmtKey{proc}.at_event_point(3), 10, kVerbComment)});
  processes({design_process(kProcSubroutine, "CALC TAX")});
  pcb first = request("CALC TAX");
  ASSERT_EQ(pl_get(&first, false), 1) << result(first);
  const CompiledProcess& built = *compiled_of(first.em);
  EXPECT_NE(built.sub(SubFile::IN), nullptr);
  EXPECT_NE(built.sub(SubFile::SR), nullptr);
  EXPECT_EQ(built.sub(SubFile::FR), nullptr) << "a subroutine has no frames";
  // Event points are numbered from 1 and the array from 0, so index 2 is event point 3.
  EXPECT_EQ(get_u32(built.block.data(), kEmControl.field("event_points").at(2).offset), code_ref(1, 0));
  // Copied before pl_let_go, as the compiled process may not be used through the reference once it
  // has been given back.
  const auto block = built.block;
  const auto data_list = built.data_list;
  pl_let_go(first.em);

  pl_end();  // a new run: the EM file
  pcb again = request("CALC TAX");
  ASSERT_EQ(pl_get(&again, false), 1) << result(again);
  EXPECT_EQ(compiled_of(again.em)->block, block);
  EXPECT_EQ(compiled_of(again.em)->data_list, data_list);
  pl_let_go(again.em);
}

// A failed build shows in several places that have to agree: pl_get returns 0, the request holds
// the status, em stays null, the error is on file, and the loader counts no live process. A caller
// thus has nothing to let go of.
TEST_F(LoaderBuild, AFailedBuildLeavesItsStatusInThePcb) {
  const FrameRef proc{kProcSubroutine, "BROKEN"};
  statements({design_stmt(StmtKey{proc}.at_event_point(1), 10, kUnknownVerb)});
  processes({design_process(kProcSubroutine, "BROKEN")});
  pcb p = request("BROKEN");
  EXPECT_EQ(pl_get(&p, false), 0);
  EXPECT_EQ(result(p), kMsgBuildFailed);
  EXPECT_EQ(p.em, nullptr);
  EXPECT_EQ(compile_errors().size(), 1u);
  EXPECT_EQ(pl_live_count(), 0u);
}

// ---- the primary file

class PrimaryFileBuild : public ProcessBuild {
 protected:
  void SetUp() override {
    ProcessBuild::SetUp();
    // The stamp roles name elements by number: role 6 is element 603, CHANGED BY, and role 0 is
    // element 602, CUST NAME. The build has to turn these into record offsets, 36 and 6.
    LayoutRecord cust = keyed("CUSTOMER", 31, {601}, {1}).set("org", 3);
    cust.set("record_area", kCustRecord).set("control_area", kCustControl);
    cust.set("stamp_roles", 6, 603).set("stamp_roles", 0, 602);  // user stamp (164) and role 140
    LayoutRecord region = file_rec("REGION", 32).set("record_area", 2000032).set("control_area", 3000032);
    ASSERT_TRUE(write_design_file("TST", "01", fd_file, {cust, region}));
    // The offsets follow from the lengths: CUST PARTS has 5 occurrences of 4 bytes from 44, so
    // REGION CODE starts at 64. A key_kind of 0xFF marks an element that is no key, and option_94
    // comes out as the scan byte of the scan records, here for CUST NAME and REGION NAME.
    ASSERT_TRUE(write_design_file(
        "TST", "01", fd_element,
        {key_field("CUST NO", "CUSTOMER", 1, 0, 6, 1, 1, 601).set("area_code", kCustRecord).set("elem_class", 1)
             .set("key_kind", 0).set("key_no", 0).text("label", "Customer number").byte("option_char", '1')
             .byte("order", '+'),
         file_field("CUST NAME", "CUSTOMER", kCustRecord, 6, 30, 1, 602).set("elem_class", 1).set("key_kind", 0xFF)
             .set("option_94", 3),
         file_field("CHANGED BY", "CUSTOMER", kCustRecord, 36, 8, 1, 603).set("elem_class", 1).set("key_kind", 0xFF),
         file_field("CUST PARTS", "CUSTOMER", kCustRecord, 44, 4, 5, 604).set("elem_class", 2).set("key_kind", 0xFF),
         // An Output or Inquiry process reaches REGION through this lookup.
         file_field("REGION CODE", "CUSTOMER", kCustRecord, 64, 2, 1, 605).set("elem_class", 1).set("key_kind", 0xFF)
             .text("lookup_appl", "TST").text("lookup_field", "REGION NAME"),
         file_field("REGION NAME", "REGION", 2000032, 0, 20, 1, 611).set("elem_class", 1).set("key_kind", 0xFF)
             .set("option_94", 1),
         file_field("REGION NOTE", "REGION", 2000032, 20, 20, 1, 612).set("elem_class", 1).set("key_kind", 0xFF)}));
  }

  // The starting point for the tests below, which change the process type, the key field or the
  // file to get their own case.
  static LayoutRecord input_process(std::string_view name) {
    LayoutRecord r = design_process(kProcInput, name);
    r.text("primary_appl", "TST").text("primary_file", "CUSTOMER").text("key_field", "CUST NO");
    return r;
  }

  // The file record's key is 3 characters of application and 8 of file name, 11 in all. The check
  // is an EXPECT because ASSERT cannot be used in a function that returns a value; if the record
  // is not found, the caller sees the array as it was left.
  static std::array<uint8_t, kCfi.size> cfi(pc& p) {
    std::array<uint8_t, kCfi.size> out{};
    EXPECT_TRUE(read_by_key(p.fi_file, 0, reinterpret_cast<const uint8_t*>("TSTCUSTOMER"), 11, out.data(), kCfi.size));
    return out;
  }
};

// One build read back from every side: control block, file record, stamps, key segments, scan
// records and field records. The expected numbers are those of the elements written in SetUp.
TEST_F(PrimaryFileBuild, InputProcessTakesItsFileKeysStampsAndFields) {
  LayoutRecord process = input_process("CUSTOMERS");
  process.byte("add_switch", '0').byte("delete_switch", '0').byte("change_switch", '0').byte("share_switch", '0');
  pc& p = build(process);
  ASSERT_TRUE(built) << em_count(p, "status");
  EXPECT_TRUE(compile_errors().empty());
  const uint8_t* em = p.em.data();
  EXPECT_EQ(em_count(p, "primary_area"), kCustRecord);
  EXPECT_NE(em_count(p, "primary_record_ref"), 0u);
  EXPECT_NE(em_count(p, "primary_copy_ref"), 0u) << "an Input process has its own copy of the record";
  EXPECT_NE(em_count(p, "primary_copy_ref"), em_count(p, "primary_record_ref"));
  EXPECT_EQ(em[kEmControl.field("key_field_key").offset], 0);

  // Read only, not shared: the switches are all "0".
  const auto rec = cfi(p);
  EXPECT_EQ(rec[cfi_fdb_field("access").offset], 1);
  EXPECT_EQ(rec[cfi_fdb_field("share").offset], 0);

  // Stamps: the roles the file names, -1 for the others.
  EXPECT_EQ(get_int(em, kEmControl.field("user_stamp_164")), 36);
  EXPECT_EQ(get_int(em, kEmControl.field("stamp_140")), 6);
  for (std::string_view none : {"user_stamp_168", "stamp_144", "stamp_148", "stamp_152"})
    EXPECT_EQ(get_int(em, kEmControl.field(none)), -1) << none;
  EXPECT_EQ(get_int(em, em_date_stamp_field(0, "offset")), -1);
  EXPECT_EQ(get_int(em, em_date_stamp_field(1, "offset")), -1);

  // Key texts and flags by key number; blanks where there is no key.
  EXPECT_EQ(field_text(em, kEmControl.field("primary_key_texts").at(0)), "Customer number" + std::string(15, ' '));
  EXPECT_EQ(em[kEmControl.field("primary_key_flags").at(0).offset], 1);
  EXPECT_EQ(field_text(em, kEmControl.field("primary_key_texts").at(1)), std::string(30, ' '));

  // One key segment: key 0, field 1, offset 0, 6 bytes.
  const Records pk = all_records(p.pk_file);
  ASSERT_EQ(pk.size(), 1u);
  EXPECT_EQ(get_u16(pk[0].data(), 2), 1);
  EXPECT_EQ(get_u16(pk[0].data(), 4), 0);
  EXPECT_EQ(get_u16(pk[0].data(), 6), 6);

  // Scan records of the key and the scanned field; field records of the
  // plain elements (an Input process leaves the group out).
  const Records sc = all_records(p.sc_file);
  // Two records: CUST NO as key 0, and CUST NAME, which has a scan byte but no key and so carries
  // 0xFF as its key number. CHANGED BY and REGION CODE have neither and get none.
  ASSERT_EQ(sc.size(), 2u);
  EXPECT_EQ(sc[0][kScanRec.field("key_no").offset], 0);
  EXPECT_EQ(sc[1][kScanRec.field("key_no").offset], 0xFF);
  EXPECT_EQ(sc[1][kScanRec.field("scan_byte").offset], 3);
  std::vector<std::string> names;
  for (const auto& f : all_records(p.fl_file)) names.emplace_back(field_text(f.data(), kCfldFile.field("name")));
  // The records come back in order of name. CUST PARTS, of element class 2, is the one field of
  // CUSTOMER left out.
  EXPECT_EQ(names, (std::vector<std::string>{name22("CHANGED BY"), name22("CUST NAME"), name22("CUST NO"),
                                             name22("REGION CODE")}))
      << "an Input process follows no lookups";
}

TEST_F(PrimaryFileBuild, OutputProcessReachesTheScanFieldsOfItsLookupFiles) {
  LayoutRecord process = input_process("CUSTOMER LIST");
  // The key field set by input_process is blanked again, so this process reads its file without
  // one.
  process.set("proc_type", kProcOutput).text("key_field", "");
  pc& p = build(process);
  ASSERT_TRUE(built) << em_count(p, "status");
  std::map<std::string, std::pair<uint16_t, uint16_t>> fields;  // name: {occurrences, offset}
  for (const auto& f : all_records(p.fl_file))
    fields[std::string(field_text(f.data(), kCfldFile.field("name")))] = {
        get_u16(f.data(), kCfldFile.field("occurrences").offset), get_u16(f.data(), kCfldFile.field("record_offset").offset)};
  // Five fields of CUSTOMER and REGION NAME make six.
  EXPECT_EQ(fields.size(), 6u) << "every field of the file, the group too, and the lookup file's scanned one";
  EXPECT_EQ(fields[name22("CUST PARTS")], (std::pair<uint16_t, uint16_t>{5, 44}));
  // The design record gives REGION NAME one occurrence, so the 0 here is not copied from it; it
  // tells a field reached through a lookup from one of the process's own file.
  EXPECT_EQ(fields[name22("REGION NAME")], (std::pair<uint16_t, uint16_t>{0, 0})) << "reached through a lookup";
  EXPECT_EQ(fields.count(name22("REGION NOTE")), 0u) << "no scan byte";
  std::array<uint8_t, kCfi.size> region{};
  // REGION has six letters, so its name is padded with two blanks to fill the 8 characters of the
  // key.
  ASSERT_TRUE(read_by_key(p.fi_file, 0, reinterpret_cast<const uint8_t*>("TSTREGION  "), 11, region.data(), kCfi.size));
  // Tests one bit of the access byte and leaves the others open.
  EXPECT_EQ(region[cfi_fdb_field("access").offset] & 1, 1);
}

// The block is loaded back through cnv_load and not compared as raw bytes; its stored length is
// the 6 bytes of CUST NO.
TEST_F(PrimaryFileBuild, KeyedActionProcessGetsConversionBlocksOfItsKey) {
  LayoutRecord process = input_process("CUSTOMER UPDATE");
  process.set("proc_type", kProcAction);
  pc& p = build(process);
  ASSERT_TRUE(built) << em_count(p, "status");
  const Records cv = all_records(p.cv_file);
  ASSERT_EQ(cv.size(), 1u) << "one block for the one key element";
  cnv block;
  ASSERT_TRUE(cnv_load(block, cv[0].data()));
  EXPECT_EQ(block.stored_len, 6);
  // A file-writing Input process gets none.
  pc& input = build(input_process("CUSTOMER ENTRY"));
  ASSERT_TRUE(built);
  EXPECT_EQ(input.cv_file, nullptr);
}

// CUST NAME does exist in CUSTOMER but is not part of a key, so this is a different refusal from a
// field that cannot be found. The error is filed against the process and names the field.
TEST_F(PrimaryFileBuild, KeyFieldMustBeAKeyOfThePrimaryFile) {
  LayoutRecord process = input_process("BAD KEY");
  process.text("key_field", "CUST NAME");
  pc& p = build(process);
  EXPECT_FALSE(built);
  const Records errors = compile_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(get_u32(errors[0].data(), kCmplErr.field("message").offset), kMsgBadKeyField);
  EXPECT_EQ(field_text(errors[0].data(), kCmplErr.field("name")), name22("CUST NAME"));
  EXPECT_EQ(get_u16(errors[0].data(), kCmplErr.field("kind").offset), static_cast<uint16_t>(CmplErrKind::process));
  (void)p;
}

TEST_F(PrimaryFileBuild, MissingPrimaryFileOrApplicationFailsTheBuild) {
  struct Case {
    std::string appl, file;
    uint32_t message;
  };
  // The first case has a good application and an unknown file, the second an unknown application
  // and a file name that exists elsewhere. The application is looked at first, so the second stops
  // there.
  for (const Case& c : {Case{"TST", "NOSUCH", kMsgFileNotFound}, Case{"ZZZ", "CUSTOMER", kMsgNoApplication}}) {
    LayoutRecord process = input_process("MISSING " + c.file);
    process.text("primary_appl", c.appl).text("primary_file", c.file);
    build(process);
    EXPECT_FALSE(built) << c.file;
    std::vector<uint32_t> messages;
    // The error file still holds the errors of the case before, so they are picked by process
    // name, which contains the file name to keep the two apart. One message is expected for each:
    // a failed lookup must not cause further errors.
    for (const auto& e : compile_errors())
      if (field_text(e.data(), kCmplErr.field("proc_name")).starts_with("MISSING " + c.file))
        messages.push_back(get_u32(e.data(), kCmplErr.field("message").offset));
    EXPECT_EQ(messages, std::vector<uint32_t>{c.message}) << c.file;
  }
}

// The process still names CUSTOMER and CUST NO, but a blank application switches the whole step
// off: the build succeeds, the primary area stays 0 and no key segment is written.
TEST_F(PrimaryFileBuild, BlankPrimaryApplicationSkipsTheFile) {
  LayoutRecord process = input_process("NO FILE");
  process.text("primary_appl", "");
  pc& p = build(process);
  ASSERT_TRUE(built);
  EXPECT_EQ(em_count(p, "primary_area"), 0u);
  EXPECT_TRUE(all_records(p.pk_file).empty());
}

TEST_F(PrimaryFileBuild, ScanRecordsAreWrittenOncePerFile) {
  pc& p = build(input_process("CUSTOMERS"));
  ASSERT_TRUE(built);
  p.level = ctl.cur_level;  // the build's own level is gone
  const size_t before = all_records(p.sc_file).size();
  // The build has already written the scan records of CUSTOMER, so calling again with the same
  // application and file records must add none. The application record is fetched by a lambda
  // called on the spot.
  pc_scan_cnst(p, [&] {
    std::array<uint8_t, kCap.size> cap{};
    EXPECT_TRUE(pc_ap(p, "TST", cap));
    return cap;
  }(), cfi(p), false);
  EXPECT_EQ(all_records(p.sc_file).size(), before);
}

// ---- sums

class Sums : public Build {
 protected:
  // The Build fixture runs no whole process build, so the file that pc_sum writes to has to be
  // created here first.
  void SetUp() override {
    Build::SetUp();
    ASSERT_TRUE(pc_create_fi(p.sr_file, em_fd_sr, nullptr, ctl.sys_level));
  }
  celem field(std::string_view name) {
    celem e;
    EXPECT_TRUE(pc_fld(p, "TST", name22(name), 1, e)) << p.status;
    return e;
  }
};

// The first sum of a field adds a record for each of its occurrences, whichever one was asked for.
// The result is a record number counted from 0, so occurrence 3 of the first field is 2.
TEST_F(Sums, FirstUseMakesEveryOccurrenceAndLaterTotalsMarkTheirRecord) {
  const celem names = field("NAME");  // 5 occurrences of 10 bytes from offset 20
  EXPECT_EQ(pc_sum(p, "TST", names, 3, kSumPlain), 2) << "occurrence 3 of five records numbered from 0";
  Records sr = all_records(p.sr_file);
  ASSERT_EQ(sr.size(), 5u);
  for (uint16_t i = 0; i < 5; ++i) {
    EXPECT_EQ(get_u16(sr[i].data(), kSumRef.field("occurrence").offset), i + 1);
    EXPECT_EQ(get_u32(sr[i].data(), kSumRef.field("offset").offset), 20 + i * 10u);
    // The five records share the reference of occurrence 1 and differ in occurrence and offset:
    // 20, 30, 40, 50 and 60.
    EXPECT_EQ(get_u32(sr[i].data(), kSumRef.field("field_ref").offset), names.address());
    EXPECT_EQ(sr[i][kSumRef.field("total").offset], 0);
  }
  EXPECT_EQ(pc_sum(p, "TST", names, 1, kSumTotal), 0);
  EXPECT_EQ(pc_sum(p, "TST", names, 3, kSumPlain), 2) << "found again, not added";
  const celem amount = field("AMOUNT");
  // AMOUNT has one occurrence and follows the five records of NAME, so its number is 5.
  EXPECT_EQ(pc_sum(p, "TST", amount, 1, kSumTotal), 5);
  // Read again, as the earlier copy does not show the total mark set since then.
  sr = all_records(p.sr_file);
  ASSERT_EQ(sr.size(), 6u);
  EXPECT_EQ(em_count(p, "sum_ref_count"), 6u);
  EXPECT_EQ(sr[0][kSumRef.field("total").offset], 1) << "occurrence 1 became a total";
  EXPECT_EQ(sr[2][kSumRef.field("total").offset], 0);
  EXPECT_EQ(sr[5][kSumRef.field("total").offset], 1);
  EXPECT_EQ(pc_sum(p, "TST", amount, 2, kSumPlain), kNoSum) << "an occurrence the field does not have";
}

// A destination is a sum entry and not the field itself: occurrence 4 of NAME is entry 3, and
// AMOUNT comes after the five entries of NAME as entry 5. For an occurrence known only at run time
// the code starts from entry 0 and moves on from there, up to occurrence 5.
TEST_F(Sums, TotalDestinationPointsAtTheSumEntryOfItsOccurrence) {
  celem e;
  sc& ctx = p.stmt;
  ASSERT_TRUE(sc_parse_dest(ctx, operand("TST", "NAME", 4, 0), e, 2, kSumTotal)) << ctx.message;
  ASSERT_TRUE(sc_parse_dest(ctx, operand("TST", "AMOUNT"), e, 1, kSumPlain)) << ctx.message;
  // The occurrence held by the "0LA" field N1 moves the register on by
  // whole 28-byte sum entries.
  ASSERT_TRUE(sc_parse_dest(ctx, operand("TST", "NAME", static_cast<uint16_t>('N' | '1' << 8), 1), e, 3, kSumPlain)) << ctx.message;
  celem n1;
  // Looks N1 up again only to learn its reference number; the same occurrence gives the same
  // reference, so the expected text need not fix that number.
  ASSERT_TRUE(pc_fld(p, "0LA", name22("N1"), 1, n1));
  EXPECT_EQ(disassemble_code(ctx),
            "0001:0000  ib_184 value=3 reg=2\n"
            "0001:0012  ib_186 reg=2\n"
            "0001:0020  ib_184 value=5 reg=1\n"
            "0001:0032  ib_186 reg=1\n"
            "0001:0040  ib_184 value=0 reg=3\n"
            "0001:0052  occ_bin occurrence_field=ira#" + std::to_string(n1.address()) +
                " element_length=28 maximum=5 reg=3\n"
            "0001:0068  ib_186 reg=3\n");

  struct Case {
    std::vector<uint8_t> operand;
    uint32_t message;
  };
  // Three operands that cannot be a destination: a constant, an occurrence past the 5 of NAME, and
  // a field that does not exist. The messages differ from one another, so one left over from the
  // case before would be noticed.
  for (const Case& c : {Case{operand("   ", "12"), kMsgConstantRefused}, Case{operand("TST", "NAME", 6, 0), kMsgOccurrence},
                        Case{operand("TST", "NO SUCH FIELD"), kMsgFieldNotFound}}) {
    EXPECT_FALSE(sc_parse_dest(ctx, c.operand, e, 1, kSumPlain));
    EXPECT_EQ(ctx.message, c.message);
  }
}

}  // namespace
}  // namespace vorn::test
