#include "support/record_op_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/bytes.h"

namespace vorn::test {

namespace {

using namespace arb_mode;

enum class Op { kWrite, kRead, kNext, kStart, kRewrite, kDelete, kRelease };

struct RecordOpCase {
  Op op;
  int stream;           // 0, 1 or 2
  uint8_t key = 0;      // key number of reads and starts (read-next keeps the one before)
  const char* key_text = "";  // the key buffer: characters, or "#n" for grp n
  uint16_t mode = 0;
  const char* record = "";    // writes and rewrites: "area|code|grp|note"
  // "ok"; the area and code of the record read ("A   M   "), with "=note"
  // when its note counts too; or "#status".
  const char* expect = "ok";
  const char* front_expect = nullptr;  // through the front, when it answers otherwise
};

// Key 0 order: area ascending, code descending:
//   "    B   "  "A   Z   "  "A   M   "  "A       "  "AB  C   "  "B   Q   "
// Key 1 order (grp, then key 0):
//   1: "A   Z   " "A       "   2: "    B   " "A   M   " "AB  C   "   3: "B   Q   "
const RecordOpCase kTable[] = {
    {Op::kWrite, 0, 0, "", 0, "    |B   |2|blank area"},
    {Op::kWrite, 0, 0, "", 0, "A   |Z   |1|z"},
    {Op::kWrite, 0, 0, "", 0, "A   |M   |2|m"},
    {Op::kWrite, 0, 0, "", 0, "A   |    |1|blank code"},
    {Op::kWrite, 0, 0, "", 0, "B   |Q   |3|q"},
    {Op::kWrite, 0, 0, "", 0, "AB  |C   |2|c"},
    {Op::kWrite, 1, 0, "", 0, "A   |Z   |9|a second A Z", "#200170"},
    // The whole file in key 0 order, and past its end.
    {Op::kNext, 2, 0, "", 0, "", "#200540", "    B   "},
    {Op::kStart, 0, 0, "", kFirst},
    {Op::kNext, 0, 0, "", 0, "", "    B   =blank area"},
    {Op::kNext, 0, 0, "", 0, "", "A   Z   "},
    {Op::kNext, 0, 0, "", 0, "", "A   M   "},
    {Op::kNext, 0, 0, "", 0, "", "A       =blank code"},
    {Op::kNext, 0, 0, "", 0, "", "AB  C   "},
    {Op::kNext, 0, 0, "", 0, "", "B   Q   =q"},
    {Op::kNext, 0, 0, "", 0, "", "#200360"},
    {Op::kNext, 0, 0, "", 0, "", "#200540"},
    // Starts on the first part of key 0.
    {Op::kStart, 0, 0, "A   ", kKeyFromBuffer},
    {Op::kNext, 0, 0, "", 0, "", "A   Z   "},
    {Op::kStart, 0, 0, "A   ", kKeyFromBuffer | kGreater},
    {Op::kNext, 0, 0, "", 0, "", "AB  C   "},
    {Op::kStart, 0, 0, "C   ", kKeyFromBuffer},
    {Op::kNext, 0, 0, "", 0, "", "#200360"},
    {Op::kStart, 0, 0, "C   ", kKeyFromBuffer | kStartMustFind, "", "#200360"},
    // A start on an equal key only places the stream: reading on goes past
    // the rows that share the key.
    {Op::kStart, 0, 0, "A   ", kKeyFromBuffer | kKeyEqual | kStartMustFind},
    {Op::kNext, 0, 0, "", 0, "", "A   Z   "},
    {Op::kNext, 0, 0, "", 0, "", "A   M   "},
    {Op::kNext, 0, 0, "", 0, "", "A       "},
    {Op::kNext, 0, 0, "", 0, "", "AB  C   "},
    {Op::kStart, 0, 0, "AA  ", kKeyFromBuffer | kKeyEqual, "", "ok"},
    {Op::kNext, 0, 0, "", 0, "", "#200360"},
    {Op::kStart, 0, 0, "A   ", kKeyFromBuffer | kKeyEqual},
    {Op::kNext, 0, 0, "", 0, "", "A   Z   "},
    {Op::kNext, 0, 0, "", 0, "", "A   M   "},
    {Op::kNext, 0, 0, "", 0, "", "A       "},
    {Op::kNext, 0, 0, "", 0, "", "AB  C   "},
    // Keyed reads, then reading on.
    {Op::kRead, 0, 0, "A   M   ", kKeyFromBuffer | kKeyEqual, "", "A   M   =m"},
    {Op::kNext, 0, 0, "", 0, "", "A       "},
    {Op::kNext, 0, 0, "", 0, "", "AB  C   "},
    {Op::kRead, 0, 0, "A   N   ", kKeyFromBuffer, "", "A   M   "},  // N comes before M
    {Op::kRead, 0, 0, "A   N   ", kKeyFromBuffer | kGreater, "", "A   M   "},
    {Op::kRead, 0, 0, "A   M   ", kKeyFromBuffer | kGreater, "", "A       "},
    {Op::kRead, 0, 0, "A   N   ", kKeyFromBuffer | kKeyEqual, "", "#200450"},
    {Op::kNext, 0, 0, "", 0, "", "#200540"},
    {Op::kRead, 0, 0, "C   ", kKeyFromBuffer, "", "#200450"},
    {Op::kRead, 0, 0, "B   Q   ", kKeyFromBuffer | kKeyEqual, "", "B   Q   "},
    {Op::kNext, 0, 0, "", 0, "", "#200360"},
    // The key with duplicates.
    {Op::kRead, 0, 1, "#2", kKeyFromBuffer | kKeyEqual, "", "    B   "},
    {Op::kNext, 0, 0, "", 0, "", "A   M   "},
    {Op::kNext, 0, 0, "", 0, "", "AB  C   "},
    {Op::kNext, 0, 0, "", 0, "", "B   Q   "},
    {Op::kRead, 0, 1, "#1", kKeyFromBuffer | kGreater, "", "    B   "},
    {Op::kRead, 0, 1, "#1", kKeyFromBuffer | kKeyEqual, "", "A   Z   "},
    {Op::kNext, 0, 0, "", 0, "", "A       "},
    {Op::kNext, 0, 0, "", 0, "", "    B   "},
    {Op::kStart, 0, 1, "", kFirst},
    {Op::kNext, 0, 0, "", 0, "", "A   Z   "},
    // Holds, rewrites and deletes.
    {Op::kRewrite, 0, 0, "", 0, "A   |Z   |1|no hold", "#200580"},
    {Op::kDelete, 0, 0, "", 0, "", "#200580"},
    {Op::kRead, 0, 0, "A   M   ", kKeyFromBuffer | kKeyEqual | kHold, "", "A   M   =m"},
    {Op::kRewrite, 0, 0, "", 0, "A   |M   |2|changed"},
    {Op::kRewrite, 0, 0, "", 0, "A   |M   |2|again", "#200580"},  // the rewrite ended the hold
    {Op::kRead, 1, 0, "A   M   ", kKeyFromBuffer | kKeyEqual, "", "A   M   =changed"},
    {Op::kRead, 0, 0, "A   Z   ", kKeyFromBuffer | kKeyEqual | kHold, "", "A   Z   "},
    {Op::kRelease, 0},
    {Op::kDelete, 0, 0, "", 0, "", "#200580"},
    {Op::kRead, 0, 0, "A       ", kKeyFromBuffer | kKeyEqual | kHold, "", "A       "},
    {Op::kDelete, 0},
    {Op::kNext, 0, 0, "", 0, "", "AB  C   "},  // reading on after the deleted record
    {Op::kRead, 1, 0, "A       ", kKeyFromBuffer | kKeyEqual, "", "#200450"},
    {Op::kStart, 0, 0, "AB  ", kKeyFromBuffer},
    {Op::kNext, 0, 0, "", kHold, "", "AB  C   "},
    {Op::kRewrite, 0, 0, "", 0, "AB  |C   |2|held by read-next"},
    {Op::kRead, 1, 0, "AB  C   ", kKeyFromBuffer | kKeyEqual, "", "AB  C   =held by read-next"},
    // Two streams of one process hold one record; both may change it.
    {Op::kRead, 0, 0, "B   Q   ", kKeyFromBuffer | kKeyEqual | kHold, "", "B   Q   "},
    {Op::kRead, 1, 0, "B   Q   ", kKeyFromBuffer | kKeyEqual | kHold, "", "B   Q   "},
    {Op::kRewrite, 1, 0, "", 0, "B   |Q   |3|by 1"},
    {Op::kRewrite, 0, 0, "", 0, "B   |Q   |3|by 0"},
    {Op::kRead, 2, 0, "B   Q   ", kKeyFromBuffer | kKeyEqual, "", "B   Q   =by 0"},
    // What is left, in key 1 order.
    {Op::kStart, 2, 1, "", kFirst},
    {Op::kNext, 2, 0, "", 0, "", "A   Z   =z"},
    {Op::kNext, 2, 0, "", 0, "", "    B   "},
    {Op::kNext, 2, 0, "", 0, "", "A   M   =changed"},
    {Op::kNext, 2, 0, "", 0, "", "AB  C   "},
    {Op::kNext, 2, 0, "", 0, "", "B   Q   "},
    {Op::kNext, 2, 0, "", 0, "", "#200360"},
};

std::string trimmed(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::vector<uint8_t> key_bytes(const char* text) {
  if (text[0] == '#') {
    std::vector<uint8_t> key(4);
    put_u32(key.data(), 0, static_cast<uint32_t>(std::stoul(text + 1)));
    return key;
  }
  return std::vector<uint8_t>(text, text + std::strlen(text));
}

const char* op_name(Op op) {
  static const char* names[] = {"write", "read", "next", "start", "rewrite", "delete", "release"};
  return names[static_cast<int>(op)];
}

}  // namespace

std::vector<uint8_t> op_record(const std::string& fields) {
  std::vector<uint8_t> record(kOpRecordLength, ' ');
  std::stringstream in(fields);
  std::string area, code, grp, note;
  std::getline(in, area, '|');
  std::getline(in, code, '|');
  std::getline(in, grp, '|');
  std::getline(in, note);
  std::memcpy(record.data(), area.data(), std::min<size_t>(area.size(), 4));
  std::memcpy(record.data() + 4, code.data(), std::min<size_t>(code.size(), 4));
  put_u32(record.data(), 8, static_cast<uint32_t>(std::stoul(grp)));
  std::memcpy(record.data() + 12, note.data(), std::min<size_t>(note.size(), 20));
  return record;
}

void run_record_op_table(RecordOpFile& file) {
  arb* streams[3] = {file.new_stream(), file.new_stream(), file.new_stream()};
  std::vector<uint8_t> key;
  int number = 0;
  for (const RecordOpCase& c : kTable) {
    ++number;
    arb* a = streams[c.stream];
    STRM* strm = a->owner->current;
    const fms_vector& v = file.vector();
    a->mode = c.mode;
    // Reading next goes on in the key of the read or start before it.
    if (c.op == Op::kRead || c.op == Op::kStart) a->key_number = c.key;
    key = key_bytes(c.key_text);
    a->key = key.data();
    a->key_length = static_cast<uint16_t>(key.size());
    if (*c.record) {
      const std::vector<uint8_t> record = op_record(c.record);
      std::memcpy(a->record, record.data(), kOpRecordLength);
    }
    a->record_length = kOpRecordLength;
    bool ok = false;
    switch (c.op) {
      case Op::kWrite: ok = v.fms_write(a, strm); break;
      case Op::kRead: ok = v.fms_read(a, strm); break;
      case Op::kNext: ok = v.fms_rdnxt(a, strm); break;
      case Op::kStart: ok = v.fms_start(a, strm); break;
      case Op::kRewrite: ok = v.fms_rewrite(a, strm); break;
      case Op::kDelete: ok = v.fms_del(a, strm); break;
      case Op::kRelease: ok = v.fms_release(a, strm); break;
    }
    std::string got = "#" + std::to_string(a->status);
    const std::string expect = file.through_front() && c.front_expect ? c.front_expect : c.expect;
    if (ok && (c.op == Op::kRead || c.op == Op::kNext)) {
      const std::string record(reinterpret_cast<const char*>(a->record), kOpRecordLength);
      got = record.substr(0, 8);
      if (expect.find('=') != std::string::npos) got += "=" + trimmed(record.substr(12, 20));
    } else if (ok) {
      got = "ok";
    }
    EXPECT_EQ(got, expect) << "case " << number << ": " << op_name(c.op) << " on stream " << c.stream << " key "
                           << int(c.key) << " \"" << c.key_text << "\" mode " << std::hex << c.mode << std::dec
                           << " " << c.record;
  }
}

}  // namespace vorn::test
