/*
 * Makes a uniquely named file with mkostemp and wraps it in a stdio stream; the caller closes the
 * stream and removes the file.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/environment.h"

namespace vorn {

std::FILE* create_temp_file(const std::string& dir, const char* prefix, std::string* path) {
  const char* tmpdir = env_value(EnvVar::tmpdir);
  std::string name = !dir.empty() ? dir : (tmpdir && *tmpdir) ? tmpdir : "/tmp";
  name.append("/").append(prefix).append("XXXXXX");
  // mkostemp writes over the X's, so it needs a writable, terminated copy.
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) {
    // close and unlink may change errno, which must still tell why fdopen failed.
    const int saved = errno;
    ::close(fd);
    ::unlink(buf.data());
    errno = saved;
    return nullptr;
  }
  *path = buf.data();
  return f;
}

}  // namespace vorn
