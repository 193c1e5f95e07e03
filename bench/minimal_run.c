/* minimal_run: the floor for a whole run of `ramparo /F<limit>` with its
 * output redirected. It makes the tool's system calls, in the tool's order:
 * the terminal tests and signal set-up, the clock read twice, one open, one
 * positioned read and one close of twdata.dat per rejected candidate (the
 * lock and the second read under it for the accepted one), the write-back
 * with fdatasync, and the whole text in one write to standard output. The
 * candidates are the tool's own: the same 24-bit generator seeded the same
 * way from the time of day. Only a whole decimal limit is taken (as /F250
 * or /F-9); anything else is refused with status 2. */
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kRecordSize = 126, kSectors = 1000 };
enum { kPort = 96, kFighters = 104, kOwner = 110, kMode = 118 };

static char g_out[1024];
static size_t g_out_length;

static void Put(const char *text) {
  size_t n = strlen(text);
  if (n > sizeof g_out - g_out_length) n = sizeof g_out - g_out_length;
  memcpy(g_out + g_out_length, text, n);
  g_out_length += n;
}

/* A sign character (blank or "-") and the digits, as the tool prints. */
static void PutNumber(long value) {
  char digits[24];
  char *p = digits + sizeof digits;
  unsigned long magnitude =
      value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
  *--p = '\0';
  do {
    *--p = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--p = value < 0 ? '-' : ' ';
  Put(p);
}

static int Field(const unsigned char *record, int offset) {
  return (int16_t)(uint16_t)(record[offset] | record[offset + 1] << 8);
}

static void SetField(unsigned char *record, int offset, int value) {
  record[offset] = (unsigned char)((unsigned)value & 0xFF);
  record[offset + 1] = (unsigned char)(((unsigned)value >> 8) & 0xFF);
}

static void OnSignal(int signal_number) {
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

/* Seconds since midnight, single precision. n / 100 never lies within half
 * a double step of a float midpoint, so rounding twice is exact here. */
static float TimeOfDay(void) {
  struct timespec now;
  struct tm local;
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
  const long hundredths =
      ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 100L +
      now.tv_nsec / 10000000L;
  return (float)((double)hundredths / 100.0);
}

static uint32_t Seed(uint32_t state, float time_value) {
  const double wide = time_value;
  uint64_t bits;
  memcpy(&bits, &wide, sizeof bits);
  const uint32_t high = (uint32_t)(bits >> 48) & 0xFFFF;
  const uint32_t middle = (uint32_t)(bits >> 32) & 0xFFFF;
  return ((high ^ middle) << 8) | (state & 0xFF);
}

static uint32_t Step(uint32_t state) {
  return (16598013u * state + 12820163u) & 0xFFFFFFu;
}

static int Qualifies(const unsigned char *record) {
  return Field(record, kFighters) == 0 && Field(record, kPort) != 0;
}

/* As the tool opens: the exact name, else the name in another letter case
 * (the smallest if several), else a new empty file, opened again. `path` is
 * the directory's `directory_length` bytes, a "/" and the name. */
static int OpenSectorFile(const char *directory, char *path,
                          size_t directory_length) {
  int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  DIR *dir = opendir(directory);
  if (dir != NULL) {
    char found[11] = "";
    const struct dirent *entry;
    while ((entry = readdir(dir)) != NULL)
      if (strcasecmp(entry->d_name, "twdata.dat") == 0 &&
          (found[0] == '\0' || strcmp(entry->d_name, found) < 0))
        memcpy(found, entry->d_name, sizeof found);
    closedir(dir);
    if (found[0] != '\0') {
      memcpy(path + directory_length, found, sizeof found);
      fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0 || errno != ENOENT) return fd;
    }
  }
  memcpy(path + directory_length, "twdata.dat", sizeof "twdata.dat");
  fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) close(fd);
  return open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

static int ReadRecord(int fd, off_t offset, unsigned char *record) {
  const ssize_t n = pread(fd, record, kRecordSize, offset);
  if (n < 0) return -1;
  memset(record + n, 0, (size_t)(kRecordSize - n));
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 2 || strlen(argv[1]) < 3) return 2;
  /* The limit: up to four characters after the two-character prefix. */
  const char *text = argv[1] + 2;
  const int negative = text[0] == '-';
  long limit = 0;
  int end = negative;
  for (; end < 4 && text[end] >= '0' && text[end] <= '9'; ++end)
    limit = limit * 10 + (text[end] - '0');
  if (end == negative || (end < 4 && text[end] != '\0' && text[end] != ' '))
    return 2;
  if (negative) limit = -limit;

  const int stdout_is_terminal = isatty(STDOUT_FILENO);
  (void)isatty(STDIN_FILENO);
  const int screen = stdout_is_terminal
                         ? STDOUT_FILENO
                         : open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  const int terminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (size_t i = 0; i < sizeof terminating / sizeof terminating[0]; ++i) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(terminating[i], &action, NULL);
  }

  Put("Ramparo v1.00 - A TW2002 Port Fighters Generator.\r\n"
      "Help and updates: see the README | Free software for TW2002 sysops\r\n"
      "If you find this program useful, please make a donation to the "
      "author.\r\n\r\n");

  uint32_t state = Seed(327680, TimeOfDay());
  Put("Opening Twdata.Dat for input/output...\r\n");

  char directory[PATH_MAX];
  char path[PATH_MAX + 16];
  if (getcwd(directory, sizeof directory) == NULL) return 68;
  strcpy(path, directory);
  if (path[strlen(path) - 1] != '/') strcat(path, "/");
  const size_t directory_length = strlen(path);
  strcat(path, "twdata.dat");

  unsigned char record[kRecordSize];
  unsigned char rejected[kSectors + 1] = {0};
  int rejected_count = 0;
  int sector = 0;
  off_t offset = 0;
  int fd = -1;
  for (;;) {
    state = Step(state);
    sector = (int)((1001u * (uint64_t)state) >> 24);
    if (sector == 0) sector = 500;
    offset = (off_t)(sector + 151) * kRecordSize;
    fd = OpenSectorFile(directory, path, directory_length);
    if (fd < 0) return 75;
    if (ReadRecord(fd, offset, record) != 0) return 57;
    if (Qualifies(record)) {
      struct flock lock;
      memset(&lock, 0, sizeof lock);
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = offset;
      lock.l_len = kRecordSize;
      if (fcntl(fd, F_OFD_SETLK, &lock) != 0) return 70;
      if (ReadRecord(fd, offset, record) != 0) return 57;
      if (Qualifies(record)) break;
    }
    close(fd);
    if (!rejected[sector]) {
      rejected[sector] = 1;
      if (++rejected_count == kSectors) {
        Put("No sector with a port and no fighters was found.\r\n");
        (void)!write(STDOUT_FILENO, g_out, g_out_length);
        if (screen > STDERR_FILENO) close(screen);
        return 1;
      }
    }
  }

  Put("Sector ");
  PutNumber(sector);
  Put(" Targetted for Port Toll Fighters\r\n");

  state = Step(Seed(state, TimeOfDay()));
  const uint64_t product = (uint64_t)state * (uint64_t)(negative ? -limit : limit);
  const long count = negative ? -(long)((product + 0xFFFFFF) >> 24)
                              : (long)(product >> 24);
  if (count > 32767) return 6;
  SetField(record, kFighters, (int)count);
  SetField(record, kMode, 1);
  PutNumber(count);
  Put(" ");
  Put(" Fighters Defending Port ");
  const int port = Field(record, kPort);
  PutNumber(port);
  Put(" \r\n");
  SetField(record, kOwner, (int16_t)(uint16_t)((unsigned)port + 1151u));

  struct stat status;
  if (fstat(fd, &status) != 0) return 75;
  if (offset + kRecordSize > status.st_size &&
      posix_fallocate(fd, offset, kRecordSize) != 0)
    return 61;
  if (pwrite(fd, record, kRecordSize, offset) != kRecordSize) return 61;
  if (fdatasync(fd) != 0) return 57;
  close(fd);

  Put("\r\nDone! \r\n");
  (void)!write(STDOUT_FILENO, g_out, g_out_length);
  if (screen > STDERR_FILENO) close(screen);
  return 0;
}
