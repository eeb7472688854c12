#include "interpreter/process_messages.h"

#include <array>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {
constexpr size_t kLineWidth = 80;
constexpr uint32_t kElementOpenOptions = 2048;
}  // namespace

void add_wrn_err(pcb* process, std::string_view text, uint16_t kind) {
  if (!process) return;
  process->message_flags |= kMessageAdded;
  const bool warning = kind == kMessageWarning;
  if (warning) ++process->warning_count;
  else ++process->error_count;
  const int label = warning ? kLabelWarning : kLabelError;
  const uint16_t label_length = ctl.label_lens[warning ? 1 : 2];
  std::string line(ctl.labels[label], std::min<size_t>(label_length, sizeof ctl.labels[label]));
  line += " - ";
  line += text;
  line.resize(std::min(line.size(), kLineWidth));
  while (!line.empty() && line.back() == ' ') line.pop_back();

  std::array<uint8_t, 8 + kLineWidth> record{};
  put_u16(record.data(), 4, kind);
  put_u16(record.data(), 6, static_cast<uint16_t>(line.size()));
  std::memcpy(record.data() + 8, line.data(), line.size());
  if (!process->message_file ||
      !write_from(process->message_file, record.data(), static_cast<uint16_t>(8 + line.size())))
    sys_err("II", __LINE__, "add_wrn_err() - message write failed");
}

arb* ii_open_element(std::string_view application, std::string_view version) {
  std::array<kdb, kMaxSysKeys> keys{};
  std::array<key_seg, kMaxSysSegs> segs{};
  fdb fd;
  if (!fd_element(fd, keys, segs, application, mc_is_sys_ap(application) ? "00" : version)) return nullptr;
  if (!fm_open(fd, ctl.family_level, kElementOpenOptions, 15, 15)) return nullptr;
  return fd.arb;
}

}  // namespace vorn
