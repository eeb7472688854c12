/*
 * Merges a FIELD record and its DOMAIN record into one compiled element. The field's bytes go in
 * first, the domain-type compile works on top of them, and label, headings, lookup and codes left
 * blank are then filled from the domain; masks, ranges and the null value come from the domain
 * regardless. The helpers all write the same buffer, so order matters: the label must be settled
 * before the headings that may be built from it. The range check comes last, on the merged
 * element.
 */
#include "dictionary/compiled_element.h"

#include <cstring>

#include "core/control_block.h"
#include "core/design_records.h"
#include "dictionary/dictionary_context.h"
#include "dictionary/domain_compile.h"

namespace vorn {

namespace {

// These bytes are taken over as they lie, so FIELD and the element must agree on their layout up
// to here.
constexpr size_t kFieldPart = 300;

// Copies src's bytes of the field named in both layouts.
void copy_field(uint8_t* to, const RecordLayout& to_layout, const char* to_name, const uint8_t* from,
                const RecordLayout& from_layout, const char* from_name) {
  const FieldLayout& t = to_layout.field(to_name);
  const FieldLayout& f = from_layout.field(from_name);
  // The shorter span decides: a longer source is cut, and a shorter one leaves the rest of the
  // target as it was.
  std::memcpy(to + t.offset, from + f.offset, t.span() < f.span() ? t.span() : f.span());
}

bool field_blank(const uint8_t* rec, const FieldLayout& f) { return is_blank(rec + f.offset, f.span()); }

// A field's text when it is not blank, else the domain's.
void own_or_domain(uint8_t* delem, const char* name, const uint8_t* domain, const char* domain_name) {
  if (field_blank(delem, kDelem.field(name))) copy_field(delem, kDelem, name, domain, kDomain, domain_name);
}

void fill_label(uint8_t* delem, const uint8_t* domain) {
  own_or_domain(delem, "label", domain, "label");
  const FieldLayout& label = kDelem.field("label");
  // Still blank only when the domain had no label either; the element's name then stands in,
  // padded with blanks.
  if (!field_blank(delem, label)) return;
  std::memset(delem + label.offset, ' ', label.length);
  std::memcpy(delem + label.offset, delem + kDelem.field("name").offset, kDelem.field("name").length);
}

// The lookup is taken whole from the domain when the field's is all blank.
void fill_lookup(uint8_t* delem, const uint8_t* domain) {
  // The fields from lookup_appl to lookup_field are moved as one block, so the domain must lay
  // them out alike. One non-blank byte in the block keeps the field's whole lookup.
  const uint32_t from = kDelem.field("lookup_appl").offset, to = kDelem.field("lookup_field").end();
  if (!is_blank(delem + from, to - from)) return;
  const uint32_t d = kDomain.field("lookup_appl").offset;
  std::memcpy(delem + from, domain + d, to - from);
}

void fill_codes(uint8_t* delem, const uint8_t* domain) {
  const FieldLayout& codes = kDelem.field("codes");
  // Each code is decided by itself: a field may set one and take the others from the domain.
  for (uint32_t i = 0; i < codes.count; ++i) {
    const FieldLayout own = codes.at(i);
    if (is_blank(delem + own.offset, own.length))
      std::memcpy(delem + own.offset, domain + kDomain.field("codes").at(i).offset, own.length);
  }
}

}  // namespace

void fill_headings(uint8_t* delem, const uint8_t* domain, char fill_char) {
  const FieldLayout& h1 = kDelem.field("heading_1");
  const FieldLayout& h2 = kDelem.field("heading_2");
  // One filled heading is enough to keep both as they are, the other staying blank.
  if (!field_blank(delem, h1) || !field_blank(delem, h2)) return;
  copy_field(delem, kDelem, "heading_1", domain, kDomain, "heading_1");
  copy_field(delem, kDelem, "heading_2", domain, kDomain, "heading_2");
  if (!field_blank(delem, h1) || !field_blank(delem, h2)) return;
  std::memset(delem + h1.offset, ' ', h1.length);
  const FieldLayout& label = kDelem.field("label");
  std::memcpy(delem + h2.offset, delem + label.offset, h2.length);
  size_t end = trimmed_length(delem + h2.offset, h2.length);
  // A 12-character label gets the fill character at index 12. A label of 30 gives end 30, one past
  // the heading, so it is stepped back to 29.
  if (end == h2.length) --end;
  delem[h2.offset + end] = static_cast<uint8_t>(fill_char);
}

bool dd_bld_delem(dd_ctx& ctx, const uint8_t* domain, const uint8_t* field, uint8_t* delem) {
  std::memset(delem, 0, kDelem.size);
  std::memcpy(delem, field, kFieldPart);
  const FieldLayout& occurs = kDelem.field("occurs");
  if (get_uint(delem, occurs) < 2) put_uint(delem, occurs, 1);
  delem[kDelem.field("signed").offset] = '0';
  delem[kDelem.field("pad_char").offset] = ' ';
  copy_field(delem, kDelem, "edit_mask", domain, kDomain, "edit_mask");

  bool ok = dd_cmpl_dom_type(ctx, delem, domain);

  own_or_domain(delem, "option_char", domain, "option_char");
  put_uint(delem, kDelem.field("offset"), 0);
  fill_label(delem, domain);
  fill_headings(delem, domain, ctl.fill_char);
  fill_lookup(delem, domain);
  fill_codes(delem, domain);

  // Must come before the next step, which tests what the element holds and takes the domain's
  // value only if that is blank.
  copy_field(delem, kDelem, "initial_value", field, kField, "initial_value");
  own_or_domain(delem, "initial_value", domain, "initial_value");
  copy_field(delem, kDelem, "null_value", domain, kDomain, "null_value");
  copy_field(delem, kDelem, "display_mask", domain, kDomain, "display_mask");
  copy_field(delem, kDelem, "dom_low_op", domain, kDomain, "low_op");
  copy_field(delem, kDelem, "dom_high_op", domain, kDomain, "high_op");
  copy_field(delem, kDelem, "dom_low_range", domain, kDomain, "low_range");
  copy_field(delem, kDelem, "dom_high_range", domain, kDomain, "high_range");
  copy_field(delem, kDelem, "alpha_subkind", domain, kDomain, "alpha_subkind");
  copy_field(delem, kDelem, "blank_handling", domain, kDomain, "blank_handling");
  copy_field(delem, kDelem, "field_byte_529", field, kField, "byte_529");
  copy_field(delem, kDelem, "field_byte_525", field, kField, "byte_525");
  copy_field(delem, kDelem, "field_byte_531", field, kField, "byte_531");
  put_uint(delem, kDelem.field("fld_no"), 0);

  // With 255 in both operators no range is checked; one other value is enough to run the check.
  if (get_uint(delem, kDelem.field("low_op")) == 255 && get_uint(delem, kDelem.field("high_op")) == 255) return ok;
  // The check stands left of the && so that it runs even when the domain part has failed.
  return vfy_fld_rng(ctx, field, domain, delem) && ok;
}

}  // namespace vorn
