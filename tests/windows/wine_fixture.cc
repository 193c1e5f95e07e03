// ramparo_wine_fixture: what the end-to-end tests under Wine need done by a
// Windows program of their own.
//
//   ramparo_wine_fixture universe FILE SECTOR PORT [SECTOR PORT]...
//       writes a universe in which each SECTOR named has a port (the PORT
//       after it) and no fighters, and every other record has neither a
//       port nor fighters.
//   ramparo_wine_fixture hold FILE READY RELEASE
//       opens FILE allowing no sharing at all, creates READY, and keeps the
//       file open until RELEASE exists (a minute at most).
//   ramparo_wine_fixture lock FILE OFFSET LENGTH READY RELEASE
//       opens FILE shared, locks LENGTH bytes from OFFSET as another run
//       or the game would, creates READY, and holds the lock until RELEASE
//       exists (a minute at most).
//   ramparo_wine_fixture without STREAMS PROGRAM [ARGUMENT]...
//       runs PROGRAM (a Windows path) with its standard handles that
//       STREAMS names ("in", "out", "err", joined by commas) missing, the
//       others this fixture's own, and ends with its exit status. With
//       "stale" among them, a missing handle is the value of one this
//       fixture opened and closed (no handle of the child's, which a file
//       it opens may get); otherwise none.
#include "platform/windows_api.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "universe.h"

namespace {

int MakeUniverse(const std::string& path,
                 const std::vector<std::pair<int, int>>& ports) {
  ramparo::universe::Bytes data = ramparo::universe::MakeBareUniverse(2002);
  for (const auto& [sector, port] : ports)
    ramparo::universe::SetSector(data, sector, static_cast<int16_t>(port), 0);
  if (!ramparo::universe::WriteFile(path, data)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

/// Makes `ready`, then waits for `release` to exist.
void SignalAndWait(const std::string& ready, const std::string& release) {
  const HANDLE marker =
      CreateFileA(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  // Polled: the test may take as long as Wine needs to start the tool.
  for (int i = 0; i < 600 && !Exists(release); ++i) Sleep(100);
}

int LockRange(const std::string& path, unsigned long offset,
              unsigned long length, const std::string& ready,
              const std::string& release) {
  const HANDLE file = CreateFileA(
      path.c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  if (file == INVALID_HANDLE_VALUE ||
      !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                  static_cast<DWORD>(length), 0, &at)) {
    std::fprintf(stderr, "cannot lock %s: error %lu\n", path.c_str(),
                 GetLastError());
    return 1;
  }
  SignalAndWait(ready, release);
  CloseHandle(file);
  return 0;
}

int Hold(const std::string& path, const std::string& ready,
         const std::string& release) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %s: error %lu\n", path.c_str(),
                 GetLastError());
    return 1;
  }
  SignalAndWait(ready, release);
  CloseHandle(file);
  return 0;
}

/// The value of a handle opened and closed again: open in no process.
HANDLE StaleHandle() {
  const HANDLE file = CreateFileA("stale.tmp", GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY |
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  CloseHandle(file);
  return file;
}

/// A copy of this process's standard handle `stream` that a child can
/// inherit, or `missing` where that is given.
HANDLE HandleFor(DWORD stream, std::optional<HANDLE> missing) {
  if (missing) return *missing;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(stream),
                       GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

int RunWithout(const std::string& streams, const std::vector<std::string>& argv) {
  const auto named = [&streams](const std::string& name) {
    return ("," + streams + ",").find("," + name + ",") != std::string::npos;
  };
  std::string command_line;
  for (const std::string& argument : argv)
    command_line += (command_line.empty() ? "\"" : " \"") + argument + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  const HANDLE missing = named("stale") ? StaleHandle() : nullptr;
  const auto handle = [&](DWORD stream, const char* name) {
    return HandleFor(stream, named(name) ? std::optional<HANDLE>(missing)
                                         : std::nullopt);
  };
  startup.hStdInput = handle(STD_INPUT_HANDLE, "in");
  startup.hStdOutput = handle(STD_OUTPUT_HANDLE, "out");
  startup.hStdError = handle(STD_ERROR_HANDLE, "err");
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(argv[0].c_str(), command_line.data(), nullptr, nullptr,
                      TRUE, 0, nullptr, nullptr, &startup, &child)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", argv[0].c_str(),
                 GetLastError());
    return 127;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 127;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return static_cast<int>(status);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "universe" && argc >= 5 && argc % 2 == 1) {
    std::vector<std::pair<int, int>> ports;
    for (int i = 3; i < argc; i += 2)
      ports.emplace_back(std::atoi(argv[i]), std::atoi(argv[i + 1]));
    return MakeUniverse(argv[2], ports);
  }
  if (command == "hold" && argc == 5) return Hold(argv[2], argv[3], argv[4]);
  if (command == "without" && argc >= 4)
    return RunWithout(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (command == "lock" && argc == 7)
    return LockRange(argv[2], std::strtoul(argv[3], nullptr, 10),
                     std::strtoul(argv[4], nullptr, 10), argv[5], argv[6]);
  std::fprintf(stderr,
               "usage: ramparo_wine_fixture universe FILE SECTOR PORT "
               "[SECTOR PORT]...\n"
               "       ramparo_wine_fixture hold FILE READY RELEASE\n"
               "       ramparo_wine_fixture lock FILE OFFSET LENGTH READY "
               "RELEASE\n"
               "       ramparo_wine_fixture without STREAMS PROGRAM "
               "[ARGUMENT]...\n");
  return 2;
}
