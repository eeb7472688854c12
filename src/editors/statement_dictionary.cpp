// The statement checks' dictionary as design files: each look-up opens the
// application's design file at the current level, reads one record by key
// and closes the file again, so that nothing stays open past a check (or
// past a level the check ran in).
#include "editors/statement_dictionary.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/file_description.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

using DesignBuilder = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);

// One design file of an application, open while the object lives.
class OpenDesignFile {
 public:
  OpenDesignFile(DesignBuilder build, std::string_view appl, std::string_view ver) {
    if (!appl_id_is_safe(appl) || !build(d_.fd, KeyArray(d_.keys), SegArray(d_.segs), appl, ver)) return;
    // Design files are read as the seed writes them: without directory
    // entries and stored structures.
    if (fm_open(d_.fd, ctl.cur_level, fm_option::kSystemOwn, 1, 15)) access_ = d_.fd.arb;
  }
  ~OpenDesignFile() {
    if (access_) fm_close_or_report(access_, 0, "SE", __LINE__);
  }
  OpenDesignFile(const OpenDesignFile&) = delete;
  OpenDesignFile& operator=(const OpenDesignFile&) = delete;

  // Reads the record of an exact key.
  dict_answer read(uint8_t key_number, const uint8_t* key, uint16_t key_length, uint8_t* out, uint16_t out_size,
                   uint32_t& status) {
    if (!access_) return dict_answer::kNoFile;
    if (read_by_key(access_, key_number, key, key_length, out, out_size)) return dict_answer::kFound;
    status = access_->status;
    if (status == kFmKeyNotFound || status == kFmNotFound) return dict_answer::kNotFound;
    return dict_answer::kFailed;
  }

 private:
  SysFileDesc d_{};
  arb* access_ = nullptr;
};

// The leading byte and the group, as both keys of TOKEN begin.
void token_key_head(uint8_t* key, std::string_view group) {
  put_uint(key, kToken.field("key_byte"), 0);
  put_text(key, kToken.field("domain"), group.substr(0, 22));
}

}  // namespace

bool appl_id_is_safe(std::string_view appl) {
  if (appl.size() != 3) return false;
  for (char c : appl)
    if (c == '/' || c == '\\' || c == '.' || static_cast<unsigned char>(c) < 0x20) return false;
  return appl != "   ";
}

FileStatementDictionary::FileStatementDictionary(std::string_view edited_appl, std::string_view edited_ver)
    : edited_appl_(edited_appl), edited_ver_(edited_ver) {}

std::string dictionary_version(std::string_view appl, std::string_view edited_appl, std::string_view edited_ver) {
  if (appl != edited_appl && mc_is_sys_ap(appl)) return "00";
  return std::string(edited_ver);
}

std::string FileStatementDictionary::ver_of(std::string_view appl) const {
  return dictionary_version(appl, edited_appl_, edited_ver_);
}

dict_answer FileStatementDictionary::element(std::string_view appl, std::string_view name, element_record& out) {
  OpenDesignFile f(fd_element, appl, ver_of(appl));
  uint8_t key[22];
  std::memset(key, ' ', sizeof key);
  std::copy_n(name.data(), std::min<size_t>(name.size(), sizeof key), key);
  return f.read(0, key, sizeof key, out.data(), static_cast<uint16_t>(out.size()), status);
}

dict_answer FileStatementDictionary::file_record(std::string_view appl, std::string_view name,
                                                 std::array<uint8_t, kFile.size>& out) {
  OpenDesignFile f(fd_file, appl, ver_of(appl));
  uint8_t key[8];
  std::memset(key, ' ', sizeof key);
  std::copy_n(name.data(), std::min<size_t>(name.size(), sizeof key), key);
  return f.read(0, key, sizeof key, out.data(), static_cast<uint16_t>(out.size()), status);
}

dict_answer FileStatementDictionary::process(std::string_view appl, uint8_t proc_type, std::string_view name) {
  OpenDesignFile f(fd_process, appl, ver_of(appl));
  uint8_t key[31];
  key[0] = proc_type;
  std::memset(key + 1, ' ', 30);
  std::copy_n(name.data(), std::min<size_t>(name.size(), 30), key + 1);
  uint8_t rec[kProcess.size];
  return f.read(0, key, sizeof key, rec, sizeof rec, status);
}

dict_answer FileStatementDictionary::token_text(std::string_view appl, std::string_view group, int32_t number,
                                                std::string& text) {
  OpenDesignFile f(fd_token, appl, ver_of(appl));
  uint8_t key[kToken.size];
  token_key_head(key, group);
  put_text(key, kToken.field("char"), " ");
  put_uint(key, kToken.field("token_no"), static_cast<uint32_t>(number));
  uint8_t rec[kToken.size];
  const dict_answer a =
      f.read(0, key, static_cast<uint16_t>(kToken.field("token_no").end()), rec, sizeof rec, status);
  if (a == dict_answer::kFound) text = std::string(field_text(rec, kToken.field("text")));
  return a;
}

dict_answer FileStatementDictionary::token_number(std::string_view appl, std::string_view group,
                                                  std::string_view text, int32_t& number) {
  OpenDesignFile f(fd_token, appl, ver_of(appl));
  // Key 1: the leading byte, the group and the 30-character text.
  const FieldLayout& t = kToken.field("text");
  const size_t text_at = kToken.field("char").offset;
  uint8_t key[kToken.size];
  token_key_head(key, group);
  std::memset(key + text_at, ' ', t.length);
  std::copy_n(text.data(), std::min<size_t>(text.size(), t.length), key + text_at);
  uint8_t rec[kToken.size];
  const dict_answer a = f.read(1, key, static_cast<uint16_t>(text_at + t.length), rec, sizeof rec, status);
  if (a == dict_answer::kFound) number = static_cast<int32_t>(get_uint(rec, kToken.field("token_no")));
  return a;
}

}  // namespace vorn
