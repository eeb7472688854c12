/*
 * Describes the compile-error file and keeps the one shared pointer to it, which is null until
 * set_cmpl_err_file stores a file.
 */
#include "compiled/compile_error_file.h"

namespace vorn {

namespace {

arb*& open_file() {
  static arb* file = nullptr;
  return file;
}

}  // namespace

bool fd_cmplerr(fdb& fd, KeyArray kd, SegArray sd) {
  // Checked before anything is written, because the key takes five segments and one key slot.
  if (kd.empty() || sd.size() < 5) return false;
  kd_set_seg(sd[0], 1, 0, 3, kSegChars, '+');
  kd_set_seg(sd[1], 2, 3, 2, kSegChars, '+');
  kd_set_seg(sd[2], 3, 5, 1, kSegBinary, '+');
  kd_set_seg(sd[3], 4, 6, 30, kSegChars, '+');
  kd_set_seg(sd[4], 5, 36, 4, kSegBinary, '+');
  kd_init(kd[0], 0, '+', 0, sd.data(), 5);
  fd_init(fd, kMemoryFile, kCmplErrRecordSize, 0, kd.data(), 1);
  fd_name_ap(fd, "00", "CMPLERR", kDirData);
  return true;
}

arb* cmpl_err_file() { return open_file(); }
void set_cmpl_err_file(arb* file) { open_file() = file; }

}  // namespace vorn
