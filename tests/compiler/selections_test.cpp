// The selection pass and the query step on a small application: a child
// that is passed fields of the calling process's files, and the selection
// conditions and sort keys of a Query process. The compiled frames and
// children they look up are written straight into the context's sub-files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/build_fixture.h"
#include "compiler/process_build/child_selections.h"
#include "compiler/context/compile_errors.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/loader/process_loader.h"
#include "compiled/em_files.h"
#include "compiler/process_build/frame_steps.h"
#include "compiler/statements/operands.h"
#include "compiler/process_build/process_build.h"
#include "compiler/process_build_fixture.h"
#include "compiler/process_build/query_build.h"
#include "core/process_request.h"
#include "interpreter/error_display.h"
#include "vornseed/seed_sink.h"

namespace vorn::test {
namespace {

// Runs the selection pass (pc_bld_slct), the query step (pc_qry), whole builds and the loader over
// one small dictionary of two files. The SelectionStep tests write design SELECT and SORT records,
// put compiled frames, images and children in place by hand, run one step and read the result back
// from the work files or the compile-error file. The ProcessBuild and QueryBuild tests start from
// design records and let the build make the frames and children. The expected offsets, lengths and
// field numbers follow from write_dictionary, so moving an element there changes the tables in the
// tests.
constexpr uint32_t kOrders = 2000041, kCustomers = 2000042;

// A field of a file: plain (element class 1), no key.
LayoutRecord plain_field(std::string_view name, std::string_view file, uint32_t area, uint16_t offset,
                         uint16_t length, uint16_t fld_no, uint32_t serial) {
  // The selection pass writes fld_no into its targets, and the tests recognise a destination by
  // it: ORDER NOTE, number 5, comes back as a target whose first byte is 5.
  return file_field(name, file, area, offset, length, 1, serial)
      .set("elem_class", 1).set("key_kind", 0xFF).set("fld_no", fld_no);
}

// A group of the fields that follow it, up to `through`.
LayoutRecord group_field(std::string_view name, std::string_view file, uint32_t area, uint16_t offset,
                         uint16_t length, std::string_view through, uint32_t serial) {
  // The later set wins, so element class 2 replaces the 1 that plain_field has set. The last
  // member's name goes into ref_name: CUST PAIR covers bytes 10 to 17 and ends with CUST B.
  return plain_field(name, file, area, offset, length, 0, serial).set("elem_class", 2).text("ref_name", through);
}

// A 4-byte binary number of a file.
LayoutRecord number_field(std::string_view name, std::string_view file, uint32_t area, uint16_t offset,
                          uint16_t fld_no, uint32_t serial) {
  // A constant given for such a field has to convert to a number: "12" is accepted for CUST A,
  // while "ABC" is a compile error.
  LayoutRecord r = design_element(name, 5, 7, serial);
  r.byte("work_field", '0').text("file_name", file).set("area_code", area).set("offset", offset).set("length", 4);
  r.set("occurs", 1).set("file_byte", 1).set("class_col", 2).set("class_row", 1);
  return r.set("elem_class", 1).set("key_kind", 0xFF).set("fld_no", fld_no);
}

// "ORDERS" (keyed on ORDER NO, 6 bytes at 0) is the child's file; the
// calling process passes it fields of "CUSTOMERS" and constants.
void write_dictionary() {
  // The elements below refer to their file by its record area, so both sides must use the same
  // constant. The tests also expect it as the child's source_area.
  LayoutRecord orders = keyed("ORDERS", 41, {701}, {1}).set("org", 3);
  orders.set("record_area", kOrders).set("control_area", 3000041);
  LayoutRecord customers = file_rec("CUSTOMERS", 42).set("record_area", kCustomers).set("control_area", 3000042);
  ASSERT_TRUE(write_design_file("TST", "01", fd_file, {orders, customers}));
  // CUST PAIR holds two 4-byte numbers at 10 and 14, ORDER PARTS one 8-byte field at 10, so a move
  // between the two groups has to be split. ORDER NO alone makes up key 0, and dups is '0', which
  // is why passing it counts as passing a whole unique key.
  ASSERT_TRUE(write_design_file(
      "TST", "01", fd_element,
      {key_field("ORDER NO", "ORDERS", 1, 0, 6, 1, 1, 701).set("area_code", kOrders).set("elem_class", 1)
           .set("key_kind", 0).set("key_no", 0).byte("dups", '0'),
       plain_field("ORDER CUST", "ORDERS", kOrders, 6, 4, 2, 702),
       group_field("ORDER PARTS", "ORDERS", kOrders, 10, 8, "ORDER PART", 703),
       plain_field("ORDER PART", "ORDERS", kOrders, 10, 8, 4, 704),
       plain_field("ORDER NOTE", "ORDERS", kOrders, 18, 6, 5, 705),
       number_field("ORDER QTY", "ORDERS", kOrders, 24, 6, 706),
       plain_field("CUST NAME", "CUSTOMERS", kCustomers, 0, 10, 1, 801),
       group_field("CUST PAIR", "CUSTOMERS", kCustomers, 10, 8, "CUST B", 802),
       number_field("CUST A", "CUSTOMERS", kCustomers, 10, 3, 803),
       number_field("CUST B", "CUSTOMERS", kCustomers, 14, 4, 804),
       plain_field("CUST NOTE", "CUSTOMERS", kCustomers, 18, 20, 5, 805)}));
}

// The query files of "0LA" every Query process refers to.
void write_query_files() {
  std::vector<LayoutRecord> files;
  uint32_t serial = 51;
  for (std::string_view name : {"QPARM", "QSLCT", "QSORT", "QTAG"}) {
    // Both areas are derived from the serial: QPARM gets 2000051 and 3000051, QTAG 2000054 and
    // 3000054. Starting at 51 keeps them apart from the areas of ORDERS and CUSTOMERS, which end
    // in 41 and 42.
    files.push_back(file_rec(name, serial).set("record_area", 2000000 + serial).set("control_area", 3000000 + serial));
    ++serial;
  }
  ASSERT_TRUE(write_design_file("0LA", "00", fd_file, files));
}

// The INITIAL and NULL images of 100-byte records of the files, which a
// loaded process's relocation takes from the file manager: an INITIAL
// design file with its directory entry and its FILE record of "0AD", all of
// one structure stamp.
void write_record_images(std::string_view appl, std::string_view ver, std::vector<std::string_view> files) {
  constexpr uint32_t kStamp = 7;
  SysFileDesc d{};
  ASSERT_TRUE(fd_initial(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver));
  // The stamp goes in after fd_initial has filled the description and before create_file uses it,
  // so that the created file carries it.
  d.fd.stamp[0] = d.fd.stamp[1] = kStamp;
  seed::FileManagerSink sink;
  std::string error;
  ASSERT_TRUE(sink.create_file(d.fd, error)) << error;
  for (std::string_view file : files)
    for (uint8_t kind : {1, 2}) {
      // Each file gets two records, kinds 1 and 2, both a single piece. The image is the tail of
      // the record, so the size is the offset of the data field plus the 100 blanks.
      LayoutRecord r(kInitial, kInitial.field("data").offset + 100);
      r.text("file_name", file).set("kind", kind).set("piece_no", 1);
      std::memset(r.data() + kInitial.field("data").offset, ' ', 100);
      ASSERT_TRUE(sink.write_record(r.bytes(), "image", error)) << error;
    }
  ASSERT_TRUE(sink.finish(error)) << error;
  LayoutRecord initial = design_file("INITIAL", 3);
  initial.set("struct_stamp", 0, kStamp).set("struct_stamp", 1, kStamp);
  // The loader test calls this function for "TST" and again for "0LA". Both calls write the same
  // "0AD" record; the images and the directory entry are what differ.
  ASSERT_TRUE(write_design_file("0AD", "00", fd_file, {initial}));
  LayoutRecord entry(kSysdir);
  entry.text("appl", appl).text("ver", ver).text("name", "INITIAL").set("fms_code", 1);
  entry.set("struct_stamp", 0, kStamp).set("struct_stamp", 1, kStamp);
  ASSERT_TRUE(add_system_records(fd_sysdir, {entry}));
}

// Fixture for running one step without a build. SetUp makes the dictionary, the error file and the
// work files; a test then writes compiled records, calls open_process and runs the step. Both must
// be done before the step, which looks up the compiled frames and children while it reads the
// selections.
class SelectionStep : public Build {
 protected:
  void SetUp() override {
    Build::SetUp();
    write_dictionary();
    write_query_files();
    rt_cmpl_err();
    p.level = ctl.cur_level;
    // The first three files hold the compiled frames, images and children that the tests put in by
    // hand; the last two receive the conditions and sort keys of the query step.
    const std::pair<arb**, WorkFileFn> files[] = {
        {&p.fr_file, em_fd_fr}, {&p.im_file, em_fd_im}, {&p.cl_file, em_fd_cl}, {&p.ql_file, em_fd_ql},
        {&p.qo_file, em_fd_qo}};
    for (const auto& [slot, describe] : files) ASSERT_TRUE(pc_create_fi(*slot, describe, nullptr, ctl.sys_level));
  }

  // The process whose SELECT and SORT records the step reads.
  void open_process(uint8_t type, std::string_view name, const std::vector<LayoutRecord>& selects,
                    const std::vector<LayoutRecord>& sorts = {}) {
    // Both design files are written even when there are no sort keys, since both slots are opened
    // below and neither may come back null.
    ASSERT_TRUE(write_design_file("TST", "01", fd_select, selects));
    ASSERT_TRUE(write_design_file("TST", "01", fd_sort, sorts));
    // The record is kept in the fixture and not in a local, because p.dproc still points into it
    // after this method has returned.
    process = design_process(type, name).bytes();
    p.dproc = process.data();
    // The name starts behind the type byte, hence the + 1. Name and type are put into the control
    // part of p.em by hand, as no build has run to fill it.
    std::memcpy(p.em.data() + kEmControl.field("name").offset, process.data() + 1, 30);
    p.em[kEmControl.field("proc_type").offset] = type;
    for (DesignSlot slot : {DesignSlot::select, DesignSlot::sort}) {
      // A slot is opened before it is attached. A failed ASSERT leaves only this method, and the
      // test body goes on, so the first failure printed is the one to look at.
      ASSERT_NE(pc_open_dsn(p, slot), nullptr);
      ASSERT_NE(pc_attach_dsn(p, slot, 31), nullptr);
    }
  }

  // A compiled frame and a child of it (no image).
  void compiled_child(uint32_t frame_id, uint8_t frame_class, uint32_t frame_no, uint32_t child_no,
                      uint32_t frame_child_no, uint32_t frame_word_132 = 0) {
    LayoutRecord f(kCfrm);
    f.set("frame_class", frame_class).set("frame_no", frame_no).set("frame_id", frame_id);
    f.set("frame_word_132", frame_word_132);
    // The frame is written only if it is not there yet, so several children can be given to one
    // frame: two calls for frame 1/1 with children 3 and 4 leave one frame record. Other frame
    // values in the later call, such as frame_word_132, are then dropped.
    if (!pc_find_cfrm(p, frame_class, frame_no)) {
      ASSERT_TRUE(write_from(p.fr_file, f.data(), static_cast<uint16_t>(f.size())));
    }
    // Child number 0 asks for the frame alone, which is what the query tests need.
    if (child_no == 0) return;
    LayoutRecord c(kCchld);
    c.set("child_no", child_no).set("frame_id", frame_id).set("frame_child_no", frame_child_no);
    ASSERT_TRUE(write_from(p.cl_file, c.data(), static_cast<uint16_t>(c.size())));
  }

  // Reads a compiled child back by its own number, the 4-byte key 0 of the file. If the read
  // fails, the test is marked as failed but runs on.
  ChildRecord child(uint32_t child_no) {
    ChildRecord c{};
    uint8_t key[4];
    put_u32(key, 0, child_no);
    EXPECT_TRUE(read_by_key(p.cl_file, 0, key, 4, c.data(), kCchld.size));
    return c;
  }
  // Takes the name of a field in the child's request part, so a test need not know where that part
  // starts within the child record.
  static uint32_t request_word(const ChildRecord& c, std::string_view field) {
    return get_u32(c.data(), cchld_request_field(field).offset);
  }
  // Target lists, source lists and literal values are stored as numbered constants. The child or
  // source entry holds just the number, and this fetches the bytes behind it.
  std::vector<uint8_t> constant(uint32_t number) { return constant_record(number); }

  // {message, kind, name} of every compile error, in order.
  static std::vector<std::tuple<uint32_t, uint16_t, std::string>> errors() {
    // The order is part of what the tests check, so the records are taken as the file yields them.
    // Names keep their padding, which is why expected names go through name22 or are 22 blanks.
    std::vector<std::tuple<uint32_t, uint16_t, std::string>> out;
    for (const auto& e : all_records(cmpl_err_file()))
      out.emplace_back(get_u32(e.data(), kCmplErr.field("message").offset),
                       get_u16(e.data(), kCmplErr.field("kind").offset),
                       std::string(field_text(e.data(), kCmplErr.field("name"))));
    return out;
  }

  // Backs p.dproc. Assigning to it may move the bytes, so open_process sets the pointer again
  // right after the assignment.
  std::vector<uint8_t> process;
};

// Frame class 1, number 1, the same pair the tests give to compiled_child; it is what joins a
// design selection to the compiled frame.
const FrameRef kCaller{kProcInput, "ORDER ENTRY", 1, 1};

// A selection of the frame itself, with image and option 0. Here child_no is the child's number
// within its frame, not its compiled number: pass(1, ...) reaches the child written by
// compiled_child(7, 1, 1, 3, 1), which is read back as child 3. A blank source_appl makes the
// source a literal value instead of a field name.
LayoutRecord pass(uint32_t child_no, uint32_t seq, std::string_view dest, std::string_view source_appl,
                  std::string_view source) {
  return design_select(kCaller, 0, 0, child_no, seq, "TST", dest, source_appl, source);
}

// ---- the selection pass

TEST_F(SelectionStep, ChildIsPassedFieldsGroupsAndConstantsInDestinationOrder) {
  compiled_child(7, 1, 1, 3, 1);
  // The sequence runs against the field numbers: ORDER NOTE (5), ORDER PARTS (whose member is 4),
  // ORDER NO (1). Output in sequence order would therefore fail the table below. Only the first
  // selection has flag_48 set, and only its source entry may show it.
  open_process(kProcInput, "ORDER ENTRY",
               {pass(1, 1, "ORDER NOTE", "   ", "AB").byte("flag_48", '1'),
                pass(1, 2, "ORDER PARTS", "TST", "CUST PAIR"),
                pass(1, 3, "ORDER NO", "TST", "CUST NAME")});  // 10 bytes into 6
  ASSERT_TRUE(pc_bld_slct(p)) << testing::PrintToString(errors());
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(reports.count(), 0u) << testing::PrintToString(reports.texts());

  const ChildRecord c = child(3);
  // Three selections give four entries because the group move is split at the source fields: CUST
  // A and CUST B each fill one half of ORDER PART.
  ASSERT_EQ(request_word(c, "passed_count"), 4u);
  EXPECT_EQ(request_word(c, "passed_length"), 6u + 4 + 4 + 6);
  EXPECT_EQ(field_text(c.data(), cchld_request_field("source_appl")), "TST");
  // This is the area of the child's own file, ORDERS, and not of CUSTOMERS, where the values come
  // from.
  EXPECT_EQ(request_word(c, "source_area"), kOrders);
  EXPECT_EQ(c[kCchld.field("switches_114").at(0).offset], 2) << "a move carries the flag";
  EXPECT_EQ(c[cchld_request_field("read_only").offset], 1) << "ORDER NO is the whole unique key 0";
  EXPECT_EQ(c[cchld_request_field("pcf_key").offset], 0);

  // Targets by destination field: ORDER NO (1), the two halves of the
  // group pair into ORDER PART (4), ORDER NOTE (5).
  const std::vector<uint8_t> targets = constant(request_word(c, "passed_targets"));
  const std::vector<uint8_t> sources = constant(request_word(c, "passed_sources"));
  // The sizes are checked before the loop, which steps through both lists by record size and would
  // read past the end of a shorter one.
  ASSERT_EQ(targets.size(), 4 * kPassedTarget.size);
  ASSERT_EQ(sources.size(), 4 * kPassedSource.size);
  struct Expected {
    uint8_t fld_no;
    uint16_t dest_offset, length, passed_offset, source_offset;
    uint8_t is_field, flag;
  };
  // passed_offset is the sum of the lengths before it: 0, then 6, 6 + 4 = 10 and 10 + 4 = 14; the
  // last 6 bytes bring the total to 20. CUST NAME has 10 bytes but passes 6, as the destination
  // sets the length. The constant has is_field 0 and source offset 0.
  const Expected expected[] = {{1, 0, 6, 0, 0, 1, 0}, {4, 10, 4, 6, 10, 1, 0}, {4, 14, 4, 10, 14, 1, 0},
                               {5, 18, 6, 14, 0, 0, 1}};
  celem cust_name;
  ASSERT_TRUE(pc_fld(p, "TST", name22("CUST NAME"), 1, cust_name));
  // Asked for after the step with the application and area of CUSTOMERS; it has to be the same
  // reference the step has stored in the source entries.
  const uint32_t customers_ref = pc_get_ira(p, "TST", kCustomers, kDlfShared, 0);
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t* t = targets.data() + i * kPassedTarget.size;
    const uint8_t* s = sources.data() + i * kPassedSource.size;
    const Expected& x = expected[i];
    EXPECT_EQ(t[0], x.fld_no) << i;
    EXPECT_EQ(get_u16(t, kPassedTarget.field("dest_offset").offset), x.dest_offset) << i;
    EXPECT_EQ(get_u16(t, kPassedTarget.field("length").offset), x.length) << i;
    EXPECT_EQ(get_u16(s, kPassedSource.field("passed_offset").offset), x.passed_offset) << i;
    EXPECT_EQ(get_u16(s, kPassedSource.field("source_offset").offset), x.source_offset) << i;
    EXPECT_EQ(get_u16(s, kPassedSource.field("length").offset), x.length) << i;
    EXPECT_EQ(s[kPassedSource.field("source_is_field").offset], x.is_field) << i;
    EXPECT_EQ(s[kPassedSource.field("flag").offset], x.flag) << i;
    // For a constant this word holds a constant number and not a file reference, so it is compared
    // here for fields only and followed separately for the last entry.
    if (x.is_field) {
      EXPECT_EQ(get_u32(s, kPassedSource.field("source").offset), customers_ref) << i;
    }
  }
  // The constant is stored in the destination's form: 6 bytes, padded.
  const uint32_t note = get_u32(sources.data() + 3 * kPassedSource.size, kPassedSource.field("source").offset);
  const std::vector<uint8_t> ab = constant(note);
  EXPECT_EQ(std::string(ab.begin(), ab.end()), "AB    ");
}

TEST_F(SelectionStep, PartOfAKeyIsNoCompleteKeyAndChildrenWithoutSelectionsKeepNothing) {
  compiled_child(7, 1, 1, 3, 1);
  // The frame is already there, so this call adds only child 4, the second of the frame. No
  // selection names child 2 of the frame, and the record has to keep its zeros.
  compiled_child(7, 1, 1, 4, 2);
  // CUST A fits ORDER CUST exactly, 4 bytes into 4. ORDER CUST is no part of key 0, so the child
  // gets its one value while read_only stays 0.
  open_process(kProcInput, "ORDER ENTRY",
               {pass(1, 1, "ORDER CUST", "TST", "CUST A"),
                // A child the frame does not have: passed by without a word.
                pass(9, 1, "ORDER NO", "TST", "CUST NAME")});
  ASSERT_TRUE(pc_bld_slct(p));
  EXPECT_TRUE(errors().empty());
  const ChildRecord c = child(3);
  EXPECT_EQ(request_word(c, "passed_count"), 1u);
  EXPECT_EQ(c[cchld_request_field("read_only").offset], 0);
  // No selection in this test sets flag_48, so the switch stays 0 where the test above finds 2.
  EXPECT_EQ(c[kCchld.field("switches_114").at(0).offset], 0);
  const ChildRecord untouched = child(4);
  for (std::string_view f : {"passed_count", "passed_targets", "passed_sources", "passed_length", "source_area"})
    EXPECT_EQ(request_word(untouched, f), 0u) << f;
}

// A hot-key child of an image gets the selections of its image and key;
// the frame's own option beside it keeps its own.
TEST_F(SelectionStep, AnImagesChildIsPassedItsOwnSelections) {
  compiled_child(7, 1, 1, 3, 1);
  // The design names an image by its number, the compiled child by the image's id. This record
  // ties the two together: image 1 of frame 7 has id 2, so selections for image 1 belong to the
  // child that carries image_id 2.
  LayoutRecord image(kCimg);
  image.set("frame_id", 7).set("image_no", 1).set("image_id", 2);
  ASSERT_TRUE(write_from(p.im_file, image.data(), static_cast<uint16_t>(image.size())));
  LayoutRecord hot_key(kCchld);
  hot_key.set("child_no", 4).set("frame_id", 7).set("frame_child_no", 2).set("image_id", 2).set("option", 'A');
  ASSERT_TRUE(write_from(p.cl_file, hot_key.data(), static_cast<uint16_t>(hot_key.size())));
  // The first selection has neither image nor option and goes to child 3. The other two name image
  // 1, option A and child 2 of the frame, which together describe compiled child 4.
  open_process(kProcInput, "ORDER ENTRY",
               {pass(1, 1, "ORDER NOTE", "   ", "AB"),
                design_select(kCaller, 1, 'A', 2, 1, "TST", "ORDER NO", "TST", "CUST NAME"),
                design_select(kCaller, 1, 'A', 2, 2, "TST", "ORDER CUST", "TST", "CUST A")});
  ASSERT_TRUE(pc_bld_slct(p)) << testing::PrintToString(errors());
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(reports.count(), 0u) << testing::PrintToString(reports.texts());
  const ChildRecord option = child(3);
  ASSERT_EQ(request_word(option, "passed_count"), 1u);
  // The first byte of a target is the destination's field number, so the 5 here and the 1 below
  // tell the two sets of selections apart.
  EXPECT_EQ(constant(request_word(option, "passed_targets"))[0], 5) << "ORDER NOTE";
  const ChildRecord image_child = child(4);
  ASSERT_EQ(request_word(image_child, "passed_count"), 2u);
  const std::vector<uint8_t> targets = constant(request_word(image_child, "passed_targets"));
  ASSERT_EQ(targets.size(), 2 * kPassedTarget.size);
  EXPECT_EQ(targets[0], 1) << "ORDER NO";
  EXPECT_EQ(field_text(image_child.data(), cchld_request_field("source_appl")), "TST");
}

TEST_F(SelectionStep, BadSelectionsAreCompileErrorsOfTheirRecord) {
  compiled_child(7, 1, 1, 3, 1);
  // One good selection is followed by an unknown destination, an unknown source, a text for the
  // 4-byte number ORDER QTY and a destination outside ORDERS. All four errors are expected from
  // one run, so the pass has to go on after each.
  open_process(kProcInput, "ORDER ENTRY",
               {pass(1, 1, "ORDER NO", "TST", "CUST NAME"),
                pass(1, 2, "NO SUCH FIELD", "TST", "CUST NAME"),
                pass(1, 3, "ORDER CUST", "TST", "NO SUCH SOURCE"),
                pass(1, 4, "ORDER QTY", "   ", "NOT A NUMBER"),
                // Into a second file of the child: CUSTOMERS.
                pass(1, 5, "CUST NOTE", "TST", "CUST NAME")});
  EXPECT_FALSE(pc_bld_slct(p));
  using E = std::tuple<uint32_t, uint16_t, std::string>;
  const auto select = static_cast<uint16_t>(CmplErrKind::select);
  // The first three errors are charged to the selection and come in sequence order. The mixed
  // destination is charged to the child instead, though it still carries the name of the field.
  EXPECT_EQ(errors(), (std::vector<E>{{kMsgFieldNotFound, select, name22("NO SUCH FIELD")},
                                      {kMsgFieldNotFound, select, name22("NO SUCH SOURCE")},
                                      {kMsgBadConstant, select, name22("NOT A NUMBER")},
                                      {kMsgMixedDestinations, static_cast<uint16_t>(CmplErrKind::child),
                                       name22("CUST NOTE")}}));
}

// ---- the query step

const FrameRef kQuery{kProcQuery, "CUST QUERY", 0, 0};

// A selection condition: field, operator and value (a constant when
// value_appl is blank).
LayoutRecord condition(uint32_t seq, std::string_view field, uint8_t op, std::string_view value_appl,
                       std::string_view value, const FrameRef& frame = kQuery) {
  // A field whose name starts with ZZZ gets the application ZZZ, for which these tests write no
  // dictionary. Image, option and child are 0, so the condition belongs to the given frame, by
  // default the 0/0 of kQuery.
  return design_select(frame, 0, 0, 0, seq, field.starts_with("ZZZ") ? "ZZZ" : "TST", field, value_appl, value)
      .set("operator", op);
}

// The eleven flags are set to '0', which the query step accepts; the error test changes one to 'Y'
// and has the key refused. flag_40 and byte_68 get values of their own so that their copies can be
// recognised in the output.
LayoutRecord sort_on(uint32_t seq, std::string_view field, const FrameRef& frame) {
  LayoutRecord r = design_sort(frame, seq, "TST", field);
  for (uint32_t i = 0; i < 11; ++i) r.set("flags_69", i, '0');
  return r.byte("flag_40", '1').set("byte_68", 'A');
}

TEST_F(SelectionStep, QueryWritesItsConditionsAndTheSortKeysOfItsFrames) {
  const FrameRef list{kProcQuery, "CUST QUERY", 1, 1};
  const FrameRef gone{kProcQuery, "CUST QUERY", 1, 2};
  // Only frame 1/1 is compiled. The sort key of frame 1/2 therefore finds no frame and is dropped
  // without an error.
  compiled_child(5, 1, 1, 0, 0, /*frame_word_132=*/2);
  // Conditions 1 and 2 have an operator and a value and are active. Condition 3 has operator 255
  // and 4 an empty value, so both are inactive. In 5 a quoted blank counts as a value, 6 compares
  // with a field, and 7 is accepted although its application has no dictionary. Condition 8 has
  // neither operator nor value but belongs to frame class 9.
  open_process(kProcQuery, "CUST QUERY",
               {condition(1, "CUST NAME", 1, "   ", "SMITH"), condition(2, "CUST A", 2, "   ", "12"),
                condition(3, "CUST NAME", 255, "   ", "SMITH"), condition(4, "CUST NAME", 1, "   ", ""),
                condition(5, "CUST A", 1, "   ", "\" \""), condition(6, "CUST NAME", 3, "TST", "CUST NOTE"),
                condition(7, "ZZZ FIELD", 1, "   ", "X"),
                condition(8, "CUST NAME", 255, "   ", "", FrameRef{kProcQuery, "CUST QUERY", 9, 0})},
               {sort_on(1, "CUST NAME", list), sort_on(3, "CUST A", list), sort_on(2, "CUST NOTE", gone)});
  ASSERT_TRUE(pc_qry(p)) << testing::PrintToString(errors());
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(reports.count(), 0u) << testing::PrintToString(reports.texts());

  const Records ql = all_records(p.ql_file);
  // Inactive conditions are written too, with '0' in their active byte, so eight go in and eight
  // come out.
  ASSERT_EQ(ql.size(), 8u);
  std::string active;
  for (const auto& q : ql) active += static_cast<char>(q[kCqsel.field("active").offset]);
  EXPECT_EQ(active, "11001111") << "operator 255 or no value: inactive, but frame class 9 always";
  const uint8_t* first = ql[0].data();
  EXPECT_EQ(field_text(first, kCqsel.field("application")), "TST");
  EXPECT_EQ(field_text(first, kCqsel.field("proc_name")), "CUST QUERY" + std::string(20, ' '));
  EXPECT_EQ(get_u32(first, kCqsel.field("select_word_44").offset), 1u);
  EXPECT_EQ(field_text(first, kCqsel.field("field_name")), name22("CUST NAME"));
  EXPECT_EQ(field_text(first, kCqsel.field("value")), "SMITH" + std::string(25, ' ')) << "kept as designed";
  EXPECT_EQ(first[kCqsel.field("operator").offset], 1);
  EXPECT_EQ(first[kCqsel.field("zero_107").offset], '0');
  EXPECT_EQ(field_text(ql[5].data(), kCqsel.field("value_appl")), "TST");
  EXPECT_EQ(ql[7][kCqsel.field("frame_class").offset], 9);

  // Sort keys of the existing frame only; the frame's word 132 (2) says
  // which sequences lie within it.
  const Records qo = all_records(p.qo_file);
  ASSERT_EQ(qo.size(), 2u);
  EXPECT_EQ(field_text(qo[0].data(), kCqsort.field("field_name")), name22("CUST NAME"));
  EXPECT_EQ(qo[0][kCqsort.field("in_frame").offset], '1');
  EXPECT_EQ(qo[1][kCqsort.field("in_frame").offset], '0') << "sequence 3 lies past 2";
  // sort_on sets no occurrence, and 0 is kept as it is; the error test shows 65535 turning into 1.
  EXPECT_EQ(get_u16(qo[0].data(), kCqsort.field("occurrence").offset), 0);
  EXPECT_EQ(qo[0][kCqsort.field("sort_byte_68").offset], 'A');
  EXPECT_EQ(qo[0][kCqsort.field("sort_flag_40").offset], '1');
  EXPECT_EQ(qo[0][kCqsort.field("zeros_75").at(2).offset], '0');
  EXPECT_EQ(qo[0][kCqsort.field("zero_88").offset], '0');

  // The query files: every access.
  for (std::string_view name : {"QPARM   ", "QSLCT   ", "QSORT   ", "QTAG    "}) {
    // The key has 11 bytes, 3 of application and 8 of name, so the names in the loop must keep
    // their trailing blanks.
    std::array<uint8_t, kCfi.size> cfi{};
    ASSERT_TRUE(read_by_key(p.fi_file, 0, reinterpret_cast<const uint8_t*>(("0LA" + std::string(name)).data()), 11,
                            cfi.data(), kCfi.size))
        << name;
    EXPECT_EQ(cfi[cfi_fdb_field("access").offset], 0xF) << name;
  }
}

TEST_F(SelectionStep, BadConditionsAndSortKeysAreCompileErrorsAndAreNotWritten) {
  const FrameRef list{kProcQuery, "CUST QUERY", 1, 1};
  compiled_child(5, 1, 1, 0, 0);
  LayoutRecord bad_sort_flag = sort_on(1, "CUST NAME", list);
  // A single bad flag among the eleven is enough to have the whole sort key refused.
  bad_sort_flag.set("flags_69", 4, 'Y');
  LayoutRecord sort_occurrence = sort_on(2, "CUST NOTE", list).set("occurs", 65535);
  // Operators 0 and 8 are refused and 7 passes; 255, used in the test above, is accepted as the
  // mark of an inactive condition. Condition 2 fails because ABC is no number for CUST A, 3
  // because of its flag_112 alone, and 5 because its value names a field that TST does not have.
  open_process(kProcQuery, "CUST QUERY",
               {condition(1, "CUST NAME", 0, "   ", "X"), condition(2, "CUST A", 1, "   ", "ABC"),
                condition(3, "CUST NAME", 1, "   ", "X").byte("flag_112", 'Y'),
                condition(4, "NO SUCH FIELD", 1, "   ", "X"), condition(5, "CUST NAME", 1, "TST", "NO SUCH VALUE"),
                condition(6, "CUST NAME", 8, "   ", "X"), condition(7, "CUST NAME", 7, "   ", "X")},
               {bad_sort_flag, sort_occurrence, sort_on(3, "NO SUCH FIELD", list)});
  EXPECT_FALSE(pc_qry(p));
  using E = std::tuple<uint32_t, uint16_t, std::string>;
  const auto select = static_cast<uint16_t>(CmplErrKind::select);
  const auto sort = static_cast<uint16_t>(CmplErrKind::sort);
  const std::string none(22, ' ');
  // The errors of the conditions come before those of the sort keys, one for each bad record.
  // Operator and flag errors name no field, so their name is blank; the others carry the field
  // name or value that failed.
  EXPECT_EQ(errors(), (std::vector<E>{{kMsgBadQueryOperator, select, none},
                                      {kMsgBadConstant, select, name22("ABC")},
                                      {kMsgBadQueryFlag, select, none},
                                      {kMsgFieldNotFound, select, name22("NO SUCH FIELD")},
                                      {kMsgFieldNotFound, select, name22("NO SUCH VALUE")},
                                      {kMsgBadQueryOperator, select, none},
                                      {kMsgBadQueryFlag, sort, none},
                                      {kMsgFieldNotFound, sort, name22("NO SUCH FIELD")}}));
  const Records ql = all_records(p.ql_file);
  ASSERT_EQ(ql.size(), 1u) << "only operator 7 passes";
  EXPECT_EQ(ql[0][kCqsel.field("operator").offset], 7);
  const Records qo = all_records(p.qo_file);
  ASSERT_EQ(qo.size(), 1u);
  EXPECT_EQ(get_u16(qo[0].data(), kCqsort.field("occurrence").offset), 1) << "65535 counts as 1";
}

// ---- whole builds: a child passed fields, a Query process, and the loader

TEST_F(ProcessBuild, ChildOfAFrameIsPassedItsSelectedFields) {
  write_dictionary();
  // Here the build compiles frame and child from the design, so nothing is put into the sub-files
  // by hand. The selections reach the child through its number 1 in frame 1/1, as given to
  // design_child.
  ASSERT_TRUE(write_design_file("TST", "01", fd_frame, {design_frame(kCaller)}));
  ASSERT_TRUE(write_design_file("TST", "01", fd_child,
                                {design_child(kCaller, 0, 0, 1, kProcInput, "TST", "ORDER MAINT")}));
  ASSERT_TRUE(write_design_file("TST", "01", fd_select,
                                {pass(1, 1, "ORDER NO", "TST", "CUST NAME"), pass(1, 2, "ORDER NOTE", "   ", "AB")}));
  pc& p = build(design_process(kProcInput, "ORDER ENTRY"));
  ASSERT_TRUE(built) << em_count(p, "status") << testing::PrintToString(reports.texts());
  const Records children = all_records(p.cl_file);
  ASSERT_EQ(children.size(), 1u);
  const uint8_t* c = children[0].data();
  EXPECT_EQ(get_u32(c, cchld_request_field("passed_count").offset), 2u);
  // ORDER NO takes the first 6 bytes of CUST NAME, and AB is padded to the 6 bytes of ORDER NOTE:
  // 6 + 6 = 12.
  EXPECT_EQ(get_u32(c, cchld_request_field("passed_length").offset), 12u);
  EXPECT_EQ(c[cchld_request_field("read_only").offset], 1) << "the child reads its ORDERS record by key 0";
  EXPECT_EQ(get_u32(c, cchld_request_field("source_area").offset), kOrders);
}

// ---- a Query process built whole, and through the loader

class QueryBuild : public ProcessBuild {
 protected:
  // Writes all the design a query needs except the process record itself: the build tests hand
  // that to build(), and the loader test writes it to the design.
  void SetUp() override {
    ProcessBuild::SetUp();
    write_dictionary();
    write_query_files();
    ASSERT_TRUE(write_design_file("0LA", "00", fd_element, {work_field("N1", 5, 2, 1, 4000001)}));
    // Two active conditions and an inactive one. The tests expect all three in QL, as the inactive
    // one is written as well.
    ASSERT_TRUE(write_design_file("TST", "01", fd_select,
                                  {condition(1, "CUST NAME", 1, "   ", "SMITH"), condition(2, "CUST A", 4, "   ", "7"),
                                   condition(3, "CUST NOTE", 255, "   ", "")}));
    // One sort key on the query's frame; the second one's frame is not in
    // the design, and it is passed by.
    const FrameRef list{kProcQuery, "CUST QUERY", 1, 1};
    ASSERT_TRUE(write_design_file("TST", "01", fd_frame, {design_frame(list)}));
    ASSERT_TRUE(write_design_file("TST", "01", fd_sort,
                                  {sort_on(1, "CUST NAME", list), sort_on(2, "CUST A", {kProcQuery, "CUST QUERY", 1, 2})}));
  }
  // The stamps are fixed numbers, so each call gives the same record and two builds of it can be
  // compared byte for byte. The primary file named here is the source of the primary_area the
  // build test checks.
  static LayoutRecord query_process() {
    LayoutRecord r = design_process(kProcQuery, "CUST QUERY");
    r.text("primary_appl", "TST").text("primary_file", "CUSTOMERS");
    return r.set("name_stamp", 0, 9100).set("name_stamp", 1, 7);
  }
};

TEST_F(QueryBuild, QueryProcessBuildsTheSameBytesTwice) {
  pc& first = build(query_process());
  ASSERT_TRUE(built) << em_count(first, "status") << testing::PrintToString(reports.texts());
  EXPECT_TRUE(compile_errors().empty());
  EXPECT_EQ(reports.count(), 0u) << testing::PrintToString(reports.texts());
  EXPECT_EQ(em_count(first, "primary_area"), kCustomers);
  const auto files = sub_files(first);
  ASSERT_EQ(files.count("QL"), 1u);
  EXPECT_EQ(files.at("QL").size(), 3u);
  ASSERT_EQ(files.at("QO").size(), 1u);
  EXPECT_EQ(field_text(files.at("QO")[0].data(), kCqsort.field("field_name")), name22("CUST NAME"));
  EXPECT_EQ(files.at("FR").size(), 1u);
  EXPECT_EQ(files.count("IM"), 0u) << "a query has frames but no images";
  pc& second = build(query_process());
  ASSERT_TRUE(built);
  // The first context is read again after the second build, so build() has to leave it and its
  // sub-files usable.
  EXPECT_EQ(first.em, second.em);
  EXPECT_EQ(first.data_list, second.data_list);
  EXPECT_EQ(sub_files(first), sub_files(second));
}

TEST_F(QueryBuild, BadConditionFailsTheBuild) {
  // LETTERS cannot become the 4-byte number of CUST A. The build ends with the general
  // kMsgBuildFailed as its status, and the particular cause stands in the compile-error record.
  ASSERT_TRUE(write_design_file("TST", "01", fd_select, {condition(1, "CUST A", 1, "   ", "LETTERS")}));
  pc& p = build(query_process());
  EXPECT_FALSE(built);
  EXPECT_EQ(em_count(p, "status"), kMsgBuildFailed);
  const Records errors = compile_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(get_u32(errors[0].data(), kCmplErr.field("message").offset), kMsgBadConstant);
}

TEST_F(QueryBuild, LoaderCompilesSavesAndLoadsTheQuery) {
  // The loader gets only application, version, type and name, so it has to find the process in the
  // design.
  ASSERT_TRUE(write_design_file("TST", "01", fd_process, {query_process()}));
  write_record_images("TST", "01", {"CUSTOMERS"});
  write_record_images("0LA", "00", {"QPARM", "QSLCT", "QSORT", "QTAG"});
  pl_init();
  // Makes a new request for each run, so nothing the first pl_get has put into the control block
  // can reach the second.
  const auto request = [] {
    pcb r;
    put_text(r.request, kInvocReq.field("application"), "TST");
    put_text(r.request, kInvocReq.field("version"), "01");
    put_uint(r.request, kInvocReq.field("proc_type"), kProcQuery);
    put_text(r.request, kInvocReq.field("name"), "CUST QUERY");
    return r;
  };
  pcb first = request();
  ASSERT_EQ(pl_get(&first, false), 1) << get_u32(first.request, kInvocReq.field("proc_result").offset);
  // This refers to what the loader holds for first.em, so the records and the block are taken from
  // it before pl_let_go gives it up.
  const CompiledProcess& compiled = *compiled_of(first.em);
  const Records ql = all_records(compiled.sub(SubFile::QL));
  EXPECT_EQ(ql.size(), 3u);
  const auto block = compiled.block;
  pl_let_go(first.em);
  pl_end();

  pl_init();  // a new run: the EM file
  pcb again = request();
  ASSERT_EQ(pl_get(&again, false), 1);
  // The block and the QL records have to match the first run's, which shows that the saved process
  // is loaded with the content that was compiled.
  EXPECT_EQ(compiled_of(again.em)->block, block);
  EXPECT_EQ(all_records(compiled_of(again.em)->sub(SubFile::QL)), ql);
  pl_let_go(again.em);
  pl_end();
}

}  // namespace
}  // namespace vorn::test
