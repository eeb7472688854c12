// The frames a report's ranges run: a design frame when the process has
// one for the range, else a pseudo frame (appended to the frame table, its
// one option a pseudo child running the standard process) when the range
// asks for a subheading or subtotal; made once per range list and taken
// out again when the list changes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/process_request.h"
#include "runtime/frames/frame_records.h"
#include "runtime/process/level_breaks.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/range_frames.h"

namespace vorn::test {
namespace {

struct FreeProcess {
  void operator()(ProcessControl* p) const { pcb_free(p); }
};
using Process = std::unique_ptr<ProcessControl, FreeProcess>;
using Break = std::array<uint8_t, kLevelBreakSize>;

Break range(const char* name, bool subheading, bool subtotal) {
  Break b{};
  std::memset(b.data(), ' ', level_break::kOccurrence);
  if (*name) std::memcpy(b.data() + level_break::kAppl, "DEM", 3);
  std::memcpy(b.data() + level_break::kName, name, std::strlen(name));
  put_u16(b.data(), level_break::kOccurrence, 1);
  b[level_break::kSubheading] = subheading;
  b[level_break::kSubtotal] = subtotal;
  return b;
}

std::vector<uint8_t> design_frame(uint32_t n, uint8_t type, const char* field) {
  std::vector<uint8_t> r(kCfrm.size, 0);
  r[cfrm_at::kType] = type;
  put_u32(r.data(), cfrm_at::kId, n);
  std::memset(r.data() + kCfrm.field("field_appl").offset, ' ', 25);
  if (*field) std::memcpy(r.data() + kCfrm.field("field_appl").offset, "DEM", 3);
  std::memcpy(r.data() + kCfrm.field("field_name").offset, field, std::strlen(field));
  return r;
}

std::string request_name(const std::vector<uint8_t>& child) {
  return std::string(reinterpret_cast<const char*>(child.data()) + kCchld.field("request").offset +
                         kInvocReq.field("name").offset,
                     30);
}

// A process of two frames (its detail, and a subtotal designed for the
// region) and no children; the report owner itself.
class RangeFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    p.reset(pcb_new());
    p->tables.frames.resize(3);
    p->tables.frames[1].record = design_frame(1, 0, "");
    p->tables.frames[2].record = design_frame(2, 2, "CUSTOMER REGION");
    p->tables.children.resize(2);
    output_state(*p).owner = p.get();
  }
  Process p;
};

TEST_F(RangeFrames, DesignFramesFirstPseudoSubtotalsForRangesThatAskAndNoneElse) {
  p->breaks = {range("", false, false), range("CUSTOMER REGION", true, true), range("CUSTOMER SALESMAN", false, true),
               range("CUSTOMER CITY", false, false)};
  build_range_frames(*p, true);

  // The report level and the city want nothing; the region has its own
  // subtotal; a subheading needs a field of the primary file (this process
  // has none compiled), so no range gets the standard one.
  const RangeFrameState& r = output_state(*p).ranges;
  EXPECT_EQ(r.subheading, (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(r.subtotal, (std::vector<uint32_t>{0, 2, 3, 0}));

  // The salesman's subtotal: frame 3, after the process's own, whose one
  // option is child 1 (the slot after the process's own children).
  ASSERT_EQ(p->tables.frames.size(), 4u);
  EXPECT_TRUE(is_pseudo_frame(*p, 3));
  EXPECT_FALSE(is_pseudo_frame(*p, 2));
  EXPECT_EQ(own_frame_count(*p), 2u);
  const FrameView frame{p->tables.frames[3].record.data()};
  EXPECT_EQ(frame.type(), 2);
  EXPECT_EQ(frame.run_mode(), 1);
  EXPECT_EQ(frame.first_image(), 0);
  EXPECT_EQ(frame.first_option(), 1);
  EXPECT_EQ(frame.last_option(), 1);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(get_u32(frame.r, kCfrm.field("event_points").at(i).offset), 0xFFFFu) << "no code at event point " << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.r) + kCfrm.field("field_name").offset, 17),
            "CUSTOMER SALESMAN");
  const std::vector<uint8_t>& child = p->tables.children[1].record;
  ASSERT_EQ(child.size(), kCchld.size);
  EXPECT_EQ(get_u32(child.data(), kCchld.field("frame_id").offset), 3u);
  EXPECT_EQ(request_name(child), "STANDARD SUBTOTAL" + std::string(13, ' '));
  const uint8_t* request = child.data() + kCchld.field("request").offset;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request), 5), "0LA00");
  EXPECT_EQ(request[kInvocReq.field("proc_type").offset], kProcOutput);
  EXPECT_EQ(request[kInvocReq.field("invoc_type").offset], 0);
  EXPECT_EQ(request[kInvocReq.field("return_mode").offset], 1);
  EXPECT_EQ(request[kInvocReq.field("stop_disposition").offset], 3);
  EXPECT_EQ(range_frame_no(*p, 2, range_kind::kSubtotal), 3u);
  EXPECT_EQ(range_frame_no(*p, 9, range_kind::kSubtotal), 0u);
}

TEST_F(RangeFrames, TheSameRangesKeepTheirFramesChangedOnesAreMadeAnewAndReleaseRestoresTheTables) {
  p->breaks = {range("", false, false), range("CUSTOMER SALESMAN", false, true)};
  build_range_frames(*p, false);
  build_range_frames(*p, false);
  EXPECT_EQ(p->tables.frames.size(), 4u) << "a second run over the same ranges adds no frames";
  EXPECT_EQ(output_state(*p).ranges.pseudo_count, 1u);

  p->breaks.push_back(range("CUSTOMER CITY", false, true));
  build_range_frames(*p, false);
  EXPECT_EQ(p->tables.frames.size(), 5u) << "the old pseudo frame went before the two new ones";
  EXPECT_EQ(output_state(*p).ranges.subtotal, (std::vector<uint32_t>{0, 3, 4}));
  EXPECT_EQ(p->tables.children.size(), 3u);

  release_range_frames(*p);
  EXPECT_EQ(p->tables.frames.size(), 3u);
  EXPECT_EQ(p->tables.children.size(), 2u);
  EXPECT_TRUE(p->tables.children[1].record.empty());
  EXPECT_EQ(range_frame_no(*p, 1, range_kind::kSubtotal), 0u);
}

TEST_F(RangeFrames, WithoutRangesAReportTotalOnlyForAutoTotalsOfThisDepth) {
  p->tables.frames.resize(2);  // no designed total
  build_range_frames(*p, true);
  EXPECT_EQ(range_frame_no(*p, 0, range_kind::kSubtotal), 0u);
  EXPECT_EQ(range_frame_no(*p, 0, range_kind::kSubheading), 0u);

  output_state(*p).auto_totals.push_back(AutoTotal{1});  // a child's, one level down
  build_range_frames(*p, true);
  EXPECT_EQ(range_frame_no(*p, 0, range_kind::kSubtotal), 0u);

  output_state(*p).auto_totals.push_back(AutoTotal{0});
  build_range_frames(*p, true);
  EXPECT_EQ(range_frame_no(*p, 0, range_kind::kSubtotal), 2u);
  EXPECT_EQ(range_frame_no(*p, 0, range_kind::kSubheading), 0u);
  const std::string blanks(25, ' ');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->tables.frames[2].record.data()) +
                            kCfrm.field("field_appl").offset,
                        25),
            blanks);
}

}  // namespace
}  // namespace vorn::test
