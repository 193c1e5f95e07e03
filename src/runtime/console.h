// Screen output of a run: colours, texts and integers, with the fit rule and
// the text area of rows 1 to R - 1, driven by VT/ANSI control sequences.
#ifndef RAMPARO_RUNTIME_CONSOLE_H_
#define RAMPARO_RUNTIME_CONSOLE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console_device.h"

namespace ramparo {

/// How much of the VT/ANSI repertoire the terminal gets.
enum class ScreenStyle : uint8_t {
  kNone,         ///< no terminal: screen operations are dropped
  kPlain,        ///< TERM=dumb: text only, no control sequences
  kMonochrome,   ///< NO_COLOR: cursor and blink, no colours
  kAnsi,         ///< the sixteen colours as SGR 30-37, 90-97, 40-47
  kTrueColour,   ///< COLORTERM=truecolor: the exact PC palette as RGB
};

/// Picks the style from what the terminal takes and the environment values
/// (null when unset).
ScreenStyle ChooseScreenStyle(bool has_screen, bool takes_control_sequences,
                              const char* term, const char* no_color,
                              const char* colorterm);

/// ColourAttribute: bits 0-3 foreground, 4-6 background, 7 blink.
uint8_t ColourAttribute(int foreground, int background);

class Console {
 public:
  Console(ConsoleDevice& device, ScreenStyle style);

  void ClearScreen();
  /// Fails with error 5 when nothing is given or a value is out of range.
  void SetColour(std::optional<int> foreground,
                 std::optional<int> background = std::nullopt,
                 std::optional<int> border = std::nullopt);
  void PrintText(std::string_view text, bool line_break);
  void PrintInteger(int16_t value, bool line_break);

  /// Writes out what has been composed so far.
  void Flush();
  /// Puts the terminal back (colours, scroll region, cursor shown) and
  /// flushes; the screen keeps its text. Does nothing if the screen was
  /// never touched.
  void Restore();

  uint8_t attribute() const { return attribute_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  int stdout_column() const { return stdout_column_; }
  ScreenSize size() const { return size_; }

 private:
  void PrintItem(std::string_view text, bool line_break);
  /// Writes a text with no control character in one step where it can;
  /// false when it must go character by character.
  bool AppendWhole(std::string_view text);
  void OutputChar(unsigned char c);
  void ScreenChar(unsigned char c);
  void ScreenLineBreak();
  void EmitAttribute();
  void Touch();

  ConsoleDevice& device_;
  ScreenStyle style_;
  bool to_stdout_;
  ScreenSize size_;

  int foreground_ = 7;
  int background_ = 0;
  int border_ = 0;
  uint8_t attribute_ = 7;

  int row_ = 1;
  int column_ = 1;
  int stdout_column_ = 1;

  int emitted_attribute_ = -1;  ///< the attribute the terminal has, or -1
  bool touched_ = false;
  std::string screen_buffer_;
  std::string stdout_buffer_;
};

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_CONSOLE_H_
