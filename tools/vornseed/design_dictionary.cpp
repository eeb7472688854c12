#include "vornseed/design_dictionary.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/design_records.h"
#include "core/system_files.h"
#include "vornseed/seed_targets.h"

namespace vorn::seed {

namespace {

using Builder = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);

// A key as a run of bytes: where it starts and ends, its number, whether
// it allows duplicates.
struct KeyRun {
  uint8_t key_no;
  bool dups;
  uint32_t begin, end;
};

struct DesignFile {
  const RecordLayout* layout;
  Builder build;                 // null: keys below
  std::vector<KeyRun> own_keys;  // for a file without a description builder
};

// The design files in the order the dictionary lists them. IMAGE and SORT
// have no description builder of their own; their primary keys are the
// frame key and the image number, and the frame key and the sequence.
const std::vector<DesignFile>& design_files() {
  static const std::vector<DesignFile> files = {
      {&kFile, fd_file, {}},       {&kRecord, fd_record, {}},   {&kField, fd_field, {}},
      {&kDomain, fd_domain, {}},   {&kToken, fd_token, {}},     {&kElement, fd_element, {}},
      {&kInitial, fd_initial, {}}, {&kBitmap, fd_bitmap, {}},   {&kProcess, fd_process, {}},
      {&kFrame, fd_frame, {}},     {&kImage, nullptr, {{0, false, 0, 37}}},
      {&kRow, fd_row, {}},         {&kItem, fd_item, {}},       {&kChr, fd_chr, {}},
      {&kChild, fd_child, {}},     {&kSelect, fd_select, {}},   {&kSort, nullptr, {{0, false, 0, 40}}},
      {&kStmt, fd_stmt, {}},
  };
  return files;
}

constexpr size_t kNameWidth = 22;

std::string upper_words(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string element_name(std::string_view file, std::string_view field) {
  std::string name = std::string(file) + " " + upper_words(field);
  if (name.size() > kNameWidth) name = std::string(file.substr(0, 3)) + " " + upper_words(field);
  if (name.size() > kNameWidth) throw std::logic_error("design field name too long: " + name);
  return name;
}

// One field of the generated dictionary.
struct GenField {
  std::string name;
  std::string domain;  // class 1; the thru element for a group header
  uint32_t offset = 0, end = 0;
  uint32_t occurs = 1;
  bool group = false;
  int key_no = -1;  // -1: not a key
  bool dups = false;
  std::string note;  // a comment line before the block
};

std::string domain_of(const FieldLayout& f) {
  switch (f.kind) {
    case FieldKind::text:
    case FieldKind::bytes:
      return "TEXT " + std::to_string(f.length);
    case FieldKind::uint_le:
      return "NUMBER " + std::to_string(f.length);
    case FieldKind::int_le:
      return "SIGNED " + std::to_string(f.length);
    default:
      throw std::logic_error("no domain for the kind of " + std::string(f.name));
  }
}

// The layout's fields, with fillers over the bytes no field names.
std::vector<GenField> data_fields(const RecordLayout& layout) {
  std::vector<GenField> out;
  uint32_t at = 0;
  const auto filler = [&](uint32_t to) {
    if (to <= at) return;
    GenField g;
    g.name = element_name(layout.name, "bytes " + std::to_string(at));
    g.domain = "TEXT " + std::to_string(to - at);
    g.offset = at;
    g.end = to;
    out.push_back(g);
  };
  for (const FieldLayout& f : layout.fields) {
    filler(f.offset);
    GenField g;
    g.name = element_name(layout.name, f.name);
    g.domain = domain_of(f);
    g.offset = f.offset;
    g.end = f.end();
    g.occurs = f.count;
    out.push_back(g);
    at = f.end();
  }
  filler(layout.size);
  return out;
}

// The keys of a file's description as byte runs; a key with a gap or a
// reordered segment is returned with begin == end and a note.
std::vector<KeyRun> key_runs(const DesignFile& file, std::vector<std::string>& notes) {
  if (!file.build) return file.own_keys;
  FileDescription desc;
  if (!file.build(desc.fd, KeyArray(desc.keys), SegArray(desc.segs), "0AD", "00"))
    throw std::logic_error("design file cannot be described: " + std::string(file.layout->name));
  std::vector<KeyRun> out;
  for (uint8_t k = 0; k < desc.fd.key_count; ++k) {
    const kdb& kd = desc.fd.keys[k];
    KeyRun run{kd.key_no, (kd.flags & kKeyDup) != 0, kd.segs[0].offset, kd.segs[0].offset};
    bool contiguous = true;
    for (uint8_t s = 0; s < kd.seg_count; ++s) {
      contiguous = contiguous && kd.segs[s].offset == run.end;
      run.end = kd.segs[s].offset + kd.segs[s].length;
    }
    if (contiguous) {
      out.push_back(run);
    } else {
      notes.push_back("key " + std::to_string(kd.key_no) + " is left out: its segments do not run without a gap");
    }
  }
  return out;
}

// Places the keys: a key over one field that is no key yet marks that
// field; any other opens a group header before its first field. A key
// that does not start and end on field boundaries, or that would cross a
// group, is left out with a note.
std::vector<GenField> with_keys(const std::string& file, std::vector<GenField> fields, std::vector<KeyRun> keys,
                                std::vector<std::string>& notes) {
  // Longer runs first, so that an outer group comes before an inner one.
  std::stable_sort(keys.begin(), keys.end(), [](const KeyRun& a, const KeyRun& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end - a.begin > b.end - b.begin;
  });
  std::vector<std::pair<size_t, GenField>> headers;  // before field index
  std::vector<std::pair<uint32_t, uint32_t>> groups;
  for (const KeyRun& key : keys) {
    const auto first = std::find_if(fields.begin(), fields.end(), [&](const GenField& f) { return f.offset == key.begin; });
    const auto last = std::find_if(fields.begin(), fields.end(), [&](const GenField& f) { return f.end == key.end; });
    const bool crosses = std::any_of(groups.begin(), groups.end(), [&](const auto& g) {
      return key.begin < g.second && key.end > g.second && key.begin > g.first;
    });
    if (first == fields.end() || last == fields.end() || last < first || crosses) {
      notes.push_back("key " + std::to_string(key.key_no) + " is left out: it does not cover whole fields");
      continue;
    }
    if (first == last && first->key_no < 0) {
      first->key_no = key.key_no;
      first->dups = key.dups;
      continue;
    }
    GenField g;
    g.name = element_name(file, "key " + std::to_string(key.key_no));
    g.domain = last->name;
    g.group = true;
    g.offset = key.begin;
    g.end = key.end;
    g.key_no = key.key_no;
    g.dups = key.dups;
    headers.emplace_back(static_cast<size_t>(first - fields.begin()), g);
    groups.emplace_back(key.begin, key.end);
  }
  std::vector<GenField> out;
  for (size_t i = 0; i < fields.size(); ++i) {
    for (const auto& [at, header] : headers)
      if (at == i) out.push_back(header);
    out.push_back(fields[i]);
  }
  return out;
}

const char* kGeneratedNote =
    "# Generated by \"vornseed --gen-0ad data/dictionaries\" from the record layouts\n"
    "# (src/core/design_records.h) and the design files' keys; do not edit.\n";

std::string no_stamp(const char* field) { return std::string("default.") + field + " = 0xFFFFFFFF 0xFFFFFFFF\n"; }

std::string domains_text(const std::set<std::string>& domains) {
  std::ostringstream s;
  s << "# The domains of the design dictionary: alpha texts of each width, unsigned\n"
       "# and signed binary numbers of each width.\n"
    << kGeneratedNote << "\nfile = DOMAIN\nappl = 0AD\nver = 00\ndefault.key_byte = 0\n"
    << "default.low_op = 255\ndefault.high_op = 255\ndefault.alpha_flag = 1\ndefault.blank_handling = 0\n"
    << no_stamp("stamp_56") << no_stamp("stamp_64") << no_stamp("compile_stamp");
  for (const std::string& d : domains) {
    s << "\nname = " << d << "\n";
    const uint32_t width = static_cast<uint32_t>(std::stoul(d.substr(d.rfind(' ') + 1)));
    if (d.rfind("TEXT ", 0) == 0) {
      s << "category = 4\nstorage_kind = 1\nlength = " << width << "\n";
      continue;
    }
    // The mask's digits give the binary width: 2 digits fit a byte, 4 two
    // bytes, 10 a word.
    const std::string digits(width == 1 ? 2 : width == 2 ? 4 : 10, '9');
    s << "category = 1\nstorage_kind = 1\nedit_mask = " << (d.rfind("SIGNED ", 0) == 0 ? "-" : "") << digits << "\n";
  }
  return s.str();
}

}  // namespace

std::map<std::string, std::string> generate_design_dictionary() {
  std::ostringstream records, fields;
  std::set<std::string> domains;
  records << "# The design files, each described by the fields of 0ad-fields.rec.\n"
          << kGeneratedNote << "\nfile = RECORD\nappl = 0AD\nver = 00\ndefault.storage_kind = 1\ndefault.org = 3\n"
          << "default.own_control_class = 0\n"
          << no_stamp("area_stamp") << no_stamp("compile_stamp") << no_stamp("struct_stamp");
  fields << "# The fields of the design files, in the order of their bytes.\n"
         << kGeneratedNote << "\nfile = FIELD\nappl = 0AD\nver = 00\ndefault.work_field = 0\ndefault.elem_class = 1\n"
         << "default.key_kind = 255\ndefault.key_no = 255\ndefault.low_op = 255\ndefault.high_op = 255\n"
         << "default.domain_key = 0\n" << no_stamp("compile_stamp");
  uint32_t file_no = 0;
  for (const DesignFile& file : design_files()) {
    ++file_no;
    const std::string name(file.layout->name);
    FileDescription desc;
    const bool var_len = file.build && file.build(desc.fd, KeyArray(desc.keys), SegArray(desc.segs), "0AD", "00") &&
                         desc.fd.var_len != 0;
    records << "\nname = " << name << "\n";
    if (var_len) records << "var_len = 1\n";

    std::vector<std::string> notes;
    const std::vector<KeyRun> keys = key_runs(file, notes);
    const std::vector<GenField> list = with_keys(name, data_fields(*file.layout), keys, notes);
    fields << "\n# ---- " << name << ": " << file.layout->size << " bytes" << (var_len ? " at most" : "") << " ----\n";
    for (const std::string& n : notes) fields << "# " << name << " " << n << "\n";
    uint32_t elem_no = 0;
    for (const GenField& f : list) {
      ++elem_no;
      fields << "\n# " << (f.group ? "key group over " : "") << "bytes " << f.offset << "-" << f.end - 1 << "\n"
             << "name = " << f.name << "\n";
      if (f.group) fields << "elem_class = 2\n";
      else domains.insert(f.domain);
      fields << "ref_name = " << f.domain << "\n";
      if (f.occurs > 1) fields << "occurs = " << f.occurs << "\n";
      fields << "file_name = " << name << "\nelem_no = " << elem_no << "\nidentity = " << file_no << " " << elem_no
             << "\n";
      if (f.key_no >= 0)
        fields << "key_kind = " << f.key_no << "\nkey_no = " << f.key_no << "\ndups = " << (f.dups ? "1" : "0")
               << "\n";
    }
  }
  return {{"0ad-domains.rec", domains_text(domains)},
          {"0ad-records.rec", records.str()},
          {"0ad-fields.rec", fields.str()}};
}

}  // namespace vorn::seed
