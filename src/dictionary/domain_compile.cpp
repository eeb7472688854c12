// Finding and compiling domains: dd_get_dom, dd_cmpl_dom, dd_cmpl_all_doms,
// and the borrowing of a domain from another application.
#include "dictionary/domain_compile.h"

#include <cstring>

#include "core/design_records.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/system_records.h"
#include "dictionary/dictionary_compile.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

using Domain = uint8_t[kDomain.size];

const FieldLayout& M(const char* name) { return kDomain.field(name); }
const FieldLayout& F(const char* name) { return kField.field(name); }

const uint8_t* domain_name(const uint8_t* domain) { return domain + M("name").offset; }
uint8_t category(const uint8_t* domain) { return static_cast<uint8_t>(get_uint(domain, M("category"))); }

// A name of up to 22 characters as the log's object name.
std::array<uint8_t, 22> object_name(const uint8_t* text, size_t length) {
  std::array<uint8_t, 22> name;
  name.fill(' ');
  std::memcpy(name.data(), text, length);
  return name;
}

// What a borrowed domain takes from its source: {offset, length}.
struct Span {
  uint16_t offset, length;
};
constexpr Span kBorrowedSpans[] = {
    {80, 2},    // designed length
    {85, 1},    // storage kind
    {23, 30},   // label
    {207, 60},  // both headings
    {86, 120},  // edit and display masks
    {399, 93},  // initial and null values
    {492, 1},   // alpha option
    {494, 4},   // justification, alpha flag, pad character, blank handling
    {304, 62},  // range operators and texts
    {501, 3},
    {505, 6},
    {512, 8},   // the words at 512 and 516
    {520, 7},
    {533, 30},
    {576, 8},   // the values at 576, 580 and 582
};
constexpr Span kKeyDependentSpan{500, 1};  // taken when the key byte is not "0"

// What a merge of the source into an uncompiled borrowed domain keeps of
// the local record.
constexpr Span kMergeKeeps[] = {
    {0, 23},    // key byte and name
    {56, 16},   // the words at 56 to 71
    {82, 1},    // designed category
    {279, 25},  // source application and name
    {500, 1}, {527, 2}, {529, 1}, {530, 1}, {532, 1}, {563, 2}, {565, 3}, {568, 4}, {572, 4}, {581, 1},
};

void copy_spans(uint8_t* to, const uint8_t* from, std::span<const Span> spans) {
  for (const Span& s : spans) std::memcpy(to + s.offset, from + s.offset, s.length);
}

// ---- the dependants of a changed domain ----

void invalidate_file(dd_ctx& ctx, const uint8_t* file_name) {
  uint8_t file[kFile.size];
  uint32_t status = dd_read(ctx.file, 0, file_name, 8, file, sizeof file, true);
  if (status) return;  // a file never compiled has no stamp to lose
  const uint32_t stamp = kFile.field("compile_stamp").offset;
  if (stamp_is_none(file, stamp)) {
    dd_release(ctx.file);
    return;
  }
  put_no_stamp(file, stamp);
  if ((status = dd_rewrite(ctx.file, file, sizeof file))) err_report(status, "bad file open", "DD2", __LINE__);
}

// Every file and work field compiled with the domain's old definition must
// be compiled again: files lose their compile stamp, work fields theirs.
void invalidate_users(dd_ctx& ctx, const uint8_t* domain) {
  const auto prefix = byte_and_name(1, domain_name(domain));
  dd_scan(ctx.field, 4, prefix.data(), prefix.size(), kField.size, true, "bad fld constraint",
          [&](const ScannedRecord& r) {
            uint8_t* field = r.bytes;
            if (field[F("domain_key").offset] != domain[M("key_byte").offset]) {
              dd_release(r.through);
            } else if (field[F("work_field").offset] != '1') {
              dd_release(r.through);
              invalidate_file(ctx, field + F("file_name").offset);
            } else {
              put_no_stamp(field, F("compile_stamp").offset);
              if (const uint32_t status = dd_rewrite(r.through, field, r.length))
                err_report(status, "Bad fld rewrite ", "DD2", __LINE__);
            }
            return true;
          });
}

// ---- borrowed domains ----

enum class Source { found, keep_as_is, failed };

// Reads the APPL record of the source application; a missing one is
// allowed for a system application.
Source check_source_appl(dd_ctx& ctx, const uint8_t* domain, bool domain_compiled_before) {
  const uint8_t* source_appl = domain + M("source_appl").offset;
  SysFileDesc desc;
  fd_appl(desc.fd, KeyArray(desc.keys), SegArray(desc.segs));
  uint32_t status = 0;
  arb* appl = dd_open_fi(ctx, desc, &status);
  if (!appl) {
    err_report(status, "Open APPL file ", "DD2", __LINE__);
    return Source::failed;
  }
  uint8_t key[5];
  std::memcpy(key, source_appl, 3);
  std::memcpy(key + 3, ctx.ver, 2);
  uint8_t record[kAppl.size];
  status = dd_read(appl, 0, key, sizeof key, record, sizeof record, false);
  if (status == 0 || mc_is_sys_ap(std::string_view(reinterpret_cast<const char*>(source_appl), 3)))
    return Source::found;
  if (status != kFmKeyNotFound) {
    err_report(status, "Read Ap file ", "DD2", __LINE__);
    return Source::failed;
  }
  if (domain_compiled_before) return Source::keep_as_is;
  dd_msg(ctx, 100730, kMsgLevelDomain, domain_name(domain));
  return Source::failed;
}

// Finds the source domain of a borrowed one (checks in order: not the own
// application, the source application, its DOMAIN file, the source domain,
// not itself borrowed). With own_appl_fatal clear, naming the own
// application is logged and the search goes on.
Source find_source(dd_ctx& ctx, const uint8_t* domain, bool own_appl_fatal, uint8_t* source) {
  const uint8_t* source_appl = domain + M("source_appl").offset;
  if (std::memcmp(source_appl, ctx.appl, 3) == 0) {
    dd_msg(ctx, 100540, kMsgLevelDomain, object_name(source_appl, 3).data());
    if (own_appl_fatal) return Source::failed;
  }
  const Source appl = check_source_appl(ctx, domain, !stamp_is_none(domain, M("compile_stamp").offset));
  if (appl != Source::found) return appl;
  uint32_t status = 0;
  arb* file = dd_open_design(ctx, fd_domain, std::string_view(reinterpret_cast<const char*>(source_appl), 3),
                             ctx.ver_view(), false, &status);
  if (!file) {
    dd_msg(ctx, status, kMsgLevelDomain, domain_name(domain));
    return Source::failed;
  }
  const uint8_t* source_name = domain + M("source_name").offset;
  status = dd_read(file, 1, source_name, 22, source, kDomain.size, false);
  if (status == kFmKeyNotFound) {
    dd_msg(ctx, 100740, kMsgLevelDomain, source_name);
    return Source::failed;
  }
  if (status == kFmLocked) {
    dd_msg(ctx, kFmLocked, kMsgLevelDomain, source_name);
    return Source::failed;
  }
  if (status) {
    err_report(status, "Read domain file ", "DD2", __LINE__);
    return Source::failed;
  }
  if (category(source) == 0) {
    dd_msg(ctx, 100190, kMsgLevelDomain, domain_name(domain));
    return Source::failed;
  }
  return Source::found;
}

// Replaces the local tokens of the domain by copies of the source's.
bool copy_tokens(dd_ctx& ctx, const uint8_t* domain, const uint8_t* source) {
  const std::string_view source_appl(reinterpret_cast<const char*>(domain + M("source_appl").offset), 3);
  uint32_t status = 0;
  arb* from = dd_open_design(ctx, fd_token, source_appl, ctx.ver_view(), false, &status);
  if (!from) {
    if (status == kFmFileNotFound) return true;
    err_report(status, "Bad TOKEN open ", "DD2", __LINE__);
    return false;
  }
  if (!ctx.token && !(ctx.token = dd_open_design(ctx, fd_token, ctx.appl_view(), ctx.ver_view(), true, &status))) {
    err_report(status, "Bad TOKEN open ", "DD2", __LINE__);
    return false;
  }
  const auto local = byte_and_name(0, domain_name(domain));
  dd_scan(ctx.token, 0, local.data(), local.size(), kToken.size, true, "Bad token attach ",
          [&](const ScannedRecord& r) {
            if (const uint32_t s = dd_delete_held(r.through)) err_report(s, "Bad del ", "DD2", __LINE__);
            return true;
          });
  bool ok = true;
  const auto remote = byte_and_name(0, domain_name(source));
  dd_scan(from, 0, remote.data(), remote.size(), kToken.size, false, "Bad token attach ",
          [&](const ScannedRecord& r) {
            uint8_t token[kToken.size];
            std::memcpy(token, r.bytes, sizeof token);
            std::memcpy(token + kToken.field("domain").offset, domain_name(domain), 22);
            if (const uint32_t s = dd_write(ctx.token, token, sizeof token)) {
              err_report(s, "Bad write ", "DD2", __LINE__);
              ok = false;
            }
            return ok;
          });
  return ok;
}

// Takes the source's definition into a borrowed domain being compiled.
Source borrow(dd_ctx& ctx, uint8_t* domain) {
  Domain source;
  const Source found = find_source(ctx, domain, true, source);
  if (found != Source::found) return found;
  copy_spans(domain, source, kBorrowedSpans);
  if (domain[M("key_byte").offset] != '0') copy_spans(domain, source, std::span(&kKeyDependentSpan, 1));
  put_uint(domain, M("eff_category"), category(source));
  if (category(source) == 4 && !copy_tokens(ctx, domain, source)) return Source::failed;
  std::memcpy(domain + M("compile_stamp").offset, source + M("compile_stamp").offset, 8);
  return Source::found;
}

bool compile_domain(dd_ctx& ctx, uint8_t* domain, arb* held_through) {
  dd_trace(ctx, 3, domain_name(domain), 22, "domain");
  invalidate_users(ctx, domain);
  if (category(domain) == 0) {
    const Source s = borrow(ctx, domain);
    if (s == Source::failed) {
      dd_release(held_through);
      return false;
    }
  } else {
    put_uint(domain, M("eff_category"), category(domain));
    put_stamp_now(domain, M("compile_stamp").offset);
  }
  if (const uint32_t status = dd_rewrite(held_through, domain, kDomain.size)) {
    err_report(status, "bad dom rewrite", "DD2", __LINE__);
    return false;
  }
  return true;
}

bool used_by_fields(dd_ctx& ctx, const uint8_t* domain) {
  const auto prefix = byte_and_name(1, domain_name(domain));
  bool used = false;
  dd_scan(ctx.field, 4, prefix.data(), prefix.size(), kField.size, false, "bad fld constraint",
          [&](const ScannedRecord&) {
            used = true;
            return false;
          });
  return used;
}

// Brings an uncompiled borrowed domain's copy of its source up to date;
// it stays uncompiled (its fields compile it).
void refresh_borrowed(dd_ctx& ctx, uint8_t* domain, arb* held_through) {
  Domain source;
  if (find_source(ctx, domain, false, source) != Source::found) {
    dd_release(held_through);
    return;
  }
  Domain merged;
  std::memcpy(merged, source, sizeof merged);
  copy_spans(merged, domain, kMergeKeeps);
  if (std::memcmp(merged, domain, sizeof merged) == 0) {
    dd_release(held_through);
    return;
  }
  put_no_stamp(merged, M("compile_stamp").offset);
  if (const uint32_t status = dd_rewrite(held_through, merged, sizeof merged))
    err_report(status, "bad dom rewrite", "DD2", __LINE__);
}

}  // namespace

bool dd_cmpl_dom(dd_ctx& ctx, uint8_t* domain) { return compile_domain(ctx, domain, ctx.domain); }

bool dd_get_dom(dd_ctx& ctx, const uint8_t* field, uint8_t* domain) {
  uint8_t key[23];
  key[0] = field[F("domain_key").offset];
  std::memcpy(key + 1, field + F("ref_name").offset, 22);
  const uint32_t status = dd_read(ctx.domain, 0, key, sizeof key, domain, kDomain.size, true);
  if (status == kFmKeyNotFound) {
    dd_msg(ctx, 100230, kMsgLevelField, field + F("name").offset);
    return false;
  }
  if (status == kFmLocked) {
    dd_msg(ctx, kFmLocked, kMsgLevelDomain, key + 1);
    return false;
  }
  if (status) {
    err_report(status, "Read domain file", "DD2", __LINE__);
    return false;
  }
  if (!stamp_is_none(domain, M("compile_stamp").offset)) {
    dd_release(ctx.domain);
    return true;
  }
  return dd_cmpl_dom(ctx, domain);
}

void dd_cmpl_all_doms(dd_ctx& ctx) {
  dd_scan(ctx.domain, 0, nullptr, 0, kDomain.size, true, "bad dom constraint", [&](const ScannedRecord& r) {
    uint8_t* domain = r.bytes;
    if (!stamp_is_none(domain, M("compile_stamp").offset)) {
      if (const uint32_t s = dd_release(r.through)) err_report(s, "Bad release ", "DD2", __LINE__);
    } else if (category(domain) != 0) {
      // A domain that fields use is compiled with them.
      if (used_by_fields(ctx, domain)) dd_release(r.through);
      else compile_domain(ctx, domain, r.through);
    } else {
      refresh_borrowed(ctx, domain, r.through);
    }
    return true;
  });
}

}  // namespace vorn
