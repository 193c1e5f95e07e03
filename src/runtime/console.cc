#include "runtime/console.h"

#include <array>
#include <cstring>

#include "runtime/fail_places.h"
#include "runtime/number_text.h"
#include "runtime/run_time_error.h"
#include "runtime/utf8.h"

namespace ramparo {

namespace {

/// PC colour order (black, blue, green, cyan, red, magenta, brown, white)
/// onto the ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

/// The standard PC text palette as RGB.
constexpr std::array<uint32_t, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

/// Colours reset, scroll region reset (DECSTBM homes the cursor, so it is
/// saved and restored around it), cursor shown.
constexpr char kRestore[] = "\x1b[0m\x1b" "7\x1b[r\x1b" "8\x1b[?25h";

/// Room for what a run prints, control sequences included.
constexpr std::size_t kRunOutputSize = 1024;

/// A text of this length or more starts on a new line unless the cursor
/// stands at column 1.
constexpr int64_t kLongText = 256;

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

void AppendRgb(std::string& out, int selector, uint32_t rgb) {
  out += ';';
  AppendNumber(out, selector);
  out += ";2;";
  AppendNumber(out, static_cast<int>((rgb >> 16) & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>(rgb & 0xFF));
}

/// `text` with each byte of DEL and of the C1 controls a blank, as the
/// screen shows the other controls, or "" when it holds none: a C1 byte
/// alone (0x80 to 0x9F) or in UTF-8 (U+0080 to U+009F, C2 80 to C2 9F),
/// but never a byte that continues a UTF-8 character of another kind.
std::string ControlsAboveAsciiBlanked(std::string_view text) {
  std::string blanked;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    bool control = c == 0x7F;
    if (c >= 0x80) {
      char32_t code_point = 0;
      length = Utf8CharacterLength(text.substr(at), &code_point);
      control = length == 0 ? c <= 0x9F : IsControlCodePoint(code_point);
      if (length == 0) length = 1;
    }
    if (control) {
      if (blanked.empty()) blanked = text;
      blanked.replace(at, length, length, ' ');
    }
    at += length;
  }
  return blanked;
}

/// Whether `text` holds a byte below 32, a control the console acts on.
bool HoldsControl(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 32) return true;
  return false;
}

}  // namespace

ScreenStyle ChooseScreenStyle(bool has_screen, bool takes_control_sequences,
                              const char* term, const char* no_color,
                              const char* colorterm) {
  if (!has_screen) return ScreenStyle::kNone;
  if (!takes_control_sequences ||
      (term != nullptr && std::strcmp(term, "dumb") == 0))
    return ScreenStyle::kPlain;
  if (no_color != nullptr && no_color[0] != '\0')
    return ScreenStyle::kMonochrome;
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                               std::strcmp(colorterm, "24bit") == 0))
    return ScreenStyle::kTrueColour;
  return ScreenStyle::kAnsi;
}

uint8_t ColourAttribute(int foreground, int background) {
  return static_cast<uint8_t>((foreground & 15) + 16 * (background & 7) +
                              (foreground >= 16 ? 128 : 0));
}

Console::Console(ConsoleDevice& device, ScreenStyle style)
    : device_(device),
      style_(style),
      to_stdout_(!device.StdoutIsConsole()),
      size_(device.GetScreenSize()) {
  if (size_.columns < 1) size_.columns = 80;
  if (size_.rows < 2) size_.rows = 25;
  if (style_ == ScreenStyle::kNone) size_ = {80, 25};
  // A whole run's output fits without the buffer growing on the way.
  (to_stdout_ ? stdout_buffer_ : screen_buffer_).reserve(kRunOutputSize);
}

void Console::Touch() {
  if (touched_ || style_ == ScreenStyle::kNone) return;
  touched_ = true;
  device_.SetEmergencyRestore(style_ == ScreenStyle::kPlain ? "\r\n"
                                                           : kRestore);
}

void Console::EmitAttribute() {
  if (style_ == ScreenStyle::kNone || style_ == ScreenStyle::kPlain) return;
  if (emitted_attribute_ == attribute_) return;
  emitted_attribute_ = attribute_;
  const std::size_t fg = attribute_ & 15u;
  const std::size_t bg = (attribute_ >> 4) & 7u;
  std::string& out = screen_buffer_;
  out += "\x1b[0";
  if (attribute_ & 128) out += ";5";
  switch (style_) {
    case ScreenStyle::kAnsi:
      out += ';';
      AppendNumber(out, (fg < 8 ? 30 : 90) + kPcToAnsi[fg & 7]);
      out += ';';
      AppendNumber(out, 40 + kPcToAnsi[bg]);
      break;
    case ScreenStyle::kTrueColour:
      AppendRgb(out, 38, kPcPalette[fg]);
      AppendRgb(out, 48, kPcPalette[bg]);
      break;
    default:
      break;
  }
  out += 'm';
}

void Console::ClearScreen() {
  if (style_ == ScreenStyle::kNone) return;
  Touch();
  if (style_ == ScreenStyle::kPlain) {
    // Text only: a clear can at least start a fresh line.
    if (column_ > 1) screen_buffer_ += "\r\n";
  } else {
    EmitAttribute();
    // The text area is rows 1 to R - 1; row R is never scrolled.
    screen_buffer_ += "\x1b[1;";
    AppendNumber(screen_buffer_, size_.rows - 1);
    screen_buffer_ += "r\x1b[H\x1b[2J";
  }
  row_ = 1;
  column_ = 1;
}

void Console::SetColour(std::optional<int> foreground,
                        std::optional<int> background,
                        std::optional<int> border) {
  const bool any = foreground || background || border;
  if (!any || (foreground && (*foreground < 0 || *foreground > 31)) ||
      (background && (*background < 0 || *background > 15)) ||
      (border && (*border < 0 || *border > 15)))
    RaiseRunTimeError(kIllegalFunctionCall,
                      runtime_places::kSetColourOutOfRange);
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  if (border) border_ = *border;
  attribute_ = ColourAttribute(foreground_, background_);
}

void Console::PrintText(std::string_view text, bool line_break) {
  PrintItem(text, line_break);
}

void Console::PrintInteger(int16_t value, bool line_break) {
  PrintItem(IntegerToText(value), line_break);
}

void Console::PrintItem(std::string_view text, bool line_break) {
  std::string blanked;
  if (!to_stdout_ && style_ != ScreenStyle::kNone) {
    blanked = ControlsAboveAsciiBlanked(text);
    if (!blanked.empty()) text = blanked;
  }
  // Signed: redirected output has no line end of its own, so the column
  // can stand beyond the screen's width and the room become negative.
  const int64_t c = to_stdout_ ? stdout_column_ : column_;
  const auto n = static_cast<int64_t>(text.size());
  const int64_t room = size_.columns - (c - 1);
  if (c > 1 && (n >= kLongText || n > room)) OutputChar('\r');
  if (!AppendWhole(text))
    for (char ch : text) OutputChar(static_cast<unsigned char>(ch));
  if (line_break) OutputChar('\r');
}

bool Console::AppendWhole(std::string_view text) {
  if (text.empty()) return true;
  if (HoldsControl(text)) return false;
  const auto n = static_cast<int>(text.size());
  if (to_stdout_) {
    stdout_buffer_ += text;
    stdout_column_ += n;
    return true;
  }
  if (style_ == ScreenStyle::kNone) return true;
  // Only a text that stays on the current line goes in in one step.
  if (column_ + n - 1 > size_.columns) return false;
  Touch();
  EmitAttribute();
  screen_buffer_ += text;
  column_ += n;
  return true;
}

void Console::OutputChar(unsigned char c) {
  if (!to_stdout_) {
    ScreenChar(c);
    return;
  }
  if (c == '\r' || c == '\n') {
    stdout_buffer_ += "\r\n";
    stdout_column_ = 1;
  } else {
    stdout_buffer_ += static_cast<char>(c);
    ++stdout_column_;
  }
}

void Console::ScreenLineBreak() {
  EmitAttribute();  // the row that scrolls in takes the current colour
  screen_buffer_ += "\r\n";
  column_ = 1;
  if (row_ < size_.rows - 1) ++row_;
}

void Console::ScreenChar(unsigned char c) {
  if (style_ == ScreenStyle::kNone) return;
  Touch();
  switch (c) {
    case '\r':
    case '\n':
      ScreenLineBreak();
      return;
    case '\a':
      screen_buffer_ += '\a';
      return;
    case '\t':
      do ScreenChar(' ');
      while ((column_ - 1) % 8 != 0 && column_ <= size_.columns);
      return;
    case '\f':
      ClearScreen();
      return;
    default:
      break;
  }
  if (column_ == size_.columns + 1) ScreenLineBreak();
  EmitAttribute();
  // Other controls have no glyph on a terminal; they show as blanks.
  screen_buffer_ += c < 32 ? ' ' : static_cast<char>(c);
  ++column_;
}

void Console::Flush() {
  if (!screen_buffer_.empty()) {
    device_.WriteScreen(screen_buffer_);
    screen_buffer_.clear();
  }
  if (!stdout_buffer_.empty()) {
    device_.WriteStdout(stdout_buffer_);
    stdout_buffer_.clear();
  }
}

void Console::Restore() {
  if (touched_ && style_ != ScreenStyle::kPlain) {
    screen_buffer_ += kRestore;
    emitted_attribute_ = -1;
  }
  Flush();
  device_.SetEmergencyRestore({});
}

}  // namespace ramparo
