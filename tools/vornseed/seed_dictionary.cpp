#include "vornseed/seed_dictionary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/file_paths.h"
#include "core/message_file.h"
#include "session/messages.h"
#include "core/process_blocks.h"
#include "core/recovery_levels.h"
#include "core/system_files.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/message_log.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/front/record_access.h"
#include "platform/file_io.h"
#include "vornseed/seed_targets.h"
#include "vornseed/seed_text.h"

namespace vorn::seed {

namespace {

// A name's identity word: FNV-1a over its trimmed text.
uint32_t name_word(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : trimmed(name)) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

void give_identity(std::vector<uint8_t>& field) {
  const FieldLayout& identity = kField.field("identity");
  if (get_uint(field.data(), identity.at(0)) != 0 || get_uint(field.data(), identity.at(1)) != 0) return;
  put_uint(field.data(), identity.at(0), name_word(field_text(field.data(), kField.field("name"))));
  put_uint(field.data(), identity.at(1), 1);
}

// The design files a compile reads and writes, in the order they are
// handed to the sink.
struct CompiledFile {
  const char* name;
  DesignFileBuilder build;
};
constexpr CompiledFile kSourceFiles[] = {
    {"DOMAIN", fd_domain}, {"FIELD", fd_field}, {"RECORD", fd_record}, {"TOKEN", fd_token}};
constexpr CompiledFile kCompiledFiles[] = {{"DOMAIN", fd_domain},   {"FIELD", fd_field}, {"RECORD", fd_record},
                                           {"ELEMENT", fd_element}, {"FILE", fd_file},   {"INITIAL", fd_initial},
                                           {"BITMAP", fd_bitmap}};

// A scratch data root that the file manager works in while this lives: the
// engine's own root is put back, and the scratch root removed, at the end.
class Workspace {
 public:
  Workspace() : saved_(ctl.data_path) {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    // A name of its own: a directory made here is no other run's.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path dir = temp / ("vornseed-dict-" + std::to_string(random()));
      if (std::filesystem::create_directory(dir, ec)) path_ = dir.string();
    }
    if (!path_.empty()) ctl.data_path = {static_cast<uint16_t>(path_.size()), path_.c_str()};
  }
  ~Workspace() {
    ctl.data_path = saved_;
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  bool ok() const { return !path_.empty(); }

 private:
  txt_desc saved_;
  std::string path_;
};

// The data root a seed replaces (compile_against_root); empty for none.
std::string& previous_root() {
  static std::string root;
  return root;
}

// What the data root being replaced holds of an application's compiled
// dictionary: a file compiled again with the same structure keeps the
// structure stamp it has there.
struct PreviousDictionary {
  std::vector<std::vector<uint8_t>> files, elements, records;  // FILE, ELEMENT, RECORD
  bool empty() const { return files.empty(); }
};

// Internal errors reported while this lives are collected instead of shown.
class ReportCapture {
 public:
  ReportCapture() {
    old_ = set_sys_err_sink([this](const SysErrReport& r) { reports.push_back(r); });
  }
  ~ReportCapture() { set_sys_err_sink(std::move(old_)); }
  std::vector<SysErrReport> reports;

 private:
  SysErrSink old_;
};

// The compile's two-level log: memory files of the seed's own.
struct CompileLog {
  arb* msg1 = nullptr;
  arb* msg2 = nullptr;
  CompileLog() {
    msg1 = create(kDbMsg1.size, "M1", 1);
    msg2 = create(kDbMsg2.size, "M2", 2);
  }
  ~CompileLog() {
    for (arb* f : {msg1, msg2})
      if (f) fm_close_or_report(f, arb_mode::kRemoveFile, "SEED", __LINE__);
  }
  bool ok() const { return msg1 && msg2; }

 private:
  static arb* create(uint16_t length, const char* name, uint8_t segments) {
    SysFileDesc d;
    kd_set_seg(d.segs[0], 1, 0, kDbMsgKeyLength, kSegChars, '+');
    kd_set_seg(d.segs[1], 2, 16, 4, kSegBinary, '+');
    kd_init(d.keys[0], 0, '+', 0, d.segs, segments);
    fd_init(d.fd, kMemoryFile, length, 0, d.keys, 1);
    fd_name_work(d.fd, "SD", name, kDirData);
    return fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15) ? d.fd.arb : nullptr;
  }
};

// Every record of a design file of the workspace, in key-0 order.
std::vector<std::vector<uint8_t>> read_design_file(const CompiledFile& f, const std::string& appl,
                                                   const std::string& ver) {
  return read_design_records(f.build, appl, ver);
}

}  // namespace

std::vector<std::vector<uint8_t>> read_design_records(DesignBuilder build, const std::string& appl,
                                                      const std::string& ver) {
  std::vector<std::vector<uint8_t>> out;
  SysFileDesc d;
  if (!build(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver)) return out;
  if (!fm_open(d.fd, ctl.sys_level, fm_option::kNoStructChecks, 15, 15) || !d.fd.arb) return out;
  if (start_at(d.fd.arb, 0, nullptr, 0)) {
    std::vector<uint8_t> buffer(d.fd.rec_len);
    uint16_t length = 0;
    while (read_next_into(d.fd.arb, buffer.data(), static_cast<uint16_t>(buffer.size()), &length))
      out.emplace_back(buffer.begin(), buffer.begin() + length);
  }
  fm_close_or_report(d.fd.arb, 0, "SEED", __LINE__);
  return out;
}

namespace {

// The compiled dictionary of appl and ver in the data root the seed
// replaces, read with the file manager pointed at that root: the files the
// design still has (one it dropped leaves no FILE or ELEMENT record).
PreviousDictionary read_previous(const std::string& appl, const std::string& ver,
                                 const DictionarySources::Design& design) {
  PreviousDictionary out;
  if (previous_root().empty()) return out;
  const txt_desc saved = ctl.data_path;
  ctl.data_path = {static_cast<uint16_t>(previous_root().size()), previous_root().c_str()};
  out.files = read_design_file({"FILE", fd_file}, appl, ver);
  // Without its compile stamp a file counts as changed, so that the compile
  // runs and compares the new structure with this one.
  const FieldLayout& compiled = kFile.field("compile_stamp");
  for (std::vector<uint8_t>& f : out.files)
    for (uint32_t i = 0; i < compiled.count; ++i) put_uint(f.data(), compiled.at(i), 0xFFFFFFFF);
  if (!out.files.empty()) {
    out.elements = read_design_file({"ELEMENT", fd_element}, appl, ver);
    out.records = read_design_file({"RECORD", fd_record}, appl, ver);
  }
  ctl.data_path = saved;
  std::set<std::string> kept;
  if (const auto records = design.files.find("RECORD"); records != design.files.end())
    for (const std::vector<uint8_t>& r : records->second) kept.insert(std::string(field_text(r.data(), kRecord.field("name"))));
  std::erase_if(out.files, [&](const auto& f) { return !kept.count(std::string(field_text(f.data(), kFile.field("name")))); });
  std::erase_if(out.elements,
                [&](const auto& e) { return !kept.count(std::string(field_text(e.data(), kElement.field("file_name")))); });
  return out;
}

// The design's RECORD records with the structure stamp each had in the
// data root replaced, where the source gives none: the compile keeps that
// stamp when the file's structure is the same (the FILE and ELEMENT
// records it compares with are written beside them).
std::vector<std::vector<uint8_t>> records_with_previous_stamps(const std::vector<std::vector<uint8_t>>& records,
                                                              const PreviousDictionary& previous) {
  const FieldLayout& name = kRecord.field("name");
  const FieldLayout& stamp = kRecord.field("struct_stamp");
  std::vector<std::vector<uint8_t>> out = records;
  for (std::vector<uint8_t>& r : out) {
    if (get_uint(r.data(), stamp.at(0)) != 0xFFFFFFFF) continue;
    for (const std::vector<uint8_t>& old : previous.records)
      if (field_text(old.data(), name) == field_text(r.data(), name))
        std::copy_n(old.begin() + stamp.offset, stamp.length * stamp.count, r.begin() + stamp.offset);
  }
  return out;
}

// Writes the run's messages of language "00" into the workspace, for the
// compile's texts and kinds. False when there are none or they cannot be
// written (the errors say why).
bool write_messages(const std::vector<std::vector<uint8_t>>& messages, std::vector<SeedError>& errors,
                    const std::string& where) {
  if (messages.empty()) return false;
  FileDescription desc;
  la_msg_file(desc.fd, desc.keys[0], desc.segs[0], "00");
  FileManagerSink sink;
  std::string e;
  bool written = sink.create_file(desc.fd, e);
  for (size_t i = 0; written && i < messages.size(); ++i) written = sink.write_record(messages[i], where, e);
  if (sink.finish(e) && written) return true;
  errors.push_back({where, 0, "the messages of the dictionary compile cannot be written: " + e});
  return false;
}

// An error at a record's origin ("path:line").
SeedError error_at(const std::string& origin, const std::string& message) {
  const size_t colon = origin.rfind(':');
  if (colon == std::string::npos) return {origin, 0, message};
  return {origin.substr(0, colon), static_cast<uint32_t>(std::strtoul(origin.c_str() + colon + 1, nullptr, 10)),
          message};
}

// Writes the sources of one design into the workspace, and the compiled
// FILE and ELEMENT records of the data root it replaces, so that the
// compile is a compile again of what is there.
bool write_sources(const std::string& appl, const std::string& ver, const DictionarySources::Design& design,
                   const PreviousDictionary& previous, std::vector<SeedError>& errors) {
  bool ok = true;
  FileManagerSink work;
  std::string e;
  const auto write = [&](const CompiledFile& f, const std::vector<std::vector<uint8_t>>& records,
                         const std::vector<std::string>* origins) {
    FileDescription desc;
    f.build(desc.fd, KeyArray(desc.keys), SegArray(desc.segs), appl, ver);
    if (!work.create_file(desc.fd, e)) {
      errors.push_back({design.first_source, 0, desc.label() + " cannot be made for the compile: " + e});
      return false;
    }
    for (size_t i = 0; i < records.size(); ++i) {
      const std::string origin = origins ? (*origins)[i] : "(" + previous_root() + ")";
      if (work.write_record(records[i], origin, e)) continue;
      errors.push_back(error_at(origin, e));
      ok = false;
    }
    return true;
  };
  for (const CompiledFile& f : kSourceFiles) {
    const auto records = design.files.find(f.name);
    if (records == design.files.end()) {
      if (!write(f, {}, nullptr)) return false;
      continue;
    }
    const std::vector<std::string>* origins = &design.origins.at(f.name);
    const bool stamped = std::string_view(f.name) == "RECORD" && !previous.empty();
    if (!write(f, stamped ? records_with_previous_stamps(records->second, previous) : records->second, origins))
      return false;
  }
  if (!previous.empty() && (!write({"FILE", fd_file}, previous.files, nullptr) ||
                            !write({"ELEMENT", fd_element}, previous.elements, nullptr)))
    return false;
  return work.finish(e) && ok;
}

// The workspace's design files of one design, held open while its requests
// compile. Each request opens and closes the files it works on; held open
// here, a request's close leaves the file open, so that its mappings, change
// page and journal are made once a design rather than once a request (each
// unmapping flushes the processor's address cache). A file is held once it
// exists: the compile makes some of them itself, and must find those as
// missing as it would without the holder.
class HeldDesignFiles {
 public:
  HeldDesignFiles(const std::string& appl, const std::string& ver) : appl_(appl), ver_(ver) {}
  ~HeldDesignFiles() {
    for (Held& h : held_) fm_close_or_report(h.desc->fd.arb, 0, "SEED", __LINE__);
  }
  HeldDesignFiles(const HeldDesignFiles&) = delete;
  HeldDesignFiles& operator=(const HeldDesignFiles&) = delete;

  // Holds every file of the design that exists and is not held yet.
  void hold_existing() {
    for (const CompiledFile& f : kHeldFiles) {
      if (std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.file == &f; })) continue;
      auto desc = std::make_unique<SysFileDesc>();
      if (!f.build(desc->fd, KeyArray(desc->keys), SegArray(desc->segs), appl_, ver_) || !exists(desc->fd)) continue;
      if (fm_open(desc->fd, ctl.cur_level, fm_option::kNoStructChecks, 15, 15) && desc->fd.arb)
        held_.push_back({&f, std::move(desc)});
    }
  }

 private:
  static constexpr CompiledFile kHeldFiles[] = {{"DOMAIN", fd_domain},   {"FIELD", fd_field}, {"RECORD", fd_record},
                                                {"TOKEN", fd_token},     {"ELEMENT", fd_element}, {"FILE", fd_file},
                                                {"INITIAL", fd_initial}, {"BITMAP", fd_bitmap}};
  struct Held {
    const CompiledFile* file;
    std::unique_ptr<SysFileDesc> desc;  // the open's fdb stays where the file manager saw it
  };

  static bool exists(const fdb& fd) {
    const txt_desc path = ss_fname(file_identity(fd), ctl.data_path, nullptr, nullptr);
    return path.text && path_exists((std::string(path.text) + ".dat").c_str());
  }

  std::string appl_, ver_;
  std::vector<Held> held_;
};

std::string request_label(const uint8_t* request) {
  const std::string name = trimmed(std::string_view(reinterpret_cast<const char*>(request) + 5, 8));
  if (name.empty()) return "the domains";
  if (name == "*") return "the work fields";
  return "file " + name;
}

// Where the design names an object a compile message is about: the
// source line of the field, domain or record of that name, or nothing.
std::string origin_of(const DictionarySources::Design& design, const std::string& object) {
  static constexpr std::pair<const char*, const RecordLayout*> kNamed[] = {
      {"FIELD", &kField}, {"DOMAIN", &kDomain}, {"RECORD", &kRecord}};
  for (const auto& [file, layout] : kNamed) {
    const auto records = design.files.find(file);
    if (records == design.files.end()) continue;
    const std::vector<std::string>& origins = design.origins.at(file);
    for (size_t i = 0; i < records->second.size(); ++i)
      if (trimmed(field_text(records->second[i].data(), layout->field("name"))) == object) return origins[i];
  }
  return {};
}

// Runs DD_CMPL for one request and turns what it logs into errors, each at
// the source line of the object it names where the design has one.
void compile_request(const std::string& appl, const std::string& ver, const std::string& name, bool kinds_known,
                     const DictionarySources::Design& design, std::vector<SeedError>& errors) {
  const std::string& where = design.first_source;
  CompileLog log;
  if (!log.ok()) {
    errors.push_back({where, 0, "the dictionary compile's log cannot be made"});
    return;
  }
  const std::string request = padded(appl, 3) + padded(ver, 2) + padded(name, 8);
  // Called as a process calls it: without the trace a call of no process prints.
  pcb seed_process;
  DD_CMPL(&seed_process, reinterpret_cast<const uint8_t*>(request.data()), log.msg1, log.msg2);
  if (!start_at(log.msg2, 0, nullptr, 0)) return;
  uint8_t record[kDbMsg2.size];
  uint16_t length = 0;
  while (read_next_into(log.msg2, record, sizeof record, &length)) {
    const uint64_t kind = get_uint(record, kDbMsg2.field("kind"));
    if (kinds_known && kind < 2) continue;  // a warning or a note
    const std::string object = trimmed(field_text(record, kDbMsg2.field("object")));
    const size_t text_len = std::min<size_t>(get_uint(record, kDbMsg2.field("text_len")), kDbMsgTextMax);
    const std::string text = trimmed(std::string_view(
        reinterpret_cast<const char*>(record) + kDbMsg2.field("text").offset, text_len));
    const std::string message =
        "the dictionary compile of " + appl + " " + ver + ", " +
        request_label(reinterpret_cast<const uint8_t*>(request.data())) + (object.empty() ? "" : ", " + object) +
        ": message " + std::to_string(get_uint(record, kDbMsg2.field("msg_no"))) + (text.empty() ? "" : " (" + text + ")");
    const std::string origin = object.empty() ? std::string() : origin_of(design, object);
    errors.push_back(origin.empty() ? SeedError{where, 0, message} : error_at(origin, message));
  }
}

using Compiled = std::map<std::string, std::vector<std::vector<uint8_t>>>;

// What the compile must leave: an element for every field, a FILE record
// for every record.
void check_complete(const Compiled& out, const std::string& appl, const std::string& ver, const std::string& where,
                    std::vector<SeedError>& errors) {
  const auto names = [&](const char* file, const FieldLayout& name) {
    std::set<std::string> s;
    for (const auto& r : out.at(file)) s.insert(trimmed(field_text(r.data(), name)));
    return s;
  };
  const std::set<std::string> elements = names("ELEMENT", kElement.field("name"));
  const std::set<std::string> files = names("FILE", kFile.field("name"));
  for (const std::string& f : names("FIELD", kField.field("name")))
    if (!elements.count(f))
      errors.push_back({where, 0, "the field \"" + f + "\" of " + appl + " " + ver + " was not compiled"});
  for (const std::string& r : names("RECORD", kRecord.field("name")))
    if (!files.count(r))
      errors.push_back({where, 0, "the file \"" + r + "\" of " + appl + " " + ver + " was not compiled"});
}

// Where compile_design keeps a SUMMARY text among the compiled files.
constexpr const char* kSummaryEntry = "SUMMARY";

// The SUMMARY text the compile wrote for the design in the workspace, or
// nothing.
std::string summary_text(const std::string& appl, const std::string& ver) {
  fdb fd = fdb_template();
  fd_name(fd, appl, ver, "SUMMARY ", kDirData);
  const txt_desc path = ss_fname(file_identity(fd), ctl.data_path, nullptr, nullptr);
  if (!path.text) return {};
  std::ifstream in(path.text, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A substring (a FIELD of class 4: `offset` its 1-based start in the
// element `ref_name` names, `length` and `occurs` its own) must lie inside
// the element it redefines. The compile only warns when its first
// occurrence reaches past that element's end, and looks neither at its
// start nor at its further occurrences; such a field would read and write
// its neighbours' bytes, or bytes past the record.
constexpr uint32_t kElemSubstring = 4;

void check_substrings(const DictionarySources::Design& design, const Compiled& out, std::vector<SeedError>& errors) {
  const auto fields = design.files.find("FIELD");
  const auto origins = design.origins.find("FIELD");
  if (fields == design.files.end() || origins == design.origins.end()) return;
  const auto text = [](const std::vector<uint8_t>& r, const RecordLayout& l, const char* f) {
    return trimmed(field_text(r.data(), l.field(f)));
  };
  const auto count = [](const std::vector<uint8_t>& r, const RecordLayout& l) {
    return std::max<uint64_t>(get_uint(r.data(), l.field("occurs")), 1);
  };
  std::map<std::pair<std::string, std::string>, const std::vector<uint8_t>*> elements;  // by file and name
  for (const std::vector<uint8_t>& e : out.at("ELEMENT"))
    elements[{text(e, kElement, "file_name"), text(e, kElement, "name")}] = &e;
  for (size_t i = 0; i < fields->second.size() && i < origins->second.size(); ++i) {
    const std::vector<uint8_t>& f = fields->second[i];
    if (get_uint(f.data(), kField.field("elem_class")) != kElemSubstring) continue;
    const std::string name = text(f, kField, "name"), redefined = text(f, kField, "ref_name");
    const auto r = elements.find({text(f, kField, "file_name"), redefined});
    if (r == elements.end()) continue;  // the compile has said why
    const uint64_t start = get_uint(f.data(), kField.field("offset"));
    const uint64_t length = get_uint(f.data(), kField.field("length"));
    const uint64_t room = get_uint(r->second->data(), kElement.field("length")) * count(*r->second, kElement);
    if (start >= 1 && length >= 1 && start - 1 + length * count(f, kField) <= room) continue;
    errors.push_back(error_at(origins->second[i],
                              "the substring \"" + name + "\" (from byte " + std::to_string(start) + ", " +
                                  std::to_string(count(f, kField)) + " x " + std::to_string(length) +
                                  " bytes) does not lie inside \"" + redefined + "\" (" + std::to_string(room) +
                                  " bytes)"));
  }
}

// A field of a domain (class 1) finds it by the domain's key byte and
// name (FIELD domain_key, DOMAIN key_byte). The compile says only that the
// domain "does not exist"; this says which key the field looked for and
// which the domain has. True when every field finds its domain.
constexpr uint32_t kElemOfDomain = 1;

bool domains_found(const DictionarySources::Design& design, const std::string& appl, const std::string& ver,
                   std::vector<SeedError>& errors) {
  const auto fields = design.files.find("FIELD");
  if (fields == design.files.end()) return true;
  std::map<std::string, char> key_bytes;  // domain name -> key byte
  if (const auto domains = design.files.find("DOMAIN"); domains != design.files.end())
    for (const std::vector<uint8_t>& d : domains->second)
      key_bytes[trimmed(field_text(d.data(), kDomain.field("name")))] = static_cast<char>(d[kDomain.field("key_byte").offset]);
  bool ok = true;
  const std::vector<std::string>& origins = design.origins.at("FIELD");
  for (size_t i = 0; i < fields->second.size(); ++i) {
    const std::vector<uint8_t>& f = fields->second[i];
    const std::string domain = trimmed(field_text(f.data(), kField.field("ref_name")));
    if (get_uint(f.data(), kField.field("elem_class")) != kElemOfDomain || domain.empty()) continue;
    const std::string name = trimmed(field_text(f.data(), kField.field("name")));
    const char wanted = static_cast<char>(f[kField.field("domain_key").offset]);
    const auto found = key_bytes.find(domain);
    if (found != key_bytes.end() && found->second == wanted) continue;
    ok = false;
    if (found == key_bytes.end()) {
      errors.push_back(error_at(origins[i], "the field \"" + name + "\" names the domain \"" + domain +
                                                "\", which no DOMAIN source of " + appl + " " + ver + " gives"));
      continue;
    }
    errors.push_back(error_at(
        origins[i], "the field \"" + name + "\" looks for its domain \"" + domain + "\" under the key byte \"" +
                        std::string(1, wanted) + "\" (its domain_key), but the domain has the key byte \"" +
                        std::string(1, found->second) + "\" (its key_byte): give both the same value (0 when neither is given)"));
  }
  return ok;
}

// Compiles one design in the workspace; the compiled files by name, or
// nothing after errors.
Compiled compile_design(const std::string& appl, const std::string& ver, const DictionarySources::Design& design,
                        const PreviousDictionary& previous, bool kinds_known, std::vector<SeedError>& errors) {
  const std::string& where = design.first_source;
  const size_t errors_before = errors.size();
  if (!domains_found(design, appl, ver, errors)) return {};
  if (!write_sources(appl, ver, design, previous, errors)) return {};
  {
    HeldDesignFiles held(appl, ver);
    const auto request = [&](const std::string& name) {
      held.hold_existing();
      compile_request(appl, ver, name, kinds_known, design, errors);
    };
    request("");
    request("*");
    if (const auto records = design.files.find("RECORD"); records != design.files.end())
      for (const std::vector<uint8_t>& r : records->second) request(trimmed(field_text(r.data(), kRecord.field("name"))));
  }
  Compiled out;
  for (const CompiledFile& f : kCompiledFiles) out[f.name] = read_design_file(f, appl, ver);
  check_complete(out, appl, ver, where, errors);
  // With DD_SUMMARY_FILE set the compile wrote the design's SUMMARY text in
  // the workspace: kept as one record for the bootstrap kit.
  if (std::string summary = summary_text(appl, ver); !summary.empty())
    out[kSummaryEntry].emplace_back(summary.begin(), summary.end());
  check_substrings(design, out, errors);
  if (errors.size() != errors_before) return {};
  return out;
}

// Hands one compiled design to the sink.
void write_compiled(const std::string& appl, const std::string& ver, const Compiled& compiled, SeedSink& sink,
                    SeedDictionary& dictionary, std::set<std::string>& filled, SeedReport& report,
                    const std::string& where) {
  for (const CompiledFile& f : kCompiledFiles) {
    FileDescription desc;
    f.build(desc.fd, KeyArray(desc.keys), SegArray(desc.segs), appl, ver);
    if (!filled.insert(desc.identity()).second) {
      report.errors.push_back({where, 0, desc.label() + " is compiled from this dictionary; another source gives it too"});
      continue;
    }
    std::string e;
    if (!sink.create_file(desc.fd, e)) {
      report.errors.push_back({where, 0, desc.label() + " cannot be created: " + e});
      continue;
    }
    ++report.files;
    const std::string origin = "the compiled dictionary of " + appl + " " + ver;
    SeedReport::Source entry{origin, desc.label(), 0};
    for (const std::vector<uint8_t>& rec : compiled.at(f.name)) {
      if (!sink.write_record(rec, origin, e)) {
        report.errors.push_back({where, 0, desc.label() + ": " + e});
        continue;
      }
      dictionary.add(f.name, appl, ver, rec);
      ++entry.records;
      ++report.records;
    }
    report.sources.push_back(std::move(entry));
  }
}

bool is_source_of_design(std::string_view name) {
  for (const CompiledFile& f : kSourceFiles)
    if (name == f.name) return true;
  return false;
}

using Results = std::vector<std::pair<std::pair<std::string, std::string>, Compiled>>;

// Compiles every design of the sources in a workspace; nothing after errors.
Results compile_all(const DictionarySources& sources, std::vector<SeedError>& errors) {
  const std::string& first = sources.designs().begin()->second.first_source;
  Results results;
  // Read before the workspace takes the file manager's root.
  std::map<std::pair<std::string, std::string>, PreviousDictionary> previous;
  for (const auto& [key, design] : sources.designs()) previous[key] = read_previous(key.first, key.second, design);
  Workspace workspace;
  if (!workspace.ok()) {
    errors.push_back({first, 0, "no scratch directory can be made for the dictionary compile"});
    return {};
  }
  ReportCapture capture;
  // A language selected already gives the messages; else the run's own,
  // selected for the compile only.
  const bool own_language = la_stack_depth() == 0 && write_messages(sources.messages(), errors, first);
  // One level of its own: the compile's work files and the message file
  // go with it, and a jump out of the compile ends there.
  protected_call([&] {
    bool kinds_known = la_stack_depth() > 0;
    if (own_language) {
      la_init();
      char language[2] = {'0', '0'};
      kinds_known = la_slct(language, ctl.cur_level);
    }
    for (const auto& [key, design] : sources.designs()) {
      Compiled compiled = compile_design(key.first, key.second, design, previous.at(key), kinds_known, errors);
      if (!compiled.empty()) results.emplace_back(key, std::move(compiled));
    }
  });
  if (own_language) la_end();
  for (const SysErrReport& r : capture.reports)
    errors.push_back({first, 0, "internal error in the dictionary compile (" + r.module + " " +
                                    std::to_string(r.line) + "): " + r.text});
  if (!capture.reports.empty()) return {};
  return results;
}

}  // namespace

void compile_against_root(const std::string& root) { previous_root() = root; }

bool is_dictionary_file(std::string_view file_name) {
  return file_name == "FIELD" || file_name == "DOMAIN" || file_name == "RECORD";
}

std::string DictionarySources::content() const {
  std::string out;
  const auto add = [&](const std::vector<uint8_t>& rec) {
    out += std::to_string(rec.size()) + ":";
    out.append(rec.begin(), rec.end());
  };
  for (const auto& [key, design] : designs_) {
    out += key.first + key.second;
    for (const auto& [name, records] : design.files) {
      out += name;
      for (const auto& rec : records) add(rec);
    }
  }
  for (const auto& rec : messages_) add(rec);
  return out;
}

void DictionarySources::keep(const fdb& fd, std::vector<uint8_t> image, const std::string& origin) {
  const std::string owner(fd.appl, 3), name = trimmed(std::string_view(fd.name, 8));
  if (owner == "0LA" && name == "MESSAGE" && std::string_view(fd.ver, 2) == "00") {
    messages_.push_back(std::move(image));
    return;
  }
  if (owner != "0AD" || !is_source_of_design(name)) return;
  // The compile takes a substring's count from its FIELD record as it
  // stands: one not given is one occurrence, as for a field of a domain.
  if (name == "FIELD" && get_uint(image.data(), kField.field("elem_class")) == kElemSubstring &&
      get_uint(image.data(), kField.field("occurs")) == 0)
    put_uint(image.data(), kField.field("occurs"), 1);
  const auto key = std::make_pair(std::string(fd.targ_appl, 3), std::string(fd.targ_ver, 2));
  // Tokens alone make no dictionary: they are kept for one that comes.
  auto it = designs_.find(key);
  if (it == designs_.end()) {
    if (!is_dictionary_file(name)) {
      pending_tokens_[key].emplace_back(std::move(image), origin);
      return;
    }
    it = designs_.emplace(key, Design{}).first;
    it->second.first_source = error_at(origin, "").file;
    for (auto& [rec, from] : pending_tokens_[key]) {
      it->second.files["TOKEN"].push_back(std::move(rec));
      it->second.origins["TOKEN"].push_back(from);
    }
    pending_tokens_.erase(key);
  }
  if (name == "FIELD") give_identity(image);
  it->second.files[name].push_back(std::move(image));
  it->second.origins[name].push_back(origin);
}

void compile_dictionaries(const DictionarySources& sources, SeedSink& sink, SeedDictionary& dictionary,
                          std::set<std::string>& filled, SeedReport& report) {
  if (sources.empty()) return;
  std::string e;
  // The sink's open file is closed: the compile opens files of its own.
  if (!sink.end_file(e)) report.errors.push_back({"(data root)", 0, e});
  // vornseed checks a seed in memory, then writes it: the second run takes
  // the first one's compile of the same sources.
  static std::string last_sources;
  static Results last_results;
  const std::string content = previous_root() + "\n" + sources.content();
  Results failed_run;
  const Results* results = &last_results;
  if (content != last_sources) {
    const size_t errors_before = report.errors.size();
    Results compiled = compile_all(sources, report.errors);
    if (report.errors.size() == errors_before) {
      last_sources = content;
      last_results = std::move(compiled);
    } else {
      // The designs that did compile are still written, for the statements
      // checked against them; the others are named, so that what depends
      // on them is not reported as faults of its own.
      failed_run = std::move(compiled);
      results = &failed_run;
      for (const auto& entry : sources.designs()) {
        const auto& key = entry.first;
        if (std::none_of(failed_run.begin(), failed_run.end(), [&](const auto& r) { return r.first == key; }))
          report.failed_dictionaries.insert(key.first + " " + key.second);
      }
    }
  }
  for (const auto& [key, compiled] : *results) {
    write_compiled(key.first, key.second, compiled, sink, dictionary, filled, report,
                   sources.designs().at(key).first_source);
    if (const auto summary = compiled.find(kSummaryEntry); summary != compiled.end())
      report.summaries[key.first + key.second].assign(summary->second.front().begin(), summary->second.front().end());
  }
}

}  // namespace vorn::seed
