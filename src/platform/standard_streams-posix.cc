#include "platform/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace ramparo {

bool FillMissingStandardStreams() {
  // In order: with every lower descriptor open, an open takes the lowest
  // free one, which is the missing stream's own.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    int opened = -1;
    do {
      opened = open("/dev/null", flags | O_NOCTTY);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return false;
    if (opened != fd) {
      // Another thread's descriptor came between; the tool has none, but
      // the rule does not lean on it.
      const int moved = dup2(opened, fd);
      close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}

}  // namespace ramparo
