// UTF-8 as the tool's texts meet it: names from the system, whose bytes
// may be anything, read one character at a time.
#ifndef RAMPARO_RUNTIME_UTF8_H_
#define RAMPARO_RUNTIME_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace ramparo {

/// The length (1 to 4) of the valid UTF-8 character that `text` starts
/// with, its code point in `*code_point`; 0 where the bytes there are no
/// UTF-8: a stray continuation byte, an overlong form, a surrogate, a code
/// point past U+10FFFF, a sequence cut short, or an empty text.
std::size_t Utf8CharacterLength(std::string_view text, char32_t* code_point);

/// Whether `code_point` is a control: C0, DEL or C1 (U+0080 to U+009F).
constexpr bool IsControlCodePoint(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

/// Appends `code_point` (at most U+10FFFF) in UTF-8.
void AppendUtf8(char32_t code_point, std::string* out);

}  // namespace ramparo

#endif  // RAMPARO_RUNTIME_UTF8_H_
