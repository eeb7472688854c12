#include "vornseed/seed_data_files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "compiler/context/compile_context.h"
#include "compiler/instructions/compiled_element.h"
#include "compiler/statements/operands.h"
#include "conversions/conversion_block.h"
#include "core/design_records.h"
#include "core/file_description.h"
#include "core/system_records.h"
#include "dictionary/file_descriptions.h"
#include "vornseed/seed_targets.h"
#include "vornseed/seed_text.h"

namespace vorn::seed {

namespace {

constexpr uint8_t kElemGroup = 2, kElemHeader = 3;
constexpr uint16_t kNativeDriver = 1, kSqlDriver = 4;  // SYSDIR fms_code
constexpr uint8_t kInitialForm = 1;  // INITIAL kind: the record's initial form (2: its null form)

using Record = std::vector<uint8_t>;

struct DataHeader {
  std::string db, appl, ver, name;  // blank-padded to 3, 3, 2 and 8
  uint32_t line = 0;
  std::string label() const { return trimmed(name) + " (" + appl + " " + ver + " in " + db + ")"; }
};

// The header's four names, each a code of the data root's paths.
bool read_header(const SeedSource& src, DataHeader& h, std::vector<SeedError>& errors) {
  struct Part {
    const char* name;
    size_t width;
    std::string* value;
  };
  const Part parts[] = {{"db", 3, &h.db}, {"appl", 3, &h.appl}, {"ver", 2, &h.ver}, {"name", 8, &h.name}};
  h.line = src.header.line;
  bool ok = true;
  std::set<std::string> given;
  for (const SeedField& f : src.header.fields) {
    if (f.name == "file") continue;
    const auto part = std::find_if(std::begin(parts), std::end(parts), [&](const Part& p) { return f.name == p.name; });
    if (part == std::end(parts)) {
      errors.push_back({src.path, f.line, "the header of this DATA source takes no \"" + f.name + "\""});
      ok = false;
      continue;
    }
    if (!given.insert(f.name).second) {
      errors.push_back({src.path, f.line, "the header gives \"" + f.name + "\" twice"});
      ok = false;
    } else if (std::string e = check_code(part->name, f.value, part->width); !e.empty()) {
      errors.push_back({src.path, f.line, e});
      ok = false;
    } else {
      *part->value = padded(f.value, part->width);
    }
  }
  for (const Part& p : parts)
    if (!given.count(p.name)) {
      errors.push_back({src.path, h.line, std::string("the header of a DATA source needs \"") + p.name + "\""});
      ok = false;
    }
  return ok;
}

// One element of a data file as the records' values need it, taken from
// its ELEMENT record once rather than at every value (a field of the record
// read by its name costs a search of the layout's names).
struct DataElement {
  celem compiled;
  std::string name;  // without its trailing blanks
  uint32_t offset = 0;
  uint16_t length = 0;
  uint8_t type = 0;
  bool group = false;  // a group or a header: its fields are given one by one
  // Its conversion, prepared at its first value and used for every
  // record's value after.
  mutable std::unique_ptr<cnv> conversion;
  mutable bool conversion_tried = false;
};

// What the dictionary of the run says of one data file.
struct DataFile {
  std::array<uint8_t, kFile.size> file{};
  std::vector<Record> elements;  // the file's ELEMENT records, by element number
  std::vector<DataElement> prepared;  // the same, ready for the values
  Record initial;                // the record's initial form
  NativeDescription desc;
  uint16_t driver = kNativeDriver;  // its SYSDIR fms_code
};

DataElement prepare_element(const Record& element) {
  DataElement out;
  celem& e = out.compiled;
  std::copy(element.begin(), element.begin() + std::min(element.size(), e.bytes.size()), e.bytes.begin());
  out.name = trimmed(e.text("name"));
  out.offset = e.num("offset");
  out.length = e.length();
  out.type = e.type();
  const uint32_t element_class = e.num("elem_class");
  out.group = element_class == kElemGroup || element_class == kElemHeader;
  return out;
}

uint32_t number(const Record& r, const RecordLayout& layout, std::string_view field) {
  return static_cast<uint32_t>(get_uint(r.data(), layout.field(field)));
}

bool of_file(const Record& r, const RecordLayout& layout, const std::string& name) {
  return field_text(r.data(), layout.field("file_name")) == name;
}

// The initial form the compile gave the file, in its pieces of 1000 bytes;
// blanks where it gives none.
Record initial_form(const SeedDictionary::Records* initials, const std::string& name, uint16_t length) {
  std::vector<const Record*> pieces;
  if (initials)
    for (const Record& r : *initials)
      if (of_file(r, kInitial, name) && r[kInitial.field("kind").offset] == kInitialForm) pieces.push_back(&r);
  std::sort(pieces.begin(), pieces.end(), [](const Record* a, const Record* b) {
    return number(*a, kInitial, "piece_no") < number(*b, kInitial, "piece_no");
  });
  Record out;
  const FieldLayout& data = kInitial.field("data");
  for (const Record* p : pieces) out.insert(out.end(), p->begin() + data.offset, p->end());
  out.resize(length, ' ');
  return out;
}

// Gathers the file's records of the dictionary and its description.
// Empty text on success, else what is missing.
std::string describe(const DataHeader& h, SeedDictionary& dictionary, const DirectoryKeys& directory, DataFile& out) {
  dictionary.edit(h.appl, h.ver);
  switch (dictionary.file_record(h.appl, h.name, out.file)) {
    case dict_answer::kFound: break;
    case dict_answer::kNotFound:
      return h.appl + " " + h.ver + " has no file " + trimmed(h.name) + " in its dictionary";
    default:
      return h.appl + " " + h.ver + " has no dictionary among the sources";
  }
  const auto entry = directory.find(h.db + h.appl + "  " + h.name);
  if (entry == directory.end())
    return trimmed(h.name) + " of database " + h.db + " has no SYSDIR entry among the sources (db = " + h.db +
           ", appl = " + h.appl + ", name = " + trimmed(h.name) + "); the file manager makes a file only by it";
  // Native files and the SQL driver's tables are made through the file
  // manager; no other driver keeps data files.
  if (entry->second != kNativeDriver && entry->second != kSqlDriver)
    return trimmed(h.name) + " of database " + h.db + " is kept by driver " + std::to_string(entry->second) +
           " (its SYSDIR fms_code): vornseed makes native files (fms_code 1) and SQL tables (fms_code 4) only";
  out.driver = entry->second;
  if (const SeedDictionary::Records* elements = dictionary.file("ELEMENT", h.appl))
    for (const Record& r : *elements)
      if (of_file(r, kElement, h.name)) out.elements.push_back(r);
  std::sort(out.elements.begin(), out.elements.end(), [](const Record& a, const Record& b) {
    return number(a, kElement, "elem_no") < number(b, kElement, "elem_no");
  });
  fdb named;
  fd_name_db(named, h.db, h.appl, h.ver, h.name, kDirData);
  std::array<uint8_t, kFdbIdentitySize> identity{};
  fd_identity(named, identity);
  std::vector<const uint8_t*> elements;
  for (const Record& r : out.elements) elements.push_back(r.data());
  if (!fdb_from_records(&out.desc, identity, out.file.data(), elements))
    return "the keys of " + trimmed(h.name) + " name elements its dictionary does not hold";
  out.initial = initial_form(dictionary.file("INITIAL", h.appl), h.name, out.desc.fd.rec_len);
  out.prepared.reserve(out.elements.size());
  for (const Record& r : out.elements) out.prepared.push_back(prepare_element(r));
  return {};
}

std::string_view without_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// One "ELEMENT NAME: value" line: the name before the first colon, the
// value after it (quoted to keep its blanks or to write any byte). Both
// are views of the line; a quoted value is resolved into `unquoted`.
std::string split_field(std::string_view line, std::string_view& name, std::string_view& value,
                        std::string& unquoted) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return "a field is written \"field = ELEMENT NAME: value\"";
  name = without_blanks(line.substr(0, colon));
  const std::string_view rest = without_blanks(line.substr(colon + 1));
  if (name.empty()) return "a field needs the name of its element before the colon";
  if (!rest.empty() && rest.front() == '"') {
    std::string e = unquote(rest, unquoted);
    value = unquoted;
    return e;
  }
  value = rest;
  return {};
}

// The element a field's name names: as the name field of its record holds
// it, cut to that field's width.
const DataElement* find_element(const DataFile& f, std::string_view name) {
  static const size_t width = kElement.field("name").length;
  name = name.substr(0, width);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (const DataElement& e : f.prepared)
    if (e.name == name) return &e;
  return nullptr;
}

// What an alpha field leaves of a longer text (the conversion keeps as
// many characters as the field holds): a warning, empty when only blanks
// were cut.
std::string cut_warning(const std::string& name, std::string_view text, uint32_t length) {
  if (text.size() <= length || text.find_first_not_of(' ', length) == std::string::npos) return {};
  return "warning: the value of " + name + " is " + std::to_string(text.size()) + " characters long; the field holds " +
         std::to_string(length) + ", the rest was cut";
}

// The element's conversion, prepared once. Null when the element
// describes none.
const cnv* conversion(const DataHeader& h, const DataElement& element) {
  if (!element.conversion_tried) {
    element.conversion_tried = true;
    pc p;
    std::memcpy(p.application, h.appl.data(), 3);
    std::memcpy(p.version, h.ver.data(), 2);
    auto prepared = std::make_unique<cnv>();
    if (sc_prepare_cnst(p, element.compiled, *prepared)) element.conversion = std::move(prepared);
  }
  return element.conversion.get();
}

// Lays a value into the record through an element of the file: the text
// converted as the compiler converts a constant for the element, into its
// stored form. *warning says what was cut to fit.
std::string lay_value(const DataHeader& h, const DataElement& element, std::string_view text, Record& image,
                      std::string* warning) {
  const std::string& name = element.name;
  if (element.group) return name + " is a group of fields; give its fields one by one";
  const celem& e = element.compiled;
  const cnv* prepared = conversion(h, element);
  cnv block;
  if (!prepared || !sc_convert_prepared(*prepared, text, e, true, block)) {
    const std::string value(text);
    // A date constant does not go through the mask: say how it is written.
    if (cnv_type_is_date(element.type))
      return "\"" + value + "\" is not a date of " + name +
             " (a date is written from the century down, two digits an element: CCYYMMDD, CCYYMMDDhhmm, ...)";
    const std::string mask = trimmed(e.text("edit_mask"));
    return "\"" + value + "\" is not a value of " + name + " (it does not convert through the field's type" +
           (mask.empty() ? std::string(")") : " and its mask \"" + mask + "\")");
  }
  const uint32_t offset = element.offset;
  const uint16_t length = element.length;
  if (block.stored_len != length || offset + length > image.size())
    return "the value of " + name + " does not fit its place in the record";
  std::memcpy(image.data() + offset, block.value, length);
  if (cnv_type_is_alpha(element.type)) *warning = cut_warning(name, text, length);
  return {};
}

// The record of one block, from the file's initial form. Without the
// file (its header or dictionary at fault) only the lines' shape is checked.
bool build_record(const SeedSource& src, const SeedBlock& block, const DataHeader& h, const DataFile* f,
                  Record& image, std::vector<SeedError>& errors, std::vector<SeedError>& warnings) {
  if (f) image = f->initial;
  bool ok = true;
  // The element names given so far with their lines: a record names a
  // few, so a list searched in turn is cheaper than a map made for each.
  std::vector<std::pair<std::string_view, uint32_t>> given;
  given.reserve(block.fields.size());
  std::string unquoted;
  for (const SeedField& line : block.fields) {
    const auto fail = [&](const std::string& what) {
      errors.push_back({src.path, line.line, what});
      ok = false;
    };
    if (line.name != "field" || line.append) {
      fail("a record of a DATA source is written as \"field = ELEMENT NAME: value\" lines, one a field");
      continue;
    }
    std::string_view name, value;
    if (std::string e = split_field(line.value, name, value, unquoted); !e.empty()) {
      fail(e);
      continue;
    }
    if (!f) continue;
    const DataElement* element = find_element(*f, name);
    if (!element) {
      fail(trimmed(h.name) + " has no field " + std::string(name));
      continue;
    }
    const auto earlier = std::find_if(given.begin(), given.end(), [&](const auto& g) { return g.first == name; });
    if (earlier != given.end()) {
      fail(std::string(name) + " is given twice (first at line " + std::to_string(earlier->second) + ")");
      continue;
    }
    given.emplace_back(name, line.line);
    std::string warning;
    if (std::string e = lay_value(h, *element, value, image, &warning); !e.empty()) fail(e);
    else if (!warning.empty()) warnings.push_back({src.path, line.line, warning});
  }
  return ok;
}

// The records of a source whose file is not written: a source read with
// its records unread has the faults of its text said all the same.
void check_shapes_only(const SeedSource& src, SeedReport& report) {
  for_each_record(src, report.errors, [](const SeedBlock&) {});
}

// The data files of the directory that no DATA source made, each made
// empty where the run compiled its application's dictionary and that
// dictionary holds the file; a note names each left alone otherwise.
void make_empty_files(const std::set<std::string>& named_by_sources, SeedDictionary& dictionary, const DirectoryKeys& directory,
                      SeedSink& sink, SeedReport& report) {
  for (const auto& [key, driver] : directory) {
    DataHeader h{key.substr(0, 3), key.substr(3, 3), key.substr(6, 2), key.substr(8, 8), 0};
    if (h.db == "   " || h.ver != "  " || named_by_sources.count(h.db + h.appl + h.name)) continue;
    const std::string named = trimmed(h.name) + " of database " + trimmed(h.db);
    if (driver != kNativeDriver && driver != kSqlDriver) {
      report.notes.push_back(named + " is kept by driver " + std::to_string(driver) + ": vornseed makes no file for it");
      continue;
    }
    const std::vector<std::string> versions = dictionary.versions("FILE", h.appl);
    if (versions.empty()) continue;  // the application's dictionary is not seeded in this run
    DataFile f;
    std::string e = "no dictionary of " + trimmed(h.appl) + " in the run describes it";
    for (const std::string& ver : versions) {
      h.ver = ver;
      if ((e = describe(h, dictionary, directory, f)).empty()) break;
    }
    const std::string origin = "(the SYSDIR entry of " + named + ")";
    if (!e.empty()) {
      report.notes.push_back(named + " is not made: " + e);
      continue;
    }
    bool made = true;
    if (f.driver == kSqlDriver) {
      // The table is the site's: made when missing, kept when there. A
      // server out of reach leaves it to the file's first create (or to
      // RESTRUCTURE A FILE): no records of the sources wait for it.
      if (!sink.create_shared_table(f.desc.fd, made, e)) {
        report.notes.push_back(named + " is not made on its SQL server: " + e);
        continue;
      }
      if (!made) {
        report.notes.push_back(named + " is kept: its SQL table is there already");
        continue;
      }
    } else {
      if (sink.holds(f.desc.fd)) continue;  // a root seeded before keeps its data
      // A file no source asked for that cannot be made (a root without the
      // system applications' design files) is said, and left to the
      // application to make.
      if (!sink.create_data_file(f.desc.fd, e)) {
        report.notes.push_back(named + " is not made: " + e);
        continue;
      }
    }
    ++report.files;
    report.sources.push_back({origin, h.label(), 0});
  }
}

}  // namespace

bool BuiltDataRecords::take(const std::string& path, Source& out) {
  const auto kept = sources_.find(path);
  if (kept == sources_.end()) return false;
  out = std::move(kept->second);
  sources_.erase(kept);
  return true;
}

void seed_data_files(const std::vector<SeedSource>& sources, SeedDictionary& dictionary,
                     const DirectoryKeys& directory, SeedSink& sink, SeedReport& report,
                     BuiltDataRecords* built) {
  // Each file is made once and filled from its sources in path order.
  struct Named {
    DataHeader header;
    const SeedSource* source;
    bool header_ok;
  };
  std::vector<Named> files;
  for (const SeedSource& src : sources) {
    DataHeader h;
    const bool ok = read_header(src, h, report.errors);
    files.push_back({std::move(h), &src, ok});
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const Named& a, const Named& b) { return a.header.label() < b.header.label(); });
  std::set<std::string> made;  // the files made so far, by database, application and name
  std::set<std::string> named;  // the files the sources name
  std::set<std::string> kept;   // SQL tables that were there: their rows stay
  for (const Named& n : files)
    if (n.header_ok) named.insert(n.header.db + n.header.appl + n.header.name);
  Record image;
  for (const Named& n : files) {
    // Named, not a structured binding: the lambdas below take h, and a
    // lambda may not name a binding for every compiler the build meets.
    const DataHeader& h = n.header;
    const SeedSource& src = *n.source;
    const bool header_ok = n.header_ok;
    if (header_ok && report.failed_dictionaries.count(h.appl + " " + h.ver)) {
      SeedError e{src.path, h.line, "not checked: the dictionary of " + h.appl + " " + h.ver + " did not compile"};
      e.follows = true;
      report.errors.push_back(std::move(e));
      check_shapes_only(src, report);
      continue;
    }
    DataFile f;
    std::string e = header_ok ? describe(h, dictionary, directory, f) : "";
    if (!header_ok || !e.empty()) {
      if (!e.empty()) report.errors.push_back({src.path, h.line, e});
      // The records' lines are still checked, so that one run shows every fault.
      for_each_record(src, report.errors, [&](const SeedBlock& block) {
        build_record(src, block, h, nullptr, image, report.errors, report.warnings);
      });
      continue;
    }
    const std::string file_key = h.db + h.appl + h.name;
    if (made.insert(file_key).second) {
      bool fresh = true;
      const bool created = f.driver == kSqlDriver ? sink.create_shared_table(f.desc.fd, fresh, e)
                                                  : sink.create_data_file(f.desc.fd, e);
      if (!created) {
        report.errors.push_back({src.path, h.line, h.label() + " cannot be created: " + e});
        check_shapes_only(src, report);
        continue;
      }
      if (!fresh) {
        // Another root on the same data source, or an earlier seed, made
        // the table: its rows are the site's, and stay as they are.
        kept.insert(file_key);
        report.notes.push_back(h.label() + " is kept: its SQL table is there already, so the records of " +
                               src.path + " are not written (drop the table on the server to load them again)");
      } else {
        ++report.files;
      }
    } else if (kept.count(file_key)) {
      report.notes.push_back(h.label() + ": the records of " + src.path + " are not written either");
    }
    if (kept.count(file_key)) {
      check_shapes_only(src, report);
      continue;
    }
    // The source's records are built first and written together: a new
    // native file takes them in one load.
    BuiltDataRecords::Source records;
    const bool taken = built && built->take(src.path, records);
    if (!taken)
      for_each_record(src, report.errors, [&](const SeedBlock& block) {
        if (!build_record(src, block, h, &f, image, report.errors, report.warnings)) return;
        records.records.add(image);
        records.lines.push_back(block.line);
      });
    std::vector<SeedSink::Refusal> refused;
    sink.write_records(records.records, src.path, records.lines, refused);
    for (const SeedSink::Refusal& r : refused) report.errors.push_back({src.path, records.lines[r.record], r.error});
    const size_t written = records.records.size() - refused.size();
    report.records += written;
    report.sources.push_back({src.path, h.label(), written});
    if (built && !taken) built->keep(src.path, std::move(records));
  }
  make_empty_files(named, dictionary, directory, sink, report);
}

}  // namespace vorn::seed
