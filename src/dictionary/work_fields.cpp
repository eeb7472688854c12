/*
 * Recompiles the work fields whose element is missing or out of date, in two passes. A scan of the
 * FIELD file compares each field's stamp with its element's and hands the stale ones to
 * dd_cmpl_work, which puts the new element into ctx.melem and the new stamp and area code into the
 * field. Only when no such compile has failed does dd_write_elems carry the collected records into
 * the ELEMENT file in place of the old ones.
 */
#include "dictionary/work_fields.h"

#include <cstring>

#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/area_codes.h"
#include "dictionary/compiled_element.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/domain_compile.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

const FieldLayout& F(const char* name) { return kField.field(name); }
// These offsets are applied to kDelem records and to stored kElement records alike, so both
// layouts must agree on the fields used here.
const FieldLayout& E(const char* name) { return kDelem.field(name); }

using Field = uint8_t[kField.size];

// The last argument reads the record held, ready for dd_rewrite; a caller that gives up before
// that has to call dd_release.
uint32_t read_field(dd_ctx& ctx, const uint8_t* name22, Field out) {
  return dd_read(ctx.field, 0, name22, 22, out, kField.size, true);
}

// The area code a work field keeps: its element's owner number while the
// element exists; a field whose name changed keeps the code its FIELD
// record holds from its last compile. Sets *up_to_date when the element is
// as new as the field.
bool kept_area_code(dd_ctx& ctx, const uint8_t* field, uint32_t* code, bool* up_to_date) {
  uint8_t element[kElement.size];
  const uint32_t status = dd_read(ctx.element, 0, field + F("name").offset, 22, element, sizeof element, false);
  *up_to_date = false;
  if (status == kFmKeyNotFound) {
    *code = static_cast<uint32_t>(get_uint(field, F("area_code")));
    return true;
  }
  if (status) {
    err_report(status, "Bad element read", "DD2", __LINE__);
    return false;
  }
  // A field without a stamp is stale whatever the element holds, since two unset stamps would
  // otherwise compare equal.
  const uint32_t stamp = F("compile_stamp").offset;
  *up_to_date = !stamp_is_none(field, stamp) && std::memcmp(field + stamp, element + E("compile_stamp").offset, 8) == 0;
  *code = static_cast<uint32_t>(get_uint(element, E("area_code")));
  return true;
}

}  // namespace

void dd_cmpl_work_flds(dd_ctx& ctx) {
  const uint8_t work_flag = '1';
  bool failed = false;
  dd_scan(ctx.field, 1, &work_flag, 1, kField.size, false, "bad field constraint", [&](const ScannedRecord& r) {
    uint32_t code = 0;
    bool up_to_date = false;
    if (!kept_area_code(ctx, r.bytes, &code, &up_to_date)) return true;
    // After the first failure the scan runs on but compiles nothing more.
    if (!up_to_date && !failed) failed = !dd_cmpl_work(ctx, r.bytes, code);
    return true;
  });
  if (!failed) dd_write_elems(ctx);
}

bool dd_cmpl_work(dd_ctx& ctx, const uint8_t* scanned, uint32_t area_code) {
  Field field;
  // The name stays in the scan's record and is used to the end, so that buffer must survive the
  // reads of ctx.field below.
  const uint8_t* name = scanned + F("name").offset;
  if (const uint32_t status = read_field(ctx, name, field)) {
    err_report(status, "Bad fld read", "DD2", __LINE__);
    return false;
  }
  dd_trace(ctx, 0, name, 22, "work field");
  uint8_t domain[kDomain.size];
  if (!dd_get_dom(ctx, field, domain)) {
    dd_release(ctx.field);
    return false;
  }
  // The domain's compile may have rewritten the field (its stamp).
  if (get_uint(field, F("elem_class")) == 1) {
    if (const uint32_t status = read_field(ctx, name, field)) {
      err_report(status, "Bad fld read", "DD2", __LINE__);
      return false;
    }
  }
  // Set before dd_bld_delem runs on the field, as nothing later here stamps the element, and
  // kept_area_code takes the two as current only when their stamps are equal.
  put_stamp_now(field, F("compile_stamp").offset);
  uint8_t delem[kDelem.size];
  if (!dd_bld_delem(ctx, domain, field, delem)) {
    dd_release(ctx.field);
    return false;
  }
  uint32_t code = area_code;
  std::memset(delem + E("file_name").offset, ' ', E("file_name").length);
  put_uint(delem, E("elem_no"), 0);
  // proc_ano gets the code by address and may change it, so the element and the field take it only
  // afterwards.
  if (!proc_ano(ctx, &code, get_uint(field, F("class_row")), get_uint(field, F("class_col")), kAreaWorkField, name,
                field + F("identity").offset)) {
    dd_release(ctx.field);
    return false;
  }
  put_uint(delem, E("area_code"), code);
  if (const uint32_t status = dd_write(ctx.melem, delem, kDelem.size)) {
    err_report(status, "bad melem write", "DD2", __LINE__);
    dd_release(ctx.field);
    return false;
  }
  put_uint(field, F("area_code"), code);
  // The field is rewritten only once its element is in ctx.melem. If a later field fails, the new
  // stamp differs from the old element's and the next run compiles this field again.
  if (const uint32_t status = dd_rewrite(ctx.field, field, kField.size)) {
    err_report(status, "Bad fld rewrite ", "DD2", __LINE__);
    return false;
  }
  return true;
}

bool dd_write_elems(dd_ctx& ctx) {
  bool ok = true;
  const uint32_t end = dd_scan(ctx.melem, 0, nullptr, 0, kDelem.size, false, "Bad melem start ",
                               [&](const ScannedRecord& r) {
                                 uint8_t old[kElement.size];
                                 uint32_t status = dd_read(ctx.element, 0, r.bytes + E("name").offset, 22, old,
                                                           sizeof old, true);
                                 // A renamed element is not found by its new name; its identity,
                                 // through index 4, still finds the old record, which must go
                                 // before the new one is written.
                                 if (status == kFmKeyNotFound)
                                   status = dd_read(ctx.element, 4, r.bytes + E("identity").offset, 8, old,
                                                    sizeof old, true);
                                 if (status == 0) dd_delete_held(ctx.element);
                                 if ((status = dd_write(ctx.element, r.bytes, kElement.size))) {
                                   err_report(status, "bad element write", "DD2", __LINE__);
                                   ok = false;
                                 }
                                 // A failed write does not end the scan: the remaining elements
                                 // are still carried over, and only the result tells of it.
                                 return true;
                               });
  if (end != kFmNotFound && end != 0) ok = false;
  return ok;
}

}  // namespace vorn
