/*
 * Starts a command on a new pseudo-terminal, types keys or sends a signal when awaited text
 * appears, and returns the exit status, the raw output and the drawn screen. One loop in RunInPty
 * carries the data: bytes read from the master go into both the output string and a Screen, where
 * libvterm interprets them, and its answers to queries are written back. Screen turns libvterm's
 * cells into characters and colours, counting from 1 where libvterm counts from 0. The colour
 * helpers map terminal indexes and RGB values to one PC numbering, so a test can compare either
 * form.
 */
#include "e2e/pty_screen.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace ramparo::e2e {

namespace {

/// Terminal colour order (black, red, green, yellow, blue, magenta, cyan,
/// white) onto the PC order (black, blue, green, cyan, red, magenta, brown,
/// white).
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// Indexed by PC colour number. PcFromRgb returns the position of the match, so the entries must
// stay distinct and in this order.
constexpr std::array<uint32_t, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Runs inside Screen::Feed; `user` is the string the constructor registered. Answers pile up there
// until TakeReplies.
void OnTerminalReply(const char* bytes, std::size_t length, void* user) {
  static_cast<std::string*>(user)->append(bytes, length);
}

// Appends one to four bytes by code point size: U+2588 takes the three-byte branch and becomes E2
// 96 88.
void AppendUtf8(std::string& out, char32_t c) {
  const auto u = static_cast<uint32_t>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// The default test has to come first: libvterm marks a default colour with a flag beside an
// ordinary colour value, which would otherwise be reported as a chosen colour.
CellColour ConvertColour(const VTermColor& colour, bool foreground) {
  CellColour result;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour)
                 : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return result;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    result.kind = CellColour::Kind::kIndexed;
    result.index = colour.indexed.idx;
  } else {
    result.kind = CellColour::Kind::kRgb;
    result.rgb = (uint32_t{colour.rgb.red} << 16) |
                 (uint32_t{colour.rgb.green} << 8) | colour.rgb.blue;
  }
  return result;
}

/// Quotes `text` for /bin/sh as one word.
std::string ShellQuote(const std::string& text) {
  // A single quote can't stand inside single quotes, so each one closes the word, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Loops because write may accept only part of the bytes.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program has gone; nothing left to type into
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

[[noreturn]] void ThrowErrno(const std::string& what, int error) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

int PcFromAnsiIndex(int index) {
  if (index < 0 || index > 15) return kNotPc;
  // Bit 8 is brightness and means the same in both orders; only the low three bits are remapped.
  // Index 9 is 8 + 1, and 1 maps to 4, giving 12.
  return (index & 8) + kAnsiToPc[static_cast<std::size_t>(index & 7)];
}

// Throws std::out_of_range outside 0 to 15, kNotPc included, since -1 turns into a huge index.
uint32_t PcPaletteRgb(int pc) { return kPcPalette.at(static_cast<std::size_t>(pc)); }

int PcFromRgb(uint32_t rgb) {
  for (std::size_t i = 0; i < kPcPalette.size(); ++i)
    if (kPcPalette[i] == rgb) return static_cast<int>(i);
  return kNotPc;
}

int CellColour::pc() const {
  switch (kind) {
    case Kind::kDefault:
      return kNotPc;
    case Kind::kIndexed:
      return PcFromAnsiIndex(index);
    case Kind::kRgb:
      return PcFromRgb(rgb);
  }
  return kNotPc;
}

std::string CellColour::Describe() const {
  char text[40];
  switch (kind) {
    case Kind::kDefault:
      return "default";
    case Kind::kIndexed:
      std::snprintf(text, sizeof text, "index %d (pc %d)", index, pc());
      return text;
    case Kind::kRgb:
      std::snprintf(text, sizeof text, "rgb #%06X (pc %d)",
                    static_cast<unsigned>(rgb), pc());
      return text;
  }
  return "?";
}

void Screen::Deleter::operator()(VTerm* vt) const { vterm_free(vt); }

Screen::Screen(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      vt_(vterm_new(rows, columns)),
      replies_(std::make_unique<std::string>()) {
  if (!vt_) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), &OnTerminalReply, replies_.get());
  screen_ = vterm_obtain_screen(vt_.get());
  vterm_screen_reset(screen_, 1);
}

// A moved-from Screen has lost its terminal and reply buffer, so it may only be destroyed or
// assigned to. The screen_ pointer belongs to the VTerm and is not freed separately.
Screen::~Screen() = default;
Screen::Screen(Screen&& other) noexcept = default;
Screen& Screen::operator=(Screen&& other) noexcept = default;

// Chunks may end anywhere: libvterm keeps its parser state, so an escape sequence cut by one read
// continues in the next.
void Screen::Feed(std::string_view bytes) {
  vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

std::string Screen::TakeReplies() {
  std::string replies;
  replies.swap(*replies_);
  return replies;
}

ScreenCell Screen::Cell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_)
    throw std::out_of_range("no cell at row " + std::to_string(row) +
                            ", column " + std::to_string(column));
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell result;
  // Only the cell's first code point is kept, without combining marks. Zero means nothing was
  // written and leaves the default blank.
  if (cell.chars[0] != 0) result.character = static_cast<char32_t>(cell.chars[0]);
  result.foreground = ConvertColour(cell.fg, true);
  result.background = ConvertColour(cell.bg, false);
  result.blink = cell.attrs.blink != 0;
  return result;
}

std::string Screen::RowText(int row, bool trimmed) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    const char32_t character = Cell(row, column).character;
    // The right half of a wide character, which the left half stands for.
    if (character == static_cast<char32_t>(-1)) continue;
    AppendUtf8(text, character);
  }
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  if (trimmed) text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Searches each row separately, so text wrapped onto a second row is not found. Rows are
// untrimmed, so trailing blanks can match, and an empty text matches at once.
bool Screen::Contains(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row)
    if (RowText(row, false).find(text) != std::string::npos) return true;
  return false;
}

std::string Screen::Dump() const {
  std::string dump;
  for (int row = 1; row <= rows_; ++row) {
    if (row < 10) dump += ' ';
    dump += std::to_string(row) + "|";
    dump += RowText(row);
    dump += '\n';
  }
  return dump;
}

int Screen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return pos.row + 1;
}

int Screen::cursor_column() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return pos.col + 1;
}

PtyResult RunInPty(const PtyOptions& options) {
  Command command = options.command;
  if (options.prompt_after) {
    std::vector<std::string> inner = command.wrapper;
    inner.insert(inner.end(), command.argv.begin(), command.argv.end());
    command.wrapper.clear();
    // The shell takes the first inner word as $0 and the rest as "$@", so no argument is parsed
    // again. If the program is missing, the shell itself still starts, and the failure shows as
    // its exit status, not as an exception.
    command.argv = {"/bin/sh", "-c",
                    "\"$0\" \"$@\"; status=$?; printf '%s' " +
                        ShellQuote(*options.prompt_after) + "; exit $status"};
    command.argv.insert(command.argv.end(), inner.begin(), inner.end());
  }
  const internal::PreparedExec exec(command, {{"TERM", "xterm-256color"}});

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) ThrowErrno("posix_openpt", errno);
  // The program must not inherit the master: its own copy would keep the terminal alive after this
  // side closes it.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    const int error = errno;
    close(master);
    ThrowErrno("grantpt/unlockpt", error);
  }
  const char* name = ptsname(master);
  if (name == nullptr) {
    const int error = errno;
    close(master);
    ThrowErrno("ptsname", error);
  }
  // Copied because ptsname may return a static buffer that a later call overwrites.
  const std::string slave_name = name;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int error_pipe[2];
  internal::MakeCloseOnExecPipe(error_pipe);

  const pid_t pid = fork();
  if (pid < 0) ThrowErrno("fork", errno);
  if (pid == 0) {
    // The child leads a new session and process group numbered `pid`, which lets it take a
    // controlling terminal and lets kill(-pid) reach the group.
    setsid();
    // The first terminal a session leader opens becomes its controlling one.
    const int slave = open(slave_name.c_str(), O_RDWR);
    if (slave < 0) {
      const int error = errno;
      [[maybe_unused]] const ssize_t ignored =
          write(error_pipe[1], &error, sizeof error);
      // Leaves without running the exit handlers or flushing the stdio buffers copied from the
      // parent.
      _exit(127);
    }
#ifdef TIOCSCTTY
    ioctl(slave, TIOCSCTTY, 0);
#endif
    // Set before the program starts, so its first size query already gets the requested rows and
    // columns.
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (slave > STDERR_FILENO) close(slave);
    exec.ExecInChild(error_pipe[1]);
  }
  // While the parent held this write end open, reading the other end could never reach end of
  // file.
  close(error_pipe[1]);
  // Returns once the program runs, so the terminal's far end is open.
  const int exec_error = internal::PreparedExec::ReadExecError(error_pipe[0]);
  close(error_pipe[0]);

  Screen screen(options.rows, options.columns);
  std::string output;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + command.timeout;
  bool timed_out = false;
  bool child_done = false;
  int wait_status = 0;
  std::size_t next_key = 0;
  bool signal_sent = false;
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      // A child that has already exited keeps its real status, even if some other process held the
      // terminal until the deadline.
      timed_out = !child_done;
      break;
    }
    pollfd fd{master, POLLIN, 0};
    // The 50 ms limit lets the exit, signal and key checks below run while the program is silent.
    // After its exit, a zero wait just drains what is left.
    const int ready = poll(&fd, 1, child_done ? 0 : 50);
    if (ready < 0 && errno != EINTR) ThrowErrno("poll", errno);
    if (ready > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
        screen.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        // Answered before the next read, since the program may be blocked waiting for the reply.
        WriteAll(master, screen.TakeReplies());
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        break;  // EIO: every process has closed the terminal
      }
    } else if (ready == 0 && child_done) {
      break;  // what the program wrote has all been read
    }
    if (!child_done && waitpid(pid, &wait_status, WNOHANG) == pid)
      child_done = true;

    if (options.signal && !signal_sent && !child_done &&
        screen.Contains(options.signal->when_text)) {
      kill(pid, options.signal->signal);
      signal_sent = true;
      if (options.signal->then) options.signal->then();
    }

    // Typed only once the program is in single-key mode, however long it
    // takes to get there: a key typed before would be discarded with the
    // keys typed ahead.
    if (next_key < options.key_presses.size() && !child_done) {
      const KeyPress& press = options.key_presses[next_key];
      termios mode{};
      if (screen.Contains(press.when_text) && tcgetattr(master, &mode) == 0 &&
          (mode.c_lflag & ICANON) == 0) {
        WriteAll(master, press.keys);
        ++next_key;
      }
    }
  }
  if (!child_done) {
    if (timed_out) {
      // Reaches processes the program started that are still in its group.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
    }
    // Also reached when the terminal closed before the exit was seen; then nothing is killed and
    // this waits for the program to end.
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  close(master);
  if (exec_error != 0) ThrowErrno("cannot run " + exec.program(), exec_error);
  // After a timeout the wait status would only show the SIGKILL sent above, so it is not decoded.
  const ExitStatus status = timed_out ? ExitStatus{ExitStatus::Kind::kTimedOut, 0}
                                      : internal::DecodeWaitStatus(wait_status);
  return PtyResult{status, std::move(output), std::move(screen), next_key};
}

}  // namespace ramparo::e2e
