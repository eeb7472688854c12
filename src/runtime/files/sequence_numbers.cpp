// The next sequence number of an added record.
//
// The compiled process names the PCF's sequence-number field (the start
// item: record offset, data type 5 binary or 8 and 12 packed, length, digit
// counts, the key the file is searched by) and its increment. The highest
// number in use within the process's scope is found digit by digit from
// the most significant: a digit is raised while a record at or after that
// value exists, so a few keyed reads reach the last ten numbers, which are
// then read one by one.
//
// The number add mode proposes is remembered as the engine's until the
// record is written: a proposal that could not be made refuses the write
// until the user types a number, and a proposal another user stored
// meanwhile is replaced at the write by the next free number. A number
// the user typed is never replaced; one typed equal to the proposal is
// the proposal (the user kept what the screen showed).
#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "files/front/file_manager.h"
#include "files/front/record_operations.h"
#include "runtime/files/sequence_numbers.h"
#include "runtime/process/message_files.h"

namespace vorn {

namespace {

constexpr uint8_t kBinary = 5, kPacked = 8, kPackedSigned = 12;
constexpr uint32_t kMsgNumberTooLarge = 300540, kMsgNumberTakenAgain = 300740;

struct SequenceField {
  uint32_t offset = 0;
  uint8_t type = 0;
  uint16_t length = 0;
  uint32_t digits = 0;  // 0: no limit beyond the field's size
  uint8_t key = 0;
  const uint8_t* increment = nullptr;  // 16 bytes: packed, or a u32 first for a binary field
};

SequenceField sequence_field(const ProcessControl& p) {
  SequenceField f;
  const uint8_t* em = p.em->control;
  f.offset = get_u32(em, kEmControl.field("start_item_offset").offset);
  f.type = em[kEmControl.field("start_item_type").offset];
  f.length = get_u16(em, kEmControl.field("start_item_length").offset);
  f.digits = uint32_t{em[kEmControl.field("start_item_element").at(0).offset]} +
             em[kEmControl.field("start_item_element").at(1).offset];
  f.key = em[kEmControl.field("start_item_key").offset];
  f.increment = em + kEmControl.field("start_item_value").offset;
  return f;
}

bool packed(uint8_t type) { return type == kPacked || type == kPackedSigned; }

__int128 number_in(const SequenceField& f, const uint8_t* record) {
  const uint8_t* at = record + f.offset;
  if (packed(f.type)) return pd_to_int128(at, f.length);
  uint64_t value = 0;
  for (uint16_t i = f.length; i-- > 0;) value = (value << 8) | at[i];
  return value;
}

void put_number(const SequenceField& f, uint8_t* record, __int128 value) {
  uint8_t* at = record + f.offset;
  if (packed(f.type)) {
    pd_from_int128(at, f.length, value);
    return;
  }
  for (uint16_t i = 0; i < f.length; ++i, value >>= 8) at[i] = static_cast<uint8_t>(value & 0xFF);
}

__int128 power_of_ten(uint32_t n) {
  __int128 v = 1;
  while (n--) v *= 10;
  return v;
}

uint32_t digit_count(__int128 v) {
  uint32_t n = 1;
  for (v = v < 0 ? -v : v; v >= 10; v /= 10) ++n;
  return n;
}

// A second access block on the PCF, in the process's scope, reading by the
// sequence key into its own copy of the record.
class SequenceReader {
 public:
  SequenceReader(ProcessControl& p, const SequenceField& f, const uint8_t* record, uint16_t length)
      : field_(f), original_(record, record + length), work_(original_) {
    AttachRequest request;
    request.scopes = p.pcf_scope.first;
    access_ = fm_attach(p.pcf_access, &request, ctl.cur_level);
    if (!access_) {
      err_report(p.pcf_access->status, "Bad arb attach ", "IP", __LINE__);
      return;
    }
    access_->key_number = f.key;
    access_->record = work_.data();
    access_->buffer_size = static_cast<uint16_t>(work_.size());
  }
  ~SequenceReader() {
    if (access_ && !fm_detach(access_)) err_report(access_->status, "find_nxt_sno() - detach failed", "IP", __LINE__);
  }
  SequenceReader(const SequenceReader&) = delete;
  SequenceReader& operator=(const SequenceReader&) = delete;

  bool ready() const { return access_ != nullptr; }
  // A record at or after the record whose sequence number is `value`.
  bool read_from(__int128 value) {
    work_ = original_;
    put_number(field_, work_.data(), value);
    access_->record = work_.data();
    access_->key = nullptr;
    access_->key_length = 0;
    access_->mode = 0;
    return fm_read(access_);
  }
  bool read_next() {
    access_->mode = 0;
    return fm_rdnxt(access_);
  }
  __int128 number() const { return number_in(field_, work_.data()); }

 private:
  SequenceField field_;
  std::vector<uint8_t> original_;
  std::vector<uint8_t> work_;
  arb* access_ = nullptr;
};

// The highest number of the scope; 0 when it holds no record.
bool highest_number(ProcessControl& p, const SequenceField& f, uint8_t* record, uint16_t length, __int128* out) {
  SequenceReader reader(p, f, record, length);
  if (!reader.ready()) return false;
  const uint32_t positions = f.digits ? f.digits : uint32_t(packed(f.type) ? pd_digit_count(f.length) : 10);
  const uint32_t lowest = positions == 1 ? 1 : 2;
  __int128 probe = 0;
  for (uint32_t position = positions; position >= lowest; --position) {
    const __int128 step = power_of_ten(position - 1);
    for (int raised = 0; raised < 9; ++raised) {
      if (!reader.read_from(probe + step)) break;
      probe += step;
    }
  }
  __int128 last = 0;
  if (reader.read_from(probe)) {
    last = reader.number();
    while (reader.read_next()) last = reader.number();
  }
  *out = last;
  return true;
}

// number + the increment, when it fits the field.
bool next_number(const SequenceField& f, __int128 number, __int128* out) {
  __int128 next = 0;
  if (packed(f.type)) {
    uint8_t sum[kPdMaxLen] = {};
    if (!pd_from_int128(sum, kPdMaxLen, number) || !pd_add(sum, kPdMaxLen, f.increment, kPdMaxLen)) return false;
    next = pd_to_int128(sum, kPdMaxLen);
    if (next >= power_of_ten(uint32_t(pd_digit_count(f.length)))) return false;
  } else {
    if (f.length != 1 && f.length != 2 && f.length != 4) return false;
    const uint64_t mask = f.length == 4 ? 0xFFFFFFFFull : (1ull << (8 * f.length)) - 1;
    const uint64_t sum = static_cast<uint64_t>(number) + (get_u32(f.increment, 0) & mask);
    if (sum > mask) return false;
    next = sum;
  }
  if (f.digits && digit_count(next) > f.digits) return false;
  *out = next;
  return true;
}

// The bytes of the record's number field; empty when the process numbers
// no field.
std::vector<uint8_t> number_bytes(const ProcessControl& p) {
  if (!p.pcf_access || !p.em || !p.pcf_access->record) return {};
  const SequenceField f = sequence_field(p);
  if (f.length == 0 || f.offset + f.length > p.pcf_access->buffer_size) return {};
  const uint8_t* at = p.pcf_access->record + f.offset;
  return {at, at + f.length};
}

// Whether the record's number is still what the last proposal left: the
// user did not type another one.
bool number_still_proposed(const ProcessControl& p) {
  return !p.proposed_number.empty() && number_bytes(p) == p.proposed_number;
}

std::string decimal_text(__int128 v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  std::string digits;
  for (; v != 0; v /= 10) digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -(v % 10) : v % 10)));
  return negative ? "-" + digits : digits;
}

}  // namespace

bool find_nxt_sno(ProcessControl& p, bool search) {
  if (!p.pcf_access || !p.em) return true;
  const SequenceField f = sequence_field(p);
  if (f.length == 0) return true;
  if (f.type != kBinary && !packed(f.type)) {
    sys_err("IP", __LINE__, "unexpected sequence number data type");
    return false;
  }
  uint8_t* record = p.pcf_access->record;
  const uint16_t length = p.pcf_access->buffer_size;
  if (!record || f.offset + f.length > length) return true;
  __int128 number = number_in(f, record);
  if (search && !highest_number(p, f, record, length, &number)) return false;
  __int128 next = 0;
  if (!next_number(f, number, &next)) return false;
  put_number(f, record, next);
  return true;
}

void ip_propose_number(ProcessControl& p) {
  ip_forget_number(p);
  const bool made = find_nxt_sno(p, true);
  p.proposed_number = number_bytes(p);
  p.proposed_number_made = made;
  if (!made) queue_message(p, kMsgNumberTooLarge);
}

void ip_forget_number(ProcessControl& p) {
  p.proposed_number.clear();
  p.proposed_number_made = false;
}

bool ip_number_writable(ProcessControl& p) {
  if (p.proposed_number_made || !number_still_proposed(p)) return true;
  queue_message(p, kMsgNumberTooLarge);
  return false;
}

bool ip_retake_number(ProcessControl& p) {
  if (!p.proposed_number_made || !number_still_proposed(p)) return false;
  if (!find_nxt_sno(p, true)) {
    // The numbering ran out meanwhile: what the record holds was taken.
    p.proposed_number_made = false;
    queue_message(p, kMsgNumberTooLarge);
    return false;
  }
  // The same number again: it is free, and the key that stands in the way
  // is another one; that refusal stays.
  if (number_bytes(p) == p.proposed_number) return false;
  p.proposed_number = number_bytes(p);
  return true;
}

void ip_number_written(ProcessControl& p, bool retaken) {
  if (retaken && p.pcf_access && p.em)
    queue_message(p, kMsgNumberTakenAgain, decimal_text(number_in(sequence_field(p), p.pcf_access->record)));
  ip_forget_number(p);
}

}  // namespace vorn
