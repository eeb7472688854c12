// The frame, image, characteristic and child steps of the process build on
// a temporary data root: FRAME, IMAGE, ROW, CHR, CHILD and STMT records of
// application "TST" go in, the compiled frames, images with their lines,
// character records and children come out.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/process_build_fixture.h"
#include "compiler/context/compile_errors.h"
#include "compiler/loader/compiled_process.h"
#include "compiled/em_files.h"
#include "compiler/process_build/frame_steps.h"
#include "compiler/process_build/process_build.h"
#include "compiler/loader/process_loader.h"
#include "core/process_request.h"
#include "core/statement_verbs.h"
#include "interpreter/error_display.h"

namespace vorn::test {
namespace {

// The tests write design records with design(), run the process build on them, and read the
// resulting sub-files back record by record through the field layouts, with num() and text()
// decoding single fields. Design must be written before build(), because the build takes its input
// from those files. After a successful build the records are read from the files of the returned
// pc. After a failed one they come from left_by_failed_build(), and messages() and kinds() give
// the reported errors in order. MenuDesign writes one shared menu design in SetUp(), while the
// tests on FrameSteps write their own.
uint64_t num(const std::vector<uint8_t>& r, const RecordLayout& layout, std::string_view field, uint32_t i = 0) {
  const FieldLayout f = layout.field(field).at(i);
  // Lengths other than 1 and 2 take the four-byte read, so this suits 1-, 2- and 4-byte numbers.
  // The result is widened to 64 bits, which lets values of different fields share one vector in
  // the comparisons.
  return f.length == 1 ? r[f.offset] : f.length == 2 ? get_u16(r.data(), f.offset) : get_u32(r.data(), f.offset);
}
std::string text(const std::vector<uint8_t>& r, const FieldLayout& f) { return std::string(field_text(r.data(), f)); }
// Brings a text to the blank-filled width of a record field, so "NAME" with 22 becomes NAME and 18
// blanks. A text longer than n would be cut, since resize works both ways.
std::string pad(std::string_view s, size_t n) {
  std::string out(s);
  out.resize(n, ' ');
  return out;
}

class FrameSteps : public ProcessBuild {
 protected:
  // Gives back the pc whether or not the build succeeded, so callers must look at built before
  // relying on the sub-files. One test uses the references of two builds side by side, so a later
  // build must leave an earlier pc usable.
  pc& build(const LayoutRecord& process) { return build_keeping_failure(process); }
  // The key is the sub-file's two-letter name, such as "IM", "CR" or "CL". Tests that expect a
  // refusal use this to see which records were still written beside the refused ones.
  static Records left_by_failed_build(const std::string& name) { return failed_sub_files()[name]; }

  // A later call for the same file replaces its records: the Output test passes an empty list and
  // then expects no frames. ASSERT_TRUE needs the void return, and a failed write leaves just this
  // helper, so the calling test goes on with the failure recorded.
  static void design(DesignFileFn describe, const std::vector<LayoutRecord>& records) {
    ASSERT_TRUE(write_design_file("TST", "01", describe, records));
  }
  // Keeps the order in which the errors were reported, so a comparison with a list also checks the
  // order of the checks inside the build.
  static std::vector<uint32_t> messages() {
    std::vector<uint32_t> out;
    for (const auto& e : compile_errors()) out.push_back(get_u32(e.data(), kCmplErr.field("message").offset));
    return out;
  }
  // Runs over the same error list as messages(), so entry i of both belongs to one error.
  static std::vector<uint16_t> kinds() {
    std::vector<uint16_t> out;
    for (const auto& e : compile_errors()) out.push_back(get_u16(e.data(), kCmplErr.field("kind").offset));
    return out;
  }
  // A code reference is never compared as a whole number here: its record part alone tells whether
  // code exists, with kNoCode standing for none.
  static bool has_code(uint32_t ref) { return code_ref_record(ref) != kNoCode; }
};

// A menu of two frames: the first with an image, its lines, statements and
// two children (one of the frame, one of the image).
class MenuDesign : public FrameSteps {
 protected:
  void SetUp() override {
    FrameSteps::SetUp();
    // The second frame is number 5 of class 2, yet the tests expect id 2 for it: ids are handed
    // out by the build and are not the designed numbers.
    const FrameRef main{kProcMenu, "MAIN MENU", 1, 1}, second{kProcMenu, "MAIN MENU", 2, 5};
    design(fd_frame, {design_frame(main).text("field_appl", "TST").text("field_name", "NAME"),
                      design_frame(second).text("field_appl", "TST").set("options", 14, 2)});
    // The two offsets differ on purpose: 32767 must come out as 0, while the ordinary value 4 must
    // come through unchanged.
    design(fd_image, {design_image(main, 1).set("row", 2).set("col", 3).set("rows", 6).set("cols", 20)
                          .set("row_offset", 32767).set("col_offset", 4).byte("flags_67", '1')});
    // Rows 2 and 5 of six are given, so the build has to fill the gaps with blanks. The second
    // text is 33 characters for a width of 20, which makes the trailing "cut" disappear if the
    // limit is kept.
    design(fd_row, {design_row(main, 1, 2, "HELLO"), design_row(main, 1, 5, std::string(30, 'x') + "cut")});
    // Image number 0 makes the first child the frame's own, and 1 ties the second to the image.
    // The second names application "ZZZ", which has no record, so its version must stay blank, and
    // its priority 4 must reach the image that owns it.
    design(fd_child, {design_child(main, 0, '1', 1, kProcInput, "TST", "ORDERS").set("return_mode", 1),
                      design_child(main, 1, 'A', 2, kProcInput, "ZZZ", "OTHER").set("priority", 4)
                          .set("invoc_type", 2)});
    // Has to agree with the second child above in image, option and number, or the statement at
    // event point 61 would not belong to that child.
    const StmtKey child_key{main, 1, 'A', "", 2};
    // One statement for each level of owner: frame, image, child and process. A comment verb is
    // enough, because the tests ask whether an event point has code and not what the code does.
    design(fd_stmt, {design_stmt(StmtKey{main}.at_event_point(21), 10, kVerbComment),
                     design_stmt(StmtKey{main, 1}.at_event_point(43), 10, kVerbComment),
                     design_stmt(child_key.at_event_point(61), 10, kVerbComment),
                     design_stmt(StmtKey{FrameRef{kProcMenu, "MAIN MENU"}}.at_event_point(1), 10, kVerbComment)});
  }
};

TEST_F(MenuDesign, FramesImagesAndChildrenAreCompiledAndLinked) {
  pc& p = build(design_process(kProcMenu, "MAIN MENU"));
  ASSERT_TRUE(built) << em_count(p, "status") << " " << messages().size();
  EXPECT_EQ(em_count(p, "frame_count"), 2u);
  EXPECT_EQ(em_count(p, "image_count"), 2u) << "images plus 1";
  EXPECT_EQ(em_count(p, "child_count"), 2u);

  const Records frames = all_records(p.fr_file);
  ASSERT_EQ(frames.size(), 2u);
  const auto& f1 = frames[0];
  EXPECT_EQ(num(f1, kCfrm, "frame_id"), 1u);
  EXPECT_EQ(num(f1, kCfrm, "frame_class"), 1u);
  EXPECT_EQ(num(f1, kCfrm, "next_frame"), 2u) << "a menu chains its frames in id order";
  EXPECT_EQ(num(frames[1], kCfrm, "next_frame"), 0u);
  EXPECT_EQ(text(f1, kCfrm.field("field_appl")) + text(f1, kCfrm.field("field_name")), "TST" + pad("NAME", 22));
  EXPECT_EQ(num(f1, kCfrm, "field_occurrence"), 1u) << "occurrence 0 of a named field is 1";
  EXPECT_EQ(text(frames[1], kCfrm.field("field_appl")), "   ") << "no field name: no application";
  EXPECT_EQ(num(frames[1], kCfrm, "field_occurrence"), 0u);
  EXPECT_EQ(num(frames[1], kCfrm, "switches_97", 1), 0u);
  EXPECT_EQ(num(f1, kCfrm, "first_image"), 1u);
  EXPECT_EQ(num(f1, kCfrm, "last_image"), 1u);
  EXPECT_EQ(num(f1, kCfrm, "first_child"), 1u);
  // The image's child has number 2 and would show up here if the range took in children of images
  // as well.
  EXPECT_EQ(num(f1, kCfrm, "last_child"), 1u) << "only the frame's own child";
  EXPECT_TRUE(has_code(num(f1, kCfrm, "event_points", 0))) << "event point 21";
  for (uint32_t i = 1; i < 5; ++i) EXPECT_FALSE(has_code(num(f1, kCfrm, "event_points", i))) << i;
  EXPECT_EQ(num(f1, kCfrm, "frame_kind"), 1u);

  const Records images = all_records(p.im_file);
  ASSERT_EQ(images.size(), 1u);
  const auto& m = images[0];
  EXPECT_EQ(num(m, kCimg, "image_id"), 1u);
  EXPECT_EQ(num(m, kCimg, "frame_id"), 1u);
  EXPECT_EQ(num(m, kCimg, "row"), 2u) << "frame row 1 + 2 - 1";
  EXPECT_EQ(num(m, kCimg, "column"), 3u);
  EXPECT_EQ(num(m, kCimg, "rows"), 6u);
  EXPECT_EQ(num(m, kCimg, "columns"), 20u);
  EXPECT_EQ(num(m, kCimg, "row_offset"), 0u) << "32767 is stored as 0";
  EXPECT_EQ(num(m, kCimg, "column_offset"), 4u);
  EXPECT_EQ(num(m, kCimg, "switches_67"), 1u);
  EXPECT_EQ(num(m, kCimg, "priority"), 4u) << "raised to its child's";
  EXPECT_TRUE(has_code(num(m, kCimg, "event_points", 2))) << "event point 43";
  EXPECT_FALSE(has_code(num(m, kCimg, "event_points", 0)));
  EXPECT_FALSE(has_code(num(m, kCimg, "totals_code")));

  ASSERT_EQ(p.image_lines.size(), 1u);
  const std::string lines(p.image_lines[0].begin(), p.image_lines[0].end());
  // Six rows of 20 columns stored end to end make 120 bytes: row 1 blank, row 2 HELLO, rows 3 and
  // 4 as 40 blanks, row 5 cut to 20 characters, row 6 blank.
  EXPECT_EQ(lines, std::string(20, ' ') + pad("HELLO", 20) + std::string(40, ' ') + std::string(20, 'x') +
                       std::string(20, ' '))
      << "rows 2 and 5 given, the long one cut to the image's width";

  const Records children = all_records(p.cl_file);
  ASSERT_EQ(children.size(), 2u);
  const auto& c1 = children[0];
  EXPECT_EQ(num(c1, kCchld, "child_no"), 1u);
  EXPECT_EQ(num(c1, kCchld, "frame_id"), 1u);
  EXPECT_EQ(num(c1, kCchld, "image_id"), 0u);
  // The option is stored as the character's code, so it is compared with '1' and not with the
  // number 1.
  EXPECT_EQ(num(c1, kCchld, "option"), uint64_t{'1'});
  EXPECT_EQ(text(c1, cchld_request_field("application")) + text(c1, cchld_request_field("version")), "TST01");
  EXPECT_EQ(text(c1, cchld_request_field("name")), pad("ORDERS", 30));
  EXPECT_EQ(c1[cchld_request_field("pcf_key").offset], 0xFF) << "no key passed";
  EXPECT_FALSE(has_code(num(c1, kCchld, "event_points", 0)));
  const auto& c2 = children[1];
  EXPECT_EQ(num(c2, kCchld, "image_id"), 1u);
  EXPECT_EQ(num(c2, kCchld, "frame_child_no"), 2u);
  EXPECT_EQ(text(c2, cchld_request_field("version")), "  ") << "an application without record";
  EXPECT_EQ(c2[cchld_request_field("invoc_type").offset], 2);
  EXPECT_TRUE(has_code(num(c2, kCchld, "event_points", 0))) << "event point 61";
  EXPECT_FALSE(has_code(num(c2, kCchld, "event_points", 1)));

  // The debugger's table of contents: each group with its owner, the
  // process's own last and of no owner.
  std::vector<std::vector<uint64_t>> toc;  // event point, owner
  // Byte 0 holds the event point and the two bytes at offset 2 the owner. Owners are numbered per
  // kind: the 1 beside 21 is a frame id, the 1 beside 43 an image id, and the 2 beside 61 a child
  // number.
  for (const auto& t : all_records(p.toc_file)) toc.push_back({t[0], get_u16(t.data(), 2)});
  EXPECT_EQ(toc, (std::vector<std::vector<uint64_t>>{{21, 1}, {43, 1}, {61, 2}, {1, 0}}));
}

TEST_F(MenuDesign, BuildingTwiceGivesTheSameBytesAndTheLoaderKeepsTheLines) {
  pc& first = build(design_process(kProcMenu, "MAIN MENU"));
  ASSERT_TRUE(built);
  pc& second = build(design_process(kProcMenu, "MAIN MENU"));
  ASSERT_TRUE(built);
  EXPECT_EQ(first.em, second.em);
  EXPECT_EQ(first.image_lines, second.image_lines);
  // Pointers to members let one loop compare the same sub-file of both builds. The code file sits
  // inside the stmt member, which such a pointer to a member of pc cannot name, so it is compared
  // separately.
  for (arb* pc::*file : {&pc::fr_file, &pc::im_file, &pc::cl_file, &pc::cn_file})
    EXPECT_EQ(all_records(first.*file), all_records(second.*file));
  EXPECT_EQ(all_records(first.stmt.code_file), all_records(second.stmt.code_file));

  // Through the loader: compiled and saved, then loaded from its file.
  pl_init();
  pcb request = loadable_process(kProcMenu, "MAIN MENU", 77);
  // Copied before the first pl_get, which sets em in the request it is given. The second load
  // therefore starts from a request that has not been used.
  pcb again = request;
  ASSERT_EQ(pl_get(&request, false), 1);
  const CompiledProcess& compiled = *compiled_of(request.em);
  EXPECT_EQ(compiled.image_lines, first.image_lines);
  EXPECT_EQ(compiled.reloc.images.size(), 1u) << "the image's item and character access blocks";
  // Taken while the process is still held: compiled refers into what request.em stands for and is
  // not touched after pl_let_go. The block is what the reloaded process is compared with.
  const auto block = compiled.block;
  pl_let_go(request.em);
  pl_end();
  // Ending and starting the loader again between the two requests makes the second pl_get start
  // afresh instead of continuing with the process loaded before.
  pl_init();
  ASSERT_EQ(pl_get(&again, false), 1);
  EXPECT_EQ(compiled_of(again.em)->block, block);
  EXPECT_EQ(compiled_of(again.em)->image_lines, first.image_lines);
  pl_let_go(again.em);
  pl_end();
}

TEST_F(FrameSteps, FrameChecksAreCompileErrorsOfTheFrame) {
  const auto frame = [](uint8_t frame_class, uint32_t no) {
    return design_frame(FrameRef{kProcInput, "CHECKS", frame_class, no});
  };
  // The flag on frame 1 affects the frames after it: frames 2 and 5 set a placement and are
  // refused for that. The class 14 frame at the end is a valid one and must add no message.
  design(fd_frame, {frame(1, 1).byte("flag_67", '1'),        // flag set: later placements are refused
                    frame(1, 2).set("placement", 1),          // 102220
                    frame(1, 3).set("frame_kind", 0),         // 101920
                    frame(1, 4).set("options", 14, 3),        // heading byte 99: 101940
                    frame(1, 5).set("frame_kind", 4).set("placement", 5),  // 101920, 101930, 102220
                    frame(12, 1),                             // 100850
                    frame(14, 1)});
  pc& p = build(design_process(kProcInput, "CHECKS"));
  EXPECT_FALSE(built);
  EXPECT_EQ(em_count(p, "status"), kMsgBuildFailed);
  // Seven messages from five faulty frames show that the build carries on after an error. Frame 5
  // alone gives three, in the order kind, placement, placement after the flag.
  EXPECT_EQ(messages(), (std::vector<uint32_t>{kMsgPlacementAfterFlag, kMsgFrameKind, kMsgFrameHeading, kMsgFrameKind,
                                               kMsgFramePlacement, kMsgPlacementAfterFlag, kMsgFrameClass}));
  // The comparison of messages() above has already fixed the number of errors at seven, so this
  // loop cannot pass by having nothing to check.
  for (uint16_t kind : kinds()) EXPECT_EQ(kind, static_cast<uint16_t>(CmplErrKind::frame));
}

TEST_F(FrameSteps, OutputProcessGetsStandardFramesChildrenAndChainsByField) {
  const auto frame = [](uint8_t frame_class, uint32_t no) {
    return design_frame(FrameRef{kProcOutput, "SALES", frame_class, no});
  };
  // Class 14 is written before class 8, but the frames come out in class order, with ids 1 to 6
  // for classes 1, 1, 2, 3, 8 and 14.
  design(fd_frame, {frame(1, 1).text("field_appl", "TST").text("field_name", "NAME").byte("flag_67", '1'),
                    frame(1, 2).text("field_appl", "TST").text("field_name", "NAME"),
                    frame(2, 1).set("options", 14, 2),  // heading 2 of class 2: a number, no child
                    frame(3, 1).set("options", 14, 1),  // STANDARD PAGE HEADING
                    frame(14, 1).byte("flag_67", '1'),
                    frame(8, 1).text("text", std::string("TOTAL\0\0LINE", 11))});
  design(fd_child, {design_child(FrameRef{kProcOutput, "SALES", 1, 1}, 0, 0, 1, kProcSubroutine, "TST", "TAX")});
  LayoutRecord process = design_process(kProcOutput, "SALES");
  // Each of these settings adds a frame and a child after the designed frames: the page heading
  // gives class 10, the column heading class 11 and the report class 13, with ids 7, 8 and 9.
  process.byte("page_heading", '1').byte("column_heading", 'A').text("report_appl", "TST")
      .text("report_proc", "SALES REPORT");
  pc& p = build(process);
  ASSERT_TRUE(built) << messages().size();

  std::map<uint32_t, std::vector<uint8_t>> frames;  // by id
  // Keying by id puts the vectors below in id order whatever the order of the file. Two records
  // with one id would fall together here, which the size check then catches.
  for (const auto& f : all_records(p.fr_file)) frames[num(f, kCfrm, "frame_id")] = f;
  ASSERT_EQ(frames.size(), 9u);
  EXPECT_EQ(em_count(p, "frame_count"), 9u);
  std::vector<uint64_t> classes, next, flags;
  for (auto& [id, f] : frames) {
    classes.push_back(num(f, kCfrm, "frame_class"));
    next.push_back(num(f, kCfrm, "next_frame"));
    flags.push_back(num(f, kCfrm, "frame_flag"));
  }
  EXPECT_EQ(classes, (std::vector<uint64_t>{1, 1, 2, 3, 8, 14, 10, 11, 13}));
  // Frames 1 and 2 share both class 1 and the field TST NAME, so the first points to the second.
  // In a menu the chain runs on across classes instead.
  EXPECT_EQ(next, (std::vector<uint64_t>{2, 0, 0, 0, 0, 0, 0, 0, 0})) << "chained by class and field";
  // Frame 1 was designed with the same flag as the class 14 frame, yet its flag comes out as 0.
  // The single 1 is at id 6, the class 14 frame.
  EXPECT_EQ(flags, (std::vector<uint64_t>{0, 0, 0, 0, 0, 1, 0, 0, 0})) << "an Output process keeps class 14's only";
  const auto& standard = frames[7];
  EXPECT_EQ(num(standard, kCfrm, "frame_kind"), 1u);
  EXPECT_EQ(num(standard, kCfrm, "rows"), 1u);
  EXPECT_EQ(num(standard, kCfrm, "frame_byte_100"), 0xFFu);
  // The text of class 8: NUL bytes as blanks, a constant of its own length.
  const auto& texted = frames[5];
  EXPECT_EQ(num(texted, kCfrm, "text_length"), 11u);
  const uint8_t* constant = fm_read_addr(p.cn_file, num(texted, kCfrm, "text_constant"));
  ASSERT_NE(constant, nullptr);
  // The length is passed explicitly, here and in the design text, because the design text holds
  // NUL bytes that would end a plain C string early: 5 letters, 2 NULs and 4 letters make 11.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(constant), 11), "TOTAL  LINE");

  // Children: the designed one, page and column heading, a number used by
  // the class-2 frame, the class-3 frame's page heading, the report.
  std::vector<uint64_t> numbers, frame_ids;
  std::vector<std::string> names;
  for (const auto& c : all_records(p.cl_file)) {
    numbers.push_back(num(c, kCchld, "child_no"));
    frame_ids.push_back(num(c, kCchld, "frame_id"));
    names.push_back(text(c, cchld_request_field("application")) + text(c, cchld_request_field("name")));
  }
  // Number 4 is missing because the class 2 frame took it without writing a record. The count
  // below is therefore 6 although five records exist.
  EXPECT_EQ(numbers, (std::vector<uint64_t>{1, 2, 3, 5, 6}));
  EXPECT_EQ(frame_ids, (std::vector<uint64_t>{1, 7, 8, 4, 9}));
  EXPECT_EQ(names, (std::vector<std::string>{"TST" + pad("TAX", 30), "0LA" + pad("STANDARD PAGE HEADING", 30),
                                             "0LA" + pad("STANDARD COLUMN HEADING", 30),
                                             "0LA" + pad("STANDARD PAGE HEADING", 30), "TST" + pad("SALES REPORT", 30)}));
  EXPECT_EQ(em_count(p, "child_count"), 6u);
  EXPECT_EQ(num(frames[3], kCfrm, "first_child"), 4u) << "the class-2 frame's number stays used";
  // Declared by value, so the record is copied out of the temporary list, which is gone after this
  // statement.
  const auto report = all_records(p.cl_file).back();
  EXPECT_EQ(text(report, cchld_request_field("version")), "01");
  EXPECT_EQ(report[cchld_request_field("stop_disposition").offset], 3);
  EXPECT_EQ(report[cchld_request_field("query_mode").offset], 1);

  // An Output process without headings or report gets none of them.
  design(fd_frame, {});
  design(fd_child, {});
  // The process record is also a new one, without the heading and report settings. With no
  // designed frames left, any frame found would be one the build had added unasked.
  pc& plain = build(design_process(kProcOutput, "SALES"));
  ASSERT_TRUE(built);
  EXPECT_EQ(em_count(plain, "frame_count"), 0u);
  EXPECT_TRUE(all_records(plain.cl_file).empty());
}

TEST_F(FrameSteps, ImagesArePlacedInTheirFramesOrRefused) {
  // The sized frame covers rows 5 to 14 and columns 10 to 49. The placing frame puts its images at
  // its own corner, and the third has no rows to place an image in.
  const FrameRef sized{kProcMenu, "PLACES", 1, 1}, placing{kProcMenu, "PLACES", 2, 1}, unsized{kProcMenu, "PLACES", 3, 1};
  design(fd_frame, {design_frame(sized).set("row", 5).set("col", 10).set("rows", 10).set("cols", 40),
                    design_frame(placing).set("placement", 1).set("row", 3).set("col", 3).set("rows", 4).set("cols", 4),
                    design_frame(unsized).set("rows", 0)});
  design(fd_image, {
      design_image(sized, 1),                                                          // fills the frame
      design_image(sized, 2).set("rows", 11).set("cols", 5),                           // a row too many
      design_image(sized, 3).set("rows", 0).set("cols", 10),                           // no lines
      design_image(placing, 1).set("rows", 2).set("cols", 3).set("row", 9),            // at the frame's corner
      design_image(placing, 2).set("rows", 32767).set("cols", 3),                      // refused there
      design_image(placing, 3).set("rows", 5).set("cols", 1),                          // beyond the frame's size
      design_image(unsized, 1).set("rows", 100000).set("cols", 100000),                // no sound size
      design_image(unsized, 2).set("rows", 3).set("cols", 0),                          // lines of no width
  });
  pc& p = build(design_process(kProcMenu, "PLACES"));
  EXPECT_FALSE(built);
  // The five refused are images 2, 5, 6, 7 and 8 in design order. Image 6 asks for 5 rows where
  // its frame has 4, and image 8 has 3 rows without width, while image 3, with a width but no
  // rows, is accepted.
  EXPECT_EQ(messages(), std::vector<uint32_t>(5, kMsgImagePlacement));
  for (uint16_t kind : kinds()) EXPECT_EQ(kind, static_cast<uint16_t>(CmplErrKind::image));
  std::map<uint64_t, std::vector<uint64_t>> images;  // id: row, column, rows, columns
  for (const auto& m : left_by_failed_build("IM"))
    images[num(m, kCimg, "image_id")] = {num(m, kCimg, "row"), num(m, kCimg, "column"), num(m, kCimg, "rows"),
                                         num(m, kCimg, "columns")};
  // Image 1 gives no size and takes the frame's 10 by 40. Image 4 was designed at row 9 but lands
  // on row 3, its frame's corner.
  EXPECT_EQ(images, (std::map<uint64_t, std::vector<uint64_t>>{
                        {1, {5, 10, 10, 40}}, {3, {5, 10, 0, 10}}, {4, {3, 3, 2, 3}}}))
      << "refused images keep their ids used";
  // Eight designed images plus 1, as in the menu test: refused images still count.
  EXPECT_EQ(em_count(p, "image_count"), 9u);
}

TEST_F(FrameSteps, OverlappingCharacteristicsOfARowAreRefused) {
  const FrameRef frame{kProcMenu, "COLOURS", 1, 1};
  design(fd_frame, {design_frame(frame)});
  design(fd_image, {design_image(frame, 1)});
  // The first covers columns 10 to 14, so the second, starting at 14, collides in one column. The
  // third repeats that place on row 2 and is accepted, since overlap is judged row by row. The
  // fourth would reach column 259, and the fifth starts at 0, before the first column.
  design(fd_chr, {design_chr(frame, 1, 1, 10, 1, 5).byte("attr_4000", '1').byte("bright", '1').set("extra_attr", 3),
                  design_chr(frame, 1, 1, 14, 1, 7),    // over column 14
                  design_chr(frame, 1, 2, 14, 1, 7).byte("underline", '1'),
                  design_chr(frame, 1, 3, 250, 1, 10),  // past the 256 columns of a row
                  design_chr(frame, 1, 4, 0, 1, 3),
                  design_chr(frame, 2, 1, 1, 1, 3)});   // no such image
  build(design_process(kProcMenu, "COLOURS"));
  EXPECT_FALSE(built);
  // One message number serves for overlap and for a place outside the row. The record for image 2
  // is passed over without a message, which is why six designs give three errors and two records.
  EXPECT_EQ(messages(), std::vector<uint32_t>(3, kMsgChrOverlap));
  for (uint16_t kind : kinds()) EXPECT_EQ(kind, static_cast<uint16_t>(CmplErrKind::chr));
  const Records chr = left_by_failed_build("CR");
  ASSERT_EQ(chr.size(), 2u);
  // The attributes are bits added together: attr_4000 gives 0x4000 and bright gives 0x40, hence
  // 0x4040. The colour comes from extra_attr.
  EXPECT_EQ((std::vector<uint64_t>{num(chr[0], kCchr, "row"), num(chr[0], kCchr, "column"), num(chr[0], kCchr, "columns"),
                                   num(chr[0], kCchr, "attributes"), num(chr[0], kCchr, "colour")}),
            (std::vector<uint64_t>{1, 10, 5, 0x4040, 3}));
  EXPECT_EQ(num(chr[1], kCchr, "row"), 2u);
  EXPECT_EQ(num(chr[1], kCchr, "attributes"), 0x100u);
}

TEST_F(FrameSteps, ChildWhosePassedFieldIsNoKeyIsRefusedAndFailsTheBuild) {
  // Key kind 0 counts as a key here and 0xFF marks a field that is none, so a test for nonzero
  // would get both wrong.
  ASSERT_TRUE(write_design_file("TST", "01", fd_element,
                                {work_field("ORDER NO", 1, 6, 1, 1000007).set("key_kind", 0).set("key_no", 2),
                                 work_field("ORDER NOTE", 1, 6, 1, 1000008).set("key_kind", 0xFF)}));
  const FrameRef frame{kProcInput, "ORDERS", 1, 1};
  design(fd_frame, {design_frame(frame)});
  const auto child = [&](uint32_t no, std::string_view key) {
    return design_child(frame, 0, 0, no, kProcInput, "TST", "LINES").text("key_appl", "TST").text("key_field", key);
  };
  design(fd_child, {child(1, "ORDER NO"), child(2, "ORDER NOTE"), child(3, "NO SUCH FIELD")});
  build(design_process(kProcInput, "ORDERS"));
  EXPECT_FALSE(built) << "a refused child is no child the process can run";
  // Child 1 passes. Child 2 names a field that exists but is no key, and child 3 one that does not
  // exist, and the two cases have messages of their own.
  EXPECT_EQ(messages(), (std::vector<uint32_t>{kMsgBadKeyField, kMsgFieldNotFound}));
  EXPECT_EQ(kinds(), std::vector<uint16_t>(2, static_cast<uint16_t>(CmplErrKind::child)));
  const Records children = left_by_failed_build("CL");
  ASSERT_EQ(children.size(), 1u);
  const auto& c = children[0];
  // The key number 2 comes from the key_no of ORDER NO. A child that passes no key has 0xFF in
  // this byte, as the menu test shows.
  EXPECT_EQ(c[cchld_request_field("pcf_key").offset], 2);
  EXPECT_EQ(text(c, cchld_request_field("source_appl")), "TST");
  EXPECT_EQ(num(c, kCchld, "child_no"), 1u);
}

}  // namespace
}  // namespace vorn::test
