/*
 * Turns one parsed seed block into the bytes of one record, with the target's layout deciding
 * where each value goes and in what form. A name passes through resolve, which yields a field
 * placed within the whole record, and its value through put_value, which calls parse_int for
 * numbers. These helpers return an error text, empty on success, and build_image and
 * check_defaults add the source path and line to it. A caller takes the defaults out of the header
 * with header_defaults and passes them on in the ImageRequest, so that they are gathered ahead of
 * each block's own fields.
 */
#include "vornseed/seed_image.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace vorn::seed {

namespace {

// Blanks every text field of a layout placed at `base` in the image, and
// those of the blocks nested in its fields.
void blank_texts(uint8_t* image, uint32_t base, const RecordLayout& layout) {
  for (const FieldLayout& f : layout.fields) {
    if (f.kind == FieldKind::text) std::memset(image + base + f.offset, ' ', f.span());
    // Offsets in a nested layout count from the start of its block, so the recursion carries the
    // block's own place along as the new base.
    if (const RecordLayout* inner = nested_layout(layout, f)) blank_texts(image, base + f.offset, *inner);
  }
}

// A field of the key block a record starts with (the image key of ROW,
// ITEM and CHR), named without the block's name. False when there is none.
bool key_block_field(const RecordLayout& rec, std::string_view name, FieldLayout& out) {
  for (const FieldLayout& f : rec.fields) {
    // Fields that are no key block give a null inner layout and are passed over; the first key
    // block that knows the name decides.
    const RecordLayout* inner = is_key_block(rec, f) ? nested_layout(rec, f) : nullptr;
    if (const FieldLayout* g = inner ? inner->find(name) : nullptr) {
      out = nested(f, *g);
      return true;
    }
  }
  return false;
}

// The field a name stands for: "name", "name[i]", "block.name" or
// "block.name[i]", or a field of the record's key block by its own name.
// Empty text on success.
std::string resolve(const RecordLayout& rec, std::string_view name, FieldLayout& out) {
  bool indexed = false;
  uint32_t index = 0;
  // The index is cut off first, so that the rest can be read as a plain or dotted name. For
  // "tab[12]" the bracket is at 3 and the length is 7, which leaves 7 - 3 - 2 = 2 digits, "12".
  if (!name.empty() && name.back() == ']') {
    const size_t open = name.rfind('[');
    if (open == std::string_view::npos) return "\"" + std::string(name) + "\" has a \"]\" without \"[\"";
    const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The end check refuses trailing characters, as in "tab[1x]", which from_chars alone would
    // accept as 1.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
      return "the index of \"" + std::string(name) + "\" is not a number";
    indexed = true;
    name = name.substr(0, open);
  }
  const size_t dot = name.find('.');
  // Without a dot, the position is npos and substr yields the whole name.
  const std::string_view outer = name.substr(0, dot);
  const FieldLayout* f = rec.find(outer);
  FieldLayout field{};
  if (f) {
    field = *f;
  } else if (dot != std::string_view::npos || !key_block_field(rec, outer, field)) {
    return "\"" + std::string(outer) + "\" is not a field of " + std::string(rec.name) + " records";
  }
  if (f && dot != std::string_view::npos) {
    const RecordLayout* inner = nested_layout(rec, field);
    if (!inner) return "\"" + std::string(outer) + "\" is not a block of named fields";
    const std::string_view rest = name.substr(dot + 1);
    const FieldLayout* g = inner->find(rest);
    if (!g) return "\"" + std::string(rest) + "\" is not a field of a " + std::string(inner->name) + " block";
    field = nested(field, *g);
  }
  // Indexes count from 0: a field of 4 elements takes 0 to 3. Without an index the whole array is
  // meant, and put_value fills it from its first element.
  if (indexed) {
    if (field.count == 1) return "\"" + std::string(name) + "\" is not an array";
    if (index >= field.count)
      return "index " + std::to_string(index) + " is past the end of \"" + std::string(name) + "\" (" +
             std::to_string(field.count) + " elements)";
    field = field.at(index);
  }
  out = field;
  return {};
}

// Parses a decimal or 0x hexadecimal integer that must fit the field, or a
// character in single quotes ('1'), which stands for its code: the hot-key
// character of a child reads as the key it is.
std::string parse_int(std::string_view t, const FieldLayout& f, uint64_t& out) {
  // The code is taken as an unsigned byte, so a character above 127 does not turn into a large
  // 64-bit number by sign extension.
  if (t.size() == 3 && t.front() == '\'' && t.back() == '\'') {
    if (f.length != 1) return "a character in quotes fits only a field of one byte";
    out = static_cast<uint8_t>(t[1]);
    return {};
  }
  bool neg = false;
  std::string_view digits = t;
  if (!digits.empty() && digits.front() == '-') {
    neg = true;
    digits.remove_prefix(1);
  }
  int base = 10;
  // The sign is already gone here, so "-0x10" reads as -16. A bare "0x" is too short for this
  // branch and fails below, where the decimal parse stops at the "x".
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  // A number too large for 64 bits still has all its digits consumed, so it passes this test and
  // is reported below as not fitting. In that case from_chars leaves v at 0, which is why the
  // range tests look at ec as well as at v.
  if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size())
    return "\"" + std::string(t) + "\" is not a number";
  const unsigned bits = f.length * 8;
  // Shifting a 64-bit one by 64 is undefined in C++, so the full width takes its limit directly.
  const uint64_t umax = bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
  if (f.kind == FieldKind::int_le) {
    const uint64_t pos_max = umax >> 1;
    // The negative side reaches one further than the positive. In one byte, umax is 255 and
    // pos_max 127, so 127 and -128 fit while 128 and -129 do not.
    if (ec == std::errc::result_out_of_range || (!neg && v > pos_max) || (neg && v > pos_max + 1))
      return std::string(t) + " does not fit a signed field of " + std::to_string(f.length) + " bytes";
    // Two's complement cut to the field's width: -2 in one byte gives 0xFE.
    out = neg ? (~v + 1) & umax : v;
    return {};
  }
  if (neg) return "the field takes no negative numbers";
  if (ec == std::errc::result_out_of_range || v > umax)
    return std::string(t) + " does not fit a field of " + std::to_string(f.length) + " bytes";
  out = v;
  return {};
}

// Lays a value into its field. Empty text on success.
std::string put_value(uint8_t* image, const FieldLayout& f, const std::string& v) {
  switch (f.kind) {
    case FieldKind::text:
    case FieldKind::bytes: {
      if (v.size() > f.span())
        return "the value is " + std::to_string(v.size()) + " characters long; the field holds " +
               std::to_string(f.span());
      std::memcpy(image + f.offset, v.data(), v.size());
      // The rest of the field is overwritten too, so a short value leaves nothing behind of a
      // preset or of a value laid earlier. An empty text blanks the field.
      std::memset(image + f.offset + v.size(), f.kind == FieldKind::text ? ' ' : 0, f.span() - v.size());
      return {};
    }
    case FieldKind::uint_le:
    case FieldKind::int_le:
    case FieldKind::uint_be: {
      // One number per element, separated by blanks.
      uint32_t i = 0;
      size_t pos = 0;
      while (true) {
        pos = v.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) break;
        size_t end = v.find_first_of(" \t", pos);
        if (end == std::string::npos) end = v.size();
        if (i == f.count)
          return "more than " + std::to_string(f.count) + (f.count == 1 ? " number" : " numbers") + " given";
        uint64_t n = 0;
        if (std::string e = parse_int(std::string_view(v).substr(pos, end - pos), f, n); !e.empty()) return e;
        // Only the elements given are written; "5 6" for an array of four sets the first two and
        // leaves the others as the image had them.
        put_uint(image, f.at(i++), n);
        pos = end;
      }
      if (i == 0) return "a number is missing";
      return {};
    }
    case FieldKind::packed:
      break;
  }
  return "packed-decimal fields cannot be given in seed sources";
}

// A value gathered for a field but not yet laid. The line is that of the last source line that set
// or extended it, and from_default marks a value that a later line may replace without an error.
struct Pending {
  std::string name;
  FieldLayout field;
  std::string value;
  uint32_t line;
  bool from_default;
};

}  // namespace

std::vector<uint8_t> empty_image(const RecordLayout& layout) {
  std::vector<uint8_t> image(layout.size, 0);
  blank_texts(image.data(), 0, layout);
  return image;
}

std::vector<SeedField> header_defaults(const SeedBlock& header) {
  constexpr std::string_view kPrefix = "default.";
  std::vector<SeedField> out;
  for (const SeedField& f : header.fields) {
    if (f.name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    // The copy keeps the line number and the append mark, which check_defaults needs to place its
    // errors and to refuse "+=".
    SeedField d = f;
    d.name = f.name.substr(kPrefix.size());
    out.push_back(std::move(d));
  }
  return out;
}

bool check_defaults(const ImageRequest& req, std::vector<SeedError>& errors) {
  if (!req.defaults) return true;
  const RecordLayout& layout = *req.target->layout;
  // The values are laid into a scratch image only to learn whether they fit; it is dropped
  // afterwards. Every default is tried, so that one call reports all the wrong ones.
  std::vector<uint8_t> scratch(layout.size, 0);
  bool ok = true;
  for (const SeedField& f : *req.defaults) {
    FieldLayout field{};
    std::string e = f.append ? "a default cannot be extended with \"+=\"" : resolve(layout, f.name, field);
    if (e.empty()) e = put_value(scratch.data(), field, f.value);
    if (!e.empty()) {
      errors.push_back({*req.path, f.line, "default." + f.name + ": " + e});
      ok = false;
    }
  }
  return ok;
}

bool build_image(const ImageRequest& req, const SeedBlock& block, std::vector<uint8_t>& image,
                 std::vector<SeedError>& errors) {
  const RecordLayout& layout = *req.target->layout;
  // The list may already hold errors of other blocks, so success is judged by whether it grew, not
  // by whether it is empty.
  const size_t errors_before = errors.size();
  auto fail = [&](uint32_t line, std::string msg) { errors.push_back({*req.path, line, std::move(msg)}); };

  // Gather the values first: "+=" lines extend the value before it is laid.
  std::vector<Pending> pending;
  // Names are compared as written, so "tab" and "tab[1]" are two entries, both laid in the order
  // they were first seen. With a default "tab = 1 2 3" and "tab[1] = 9" in the block, the record
  // gets 1 9 3. A block's "+=" also extends a default: "AB" and then "CD" give "ABCD".
  auto take = [&](const SeedField& f, bool from_default) {
    for (Pending& p : pending) {
      if (p.name != f.name) continue;
      if (f.append) {
        p.value += f.value;
        p.line = f.line;
      } else if (p.from_default) {
        p = {f.name, p.field, f.value, f.line, from_default};
      } else {
        fail(f.line, "\"" + f.name + "\" is given twice in this record");
      }
      return;
    }
    if (f.append) {
      fail(f.line, "\"" + f.name + " +=\" needs an earlier \"" + f.name + " =\" in the same record");
      return;
    }
    FieldLayout field{};
    if (std::string e = resolve(layout, f.name, field); !e.empty()) {
      fail(f.line, e);
      return;
    }
    pending.push_back({f.name, field, f.value, f.line, from_default});
  };
  if (req.defaults)
    for (const SeedField& f : *req.defaults) take(f, true);
  // The defaults must be taken first: only then can the block replace or extend them.
  for (const SeedField& f : block.fields) take(f, false);

  for (std::string_view r : req.target->required) {
    // By the field, not the name: a key field may be named with its block.
    FieldLayout wanted{};
    resolve(layout, r, wanted);
    bool given = false;
    // The defaults are among the pending values, so a header default also satisfies a required
    // field.
    for (const Pending& p : pending) given = given || (p.field.offset == wanted.offset && p.field.length == wanted.length);
    if (!given) fail(block.line, "this " + std::string(req.target->file) + " record needs \"" + std::string(r) + "\"");
  }

  image.assign(layout.size, 0);
  blank_texts(image.data(), 0, layout);
  // The preset runs on the blanked image and before the given values, so that these win over it.
  if (req.target->preset) req.target->preset(image);
  for (const Pending& p : pending) {
    if (std::string e = put_value(image.data(), p.field, p.value); !e.empty()) fail(p.line, p.name + ": " + e);
  }
  // Stopping only here lets one call report every bad field of the block, and keeps the hooks
  // below from seeing a half-filled image.
  if (errors.size() != errors_before) return false;

  // The conversion needs the value already laid, and the check after it sees the field in its
  // stored form.
  if (req.target->store) {
    if (std::string e = req.target->store(image); !e.empty()) {
      // The block's own line serves when the stored field was not given under that name.
      uint32_t line = block.line;
      for (const Pending& p : pending)
        if (p.name == req.target->stored_field) line = p.line;
      fail(line, std::string(req.target->stored_field) + ": " + e);
      return false;
    }
  }
  if (req.target->check) {
    if (std::string e = req.target->check(image); !e.empty()) {
      fail(block.line, e);
      return false;
    }
  }
  if (req.var_len && !layout.fields.empty()) {
    // Trimming stops at the start of the last field, so the fixed part keeps its length even when
    // it ends in blanks. With the last field at offset 40, "ABC" gives a record of 43 bytes and an
    // all-blank field one of 40.
    const uint32_t floor = layout.fields.back().offset;
    size_t n = image.size();
    while (n > floor && image[n - 1] == ' ') --n;
    image.resize(n);
  }
  return true;
}

}  // namespace vorn::seed
