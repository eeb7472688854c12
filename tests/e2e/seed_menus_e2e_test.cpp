// vornseed on an application designed in sources (tests/fixtures/menus):
// the menus' FRAME, IMAGE, ROW, ITEM, CHR and CHILD records are seeded and
// every process is compiled at seed time. The compiled main menu, listed by
// emdump, is held equal to the committed listing main.emdump (the files'
// structure stamps, the time of the seed, left out); a source
// that is wrong, or a design that does not compile, fails the seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/file_description.h"
#include "support/program_run.h"
#include "support/seeded_root.h"
#include "support/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

const std::string kFixture = std::string(VORN_FIXTURES_DIR) + "/menus";

// A file's structure stamp is the time its dictionary was compiled, at the
// seed: the listing shows "<stamp>" in its place in each file's fdb image.
std::string without_structure_stamps(std::string listing) {
  constexpr std::string_view kFdb = "fdb=x";
  const FieldLayout& stamp = kFdbImage.field("stamp");
  for (size_t at = listing.find(kFdb); at != std::string::npos; at = listing.find(kFdb, at + 1)) {
    const size_t digits = at + kFdb.size() + 2 * stamp.offset;
    if (digits + 2 * stamp.span() <= listing.size()) listing.replace(digits, 2 * stamp.span(), "<stamp>");
  }
  return listing;
}

TEST(SeedMenus, TheMenusAreSeededCompiledAndListedAsCommitted) {
  test::TempDataRoot scratch;
  const std::string root = scratch.path() + "/root";
  std::string error;
  ASSERT_TRUE(test::seed_data_root_with(root, {"menus"}, error)) << error;

  // MAIN's EM file is named by its name stamp (9000 11).
  const test::ProgramRun dump = test::run_program(EMDUMP_BINARY, "--root '" + root + "' MNU 01 NPS1HJ1D");
  ASSERT_EQ(dump.status, 0) << dump.err;
  const std::string listing = without_structure_stamps(dump.out);
  const std::string committed = test::file_text(kFixture + "/main.emdump");
  if (listing != committed) {
    const std::string actual = scratch.path() + "/main.emdump";
    std::ofstream(actual, std::ios::binary) << listing;
    ADD_FAILURE() << "the listing differs from tests/fixtures/menus/main.emdump; this run's is " << actual
                  << " (kept only while the test runs: copy it from here)\n"
                  << listing;
  }
  // What the listing must show, said once more in words: one frame, its
  // image with its text and the two items, the hot keys "1" and "2".
  EXPECT_NE(listing.find("frame_count=1 "), std::string::npos);
  EXPECT_NE(listing.find("item_count=2 "), std::string::npos);
  EXPECT_NE(listing.find("  row 1: \"                              MAIN MENU\"\n  row 3: \"     1  Second menu\"\n"),
            std::string::npos);
  EXPECT_NE(listing.find("child_no=1 frame_id=1 frame_child_no=1 image_id=1 option=49 "), std::string::npos);
  EXPECT_NE(listing.find("child_no=2 frame_id=1 frame_child_no=2 image_id=1 option=50 "), std::string::npos);

  // The second menu and the subroutine were compiled too.
  for (const char* em : {"NPT1HJ1D", "NPV1HJ1D"}) {
    const test::ProgramRun r = test::run_program(EMDUMP_BINARY, "--root '" + root + "' MNU 01 " + em);
    EXPECT_EQ(r.status, 0) << em << ": " << r.err;
  }
}

// Each case: the fixture with one source replaced or added; the seed fails
// with the message and leaves no data root behind.
struct BadSource {
  const char* what;
  const char* file;  // in the fixture directory
  const char* text;
  const char* message;
};

const BadSource kBadSources[] = {
    {"a field no CHILD record has", "children.rec",
     "file = CHILD\nappl = MNU\nver = 01\n\nproc_type = 1\nproc_name = MAIN\nframe_no = 1\nchild_no = 1\n"
     "child_proc_type = 1\nchild_proc = SUBMENU\nhot_key = 1\n",
     "children.rec:11: \"hot_key\" is not a field of CHILD records"},
    {"a hot key of two characters", "children.rec",
     "file = CHILD\nappl = MNU\nver = 01\n\nproc_type = 1\nproc_name = MAIN\nframe_no = 1\nchild_no = 1\n"
     "child_proc_type = 1\nchild_proc = SUBMENU\noption = '12'\n",
     "children.rec:11: option: \"'12'\" is not a number"},
    {"an ITEM without its field", "items.rec",
     "file = ITEM\nappl = MNU\nver = 01\n\nproc_type = 1\nproc_name = MAIN\nframe_no = 1\nimage_no = 1\n"
     "row = 5\ncol = 17\n",
     "items.rec:5: this ITEM record needs \"field_name\""},
    {"a row longer than a ROW record holds", "extra-rows.rec",
     "file = ROW\nappl = MNU\nver = 01\n\nproc_type = 1\nproc_name = SUBMENU\nframe_no = 1\nimage_no = 2\n"
     "line = \"short\"\nline = \"\"\n"
     "line = \"x23456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789"
     "x123456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789"
     "x123456789x123456789x123456789x123456789x123456789x123456789x123\"\n",
     "extra-rows.rec:11: text: the value is 253 characters long; the field holds 252"},
    {"a ROW block without lines", "extra-rows.rec",
     "file = ROW\nappl = MNU\nver = 01\n\nproc_type = 1\nproc_name = SUBMENU\nframe_no = 1\nimage_no = 2\n",
     "extra-rows.rec:5: this ROW block gives no line"},
    {"a frame kind the compile refuses", "frames.rec",
     "file = FRAME\nappl = MNU\nver = 01\n\nproc_type = 1\nproc_name = MAIN\nframe_no = 1\nframe_kind = 5\n"
     "row = 1\ncol = 1\nrows = 24\ncols = 80\n\nproc_type = 1\nproc_name = SUBMENU\nframe_no = 1\nframe_kind = 1\n"
     "row = 1\ncol = 1\nrows = 24\ncols = 80\n",
     "processes.rec:10: MNU MAIN (type 1): compile error 101920"},
};

TEST(SeedMenus, AWrongSourceOrADesignThatDoesNotCompileFailsTheSeed) {
  for (const BadSource& c : kBadSources) {
    SCOPED_TRACE(c.what);
    test::TempDataRoot scratch;
    const std::string data = scratch.path() + "/menus";
    fs::copy(kFixture, data, fs::copy_options::recursive);
    std::ofstream(data + "/" + c.file, std::ios::binary | std::ios::trunc) << c.text;
    const std::string root = scratch.path() + "/root";
    const test::ProgramRun r = test::run_program(VORNSEED_BINARY, "--data '" + data + "' '" + root + "'");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find(data + "/" + c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root + "/MNU")) << "a failed seed left the application's files";
  }
}

}  // namespace
}  // namespace vorn
