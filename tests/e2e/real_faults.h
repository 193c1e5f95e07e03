// Real faults for the end-to-end tests: strace's system call injection, a
// file-size limit, and a lock held as another program holds it.
#ifndef RAMPARO_TESTS_E2E_REAL_FAULTS_H_
#define RAMPARO_TESTS_E2E_REAL_FAULTS_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/expected_output.h"
#include "tool/record/sector_record.h"

namespace ramparo::e2e {

inline bool HaveStrace() { return system("strace -V >/dev/null 2>&1") == 0; }

/// Whether the build requires every test to run (RAMPARO_REQUIRE_TESTS).
#ifndef RAMPARO_TESTS_REQUIRED
#define RAMPARO_TESTS_REQUIRED 0
#endif
inline constexpr bool kTestsRequired = RAMPARO_TESTS_REQUIRED != 0;

/// Ends a test that needs strace where there is none: it skips, or it
/// fails where the build requires every test, so that a missing strace
/// cannot pass for a green run.
#define RAMPARO_NEEDS_STRACE()                                            \
  do {                                                                   \
    if (!::ramparo::e2e::HaveStrace()) {                                 \
      if (::ramparo::e2e::kTestsRequired)                                \
        GTEST_FAIL() << "strace is not installed, and the build requires " \
                        "every test (RAMPARO_REQUIRE_TESTS)";            \
      GTEST_SKIP() << "strace is not installed";                         \
    }                                                                    \
  } while (false)

/// AddressSanitizer takes the count a read or a write gives back for the
/// bytes the kernel moved: a count faked above the buffer's size reads as
/// an overflow.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kTransferCountsAreChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kTransferCountsAreChecked = true;
#else
inline constexpr bool kTransferCountsAreChecked = false;
#endif
#else
inline constexpr bool kTransferCountsAreChecked = false;
#endif

/// strace in front of the tool with `options`, its own output to
/// `log_path`. It goes outside the frozen clock, which would stop its
/// delays.
inline std::vector<std::string> Strace(std::vector<std::string> options,
                                       const std::string& log_path =
                                           "/dev/null") {
  // In a sanitized build the leak checker would trace the tool at its
  // end, which strace's tracing rules out: it is left out of these runs.
  const char* sanitizer = getenv("ASAN_OPTIONS");
  std::string asan = sanitizer != nullptr ? sanitizer : "";
  asan += asan.empty() ? "detect_leaks=0" : ":detect_leaks=0";
  std::vector<std::string> wrapper = {"strace", "-f", "-qq", "-o", log_path,
                                      "-E", "ASAN_OPTIONS=" + asan};
  wrapper.insert(wrapper.end(), options.begin(), options.end());
  return wrapper;
}

/// Stands for twdata.dat's full path in a wrapper, for the test to put in:
/// strace names a path it had to resolve on standard error.
inline constexpr char kFileMarker[] = "{file}";

/// strace injecting `what`, into twdata.dat's calls only when
/// `only_the_file`.
inline std::vector<std::string> Inject(const std::string& what,
                                       bool only_the_file = false) {
  std::vector<std::string> options;
  if (only_the_file) options = {"-P", kFileMarker};
  options.insert(options.end(), {"-e", "inject=" + what});
  return Strace(options);
}

/// `wrapper` with twdata.dat's full path, in `folder`, for kFileMarker.
inline std::vector<std::string> WithFilePath(
    std::vector<std::string> wrapper, const std::filesystem::path& folder) {
  for (std::string& entry : wrapper)
    if (entry == kFileMarker)
      entry = (std::filesystem::canonical(folder) / "twdata.dat").string();
  return wrapper;
}

/// `inner` under a file-size limit at the cut universe's size.
inline std::vector<std::string> WithSizeLimit(std::vector<std::string> inner) {
  std::vector<std::string> wrapper = {
      "/bin/sh", "-c",
      "ulimit -f " + std::to_string(kCutBlocks) + " && exec \"$@\"", "sh"};
  wrapper.insert(wrapper.end(), inner.begin(), inner.end());
  return wrapper;
}

/// Holds an open-file-description lock on `length` bytes of `path` from
/// `start` (0: to whatever end the file has), as another program would: a
/// write lock, or a read lock when `shared`.
class FileLock {
 public:
  FileLock(const std::filesystem::path& path, off_t start, off_t length,
           bool shared = false)
      : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    held_ = false;
  }

 private:
  int fd_;
  bool held_ = false;
};

/// Holds sector `sector`'s record, or `length` of its bytes from `from`, as
/// another run or the game would.
class RecordLock : public FileLock {
 public:
  RecordLock(const std::filesystem::path& path, int sector,
             std::size_t from = 0, std::size_t length = kRecordSize)
      : FileLock(path, static_cast<off_t>(RecordOffset(sector) + from),
                 static_cast<off_t>(length)) {}
};

}  // namespace ramparo::e2e

#endif  // RAMPARO_TESTS_E2E_REAL_FAULTS_H_
