// RT_SCAN_SETUP on a target the test makes (scan_setup_fixture.h): each
// scan type set up with its columns, headings and underline, the key-value
// prompt's slots and its answers, the remembered choices and their resets,
// the security codes, and the set-ups that end without a scan.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/object_handles.h"
#include "core/recovery_levels.h"
#include "runtime/scan/scan_chosen_record.h"
#include "runtime/scan_setup_fixture.h"
#include "runtime/scan/scan_setup_work.h"
#include "support/internal_function_guard.h"

namespace vorn::test {

namespace {

constexpr const char* kAllColumnsHeading1 = "CODE REGION CUSTOMER             NOTE";
// "=" under each column, a blank after it; the rest of the 80 stays "=".
std::string underline_of(std::initializer_list<int> blanks) {
  std::string u(80, '=');
  for (int b : blanks) u[size_t(b)] = ' ';
  return u;
}

}  // namespace

// A primary-file scan in add mode: the key's field first, the other key,
// then the fields with a scan byte in scan-byte order; the list starts at
// the target's current record, without a prompt.
TEST_F(ScanSetupTest, PrimaryFileScanListsKeyThenScanFieldsFromTheCurrentRecord) {
  set_mode(input_mode::kAdd);
  show_current(customer("C002", "BROWN", "WEST"));
  EXPECT_EQ(setup(), 1u);
  ASSERT_EQ(state(), scan_state::kReady);
  ASSERT_NE(runtime(), nullptr);
  EXPECT_EQ(scan[scan_at::kType], scan_type::kPrimary);
  EXPECT_EQ(scan_text(scan_at::kApplication, 3), "TST");
  EXPECT_EQ(scan_text(scan_at::kFileName, 8), "CUSTOMER");
  EXPECT_EQ(scan_text(scan_at::kVersion, 2), "01");
  EXPECT_EQ(scan_text(scan_at::kEntryText, 30), "CUSTOMERS");
  EXPECT_EQ(heading(1), kAllColumnsHeading1);
  EXPECT_EQ(heading(2), "            NAME");
  EXPECT_EQ(underline(), underline_of({4, 11, 32, 41}));
  EXPECT_EQ(controls(), (std::vector<std::string>{"0@0/4", "4@12/20", "24@5/4", "32@33/8"}));
  EXPECT_EQ(runtime()->key_fields, std::vector<uint16_t>{0});
  EXPECT_EQ(runtime()->key_length, 4u);
  EXPECT_EQ(runtime()->security_offset, 28u);
  EXPECT_EQ(runtime()->file, customers);
  EXPECT_NE(runtime()->tags, nullptr);
  EXPECT_EQ(get_u16(scan.data(), scan_at::kLastLine), 0u);
  EXPECT_TRUE(prompts.empty()) << "a primary-file scan asks for no key";
  EXPECT_EQ(listed_codes(), (std::vector<std::string>{"C002", "C003", "C004"}));
  EXPECT_TRUE(reports.texts().empty()) << ::testing::PrintToString(reports.texts());
}

// Only add and select mode scan the primary file; in another mode there is
// no scan, and nothing of one is left.
TEST_F(ScanSetupTest, PrimaryFileScanNeedsAddOrSelectMode) {
  const struct {
    uint8_t mode;
    uint8_t state;
  } cases[] = {{input_mode::kAdd, scan_state::kReady},
               {input_mode::kSelect, scan_state::kReady},
               {input_mode::kCurrentChange, scan_state::kNone},
               {input_mode::kInquire, scan_state::kNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    scan_runtime_free(scan.data());
    set_mode(c.mode);
    EXPECT_EQ(setup(), 1u);
    EXPECT_EQ(state(), c.state);
    EXPECT_EQ(runtime() != nullptr, c.state == scan_state::kReady);
  }
}

// A field whose security code the user does not hold is no column; once
// the class is granted it is.
TEST_F(ScanSetupTest, FieldsOfAnUngrantedSecurityCodeAreLeftOut) {
  set_mode(input_mode::kAdd);
  grant_classes({3});
  ASSERT_EQ(setup(), 1u);
  EXPECT_EQ(heading(1), "CODE REGION CUSTOMER");
  EXPECT_EQ(controls(), (std::vector<std::string>{"0@0/4", "4@12/20", "24@5/4"}));
  EXPECT_EQ(underline(), underline_of({4, 11, 32}));

  scan_runtime_free(scan.data());
  grant_classes({3, 7});
  ASSERT_EQ(setup(), 1u);
  EXPECT_EQ(heading(1), kAllColumnsHeading1);
}

// A set-up over a scan record that named an earlier list starts the line
// numbering again.
TEST_F(ScanSetupTest, SetupStartsTheLineNumbersAgain) {
  set_mode(input_mode::kAdd);
  put_u16(scan.data(), scan_at::kLastLine, 37);
  put_u16(scan.data(), scan_at::kChosenLine, 5);
  ASSERT_EQ(setup(), 1u);
  EXPECT_EQ(get_u16(scan.data(), scan_at::kLastLine), 0u);
  EXPECT_EQ(get_u16(scan.data(), scan_at::kChosenLine), 0u);
}

// A scan record whose run-time word names nothing (a stale or made-up
// handle) is no scan.
TEST_F(ScanSetupTest, ARunTimeWordThatNamesNoBlockIsNoScan) {
  put_u32(scan.data(), scan_at::kRuntime, 0x00100001);
  EXPECT_EQ(runtime(), nullptr);
  set_mode(input_mode::kAdd);
  ASSERT_EQ(setup(), 1u);
  const uint32_t handle = get_u32(scan.data(), scan_at::kRuntime);
  ASSERT_NE(runtime(), nullptr);
  scan_runtime_free(scan.data());
  put_u32(scan.data(), scan_at::kRuntime, handle);
  EXPECT_EQ(runtime(), nullptr) << "a freed block's handle names nothing";
}

}  // namespace vorn::test

namespace vorn::test {

namespace {

// Writes a key-value answer into slot i of the ENTRY record.
void put_slot(std::vector<uint8_t>& entry, size_t i, const std::string& text) {
  char* slot = reinterpret_cast<char*>(entry.data() + entry_at::kKeyValues + i * kEntrySlotWidth);
  std::memset(slot, ' ', kEntryTextWidth);
  std::memcpy(slot, text.data(), text.size());
}

}  // namespace

// A Query process's scan prompts for the key: the slot shows the current
// record's value, the prompt's fields name the key, and the list starts at
// the value the user gives.
TEST_F(ScanSetupTest, QueryScanPromptsForTheKeyAndStartsThere) {
  target->request[req::kType] = kProcQuery;
  show_current(customer("C002", "BROWN", "WEST"));
  put_u16(scan.data(), scan_at::kLastLine, 0);
  answer = [](const std::string&, std::vector<uint8_t>& entry) {
    put_slot(entry, 0, "C003");
    return result::kNormal;
  };
  ASSERT_EQ(setup(), 1u);
  ASSERT_EQ(state(), scan_state::kReady);
  EXPECT_EQ(scan[scan_at::kType], scan_type::kQuery);
  ASSERT_EQ(prompt_names(), std::vector<std::string>{"SCAN KEY VALUE"});
  const std::vector<uint8_t>& shown = prompts[0].entry;
  EXPECT_EQ(entry_text(shown, entry_at::kKeyApplication, 3), "TST");
  EXPECT_EQ(entry_text(shown, entry_at::kKeyName, 22), "CUSTOMER CODE");
  EXPECT_EQ(entry_text(shown, entry_at::kVersion, 2), "01");
  EXPECT_EQ(shown[entry_at::kLastLine], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.data()) + entry_at::kKeyValues, 30),
            "C002" + std::string(26, ' '));
  for (size_t i = 1; i < kEntryKeySlots; ++i)
    EXPECT_EQ(entry_text(shown, entry_at::kKeyValues + i * kEntrySlotWidth, 30), "") << "slot " << i;
  EXPECT_EQ(listed_codes(), (std::vector<std::string>{"C003", "C004"}));
}

// The user stops the prompt: no scan, nothing of one left, and the
// target's PIF scan file is gone; an abort leaves the level with 37.
TEST_F(ScanSetupTest, StoppedPromptUndoesTheScanAndAbortLeavesTheLevel) {
  target->request[req::kType] = kProcQuery;
  OpenWorkFile& pif = files.emplace_back();
  ASSERT_TRUE(pif_def_file(pif.fd, KeyArray(pif.keys), SegArray(pif.segs)));
  ASSERT_TRUE(fm_create(pif.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15));
  target->scan_file = pif.fd.arb;
  answer = [](const std::string&, std::vector<uint8_t>&) { return result::kStop; };
  ASSERT_EQ(setup(), 1u);
  EXPECT_EQ(state(), scan_state::kStopped);
  EXPECT_EQ(get_u32(scan.data(), scan_at::kRuntime), 0u);
  EXPECT_EQ(scan_runtime_count(), 0u);
  EXPECT_EQ(target->scan_file, nullptr);

  answer = [](const std::string&, std::vector<uint8_t>&) { return result::kAbort; };
  bool returned = false;
  const uint32_t left_with = protected_call(
      [&] {
        setup();
        returned = true;
      },
      [] {});
  EXPECT_FALSE(returned);
  EXPECT_EQ(left_with, result::kAbort);
}

// A lookup scan: the user picks the second access path, the columns start
// with its field, the prompt asks for it, and the value handed back is the
// lookup's own key field.
TEST_F(ScanSetupTest, LookupScanChoosesThePathAndHandsBackTheLookupKey) {
  set_mode(input_mode::kInquire);
  give_item("ORDER CUSTOMER", 1, true);
  answer = [](const std::string& name, std::vector<uint8_t>& entry) {
    if (name == "SELECT ACCESS PATH") entry[entry_at::kChosenPath] = 2;
    if (name == "SCAN KEY VALUE") put_slot(entry, 0, "EAST");
    return result::kNormal;
  };
  ASSERT_EQ(setup(), 1u);
  ASSERT_EQ(state(), scan_state::kReady);
  EXPECT_EQ(scan[scan_at::kType], scan_type::kLookup);
  EXPECT_EQ(prompt_names(), (std::vector<std::string>{"SELECT ACCESS PATH", "SCAN KEY VALUE"}));
  EXPECT_EQ(runtime()->access_path, 1u);
  EXPECT_EQ(heading(1), "REGION CODE CUSTOMER             NOTE");
  EXPECT_EQ(underline(), underline_of({6, 11, 32, 41}));
  EXPECT_EQ(runtime()->key_fields, std::vector<uint16_t>{24});
  EXPECT_EQ(runtime()->value_offset, 0u);
  EXPECT_EQ(runtime()->value_length, 4u);
  EXPECT_EQ(entry_text(prompts[1].entry, entry_at::kKeyName, 22), "CUSTOMER REGION");
  EXPECT_EQ(listed_codes(), (std::vector<std::string>{"C001", "C003", "C004", "C002"}));
}

// Without the item's update attribute a lookup is scanned only in add and
// select mode.
TEST_F(ScanSetupTest, LookupScanOfAFixedItemNeedsAddOrSelectMode) {
  set_mode(input_mode::kInquire);
  give_item("ORDER CUSTOMER", 1, false);
  ASSERT_EQ(setup(), 1u);
  EXPECT_EQ(state(), scan_state::kNone);
  EXPECT_EQ(runtime(), nullptr);
}

// The field remembers its access path from one scan to the next; "!"
// asks for it again, " " forgets the file too; "1" at 239 makes every later
// scan of the field start at the current record without a prompt.
TEST_F(ScanSetupTest, RememberedChoicesAndTheirResets) {
  set_mode(input_mode::kInquire);
  give_item("ORDER CUSTOMER", 1, true);
  answer = [](const std::string& name, std::vector<uint8_t>& entry) {
    if (name == "SELECT ACCESS PATH") entry[entry_at::kChosenPath] = 2;
    return result::kNormal;
  };
  const auto scan_with = [&](uint8_t type_byte, char no_prompt) {
    scan_runtime_free(scan.data());
    prompts.clear();
    scan[scan_at::kType] = type_byte;
    scan[scan_at::kNoPrompt] = uint8_t(no_prompt);
    EXPECT_EQ(setup(), 1u);
    EXPECT_EQ(state(), scan_state::kReady);
    return prompt_names();
  };
  const std::vector<std::string> both{"SELECT ACCESS PATH", "SCAN KEY VALUE"};
  const std::vector<std::string> key_only{"SCAN KEY VALUE"};
  EXPECT_EQ(scan_with(0, ' '), both);
  EXPECT_EQ(scan_with(scan_type::kLookup, ' '), key_only) << "the path is remembered";
  EXPECT_EQ(runtime()->access_path, 1u);
  EXPECT_EQ(scan_with(scan_type::kForgetPath, ' '), both);
  EXPECT_EQ(scan_with(scan_type::kForgetChoices, ' '), both);
  show_current(customer("C004", "DAVIS", "NORTH"));
  EXPECT_EQ(scan_with(scan_type::kLookup, '1'), std::vector<std::string>{});
  EXPECT_EQ(listed_codes(2), (std::vector<std::string>{"C004", "C002"})) << "from the current record";
  EXPECT_EQ(scan_with(scan_type::kLookup, ' '), std::vector<std::string>{}) << "the field keeps its no-prompt flag";
  EXPECT_EQ(scan_field_memory_count(target), 1u);
}

// An unknown kind of statement-editor scan is no scan.
TEST_F(ScanSetupTest, EditorScanOfAnUnknownKindIsNoScan) {
  editor_scan_request().active = true;
  editor_scan_request().kind = 9;
  ASSERT_EQ(setup(), 1u);
  EXPECT_EQ(state(), scan_state::kNone);
  EXPECT_EQ(runtime(), nullptr);
}

namespace {

// The memory driver's create, failing at the n-th call from now.
int creates_before_failure = -1;
StreamOperation real_create = nullptr;
bool failing_create(arb* access, STRM* stream) {
  if (creates_before_failure >= 0 && creates_before_failure-- == 0) {
    access->status = kFmWriteFailed;
    return false;
  }
  return real_create(access, stream);
}

}  // namespace

// A control or tag file that cannot be made ends the set-up: no scan, no
// run-time block, result 1.
TEST_F(ScanSetupTest, AWorkFileThatCannotBeMadeEndsTheSetup) {
  set_mode(input_mode::kAdd);
  real_create = mm_vector.fms_create;
  SavedGlobal<StreamOperation> create(mm_vector.fms_create, failing_create);
  const struct {
    int failing;
    const char* report;
  } cases[] = {{0, "Can't creaet scan ctl file "}, {1, "Bad scan tag create "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    reports.clear();
    creates_before_failure = c.failing;
    EXPECT_EQ(setup(), 1u);
    EXPECT_EQ(state(), scan_state::kNone);
    EXPECT_EQ(get_u32(scan.data(), scan_at::kRuntime), 0u);
    EXPECT_EQ(scan_runtime_count(), 0u);
    ASSERT_EQ(reports.count(), 1u);
    EXPECT_NE(reports.texts()[0].find(c.report), std::string::npos) << reports.texts()[0];
  }
  creates_before_failure = -1;
}

}  // namespace vorn::test

namespace vorn::test {

// A token field: the list reads the TOKEN file through a block limited to
// the field's domain, under the field's own headings, and hands back the
// token number or the token text as the item stores it.
class TokenScanSetup : public ScanSetupTest {
 protected:
  std::vector<LayoutRecord> elements() override {
    std::vector<LayoutRecord> e = ScanSetupTest::elements();
    LayoutRecord region = element("ORDER REGION", 20, 12, 4, "ORDER", "REGION");
    region.text("file_name", "ORDER");
    e.push_back(region);
    return e;
  }
  void SetUp() override {
    ScanSetupTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(write_design_file("TST", "01", fd_token,
                                  {design_token("COLOUR", 1, "RED"), design_token("REGION", 1, "EAST"),
                                   design_token("REGION", 2, "WEST"), design_token("SIZE", 1, "LARGE")}));
  }
  // The item of ORDER REGION, a token field of domain REGION.
  void give_token_item(bool stores_text) {
    give_item("ORDER REGION");
    cnv block;
    block.data_type = 1;
    block.stored_len = 4;
    block.rows = 1;
    block.columns = 30;
    block.display_size = 30;
    block.row_stride = 30;
    block.alpha.always_one = 1;
    block.alpha.justification = kJustLeft;
    block.alpha.token_handle = 1;
    block.alpha.token_kind = 0;
    std::memcpy(block.alpha.token_appl, "TST", 3);
    std::memset(block.alpha.domain, ' ', sizeof block.alpha.domain);
    std::memcpy(block.alpha.domain, "REGION", 6);
    block.alpha.token_as_text = stores_text ? 1 : 0;
    cnv_store(block, current_item().data() + kCitmCnv.offset);
  }
  std::vector<std::string> listed_tokens() const {
    std::vector<std::string> out;
    std::vector<uint8_t> r(kToken.size);
    uint16_t length = 0;
    ScanRuntime* rt = runtime();
    while (rt && rt->list && read_next_into(rt->list, r.data(), uint16_t(r.size()), &length)) {
      std::string text(field_text(r.data(), kToken.field("text")));
      out.push_back(text.erase(text.find_last_not_of(' ') + 1));
    }
    return out;
  }
};

TEST_F(TokenScanSetup, ListsTheDomainsTokensUnderTheFieldsHeadings) {
  const struct {
    bool stores_text;
    uint16_t value_offset;
  } cases[] = {{false, 24}, {true, 28}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stores_text);
    scan_runtime_free(scan.data());
    give_token_item(c.stores_text);
    ASSERT_EQ(setup(), 1u);
    ASSERT_EQ(state(), scan_state::kReady);
    EXPECT_EQ(scan[scan_at::kType], scan_type::kToken);
    EXPECT_EQ(scan_text(scan_at::kFileName, 8), "TOKEN");
    EXPECT_EQ(scan_text(scan_at::kApplication, 3), "TST");
    EXPECT_EQ(heading(1), "ORDER");
    EXPECT_EQ(heading(2), "REGION");
    EXPECT_EQ(runtime()->value_offset, c.value_offset);
    EXPECT_EQ(runtime()->value_length, 4u);
    EXPECT_EQ(controls(), std::vector<std::string>{"12@0/4"});
    EXPECT_NE(runtime()->tags, nullptr);
    EXPECT_EQ(listed_tokens(), (std::vector<std::string>{"EAST", "WEST"}));
  }
  EXPECT_TRUE(prompts.empty());
}

// A key of eleven fields (a group of one-character fields): the prompt
// shows the first ten, and the ENTRY record past the ten slots is left as
// it was.
class ElevenFieldKey : public ScanSetupTest {
 protected:
  static constexpr uint32_t kGroup = 30;
  std::vector<LayoutRecord> elements() override {
    std::vector<LayoutRecord> e = ScanSetupTest::elements();
    LayoutRecord group = element("CUSTOMER LONG KEY", kGroup, 0, 11, "");
    group.set("elem_class", 2).text("ref_name", "CUSTOMER K11").text("label", "BY LONG KEY");
    e.push_back(group);
    for (uint16_t i = 1; i <= 11; ++i)
      e.push_back(element("CUSTOMER K" + std::to_string(i), kGroup + i, uint16_t(i - 1), 1, "K"));
    return e;
  }
};

TEST_F(ElevenFieldKey, PromptTakesTenFieldsAndNoMore) {
  add_scan_record(0, kGroup, 2);
  target->request[req::kType] = kProcQuery;
  customers->key_number = 2;
  std::string current = "ABCDEFGHIJKL";
  current.resize(kCustomerLength, ' ');
  show_current(current);
  std::vector<uint8_t> past_slots;
  answer = [&](const std::string&, std::vector<uint8_t>& entry) {
    past_slots.assign(entry.begin() + entry_at::kChosenFile, entry.begin() + entry_at::kVersion);
    return result::kNormal;
  };
  // What lies after the ten slots before the set-up.
  std::vector<uint8_t> first(kEntryRecord.size, 'Z');
  ASSERT_TRUE(start_at(entry, 0, nullptr, 0));
  uint16_t length = 0;
  std::vector<uint8_t> held(kEntryRecord.size);
  ASSERT_TRUE(read_next_into(entry, held.data(), uint16_t(held.size()), &length, arb_mode::kHold));
  ASSERT_TRUE(rewrite_from(entry, first.data(), uint16_t(first.size())));

  ASSERT_EQ(setup(), 1u);
  ASSERT_EQ(state(), scan_state::kReady);
  EXPECT_EQ(runtime()->key_fields.size(), 11u);
  EXPECT_EQ(runtime()->key_length, 11u);
  ASSERT_EQ(prompt_names(), std::vector<std::string>{"SCAN KEY VALUE"});
  const std::vector<uint8_t>& shown = prompts[0].entry;
  for (size_t i = 0; i < kEntryKeySlots; ++i)
    EXPECT_EQ(entry_text(shown, entry_at::kKeyValues + i * kEntrySlotWidth, 30), std::string(1, char('A' + i)));
  EXPECT_EQ(past_slots, std::vector<uint8_t>(entry_at::kVersion - entry_at::kChosenFile, 'Z'));
  EXPECT_EQ(heading(1).substr(0, 22), "K K K K K K K K K K K ");
}

// The columns end at column 80: a heading that does not fit ends them; a
// text field whose heading fits is cut at column 80.
class WideNameColumns : public ScanSetupTest {
 protected:
  uint16_t name_length = 0;
  std::vector<LayoutRecord> elements() override {
    std::vector<LayoutRecord> e = ScanSetupTest::elements();
    e[1].set("length", name_length);
    return e;
  }
};
class NameTo79 : public WideNameColumns {
 protected:
  NameTo79() { name_length = 66; }
};
class NameTo73 : public WideNameColumns {
 protected:
  NameTo73() { name_length = 60; }
};

TEST_F(NameTo79, AHeadingPastColumn80EndsTheColumns) {
  set_mode(input_mode::kAdd);
  ASSERT_EQ(setup(), 1u);
  EXPECT_EQ(heading(1), "CODE REGION CUSTOMER");
  EXPECT_EQ(controls(), (std::vector<std::string>{"0@0/4", "4@12/66", "24@5/4"}));
  EXPECT_EQ(underline(), underline_of({4, 11, 78}));
}

TEST_F(NameTo73, ATextFieldIsCutAtColumn80) {
  set_mode(input_mode::kAdd);
  ASSERT_EQ(setup(), 1u);
  EXPECT_EQ(controls(), (std::vector<std::string>{"0@0/4", "4@12/60", "24@5/4", "32@73/8"}));
  EXPECT_EQ(heading(1).substr(73), "NOTE");
  EXPECT_EQ(underline(), underline_of({4, 11, 72}));
  std::array<uint8_t, kScanControl.size> note{};
  ASSERT_TRUE(scan_read_control(runtime()->control, 32, note.data()));
  cnv block;
  ASSERT_TRUE(cnv_load(block, note.data() + scanctl_at::kCnv));
  EXPECT_EQ(block.columns, 7) << "the display stops at column 80";
}

}  // namespace vorn::test

namespace vorn::test {

// A target whose SCAN statement named a file: the set-up opens the file
// the first PIF scan record names, under the identification the statement
// completed, and hands the chosen record to the statements through the
// scan facility's word of that record.
class StatementScanSetup : public ScanSetupTest {
 protected:
  void SetUp() override {
    ScanSetupTest::SetUp();
    if (HasFatalFailure()) return;
    // The file as the SCAN statement named it: TST 01 CUSTOMER, here a
    // memory file of the run with customers of its own.
    OpenWorkFile& f = files.emplace_back();
    constexpr uint8_t A = kSegChars;
    const WorkSeg segs[] = {{0, 8, 1, 0, 4, A}, {1, 9, 1, 24, 4, A}, {1, 9, 2, 0, 4, A}};
    ASSERT_TRUE(describe_work_file({"test", "TS", "CU", kCustomerLength, false, segs, RecordLayout{}}, f.fd,
                                   KeyArray(f.keys), SegArray(f.segs)));
    std::memcpy(f.fd.appl, "TST", 3);
    std::memcpy(f.fd.ver, "01", 2);
    std::memcpy(f.fd.name, "CUSTOMER", 8);
    std::memset(f.fd.db, ' ', 3);
    ASSERT_TRUE(fm_create(f.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << f.fd.status;
    for (const char* code : {"C007", "C008"}) {
      const std::string r = customer(code, "SCANNED", "EAST");
      ASSERT_TRUE(write_from(f.fd.arb, reinterpret_cast<const uint8_t*>(r.data()), kCustomerLength));
    }
    scanned_keys() = f.keys;
    process_seams.file_keys = [](pcb*, uint16_t) { return scanned_keys(); };
    OpenWorkFile& pif = files.emplace_back();
    ASSERT_TRUE(pif_def_file(pif.fd, KeyArray(pif.keys), SegArray(pif.segs)));
    ASSERT_TRUE(fm_create(pif.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15));
    target->scan_file = pif.fd.arb;
    std::array<uint8_t, kPifScan.size> record{};
    put_u16(record.data(), kPifScan.field("file_no").offset, kCustomerFile);
    fd_identity(f.fd, std::span<uint8_t, kFdbIdentitySize>(record.data() + kPifScan.field("identity").offset,
                                                           kFdbIdentitySize));
    ASSERT_TRUE(write_from(target->scan_file, record.data(), kPifScan.size));
  }
  static kdb*& scanned_keys() {
    static kdb* keys = nullptr;
    return keys;
  }
};

TEST_F(StatementScanSetup, OpensTheFileTheScanStatementNamed) {
  set_mode(input_mode::kInquire);
  give_item("ORDER NOTE");
  answer = [](const std::string& name, std::vector<uint8_t>& entry) {
    if (name == "SELECT ACCESS PATH") entry[entry_at::kChosenPath] = 1;
    return result::kNormal;
  };
  ASSERT_EQ(setup(), 1u);
  ASSERT_EQ(state(), scan_state::kReady);
  EXPECT_EQ(scan[scan_at::kType], scan_type::kStatement);
  EXPECT_EQ(prompt_names(), (std::vector<std::string>{"SELECT ACCESS PATH", "SCAN KEY VALUE"}));
  EXPECT_TRUE(runtime()->owns_file);
  EXPECT_NE(runtime()->file, customers);
  EXPECT_EQ(heading(1), kAllColumnsHeading1);
  EXPECT_EQ(listed_codes(), (std::vector<std::string>{"C007", "C008"}));
}

// The chosen record reaches the SCAN statements (opcode 188) through the
// handle in the first PIF scan record; a record kept again replaces it,
// and a dropped one, or a word that names nothing, is no record.
TEST_F(StatementScanSetup, ChosenRecordIsNamedByTheFirstPifScanRecord) {
  const test::SavedInternalFunctions saved_routines;
  register_scan_functions();
  ASSERT_NE(process_seams.scan_record, nullptr);
  EXPECT_EQ(process_seams.scan_record(target), nullptr);
  const std::string first = customer("C007", "SCANNED", "EAST");
  ASSERT_TRUE(scan_keep_chosen_record(target, std::span(reinterpret_cast<const uint8_t*>(first.data()), first.size())));
  const uint8_t* kept = process_seams.scan_record(target);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept), kCustomerLength), first);
  std::array<uint8_t, kPifScan.size> record{};
  uint16_t length = 0;
  ASSERT_TRUE(start_at(target->scan_file, 0, nullptr, 0));
  ASSERT_TRUE(read_next_into(target->scan_file, record.data(), kPifScan.size, &length));
  const uint32_t first_handle = get_u32(record.data(), kPifScan.field("scan_word").offset);
  EXPECT_NE(first_handle, 0u);

  const std::string second = customer("C008", "SCANNED", "EAST");
  ASSERT_TRUE(scan_keep_chosen_record(target, std::span(reinterpret_cast<const uint8_t*>(second.data()), second.size())));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(process_seams.scan_record(target)), 4), "C008");
  EXPECT_EQ(oh_lookup(first_handle, HandleKind::scan_record), nullptr) << "the first record is let go";

  scan_drop_chosen_record(target);
  EXPECT_EQ(process_seams.scan_record(target), nullptr);
  EXPECT_EQ(process_seams.scan_record(scanner), nullptr) << "a process without a PIF scan file has none";
}

}  // namespace vorn::test

namespace vorn::test {

// A CALL that does not give a whole scan record, or an ENTRY file that is
// not open, is refused with a report and writes nothing past what it was
// given.
TEST_F(ScanSetupTest, ACallWithoutItsArgumentsIsRefused) {
  set_mode(input_mode::kAdd);
  std::vector<uint8_t> short_record(kScanRecord.size - 1, 'Q');
  EXPECT_EQ(RT_SCAN_SETUP(caller, std::vector<CallArg>{CallArg{short_record.data(), uint32_t(short_record.size()), 1, 1,
                                                               true},
                                                       CallArg{entry_token(), 4, 1, 2, true}}),
            1u);
  EXPECT_EQ(short_record, std::vector<uint8_t>(kScanRecord.size - 1, 'Q'));
  EXPECT_EQ(reports.count(), 1u);

  reports.clear();
  uint8_t not_a_file[4] = {};
  EXPECT_EQ(RT_SCAN_SETUP(caller, std::vector<CallArg>{CallArg{scan.data(), uint32_t(scan.size()), 1, 1, true},
                                                       CallArg{not_a_file, 4, 1, 2, true}}),
            1u);
  EXPECT_EQ(state(), scan_state::kNone);
  EXPECT_EQ(runtime(), nullptr);
  EXPECT_EQ(reports.count(), 1u);
}

}  // namespace vorn::test

namespace vorn::test {

// A tag file made before its list block knew its position length takes a
// position of any length up to the longest the file manager gives, and
// gives each back as long as it was.
TEST_F(ScanSetupTest, TagFileOfAnUnknownPositionLengthTakesEveryPosition) {
  OpenWorkFile& tags = files.emplace_back();
  ASSERT_TRUE(fd_scantag(tags.fd, KeyArray(tags.keys), SegArray(tags.segs), 0));
  ASSERT_TRUE(fm_create(tags.fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) << tags.fd.status;
  for (uint16_t line : {1, 2}) {
    std::vector<uint8_t> tag(kScanTagLineSize + (line == 1 ? 4 : 8), uint8_t('0' + line));
    put_u16(tag.data(), scantag_at::kLine, line);
    ASSERT_TRUE(write_from(tags.fd.arb, tag.data(), uint16_t(tag.size()))) << tags.fd.arb->status;
  }
  std::vector<uint8_t> back(kScanTagLineSize + kScanTagMaxPosition);
  for (uint16_t line : {1, 2}) {
    uint8_t key[2];
    put_u16(key, 0, line);
    ASSERT_TRUE(read_by_key(tags.fd.arb, 0, key, 2, back.data(), uint16_t(back.size())));
    EXPECT_EQ(tags.fd.arb->record_length, kScanTagLineSize + (line == 1 ? 4 : 8));
  }
}

}  // namespace vorn::test

namespace vorn::test {

// The statement editor's scan of applications: the APPL system file is
// opened for the list, its compiled file record found among the target's
// by application and name, and the key prompt asked on the target.
class EditorScanSetup : public ScanSetupTest {
 protected:
  static constexpr uint16_t kApplFile = 2;
  static constexpr uint32_t kApplKey = 60, kApplVersion = 61, kApplCodes = 62;
  void SetUp() override {
    ScanSetupTest::SetUp();
    if (HasFatalFailure()) return;
    LayoutRecord file = design_file("APPL", kOrgKeyed, 200);
    file.set("key_count", 2).set("key_elements", 0, kApplKey).set("key_elements", 1, kApplCodes);
    ASSERT_TRUE(write_design_file("0SA", "00", fd_file, {file}));
    const auto appl_element = [](std::string_view name, uint32_t number, uint16_t offset, uint16_t length,
                                 std::string_view heading) {
      return element(name, number, offset, length, heading).text("file_name", "APPL");
    };
    ASSERT_TRUE(write_design_file("0SA", "00", fd_element,
                                  {appl_element("APPL ID", kApplKey, 4, 3, "APPL").text("label", "BY APPLICATION"),
                                   appl_element("APPL VERSION", kApplVersion, 7, 2, "VER").set("option_94", 1),
                                   appl_element("APPL CODES", kApplCodes, 0, 4, "CODES").text("label", "BY CODES")}));
    ASSERT_TRUE(add_system_records(fd_appl, {design_appl("TSU", "01"), design_appl("TSV", "02")}));
    SysFileDesc d;
    ASSERT_TRUE(fd_appl(d.fd, KeyArray(d.keys), SegArray(d.segs)));
    CfiRecord appl{};
    std::array<uint8_t, kFdbImageSize> image{};
    encode_fdb(d.fd, image);
    std::memcpy(appl.data(), image.data(), image.size());
    put_u16(appl.data(), kCfi.field("file_no").offset, kApplFile);
    put_u32(appl.data(), kCfi.field("offset_172").offset, 0xFFFFFFFFu);
    ASSERT_TRUE(write_from(em->sub(SubFile::FI), appl.data(), kCfi.size));
    add_scan_record(0, kApplKey, 0, kApplFile);
    add_scan_record(1, kApplVersion, 0xFF, kApplFile);
    EditorScanRequest& request = editor_scan_request();
    request.active = true;
    request.kind = editor_scan_kind::kApplications;
    std::memcpy(request.application.data(), "TST", 3);
    std::memcpy(request.version.data(), "01", 2);
  }
  // The applications the list reads, "APPL VER".
  std::vector<std::string> listed_applications() const {
    std::vector<std::string> out;
    std::vector<uint8_t> r(kAppl.size);
    uint16_t length = 0;
    ScanRuntime* rt = runtime();
    while (rt && rt->list && read_next_into(rt->list, r.data(), uint16_t(r.size()), &length))
      out.push_back(std::string(reinterpret_cast<const char*>(r.data()) + 4, 3) + " " +
                    std::string(reinterpret_cast<const char*>(r.data()) + 7, 2));
    return out;
  }
};

TEST_F(EditorScanSetup, ListsTheApplicationsFromTheKeyGiven) {
  answer = [](const std::string&, std::vector<uint8_t>& entry) {
    put_slot(entry, 0, "TSU");
    return result::kNormal;
  };
  ASSERT_EQ(setup(), 1u);
  ASSERT_EQ(state(), scan_state::kReady);
  EXPECT_EQ(scan[scan_at::kType], scan_type::kEditorAppl);
  EXPECT_EQ(scan_text(scan_at::kApplication, 3), "0SA");
  EXPECT_EQ(scan_text(scan_at::kFileName, 8), "APPL");
  EXPECT_TRUE(runtime()->owns_file);
  EXPECT_EQ(heading(1), "APPL VER");
  EXPECT_EQ(prompt_names(), std::vector<std::string>{"SCAN KEY VALUE"});
  const std::vector<std::string> listed = listed_applications();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), "TSU 01");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "TST 01"), 0) << "the list starts at the key given";
}

}  // namespace vorn::test
