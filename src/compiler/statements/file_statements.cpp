// The compile functions of the file statements that work on whole files or
// on the record in hand: WRITE, REWRITE, DELETE, CREATE, SCRATCH, OPEN,
// CLOSE and IF EXIST; and the start every file statement shares
// (file_statement_start.h).
#include <cstring>

#include "compiler/context/compile_context.h"
#include "compiler/statements/control_statements.h"
#include "compiler/instructions/core_builders.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/file_statement_start.h"
#include "compiler/statements/file_statements.h"
#include "core/bytes.h"
#include "core/file_description.h"
#include "core/process_request.h"

namespace vorn {

namespace {

constexpr size_t kOptionAt = 99;
constexpr size_t kSecondOptionAt = 100;
constexpr uint8_t kLastOnErrorMode = 3;
constexpr uint8_t kReadBit = 1, kWriteBit = 2, kRewriteBit = 4, kDeleteBit = 8;
constexpr uint32_t kOptionChangedByProcess = 0x4000;
constexpr std::string_view kOldCopyAppl = "0DO";
constexpr std::string_view kPathAppl = "0LA";
constexpr std::string_view kPathFile = "OLDPATH ";

uint8_t process_type(const pc& p) { return p.em[kEmControl.field("proc_type").offset]; }

// The process types whose own code writes, changes and deletes records of
// its files through these statements as part of their work.
bool changes_records(uint8_t type) {
  return type == kProcOutput || type == kProcAction || type == kProcQuery || type == kProcUpdate;
}

// An access or close option as written, blank read as `blank_means`.
uint8_t option_char(const sc& ctx, size_t at, char blank_means) {
  const char c = static_cast<char>(ctx.stmt[at]);
  return static_cast<uint8_t>(c == ' ' ? blank_means : c);
}
bool zero_or_one(uint8_t c) { return c == '0' || c == '1'; }

// What a record statement does to the file: the access bits, the
// open-parameter bit and, for REWRITE and DELETE, the primary-file flag.
bool record_change(sc& ctx, StatementFile& f, uint8_t access_bit, bool primary_flag) {
  pc& p = *ctx.process;
  const uint8_t type = process_type(p);
  f.add_access(access_bit);
  if (changes_records(type)) f.add_options(kOptionChangedByProcess);
  if (primary_flag && (changes_records(type) || type == kProcInquiry) && f.is_primary(p))
    p.em[kEmControl.field("primary_flag").offset] = 1;
  return f.save(p);
}

}  // namespace

// ---- the common start

FileTarget StatementFile::target() const {
  return {std::string_view(appl, 3), std::string_view(name, 8), get_u32(cfi.data(), kCfi.field("control_area").offset)};
}
uint8_t StatementFile::storage_kind() const { return cfi[cfi_fdb_field("kind").offset]; }
uint8_t StatementFile::organisation() const { return cfi[cfi_fdb_field("org").offset]; }
bool StatementFile::variable_length() const { return cfi[cfi_fdb_field("var_len").offset] != 0; }
void StatementFile::add_access(uint8_t bits) { cfi[cfi_fdb_field("access").offset] |= bits; }
void StatementFile::add_options(uint32_t bits) {
  const uint32_t at = cfi_fdb_field("options").offset;
  put_u32(cfi.data(), at, get_u32(cfi.data(), at) | bits);
}
void StatementFile::clear_start_open_check() { put_u32(cfi.data(), kCfi.field("start_open_check").offset, 0); }
bool StatementFile::is_primary(const pc& p) const {
  const auto* em = reinterpret_cast<const char*>(p.em.data());
  return std::memcmp(em + kEmControl.field("primary_appl").offset, appl, 3) == 0 &&
         std::memcmp(em + kEmControl.field("primary_file").offset, name, 8) == 0;
}
bool StatementFile::save(pc& p) const { return pc_rewrite_cfi(p, cfi); }

FileStart sc_resolve_file(sc& ctx, std::string_view appl, std::string_view name, StatementFile& f) {
  pc& p = *ctx.process;
  std::memcpy(f.appl, appl.data(), 3);
  std::memcpy(f.name, name.data(), 8);
  if (!pc_ap(p, appl, f.cap)) {
    if (p.status != kMsgNoApplication) return sc_report(ctx, p.status ? p.status : ctx.message), FileStart::failed;
    // The statement stays in the code as an abort: the application may be
    // there when the process runs elsewhere, and the error is raised then.
    return bld_abort(&ctx, kMsgUnknownApplication) ? FileStart::aborted
                                                   : (sc_report(ctx, ctx.message), FileStart::failed);
  }
  if (!pc_fi(p, f.cap, name, f.cfi)) return sc_report(ctx, kMsgFileUnresolved), FileStart::failed;
  return FileStart::resolved;
}

FileStart sc_start_file_statement(sc& ctx, uint32_t message, StatementFile& f) {
  ctx.message = message;
  const auto* s = reinterpret_cast<const char*>(ctx.stmt.data());
  return sc_resolve_file(ctx, std::string_view(s + kStmtFileAppl, 3), std::string_view(s + kStmtFileName, 8), f);
}

bool sc_check_on_error(sc& ctx, size_t at, uint8_t& mode) {
  mode = ctx.stmt[at];
  return mode <= kLastOnErrorMode || sc_report(ctx, kMsgOnErrorMode);
}

bool sc_check_storage_kind(sc& ctx, const StatementFile& f) {
  const uint8_t kind = f.storage_kind();
  return kind == kDiskFile || kind == kMemoryFile || sc_report(ctx, kMsgStorageKind);
}

bool sc_built(sc& ctx, bool placed) { return placed || sc_report(ctx, ctx.message); }

// ---- the statements

bool cmpl_write(sc& ctx) {
  return sc_file_statement(ctx, kMsgWrite, [&](StatementFile& f) {
    uint8_t on_error = 0;
    if (!sc_check_on_error(ctx, kOptionAt, on_error) || !sc_check_storage_kind(ctx, f)) return false;
    if (!record_change(ctx, f, kWriteBit, false)) return sc_report(ctx, kMsgWrite);
    return sc_built(ctx, bld_fi_564(ctx, f.target(), on_error));
  });
}

bool cmpl_rewrite(sc& ctx) {
  return sc_file_statement(ctx, kMsgRewrite, [&](StatementFile& f) {
    uint8_t on_error = 0;
    if (!sc_check_on_error(ctx, kOptionAt, on_error) || !sc_check_storage_kind(ctx, f)) return false;
    // A record of another length cannot take the place of a record that is
    // found by its position.
    const uint8_t org = f.organisation();
    if (f.variable_length() && (org == kOrgSingle || org == kOrgPlain)) return sc_report(ctx, kMsgRewriteVariable);
    if (!record_change(ctx, f, kRewriteBit, true)) return sc_report(ctx, kMsgRewrite);
    return sc_built(ctx, bld_fi_566(ctx, f.target(), on_error));
  });
}

bool cmpl_delete(sc& ctx) {
  return sc_file_statement(ctx, kMsgDelete, [&](StatementFile& f) {
    if (!sc_check_storage_kind(ctx, f)) return false;
    const uint8_t org = f.organisation();
    if (org == kOrgSingle || org == kOrgPlain) return sc_report(ctx, kMsgDeleteOrganisation);
    if (!record_change(ctx, f, kDeleteBit, true)) return sc_report(ctx, kMsgDelete);
    return sc_built(ctx, bld_fi_568(ctx, f.target()));
  });
}

bool cmpl_scratch(sc& ctx) {
  return sc_file_statement(ctx, kMsgScratch, [&](StatementFile& f) {
    uint8_t on_error = 0;
    if (!sc_check_on_error(ctx, kOptionAt, on_error) || !sc_check_storage_kind(ctx, f)) return false;
    return sc_built(ctx, bld_fi_572(ctx, f.target(), on_error));
  });
}

bool cmpl_close(sc& ctx) {
  return sc_file_statement(ctx, kMsgClose, [&](StatementFile& f) {
    const uint8_t option = option_char(ctx, kOptionAt, '1');
    if (!zero_or_one(option)) return sc_report(ctx, kMsgCloseOption);
    if (!sc_check_storage_kind(ctx, f)) return false;
    return sc_built(ctx, bld_fi_576(ctx, f.target(), option));
  });
}

namespace {

// CREATE and OPEN: the access option, the on-error mode, the storage kind;
// the file is one the process need not find open when it starts.
bool check_whole_file(sc& ctx, StatementFile& f, uint8_t& access_option, uint8_t& on_error) {
  access_option = option_char(ctx, kOptionAt, '0');
  if (!zero_or_one(access_option)) return sc_report(ctx, kMsgAccessOption);
  if (!sc_check_on_error(ctx, kSecondOptionAt, on_error) || !sc_check_storage_kind(ctx, f)) return false;
  f.clear_start_open_check();
  return f.save(*ctx.process) || sc_report(ctx, ctx.message);
}

// The "0LA" file OLDPATH, whose current record names the old copy of a file
// under restructure that an OPEN of a file of "0DO" opens. Failures are
// compile errors here: the path file is the engine's own.
bool path_file(sc& ctx, StatementFile& path) {
  pc& p = *ctx.process;
  std::memcpy(path.appl, kPathAppl.data(), 3);
  std::memcpy(path.name, kPathFile.data(), 8);
  if (!pc_ap(p, kPathAppl, path.cap)) return sc_report(ctx, kMsgUnknownApplication);
  if (!pc_fi(p, path.cap, kPathFile, path.cfi)) return sc_report(ctx, kMsgFileUnresolved);
  path.add_access(kReadBit);
  return path.save(p) || sc_report(ctx, kMsgOpen);
}

}  // namespace

bool cmpl_create(sc& ctx) {
  return sc_file_statement(ctx, kMsgCreate, [&](StatementFile& f) {
    uint8_t access_option = 0, on_error = 0;
    if (!check_whole_file(ctx, f, access_option, on_error)) return false;
    return sc_built(ctx, bld_fi_570(ctx, f.target(), access_option, on_error));
  });
}

bool cmpl_open(sc& ctx) {
  return sc_file_statement(ctx, kMsgOpen, [&](StatementFile& f) {
    uint8_t access_option = 0, on_error = 0;
    if (!check_whole_file(ctx, f, access_option, on_error)) return false;
    if (std::string_view(f.appl, 3) != kOldCopyAppl)
      return sc_built(ctx, bld_fi_574(ctx, f.target(), nullptr, access_option, on_error));
    StatementFile path;
    if (!path_file(ctx, path)) return false;
    ctx.message = kMsgOpen;
    const FileTarget path_target = path.target();
    return sc_built(ctx, bld_fi_574(ctx, f.target(), &path_target, access_option, on_error));
  });
}

bool cmpl_if_exist(sc& ctx) {
  ctx.message = kMsgIfExist;
  pc& p = *ctx.process;
  const auto* s = reinterpret_cast<const char*>(ctx.stmt.data());
  StatementFile f;
  std::memcpy(f.appl, s + kStmtFileAppl, 3);
  std::memcpy(f.name, s + kStmtFileName, 8);
  // A file the dictionary does not know is no error: the statement is then
  // false whenever it runs.
  const bool known = pc_ap(p, std::string_view(f.appl, 3), f.cap) && pc_fi(p, f.cap, std::string_view(f.name, 8), f.cfi);
  uint8_t on_error = 0;
  if (!sc_check_on_error(ctx, kOptionAt, on_error)) return false;
  if (!known) return sc_built(ctx, bld_fi_578(ctx, nullptr, on_error));
  if (!sc_check_storage_kind(ctx, f)) return false;
  f.clear_start_open_check();
  if (!f.save(p)) return sc_report(ctx, kMsgIfExist);
  const FileTarget target = f.target();
  return sc_built(ctx, bld_fi_578(ctx, &target, on_error));
}

}  // namespace vorn
