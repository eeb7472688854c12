/*
 * Turns the event-point blocks of a STMT source into statement records, checking each line with
 * the statement editor's own parser. The parser puts its dictionary questions to a SeedDictionary,
 * which answers from records held in memory. The order of calls therefore matters: add the
 * dictionary records, name the application and version with edit, then call build_statements for
 * each block. That function builds the block's key once as a prefix shared by its statements, and
 * gives out the records of a block together or not at all.
 */
#include "vornseed/seed_statements.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "editors/display_line.h"
#include "editors/statement_parser.h"
#include "editors/statement_tokens.h"
#include "vornseed/seed_text.h"

namespace vorn::seed {

namespace {

// The length is compared first, so a record too short to hold the text at that offset counts as no
// match and memcmp stays within the record.
bool text_at(const std::vector<uint8_t>& rec, size_t offset, std::string_view text) {
  return rec.size() >= offset + text.size() && std::memcmp(rec.data() + offset, text.data(), text.size()) == 0;
}

// The STMT fields a block may give besides its lines: the event point's key.
bool is_prefix_field(const std::string& name) {
  const FieldLayout* f = nullptr;
  for (const FieldLayout& x : kStmt.fields)
    if (x.name == name) f = &x;
  // A field belongs to the key when it ends inside the prefix that build_statements copies into
  // each statement. An unknown name leaves f null and is refused, as is "blanks".
  return f && f->end() <= kStmtPrefixSize && name != "blanks";
}

// What the editor would tell by the cursor, said in words.
std::string refusal(const se_blk& blk, const dstmt& stmt, int column, int appl_column) {
  if (column == kCondColumn)
    return "the conditions (columns 1-5) must be T, F and - from column 1 and then blanks, or C for a comment";
  const std::string keyword = trimmed(std::string_view(blk.line + kKeywordColumn - 1, kVerbKeywordLen));
  if (column == kKeywordColumn) return "\"" + keyword + "\" is not a statement keyword";
  std::string field;
  // Entry columns count from the first operand column, so kOperandColumn is added before comparing
  // with the parser's column. When no shown entry starts there, the message quotes an empty field.
  for (const layout_entry& e : se_layout_group(stmt.verb()))
    if (e.type != field_type::kHidden && kOperandColumn + e.column == column)
      field = trimmed(std::string_view(blk.line + column - 1, e.shown));
  std::string s = keyword + ": the field at column " + std::to_string(column) + " (\"" + field + "\") is not accepted";
  if (appl_column > 0) s += " (its application id is at column " + std::to_string(appl_column) + ")";
  return s;
}

// What an accepted line was warned about, said in words.
std::string warning(const se_blk& blk, const dstmt& stmt, int column) {
  for (const layout_entry& e : se_layout_group(stmt.verb())) {
    // The entry that starts at the warned column decides the wording by its type; any type other
    // than kAppl and kFileName gets the KEY IS wording.
    if (kOperandColumn + e.column != column) continue;
    const std::string text = trimmed(std::string_view(blk.line + column - 1, e.shown));
    if (e.type == field_type::kAppl) return "the application \"" + text + "\" has no dictionary in these sources";
    if (e.type == field_type::kFileName)
      return "the file \"" + text + "\" is not in the dictionary (or BEG AT names a file of kind 1)";
    return "KEY IS \"" + text + "\" does not suit a file of kind 2 (READNEXT needs a key, the others take none)";
  }
  return "a warning at column " + std::to_string(column);
}

}  // namespace

void SeedDictionary::add(std::string_view file, std::string_view appl, std::string_view ver,
                         std::span<const uint8_t> rec) {
  // Records of one key stay in the order they were added, and the lookups below return the first
  // match, so of two records with the same name the earlier one wins.
  files_[{trimmed(file), std::string(appl), std::string(ver)}].emplace_back(rec.begin(), rec.end());
}

void SeedDictionary::edit(std::string_view appl, std::string_view ver) {
  edited_appl_ = appl;
  edited_ver_ = ver;
}

const SeedDictionary::Records* SeedDictionary::file(std::string_view name, std::string_view appl) const {
  if (!appl_id_is_safe(appl)) return nullptr;
  // The version searched is the one dictionary_version picks from the edited pair, so edit must
  // come before the lookups. A key exists only once add has stored a record under it, so null
  // means no records at all, which the callers report as kNoFile rather than kNotFound.
  const auto it = files_.find({std::string(name), std::string(appl), dictionary_version(appl, edited_appl_, edited_ver_)});
  return it == files_.end() ? nullptr : &it->second;
}

std::vector<std::string> SeedDictionary::versions(std::string_view name, std::string_view appl) const {
  std::vector<std::string> out;
  // The map is ordered by name, application and version, so the versions come out in ascending
  // order.
  for (const auto& [key, records] : files_)
    if (std::get<0>(key) == name && std::get<1>(key) == appl) out.push_back(std::get<2>(key));
  return out;
}

dict_answer SeedDictionary::element(std::string_view appl, std::string_view name, element_record& out) {
  const Records* recs = file("ELEMENT", appl);
  if (!recs) return dict_answer::kNoFile;
  // The name is compared at its padded width, so that "ORDER" does not match a record named "ORDER
  // NO".
  const std::string key = padded(name, 22);
  for (const auto& r : *recs)
    if (text_at(r, kElement.field("name").offset, key)) {
      // After a record shorter than `out`, the rest of `out` keeps what the caller had there.
      std::copy_n(r.begin(), std::min(r.size(), out.size()), out.begin());
      return dict_answer::kFound;
    }
  return dict_answer::kNotFound;
}

dict_answer SeedDictionary::file_record(std::string_view appl, std::string_view name,
                                        std::array<uint8_t, kFile.size>& out) {
  const Records* recs = file("FILE", appl);
  if (!recs) return dict_answer::kNoFile;
  for (const auto& r : *recs)
    if (text_at(r, 0, padded(name, 8))) {
      std::copy_n(r.begin(), std::min(r.size(), out.size()), out.begin());
      return dict_answer::kFound;
    }
  return dict_answer::kNotFound;
}

dict_answer SeedDictionary::process(std::string_view appl, uint8_t proc_type, std::string_view name) {
  const Records* recs = file("PROCESS", appl);
  if (!recs) return dict_answer::kNoFile;
  for (const auto& r : *recs)
    if (!r.empty() && r[0] == proc_type && text_at(r, 1, padded(name, 30))) return dict_answer::kFound;
  return dict_answer::kNotFound;
}

dict_answer SeedDictionary::token_text(std::string_view appl, std::string_view group, int32_t number,
                                       std::string& text) {
  const Records* recs = file("TOKEN", appl);
  if (!recs) return dict_answer::kNoFile;
  // The number is compared as an unsigned 32-bit pattern, so -1 matches a stored 0xFFFFFFFF;
  // token_number casts the same way back.
  for (const auto& r : *recs)
    if (r[0] == 0 && text_at(r, 1, padded(group, 22)) && r[23] == ' ' &&
        get_u32(r.data(), kToken.field("token_no").offset) == static_cast<uint32_t>(number)) {
      text = std::string(field_text(r.data(), kToken.field("text")));
      return dict_answer::kFound;
    }
  return dict_answer::kNotFound;
}

dict_answer SeedDictionary::token_number(std::string_view appl, std::string_view group, std::string_view text,
                                         int32_t& number) {
  const Records* recs = file("TOKEN", appl);
  if (!recs) return dict_answer::kNoFile;
  for (const auto& r : *recs)
    if (r[0] == 0 && text_at(r, 1, padded(group, 22)) && text_at(r, kToken.field("text").offset, padded(text, 30))) {
      number = static_cast<int32_t>(get_u32(r.data(), kToken.field("token_no").offset));
      return dict_answer::kFound;
    }
  return dict_answer::kNotFound;
}

bool build_statements(const ImageRequest& req, const SeedBlock& block, SeedDictionary& dict,
                      std::vector<std::vector<uint8_t>>& images, std::vector<SeedError>& errors) {
  // `errors` may already hold faults of earlier blocks, so this block is judged by whether the
  // count has grown.
  const size_t errors_before = errors.size();
  auto fail = [&](const SeedField& f, uint32_t column, std::string msg) {
    errors.push_back({*req.path, f.line, std::move(msg), column});
  };
  // The key fields go into a block of their own, because build_image is to see the event point's
  // key without the "line" entries.
  SeedBlock key{block.line, {}};
  std::vector<const SeedField*> lines;
  for (const SeedField& f : block.fields) {
    if (f.name == "line") lines.push_back(&f);
    else if (is_prefix_field(f.name)) key.fields.push_back(f);
    else fail(f, 0, "a STMT block gives the event point's key (proc_type, proc_name, frame_part1, frame_part2, "
                    "owner_part1 ... owner_part4, event_point) and its lines, not \"" + f.name + "\"");
  }
  if (lines.empty()) errors.push_back({*req.path, block.line, "this event point has no \"line = ...\""});
  std::vector<uint8_t> prefix;
  // build_image stands first in the test so that faults in the key are reported together with the
  // misplaced fields found above. The lines are not parsed after a fault here, since each
  // statement needs a good prefix.
  if (!build_image(req, key, prefix, errors) || errors.size() != errors_before) return false;

  se_blk blk;
  blk.dict = &dict;
  blk.bold = prefix[kStmt.field("proc_type").offset] == 3;  // an OUTPUT process
  // The copies take fixed lengths, so edit must have been given a three-character application and
  // a two-character version.
  std::memcpy(blk.appl, dict.edited_appl().data(), 3);
  std::memcpy(blk.ver, dict.edited_ver().data(), 2);
  std::vector<std::vector<uint8_t>> built;
  for (const SeedField* f : lines) {
    if (f->value.size() > static_cast<size_t>(kLineLen)) {
      // The column named is that of the first character too many: with the value starting at
      // column 8 and a limit of 80, it is 88. Skipping the line also keeps the copy below within
      // the line buffer.
      fail(*f, f->value_column + kLineLen, "a statement line has 80 columns at most");
      continue;
    }
    dstmt stmt = blank_statement();
    std::memcpy(stmt.bytes.data(), prefix.data(), kStmtPrefixSize);
    // The number follows the statements built so far, so a refused line does not advance it; that
    // does no harm, as a block with a refused line yields no records.
    stmt.set_number(static_cast<uint32_t>(built.size() + 1) * 100);
    // The buffer is reused for each line, and without the blanks a short line would keep the tail
    // of the longer one before it.
    std::memset(blk.line, ' ', sizeof blk.line);
    std::memcpy(blk.line, f->value.data(), f->value.size());
    blk.warning_pending = blk.file_warning = false;
    int column = 0, appl_column = 0;
    if (!se_degen_stmt(blk, stmt, &column, &appl_column)) {
      // Both columns count from 1, hence the minus one: a value starting at column 8 with a fault
      // at its column 11 is reported at column 18.
      fail(*f, f->value_column + column - 1, refusal(blk, stmt, column, appl_column));
      continue;
    }
    if (blk.warning_pending) {
      fail(*f, f->value_column + column - 1, warning(blk, stmt, column));
      continue;
    }
    if (!se_xlate_token(stmt, dict, token_direction::kToNumber)) {
      fail(*f, f->value_column, "the token constant of this statement cannot be stored");
      continue;
    }
    built.emplace_back(stmt.bytes.begin(), stmt.bytes.end());
  }
  // `images` is replaced only when every line was accepted; until then the caller's vector is
  // untouched.
  if (errors.size() != errors_before) return false;
  images = std::move(built);
  return true;
}

}  // namespace vorn::seed
