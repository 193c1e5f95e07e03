// Runs a command on a pseudo-terminal and keeps what it drew in a libvterm
// screen, so tests can look at characters, colours, blinking and the cursor
// as a user's terminal would show them.
#ifndef RAMPARO_TESTS_E2E_PTY_SCREEN_H_
#define RAMPARO_TESTS_E2E_PTY_SCREEN_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/run_process.h"

struct VTerm;
struct VTermScreen;

namespace ramparo::e2e {

/// No PC colour: the terminal's default, or one outside the PC palette.
constexpr int kNotPc = -1;

/// PC colour number of a 16-colour terminal index (SGR 30+i, 90+i).
int PcFromAnsiIndex(int index);
/// The standard PC text palette, 0xRRGGBB.
uint32_t PcPaletteRgb(int pc);
/// The PC colour with exactly this RGB value, or kNotPc.
int PcFromRgb(uint32_t rgb);

/// One cell's foreground or background as the terminal holds it.
struct CellColour {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  int index = 0;     ///< for kIndexed
  uint32_t rgb = 0;  ///< 0xRRGGBB, for kRgb

  bool is_default() const { return kind == Kind::kDefault; }
  /// The PC colour shown, whether given by index or by RGB; else kNotPc.
  int pc() const;
  /// "default", "index 9 (pc 12)" or "rgb #FF5555 (pc 12)", for messages.
  std::string Describe() const;
};

struct ScreenCell {
  char32_t character = U' ';  ///< a cell never written counts as a blank
  CellColour foreground;
  CellColour background;
  bool blink = false;
};

/// A terminal screen fed with output bytes. Rows and columns count from 1.
class Screen {
 public:
  Screen(int rows, int columns);
  ~Screen();
  Screen(Screen&& other) noexcept;
  Screen& operator=(Screen&& other) noexcept;

  void Feed(std::string_view bytes);
  /// What the terminal answers (to queries), waiting to go to the program.
  std::string TakeReplies();

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  ScreenCell Cell(int row, int column) const;
  /// The row's characters; trailing blanks dropped unless `trimmed` is off.
  std::string RowText(int row, bool trimmed = true) const;
  bool Contains(std::string_view text) const;
  /// Every row, numbered, trailing blanks dropped: for failure messages.
  std::string Dump() const;
  int cursor_row() const;
  int cursor_column() const;

 private:
  struct Deleter {
    void operator()(VTerm* vt) const;
  };
  int rows_;
  int columns_;
  std::unique_ptr<VTerm, Deleter> vt_;
  VTermScreen* screen_ = nullptr;
  std::unique_ptr<std::string> replies_;  ///< stable address for libvterm
};

/// Keys typed once `when_text` stands anywhere on the screen and the
/// program has put the terminal into single-key mode (no line editing),
/// as a program does to wait for a key press.
struct KeyPress {
  std::string when_text;
  std::string keys;
};

/// A signal sent to the program once `when_text` stands on the screen;
/// `then` runs right after it is sent.
struct SignalWhen {
  std::string when_text;
  int signal = 0;
  std::function<void()> then;
};

struct PtyOptions {
  Command command;  ///< TERM=xterm-256color unless the command sets it
  int rows = 25;
  int columns = 80;
  std::vector<KeyPress> key_presses;  ///< typed in this order
  std::optional<SignalWhen> signal;
  /// Run as /bin/sh -c '"$0" "$@"; printf PROMPT' would, so the screen
  /// shows what a shell prints after the program; the exit status stays
  /// the program's.
  std::optional<std::string> prompt_after;
};

struct PtyResult {
  ExitStatus status;
  std::string output;  ///< every byte the terminal received
  Screen screen;
  /// How many of the key presses were typed while the program still ran.
  std::size_t keys_typed = 0;
};

PtyResult RunInPty(const PtyOptions& options);

}  // namespace ramparo::e2e

#endif  // RAMPARO_TESTS_E2E_PTY_SCREEN_H_
