/*
 * Reads, compares, fills and empties message files. message_records loads a whole file into
 * memory, and the comparing and appending functions work on that copy, decoding each record and
 * skipping those that do not decode. Its result separates an empty file (an empty vector) from a
 * failed read (no value), and its callers rely on that difference.
 */
#include "runtime/process/message_files.h"

#include <optional>
#include <span>
#include <vector>

#include "core/error_report.h"
#include "core/message_record.h"
#include "core/record_buffer.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "session/messages.h"

namespace vorn {

namespace {

constexpr uint8_t kSequenceKey = 1;

bool is_error(uint16_t kind) { return kind == 2 || kind == 3; }

}  // namespace

std::optional<std::vector<std::vector<uint8_t>>> message_records(arb* file, const char* what) {
  if (!file || !start_at(file, kSequenceKey, nullptr, 0)) {
    // A start that finds no record is an empty file, not an error. A null file goes on to the
    // report, with status 0.
    if (file && fm_absent(file->status)) return std::vector<std::vector<uint8_t>>{};
    err_report(file ? file->status : 0, what, "FP.C", __LINE__);
    return std::nullopt;
  }
  std::vector<std::vector<uint8_t>> out;
  RecordBuffer record;
  uint16_t length = 0;
  while (read_next_into(file, record.data(), record.size(), &length))
    out.emplace_back(record.data(), record.data() + length);
  // The loop ends alike at the end of the file and on a read error; only the status tells them
  // apart. After an error the records already read are dropped.
  if (!fm_absent(file->status)) {
    err_report(file->status, what, "FP.C", __LINE__);
    return std::nullopt;
  }
  return out;
}

namespace {

bool same_message(const MessageRecord& a, const MessageRecord& b) {
  return a.kind == b.kind && a.text == b.text && std::equal(a.tail.begin(), a.tail.end(), b.tail.begin(), b.tail.end());
}

}  // namespace

bool fp_start_msgs(arb* cur, arb* prev, uint8_t* kind) {
  const auto current = message_records(cur, "can't start cur msg file");
  if (!current) return false;
  // Filled once, at the first message that needs comparing, so prev is not read when cur is empty
  // or begins with an error.
  std::optional<std::vector<std::vector<uint8_t>>> previous;
  for (const std::vector<uint8_t>& record : *current) {
    const std::optional<MessageRecord> m = decode_message_record(record);
    if (!m) continue;
    // Overwritten for each decoded record until one settles the answer: a seen message of kind 1
    // followed by one of kind 2 leaves 2. With no decodable record it stays untouched.
    if (kind) *kind = static_cast<uint8_t>(m->kind);
    if (is_error(m->kind) || !prev) return true;
    if (!previous) previous = message_records(prev, "can't start prev_arb");
    if (!previous) return true;
    bool seen = false;
    for (const std::vector<uint8_t>& other : *previous) {
      const std::optional<MessageRecord> o = decode_message_record(other);
      if (o && same_message(*m, *o)) {
        seen = true;
        break;
      }
    }
    if (!seen) return true;
  }
  return false;
}

bool fp_clr_msgs(arb** cur, arb** prev, uint8_t* kind) {
  // The comparison must come before the emptying; against an emptied prev, every message would
  // count as new.
  const bool show = fp_start_msgs(*cur, *prev, kind);
  empty_messages(*prev, "can't empty prev msg file");
  std::swap(*cur, *prev);
  return show;
}

void queue_message(ProcessControl& p, uint32_t number, std::string_view parameter) {
  if (parameter.empty()) return queue_message(p, number, std::initializer_list<std::string_view>{});
  // The braces select the initializer_list overload, which C++ prefers here to a string_view built
  // from the same list, so the function does not call itself.
  queue_message(p, number, {parameter});
}

void queue_message(ProcessControl& p, uint32_t number, std::initializer_list<std::string_view> parameters) {
  arb* file = p.tables.message_lists[msgfile::kCur];
  if (!file) file = p.message_file;
  if (!file) return sys_err("FP.C", __LINE__, "no message file for message %u", number);
  std::vector<txt_desc> texts;
  for (std::string_view parameter : parameters)
    texts.push_back({static_cast<uint16_t>(parameter.size()), parameter.data()});
  // Pointers are taken only once texts is complete, because a growing vector may move its elements
  // and leave earlier pointers dangling.
  std::vector<const txt_desc*> given;
  for (const txt_desc& text : texts) given.push_back(&text);
  if (!la_add_msg(file, number, la_next_key(file), given)) err_report(file->status, "can't add message", "FP.C", __LINE__);
}

bool empty_messages(arb* file, const char* what) {
  if (file && la_empty_fi(file)) return true;
  err_report(file ? file->status : 0, what, "FP.C", __LINE__);
  return false;
}

bool append_messages(arb* from, arb* to, bool* any_kind, const char* start_failed, const char* add_failed) {
  const auto records = message_records(from, start_failed);
  if (!records) return false;
  // The next key is fetched once and counted on here, only for decoded records: starting at 7,
  // three records with an undecodable second are filed under 7 and 8.
  uint32_t key = la_next_key(to);
  for (const std::vector<uint8_t>& record : *records) {
    const std::optional<MessageRecord> m = decode_message_record(record);
    if (!m) continue;
    if (m->kind != 0 && any_kind) *any_kind = true;
    const std::vector<uint8_t> copy = la_fitting_record(to, key++, m->kind, m->text, m->tail);
    if (!write_from(to, copy.data(), static_cast<uint16_t>(copy.size()))) {
      err_report(to->status, add_failed, "FP.C", __LINE__);
      // Records written before the failure stay in to, and any_kind may already be set.
      return false;
    }
  }
  return true;
}

}  // namespace vorn
