/* minimal_run: the floor for a whole run of `ramparo /F<limit>` with its
 * output redirected. It makes the tool's system calls, in the tool's order:
 * the signal set-up, the terminal tests, the clock read twice, the working
 * directory held for the run, one open (relative to it), one positioned
 * read and one close of twdata.dat per rejected candidate (the lock and the
 * second read under it for the accepted one), the write-back of the fighter
 * fields with fdatasync while the terminating signals wait, the whole text
 * in one write to standard output, and the signals put back. The
 * candidates are the tool's own: the same 24-bit generator seeded the same
 * way from the time of day. Only a whole decimal limit is taken (as /F250
 * or /F-9); anything else is refused with status 2. */
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kRecordSize = 126, kSectors = 1000 };
enum { kPort = 96, kFighters = 104, kOwner = 110, kMode = 118 };
/* The end of the fighter fields, the bytes a write-back stores. */
enum { kFieldsEnd = kMode + 2 };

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

/* The directory, held for the run as the tool holds it: looked through,
 * never read. */
static int OpenDirectory(void) {
  int fd;
  do fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || status.st_nlink == 0) {
    close(fd);
    return -1;
  }
  return fd;
}

static int OpenName(int directory, const char *name) {
  int fd;
  do fd = openat(directory, name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

/* As the tool opens: the exact name, else the name in another letter case
 * (the smallest if several), else a new empty file, opened again. `name`
 * holds the name found, `*created` whether this run made the file. The
 * first open takes only a regular file. */
static int OpenSectorFile(int directory, char *name, int *checked,
                          int *created, struct stat *made) {
  int fd = OpenName(directory, name);
  if (fd >= 0) goto found;
  if (errno != ENOENT || *checked) return -1;
  const int listing =
      openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *dir = listing < 0 ? NULL : fdopendir(listing);
  if (dir != NULL) {
    char other[11] = "";
    const struct dirent *entry;
    while ((entry = readdir(dir)) != NULL)
      if (strcasecmp(entry->d_name, "twdata.dat") == 0 &&
          (other[0] == '\0' || strcmp(entry->d_name, other) < 0))
        memcpy(other, entry->d_name, sizeof other);
    closedir(dir);
    if (other[0] != '\0' && strcmp(other, "twdata.dat") != 0) {
      fd = OpenName(directory, other);
      if (fd >= 0) {
        memcpy(name, other, sizeof other);
        goto found;
      }
      if (errno != ENOENT) return -1;
    }
  } else if (listing >= 0) {
    close(listing);
  }
  fd = openat(directory, "twdata.dat",
              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    *created = fstat(fd, made) == 0;
    close(fd);
  } else if (errno != EEXIST) {
    return -1;
  }
  fd = OpenName(directory, "twdata.dat");
  if (fd < 0) return -1;
found:
  if (!*checked) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      return -1;
    }
    *checked = 1;
  }
  return fd;
}

/* Reads on after a short read until the record is whole or the file ends;
 * the rest is zeros. */
static int ReadRecord(int fd, off_t offset, unsigned char *record) {
  size_t total = 0;
  while (total < kRecordSize) {
    ssize_t n;
    do n = pread(fd, record + total, kRecordSize - total,
                 offset + (off_t)total);
    while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    if (n == 0) break;
    total += (size_t)n;
  }
  memset(record + total, 0, kRecordSize - total);
  return 0;
}

/* The actions found at start, put back at the end. */
static const int kSignals[] = {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP,
                               SIGQUIT};
enum { kSignalCount = sizeof kSignals / sizeof kSignals[0] };
static struct sigaction g_saved[kSignalCount];
static int g_replaced[kSignalCount];

static void OnSignal(int signal_number) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal_number) sigaction(signal_number, &g_saved[i], NULL);
  raise(signal_number);
}

static void SetUpSignals(void) {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    if (i < 2) {
      action.sa_handler = SIG_IGN;
      g_replaced[i] = sigaction(kSignals[i], &action, &g_saved[i]) == 0;
      continue;
    }
    if (sigaction(kSignals[i], NULL, &g_saved[i]) != 0 ||
        g_saved[i].sa_handler == SIG_IGN)
      continue;
    action.sa_handler = OnSignal;
    g_replaced[i] = sigaction(kSignals[i], &action, NULL) == 0;
  }
}

static void PutBackSignals(void) {
  for (int i = 0; i < kSignalCount; ++i)
    if (g_replaced[i]) sigaction(kSignals[i], &g_saved[i], NULL);
}

/* The end of every run that got past the command line: the text in one
 * write, the directory and the screen released, the signals put back. */
static int End(int status, int directory, int screen) {
  (void)!write(STDOUT_FILENO, g_out, g_out_length);
  if (directory >= 0) close(directory);
  if (screen > STDERR_FILENO) close(screen);
  PutBackSignals();
  return status;
}

int main(int argc, char **argv) {
  SetUpSignals();
  (void)isatty(STDIN_FILENO);
  const int stdout_is_terminal = isatty(STDOUT_FILENO);
  const int screen = stdout_is_terminal
                         ? STDOUT_FILENO
                         : open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (argc != 2 || strlen(argv[1]) < 3) return End(2, -1, screen);
  /* The limit: up to four characters after the two-character prefix. */
  const char *text = argv[1] + 2;
  const int negative = text[0] == '-';
  long limit = 0;
  int end = negative;
  for (; end < 4 && text[end] >= '0' && text[end] <= '9'; ++end)
    limit = limit * 10 + (text[end] - '0');
  if (end == negative || (end < 4 && text[end] != '\0' && text[end] != ' '))
    return End(2, -1, screen);
  if (negative) limit = -limit;

  Put("Ramparo v1.00 - A TW2002 Port Fighters Generator.\r\n"
      "Help: ramparo --help | Free software for TW2002 sysops\r\n"
      "If you find this program useful, please make a donation to the "
      "author.\r\n\r\n");

  uint32_t state = Seed(327680, TimeOfDay());
  Put("Opening Twdata.Dat for input/output...\r\n");

  const int directory = OpenDirectory();
  if (directory < 0) return End(68, -1, screen);
  char name[11] = "twdata.dat";
  int checked = 0;
  int created = 0;
  struct stat made;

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
    fd = OpenSectorFile(directory, name, &checked, &created, &made);
    if (fd < 0) return End(75, directory, screen);
    if (ReadRecord(fd, offset, record) != 0) return End(57, directory, screen);
    if (Qualifies(record)) {
      struct flock lock;
      memset(&lock, 0, sizeof lock);
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = offset;
      lock.l_len = kRecordSize;
      if (fcntl(fd, F_OFD_SETLK, &lock) != 0) return End(70, directory, screen);
      if (ReadRecord(fd, offset, record) != 0)
        return End(57, directory, screen);
      if (Qualifies(record)) break;
    }
    close(fd);
    if (!rejected[sector]) {
      rejected[sector] = 1;
      if (++rejected_count == kSectors) {
        /* A file this run created goes again if it is still that empty
         * file. */
        struct stat now;
        const int removed =
            created &&
            fstatat(directory, "twdata.dat", &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(now.st_mode) && now.st_size == 0 &&
            now.st_dev == made.st_dev && now.st_ino == made.st_ino &&
            unlinkat(directory, "twdata.dat", 0) == 0;
        Put(removed ? "twdata.dat was not found here; nothing was changed.\r\n"
                    : "No sector with a port and no fighters was found.\r\n");
        return End(1, directory, screen);
      }
    }
  }

  Put("Sector ");
  PutNumber(sector);
  Put(" Targetted for Port Toll Fighters\r\n");

  state = Step(Seed(state, TimeOfDay()));
  const uint64_t product =
      (uint64_t)state * (uint64_t)(negative ? -limit : limit);
  const long count = negative ? -(long)((product + 0xFFFFFF) >> 24)
                              : (long)(product >> 24);
  if (count > 32767) return End(6, directory, screen);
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
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    return End(75, directory, screen);
  /* The signals that end a run wait while the file changes. */
  sigset_t terminating, before;
  sigemptyset(&terminating);
  for (int i = 2; i < kSignalCount; ++i) sigaddset(&terminating, kSignals[i]);
  sigprocmask(SIG_BLOCK, &terminating, &before);
  if (offset + kRecordSize <= status.st_size) {
    /* Within the file: only the fighter fields, bytes 104 to 119. */
    if (pwrite(fd, record + kFighters, kFieldsEnd - kFighters,
               offset + kFighters) != kFieldsEnd - kFighters)
      return End(61, directory, screen);
  } else {
    if (fallocate(fd, 0, offset, kRecordSize) != 0 ||
        pwrite(fd, record, kRecordSize, offset) != kRecordSize)
      return End(61, directory, screen);
  }
  if (fdatasync(fd) != 0) return End(57, directory, screen);
  sigprocmask(SIG_SETMASK, &before, NULL);
  close(fd);

  Put("\r\nDone! \r\n");
  return End(0, directory, screen);
}
