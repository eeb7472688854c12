// The PORT file's records (the format is described in port_file.h).
#include "dictionary/port/port_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/control_block.h"
#include "dictionary/file_descriptions.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

// Larger than any piece, so that a record too long for one is seen as such.
constexpr uint16_t kReadBuffer = kPortPiece + 100;

// An empty text is refused explicitly, as the search alone would find nothing wrong with it.
bool digits_only(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

fdb port_description(std::span<const uint8_t, kFdbIdentitySize> identity) {
  return companion_file(identity, kDirPortdata, kPortPiece, true);
}

// The PORT file has no dictionary of its own: no structure checks, no
// directory entry, no STRUCT file.
constexpr uint32_t kPortOptions = fm_option::kNoStructChecks | fm_option::kNoDirectory | fm_option::kNoStructFile;

}  // namespace

// Describes a plain disk file without keys that goes with the data file of the given identity;
// dir_kind tells name_data_file which one. Nothing is opened or created here.
fdb companion_file(std::span<const uint8_t, kFdbIdentitySize> identity, uint8_t dir_kind, uint16_t rec_len,
                   bool var_len) {
  fdb fd = fdb_template();
  name_data_file(fd, identity, dir_kind);
  fd.keys = nullptr;
  fd.key_count = 0;
  fd.org = kOrgPlain;
  fd.kind = kDiskFile;
  fd.rec_len = rec_len;
  fd.var_len = var_len ? 1 : 0;
  fd.share = 15;
  fd.access = 0;
  return fd;
}

std::string encode_port_header(const port_header& h) {
  char out[kPortHeaderLength + 1];
  std::string name = h.name;
  // Pads a short name with blanks and cuts a long one, so the fields after it stay at their
  // positions: "CUST" with structure and length 1234 gives "1 CUST     001234+".
  name.resize(8, ' ');
  std::snprintf(out, sizeof out, "%c %.8s %06u+", h.with_structure ? '1' : '0', name.c_str(),
                std::min<uint32_t>(h.text_len, kPortTextMax));
  return std::string(out, kPortHeaderLength);
}

std::optional<port_header> decode_port_header(std::span<const uint8_t> bytes) {
  // The exact length is required first, because the test below indexes fixed positions up to 17.
  if (bytes.size() != kPortHeaderLength) return std::nullopt;
  const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The name in positions 2 to 9 is taken as it is, trailing blanks included; everything around it
  // has to match.
  if ((s[0] != '0' && s[0] != '1') || s[1] != ' ' || s[10] != ' ' || s[17] != '+' || !digits_only(s.substr(11, 6)))
    return std::nullopt;
  port_header h;
  h.with_structure = s[0] == '1';
  h.name = std::string(s.substr(2, 8));
  for (char c : s.substr(11, 6)) h.text_len = h.text_len * 10 + static_cast<uint32_t>(c - '0');
  return h;
}

// Rounds up, and an empty text still counts as one record: kPortPiece characters take 1 record,
// one more takes 2.
uint32_t pieces_of(uint32_t text_len) { return text_len == 0 ? 1 : (text_len + kPortPiece - 1) / kPortPiece; }

uint32_t initial_copy_text_len(uint32_t data_text_len) { return kInitialHeaderText + data_text_len; }

// Each copy starts on a record of its own, so the rounding is done per copy and not on the total.
uint32_t initial_text_records(uint32_t copies, uint32_t data_text_len) {
  return copies * pieces_of(initial_copy_text_len(data_text_len));
}

bool write_port_text(arb* port, std::string_view text) {
  // A write of length 0 would ask the file manager for the record as the
  // file keeps it; a text always has a character.
  if (text.empty()) return false;
  size_t at = 0;
  do {
    // At most kPortPiece, so the length also fits the 16-bit argument. If a later piece fails, the
    // earlier ones are already in the file.
    const size_t n = std::min<size_t>(kPortPiece, text.size() - at);
    if (!write_from(port, reinterpret_cast<const uint8_t*>(text.data() + at), static_cast<uint16_t>(n))) return false;
    at += n;
  } while (at < text.size());
  return true;
}

// Puts a text of known length together from its pieces; text_len has to be the length it was
// written with.
port_read read_port_text(arb* port, std::string& text, uint32_t text_len) {
  text.assign(text_len, ' ');
  uint32_t have = 0;
  uint8_t piece[kReadBuffer];
  do {
    uint16_t length = 0;
    // Running out of records is a normal end only before the first piece; after that the text is
    // cut off and the answer is bad.
    if (!read_next_into(port, piece, sizeof piece, &length))
      return have == 0 && port->status == kFmNotFound ? port_read::end : port_read::bad;
    // Each piece but the last is full; none reaches past the text.
    const uint32_t expected = std::min<uint32_t>(kPortPiece, text_len - have);
    // An empty text is expected as one record of at most 1 character, since write_port_text
    // refuses to write length 0. The copy below then takes nothing from it.
    if (length != expected && !(text_len == 0 && length <= 1)) return port_read::bad;
    std::memcpy(text.data() + have, piece, std::min<uint32_t>(length, text_len - have));
    have += length;
  } while (have < text_len);
  return port_read::ok;
}

// Reads the records and drops them. The count is in records, as pieces_of gives it, not in texts;
// too few records left gives false.
bool skip_port_records(arb* port, uint32_t count) {
  uint8_t piece[kReadBuffer];
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t length = 0;
    if (!read_next_into(port, piece, sizeof piece, &length)) return false;
  }
  return true;
}

arb* mu_create_port(std::span<const uint8_t, kFdbIdentitySize> identity, uint32_t* status) {
  fdb old = port_description(identity);
  // An earlier PORT file is removed first. Its absence is fine, but any other failure stops here,
  // before the create.
  if (!fm_scratch(old, kPortOptions) && old.status != kFmFileNotFound) {
    *status = old.status;
    return nullptr;
  }
  // A fresh description, as the first one has been through fm_scratch.
  fdb fd = port_description(identity);
  // Success needs both the call's result and an open file in fd.arb. When the status is 0 all the
  // same, kFmOtherError is given in its place.
  if (!fm_create(fd, ctl.sys_level, 0, kPortOptions | fm_option::kKeepOpen, 0, 15) || !fd.arb) {
    *status = fd.status ? fd.status : kFmOtherError;
    return nullptr;
  }
  *status = fd.status;
  return fd.arb;
}

// Opens an existing PORT file. The null pointer marks failure, with the reason in *status, as in
// mu_create_port.
arb* mu_open_port(std::span<const uint8_t, kFdbIdentitySize> identity, uint32_t* status) {
  fdb fd = port_description(identity);
  if (!fm_open(fd, ctl.sys_level, kPortOptions, 0, 15) || !fd.arb) {
    *status = fd.status ? fd.status : kFmOtherError;
    return nullptr;
  }
  *status = 0;
  return fd.arb;
}

}  // namespace vorn
