/*
 * Fills a file description from the bottom up: the segment, the key that takes it, the file that
 * takes the key, then the name.
 */
#include "core/message_file.h"

namespace vorn {

void la_msg_file(fdb& fd, kdb& kd, key_seg& seg, std::string_view language) {
  kd_set_seg(seg, 1, 0, 4, kSegBinary, '+');
  kd_init(kd, 0, '+', 0, &seg, 1);
  fd_init(fd, kDiskFile, kMessageRecMax, 1, &kd, 1);
  char ver[2] = {' ', ' '};
  for (size_t i = 0; i < 2 && i < language.size(); ++i) ver[i] = language[i];
  fd_name_ap(fd, std::string_view(ver, 2), "MESSAGE", kDirData);
}

}  // namespace vorn
