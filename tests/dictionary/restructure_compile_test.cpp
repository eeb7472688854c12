// The process a restructure generates, compiled as the loader compiles it
// before the run: a file of TST whose dictionary renamed a field (its
// identity kept), grew an array from 3 to 5 and added a field, compared
// with its stored structure, the old and new definitions in their memory
// files, and the PROCESS, FRAME and STMT records of "0DB" written where the
// run writes them. Every statement must compile, with traps and without.
#include <array>
#include <cstring>

#include "compiled/compile_error_file.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/loader/process_loader.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "dictionary/restructure/new_definition.h"
#include "dictionary/restructure/restructure_context.h"
#include "dictionary/restructure/restructure_elements.h"
#include "dictionary/restructure/restructure_process.h"
#include "dictionary/restructure/structure_compare.h"
#include "dictionary_fixture.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"

namespace vorn::test {
namespace {

constexpr uint16_t kCloseRemove = arb_mode::kRemoveFile | 0x400;

// A memory file of the test's own, removed when it goes.
struct MemoryFile {
  MemoryFile(DesignFileBuilder build, std::string_view appl, std::string_view ver) {
    build(fd, KeyArray(keys), SegArray(segs), appl, ver);
    create();
  }
  // The compile-error file, which names itself.
  MemoryFile() {
    fd_cmplerr(fd, KeyArray(keys), SegArray(segs));
    create();
  }
  void create() {
    fd.kind = kMemoryFile;
    const uint32_t options = fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoDirectory;
    if (!fm_create(fd, ctl.sys_level, 0, options, 15, 15)) fd.arb = nullptr;
  }
  ~MemoryFile() {
    if (fd.arb) {
      EXPECT_TRUE(fm_close(fd.arb, kCloseRemove));
    }
  }
  bool write(const uint8_t* record, size_t length) {
    return fd.arb && write_from(fd.arb, record, static_cast<uint16_t>(length));
  }
  std::array<kdb, kMaxSysKeys> keys{};
  std::array<key_seg, kMaxSysSegs> segs{};
  fdb fd;
};

class RestructureCompile : public DictionaryTest {
 protected:
  bool with_system_dictionaries() const override { return true; }

  void SetUp() override {
    DictionaryTest::SetUp();
    put(fd_domain, {domain_rec("CODE", 4, 1, "XXXX"), domain_rec("COUNT", 1, 1, "9999")});
    put(fd_record, {record_rec("ORDERS")});
    put(fd_field, {field_rec("ORDER NO", "CODE", "ORDERS", 1).num("key_kind", 0).text("dups", "0"),
                   field_rec("QTY", "COUNT", "ORDERS", 2).num("identity", 7508),
                   field_rec("ITEM", "CODE", "ORDERS", 3).num("occurs", 3)});
    compile("ORDERS");
    write_struct_file("ORDERS");
    replace_all(fd_field, {field_rec("ORDER NO", "CODE", "ORDERS", 1).num("key_kind", 0).text("dups", "0"),
                           field_rec("QUANTITY", "COUNT", "ORDERS", 2).num("identity", 7508),
                           field_rec("ITEM", "CODE", "ORDERS", 3).num("occurs", 5),
                           field_rec("PRICE", "COUNT", "ORDERS", 4)});
    std::vector<Rec> files;
    for (auto& r : all(fd_file)) {
      files.emplace_back(kFile);
      files.back().bytes() = r;
      files.back().no_stamp("compile_stamp");
    }
    replace_all(fd_file, files);
    compile("ORDERS");
    // The run's APPL rows of the two pseudo-applications the statements name.
    SysFileDesc d;
    fd_appl(d.fd, KeyArray(d.keys), SegArray(d.segs));
    ASSERT_TRUE(fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15));
    for (const char* appl : {"0DO", "0DN"}) {
      Rec row(kAppl);
      row.text("appl", appl).text("ver", "00").no_stamp("dict_stamp");
      EXPECT_TRUE(write_from(d.fd.arb, row.bytes().data(), kAppl.size));
    }
    EXPECT_TRUE(fm_close(d.fd.arb, 0));
  }

  // The design the run generates for ORDERS, after the comparison and the
  // new definition it makes.
  RestructureDesign generated(RestructureContext& ctx, bool trap) {
    EXPECT_EQ(ctx.open_dictionary(Slot::file, fd_file), 0u);
    EXPECT_EQ(ctx.open_dictionary(Slot::element, fd_element), 0u);
    EXPECT_EQ(ctx.open_dictionary(Slot::initial, fd_initial), 0u);
    EXPECT_EQ(ctx.open_dictionary(Slot::bitmap, fd_bitmap), 0u);
    EXPECT_EQ(ctx.open_structure(), 0u);
    EXPECT_EQ(db_cmp_struct(ctx), kMsgMustConvert);
    ctx.close(Slot::structure);
    EXPECT_TRUE(db_mem_files(ctx));
    RestructureSource source{ctx.ident.bytes()};
    source.new_elements = read_all(ctx.at(Slot::new_element), 0, nullptr, 0, kElement.size);
    old_ = std::make_unique<OldElements>(read_all(ctx.at(Slot::old_element), 0, nullptr, 0, kElement.size));
    source.old_elements = old_.get();
    source.old_organisation = ctx.old_file_record[kFile.field("org").offset];
    source.trap = trap;
    return db_gen_design(source);
  }

  // The compile errors of the generated process, as the seed reports them.
  std::vector<uint32_t> compile_errors(arb* errors) {
    std::vector<uint32_t> out;
    std::vector<uint8_t> rec(kCmplErr.size);
    uint16_t length = 0;
    if (start_at(errors, 0, nullptr, 0))
      while (read_next_into(errors, rec.data(), static_cast<uint16_t>(rec.size()), &length))
        out.push_back(static_cast<uint32_t>(get_uint(rec.data(), kCmplErr.field("message"))));
    return out;
  }

  std::unique_ptr<OldElements> old_;
};

TEST_F(RestructureCompile, TheGeneratedStatementsCompileWithAndWithoutTraps) {
  for (const bool trap : {false, true}) {
    RestructureContext ctx(identity("TST", "ORDERS"));
    const RestructureDesign design = generated(ctx, trap);
    ASSERT_FALSE(design.statements.empty());
    MemoryFile process(fd_process, "0DB", "00"), frame(fd_frame, "0DB", "00"), stmt(fd_stmt, "0DB", "00");
    ASSERT_TRUE(process.write(design.process.data(), design.process.size()));
    ASSERT_TRUE(frame.write(design.frame.data(), design.frame.size()));
    for (const StmtRecord& s : design.statements) ASSERT_TRUE(stmt.write(s.data(), s.size()));
    MemoryFile errors;
    ASSERT_NE(errors.fd.arb, nullptr);
    set_cmpl_err_file(errors.fd.arb);
    pl_init();
    pcb p;
    put_text(p.request, kInvocReq.field("application"), "0DB");
    put_text(p.request, kInvocReq.field("version"), "00");
    put_uint(p.request, kInvocReq.field("proc_type"), kProcAction);
    put_text(p.request, kInvocReq.field("name"), "RESTRUCTURE");
    const bool compiled = pl_compile_em(design.process.data(), &p, false);
    EXPECT_TRUE(compiled) << (trap ? "with traps" : "without traps");
    EXPECT_EQ(compile_errors(errors.fd.arb), std::vector<uint32_t>{}) << (trap ? "with traps" : "without traps");
    if (compiled) pl_release(*compiled_of(p.em));
    pl_end();
    set_cmpl_err_file(nullptr);
  }
}

}  // namespace
}  // namespace vorn::test
