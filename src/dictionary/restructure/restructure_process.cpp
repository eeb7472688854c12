#include "dictionary/restructure/restructure_process.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/design_records.h"
#include "core/statement_verbs.h"
#include "dictionary/restructure/restructure_elements.h"

namespace vorn {

namespace {

constexpr std::string_view kProcessName = "RESTRUCTURE";
constexpr size_t kInterruptSwitch = 89;
constexpr uint8_t kActionProcess = 4;
constexpr uint8_t kStartOfProcess = 1, kPostPcfRead = 3, kEndOfProcess = 6;
constexpr uint32_t kDesignRecordPart = 1000;  // a design file's record part numbers from 1001
constexpr uint8_t kOrgOneRecord = 1;
// STORE and RESTORE areas.
constexpr uint8_t kAreaField = 1, kAreaRecord = 3, kAreaDefaultRecord = 6, kAreaDefaultField = 7;
constexpr const char* kNoCondition = "     ";
constexpr const char* kIfFalse = "F    ";

// Operand offsets within the record.
constexpr size_t kOperands = 88, kOperandsLength = 64;
constexpr size_t kRef1 = 88, kAppl1 = 92, kName1 = 95;
constexpr size_t kRef2 = 118, kAppl2 = 122, kName2 = 125;
constexpr size_t kFileAppl = 88, kFileName = 91, kOption = 99, kSecondOption = 100, kFileKeyName = 101;
constexpr size_t kLabel = 88, kStoreKind = 118;
constexpr size_t kLoopFrom = 92, kLoopTo = 96, kLoopStep = 100;

bool is_date(uint64_t type) {
  return type == 3 || type == 4 || type == 6 || type == 7 || type == 9 || type == 10 || type == 15;
}

void put_text(uint8_t* at, std::string_view text, size_t width) {
  std::memset(at, ' ', width);
  std::memcpy(at, text.data(), std::min(text.size(), width));
}

// An operand reference: a binary occurrence, the occurrence held in the
// field "AI", or none.
struct Ref {
  uint8_t bytes[4];
  static Ref number(uint16_t n) {
    Ref r{};
    put_u16(r.bytes, 0, n);
    put_u16(r.bytes, 2, 0);
    return r;
  }
  static Ref loop_index() {
    Ref r{{'A', 'I', 0, 0}};
    put_u16(r.bytes, 2, 1);
    return r;
  }
  static Ref none() {
    Ref r{{' ', ' ', 0, 0}};
    put_u16(r.bytes, 2, 2);
    return r;
  }
  static Ref blanks() { return Ref{{' ', ' ', ' ', ' '}}; }
};

// A field operand: reference, application, name or constant.
struct Operand {
  Ref ref;
  std::string_view appl;
  std::string_view name;
};

// The statement buffer of one event point and the writers that fill it.
class StatementWriter {
 public:
  StatementWriter(std::vector<StmtRecord>& out, uint8_t event_point, uint32_t number_before) : out_(out) {
    fresh(event_point, number_before);
  }

  // A fresh buffer: the key of the process's event point, the rest as the
  // editor starts a statement.
  void fresh(uint8_t event_point, uint32_t number_before) {
    rec_.fill(0);
    rec_[0] = kActionProcess;
    put_text(rec_.data() + 1, kProcessName, 30);
    put_text(rec_.data() + 38, "", 2);
    rec_[44] = event_point;
    put_text(rec_.data() + 45, "", 3);
    put_text(rec_.data() + 78, kNoCondition, 5);
    rec_[83] = ' ';
    blank_operands();
    number_ = number_before;
  }
  void renumber(uint32_t number_before) { number_ = number_before; }

  // ---- the writers
  void trap(const char* cond = kNoCondition) { emit(kVerbTrap, cond); }
  void end(const char* cond) { emit(kVerbEnd, cond); }
  void set(const Operand& to, const Operand& from, const char* cond = kNoCondition) {
    blank_operands();
    field(kRef1, to);
    field(kRef2, from);
    emit(kVerbSet, cond);
  }
  // A "0LA" field of the old path set to a constant.
  void set_la(std::string_view name, std::string_view constant) {
    set({Ref::number(1), "0LA", name}, {Ref::none(), "", constant});
  }
  // The ENTRY restructure status set to a message number, with the file
  // status beside it, then END: all when the statement before failed.
  void fail_with(std::string_view message) {
    set({Ref::none(), "0LA", "ENTRY RESTRUCT STAT1"}, {Ref::none(), "", message}, kIfFalse);
    set({Ref::none(), "0LA", "ENTRY RESTRUCT STAT2"}, {Ref::none(), "0LA", "STATUS CODE"}, kIfFalse);
    end(kIfFalse);
  }
  void open_or_create(uint16_t verb, std::string_view appl, std::string_view file) {
    blank_operands();
    file_operand(appl, file);
    rec_[kOption] = '0';
    rec_[kSecondOption] = 2;
    emit(verb, kNoCondition);
  }
  void old_file(uint16_t verb, std::string_view file) {
    blank_operands();
    file_operand("0DO", file);
    if (verb != kVerbEndRead) rec_[kOption] = 1;
    if (verb == kVerbRead) rec_[kSecondOption] = 0;
    emit(verb, kNoCondition);
  }
  void write_new(std::string_view file) {
    blank_operands();
    file_operand("0DN", file);
    rec_[kOption] = 2;
    emit(kVerbWrite);
  }
  void close(std::string_view appl, std::string_view file) {
    blank_operands();
    file_operand(appl, file);
    rec_[kOption] = '1';
    emit(kVerbClose, kNoCondition);
  }
  void store(uint16_t verb, uint8_t kind, const Ref& ref, std::string_view appl, std::string_view name,
             bool blank = true) {
    if (blank) blank_operands();
    std::memcpy(rec_.data() + kRef1, ref.bytes, 4);
    put_text(rec_.data() + kAppl1, appl, 3);
    put_text(rec_.data() + kName1, name, kind == kAreaRecord || kind == kAreaDefaultRecord ? 8 : 22);
    rec_[kStoreKind] = kind;
    if (blank) emit(verb, kNoCondition);
    else emit(verb);
  }
  // The ENTRY record: STORE and RESTORE of its image, READ with a hold,
  // REWRITE; on the bytes the statement before left.
  void entry_image(uint16_t verb) {
    std::memcpy(rec_.data() + kRef1, Ref::number(0).bytes, 4);
    put_text(rec_.data() + kAppl1, "0LA", 3);
    put_text(rec_.data() + kName1, "ENTRY", 22);
    rec_[kStoreKind] = kAreaRecord;
    emit(verb);
  }
  void read_entry() {
    file_operand("0LA", "ENTRY");
    rec_[kOption] = 1;
    rec_[kSecondOption] = 2;
    put_text(rec_.data() + kFileKeyName, "", 22);
    emit(kVerbRead);
  }
  void rewrite_entry() {
    file_operand("0LA", "ENTRY");
    rec_[kOption] = 2;
    emit(kVerbRewrite);
  }
  void label_statement(uint16_t verb, const std::string& label, bool set_condition) {
    blank_operands();
    put_text(rec_.data() + kLabel, label, 30);
    if (set_condition) emit(verb, kNoCondition);
    else emit(verb);
  }
  void begin_loop(uint16_t count) {
    blank_operands();
    std::memcpy(rec_.data() + kRef1, Ref::loop_index().bytes, 4);
    std::memcpy(rec_.data() + kLoopFrom, Ref::number(1).bytes, 4);
    std::memcpy(rec_.data() + kLoopTo, Ref::number(count).bytes, 4);
    std::memcpy(rec_.data() + kLoopStep, Ref::number(1).bytes, 4);
    emit(kVerbBegLoop);
  }
  void end_loop() {
    blank_operands();
    std::memcpy(rec_.data() + kRef1, Ref::loop_index().bytes, 4);
    emit(kVerbEndLoop);
  }

 private:
  void blank_operands() { std::memset(rec_.data() + kOperands, ' ', kOperandsLength); }
  void field(size_t at, const Operand& o) {
    std::memcpy(rec_.data() + at, o.ref.bytes, 4);
    put_text(rec_.data() + at + 4, o.appl, 3);
    put_text(rec_.data() + at + 7, o.name, at == kRef1 ? 22 : 27);
  }
  void file_operand(std::string_view appl, std::string_view file) {
    put_text(rec_.data() + kFileAppl, appl, 3);
    put_text(rec_.data() + kFileName, file, 8);
  }
  // Writes the statement under the next number; the condition columns
  // are set when given, else left as they were.
  void emit(uint16_t verb, const char* cond = nullptr) {
    if (cond) std::memcpy(rec_.data() + 78, cond, 5);
    put_u16(rec_.data(), 84, verb);
    put_u32(rec_.data(), 48, ++number_);
    out_.push_back(rec_);
  }

  std::vector<StmtRecord>& out_;
  StmtRecord rec_{};
  uint32_t number_ = 0;
};

std::string label_of(std::string_view name, const char* what) {
  std::string label(name.substr(0, 22));
  label.resize(22, ' ');
  return label + what;
}

// The six statements that move one occurrence (or each occurrence, in a
// loop) of old field O into new field N; an overflow restores N.
void move_field(StatementWriter& w, std::string_view n, std::string_view o, const Ref& ref) {
  const std::string overflow = label_of(n, "OVERFLOW"), next = label_of(n, "CONTINUE");
  w.label_statement(kVerbOverflow, overflow, true);
  w.set({ref, "0DN", n}, {ref, "0DO", o});
  w.label_statement(kVerbGoto, next, true);
  w.label_statement(kVerbLabel, overflow, false);
  w.store(kVerbRestore, kAreaDefaultField, ref, "0DN", n);
  w.label_statement(kVerbLabel, next, false);
}

// Whether the new field takes the old one's value: date fields only when
// their ranges of date elements meet, and never from a text too short to
// hold a date.
bool date_moves(const uint8_t* n, const uint8_t* o) {
  if (!is_date(elem_value(n, "data_type"))) return true;
  if (is_date(elem_value(o, "data_type"))) {
    const uint64_t n_low = elem_value(n, "decimals"), n_high = elem_value(n, "digits");
    const uint64_t o_low = elem_value(o, "decimals"), o_high = elem_value(o, "digits");
    return n_low <= o_high && o_low <= n_high;
  }
  return !(elem_value(o, "data_type") == 1 && elem_value(o, "length") < 16);
}

// The moves of every field of the new definition, in name order; answers
// the name of the old primary key met last (empty when none).
std::string field_moves(StatementWriter& w, const RestructureSource& s) {
  std::vector<const std::vector<uint8_t>*> by_name;
  for (const auto& e : s.new_elements)
    if (e.size() >= kElement.size) by_name.push_back(&e);
  std::stable_sort(by_name.begin(), by_name.end(), [](const auto* a, const auto* b) {
    return elem_text(a->data(), "name") < elem_text(b->data(), "name");
  });
  std::string key;
  for (const auto* rec : by_name) {
    const uint8_t* n = rec->data();
    bool by_identity = false;
    const uint8_t* o = s.old_elements->find(n, &by_identity);
    if (!o) continue;
    if (elem_value(o, "key_kind") == 0) key = elem_text(o, "name");
    const uint64_t n_class = elem_value(n, "elem_class"), o_class = elem_value(o, "elem_class");
    if ((n_class != kClassField && o_class != kClassField) || n_class == kClassGroup || n_class == kClassSynonym ||
        o_class == kClassGroup)
      continue;
    const std::string_view n_name = elem_text(n, "name"), o_name = elem_text(o, "name");
    if (n_class == kClassSubstring) {
      const uint8_t* redefined = s.old_elements->by_name(elem_text(n, "ref_name"));
      if (redefined && elem_value(redefined, "elem_class") == kClassGroup) move_field(w, n_name, o_name, Ref::number(1));
      continue;
    }
    if (!date_moves(n, o)) continue;
    const uint64_t n_occurs = elem_value(n, "occurs");
    if (n_occurs < 2) {
      move_field(w, n_name, o_name, Ref::number(1));
      continue;
    }
    w.begin_loop(static_cast<uint16_t>(std::min(n_occurs, std::max<uint64_t>(elem_value(o, "occurs"), 1))));
    move_field(w, n_name, o_name, Ref::loop_index());
    w.end_loop();
  }
  return key;
}

void record_part(StatementWriter& w, const RestructureSource& s, std::string_view file, bool design) {
  const bool read_loop = design && s.old_organisation != kOrgOneRecord;
  if (design) w.old_file(read_loop ? kVerbBegRead : kVerbRead, file);
  if (s.trap) w.trap();
  const std::string key = field_moves(w, s);
  w.write_new(file);
  if (!key.empty()) w.store(kVerbStore, kAreaField, Ref::blanks(), "0DO", key);
  w.store(kVerbRestore, kAreaDefaultRecord, Ref::blanks(), "0DO", file);
  if (!key.empty()) w.store(kVerbRestore, kAreaField, Ref::blanks(), "0DO", key);
  w.fail_with("300490");
  if (read_loop) w.old_file(kVerbEndRead, file);
}

void start_of_process(StatementWriter& w, const RestructureSource& s, std::string_view file) {
  if (s.trap) w.trap();
  static constexpr struct {
    const char* field;
    size_t at, length;
  } kOldPath[] = {{"OLD FI AP", 4, 3}, {"OLD FI VER", 7, 2}, {"OLD FI NAM", 9, 8},
                  {"OLD DB", 17, 3},   {"OLD SRC AP", 20, 3}, {"OLD SRC VER", 23, 2}};
  for (const auto& f : kOldPath) {
    const uint8_t* value = s.identity.data() + f.at;
    const std::string_view text = value[0] == 0 ? "" : std::string_view(reinterpret_cast<const char*>(value), f.length);
    w.set_la(f.field, text);
  }
  w.open_or_create(kVerbOpen, "0DO", file);
  w.fail_with("104210");
  w.open_or_create(kVerbCreate, "0DN", file);
  w.fail_with("104220");
  w.set({Ref::none(), "0LA", "ENTRY RESTRUCT STAT1"}, {Ref::none(), "", "104260"});
  w.store(kVerbRestore, kAreaDefaultRecord, Ref::blanks(), "0DO", file);
}

void end_of_process(StatementWriter& w, const RestructureSource& s, std::string_view file) {
  w.close("0DN", file);
  w.close("0DO", file);
  if (s.trap) w.trap();
  w.entry_image(kVerbStore);
  w.read_entry();
  w.entry_image(kVerbRestore);
  w.rewrite_entry();
}

}  // namespace

RestructureDesign db_gen_design(const RestructureSource& s) {
  RestructureDesign d;
  const std::string_view owner(reinterpret_cast<const char*>(s.identity.data()) + 4, 3);
  const std::string_view file(reinterpret_cast<const char*>(s.identity.data()) + 9, 8);
  const bool design = owner == "0AD";

  uint8_t* p = d.process.data();
  p[0] = kActionProcess;
  put_text(p + 1, kProcessName, 30);
  put_text(p + 39, kProcessName, 30);
  p[70] = '0';
  // The user may stop the conversion between two records (CANCEL while it
  // runs): the old file then stays as it was and the copy is dropped.
  p[kInterruptSwitch] = '1';
  put_text(p + 90, "", 4);
  put_text(p + 106, "111", 3);
  put_text(p + 111, design ? "" : "0DO", 3);
  put_text(p + 114, design ? "" : file, 8);
  put_text(p + 133, "", 22);
  put_text(p + 246, "", 60);
  put_text(p + 368, "RESTRUCT", 8);
  p[376] = '0';

  uint8_t* f = d.frame.data();
  f[0] = kActionProcess;
  put_text(f + 1, kProcessName, 30);
  put_u32(f, 32, 1);
  f[66] = 1;

  StatementWriter start(d.statements, kStartOfProcess, 0);
  start_of_process(start, s, file);
  if (design) {
    start.renumber(kDesignRecordPart);
    record_part(start, s, file, true);
  } else {
    StatementWriter each(d.statements, kPostPcfRead, 0);
    record_part(each, s, file, false);
  }
  StatementWriter end(d.statements, kEndOfProcess, 0);
  end_of_process(end, s, file);
  return d;
}

}  // namespace vorn
