/*
 * Builds JSON by appending to one growing string. Each Add method has Key write the comma, the
 * escaped name and the colon, then appends its value, with texts going through JsonString and
 * decimals through DecimalText. The outer braces are put on only by Text(), so an object can take
 * further members after its text was read. Nothing looks for a key added before: a repeated key is
 * written twice.
 */
#include "tool/report/json_text.h"

#include <charconv>
#include <cstdint>
#include <system_error>
#include "runtime/utf8.h"

namespace ramparo {

namespace {

constexpr char kHex[] = "0123456789abcdef";

/// "\uXXXX".
void AppendEscape(std::string& out, unsigned value) {
  out += "\\u";
  // Takes four bits at a time from the top, so 0x1B gives 0, 0, 1, b; bits above the low 16 would
  // be dropped.
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kHex[(value >> shift) & 0xF];
}

/// Stands for itself in a JSON string: printable ASCII but the quote and
/// the backslash.
bool IsPlain(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

}  // namespace

// The range is tested before the cast because converting a double that int64_t cannot hold is
// undefined. Negative zero passes as whole and loses its sign.
std::string DecimalText(double value) {
  // The shortest form of a double takes at most 24 characters, so either conversion fits.
  char text[32];
  // A whole number as one, as people write it: 100000, not 1e+05.
  if (value > -1e15 && value < 1e15 &&
      static_cast<double>(static_cast<int64_t>(value)) == value) {
    const auto [end, error] = std::to_chars(text, text + sizeof text,
                                            static_cast<int64_t>(value));
    if (error == std::errc()) return std::string(text, end);
  }
  // Fractions and large magnitudes come here, and to_chars without a precision picks the shortest
  // text that reads back equal.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) return "0";
  return std::string(text, end);
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  std::size_t at = 0;
  while (at < text.size()) {
    // The plain run up to the next byte that needs a look, in one.
    const std::size_t from = at;
    while (at < text.size() && IsPlain(static_cast<unsigned char>(text[at])))
      ++at;
    out.append(text, from, at - from);
    // The run may have reached the end, where there is no byte left to look at.
    if (at == text.size()) break;
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          AppendEscape(out, c);  // a C0 control, or DEL
      }
      ++at;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t length =
        Utf8CharacterLength(text.substr(at), &code_point);
    if (length == 0) {
      // No UTF-8: the byte as a lone low surrogate, which a reader that
      // knows the form turns back into the byte.
      AppendEscape(out, 0xDC00u + c);
      // Steps over this one byte alone, so a valid character right behind it is still found.
      ++at;
    } else if (IsControlCodePoint(code_point)) {
      AppendEscape(out, static_cast<unsigned>(code_point));  // C1
      at += length;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  out += '"';
  return out;
}

void JsonObject::Key(std::string_view key) {
  // Empty members_ marks the first member. Each call must be followed by exactly one value, or the
  // next comma lands in the wrong place.
  if (!members_.empty()) members_ += ',';
  members_ += JsonString(key);
  members_ += ':';
}

JsonObject& JsonObject::AddNumber(std::string_view key, int64_t value) {
  Key(key);
  members_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::AddDecimal(std::string_view key, double value) {
  Key(key);
  members_ += DecimalText(value);
  return *this;
}

JsonObject& JsonObject::AddText(std::string_view key, std::string_view value) {
  Key(key);
  members_ += JsonString(value);
  return *this;
}

JsonObject& JsonObject::AddBool(std::string_view key, bool value) {
  Key(key);
  members_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::AddObject(std::string_view key,
                                  const JsonObject& value) {
  Key(key);
  // The text is copied in now, so later additions to the nested object do not show here.
  members_ += value.Text();
  return *this;
}

JsonObject& JsonObject::AddObjects(std::string_view key,
                                   const std::vector<JsonObject>& values) {
  Key(key);
  members_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The comma goes before each element but the first, so an empty vector gives [].
    if (i > 0) members_ += ',';
    members_ += values[i].Text();
  }
  members_ += ']';
  return *this;
}

// Calls `item` once for each index in ascending order and drops its object once the text is
// appended; a count of 0 gives [] without a call. `item` must not add to this same object, as its
// array is still open.
JsonObject& JsonObject::AddObjects(
    std::string_view key, std::size_t count,
    const std::function<JsonObject(std::size_t)>& item) {
  Key(key);
  members_ += '[';
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) members_ += ',';
    members_ += item(i).Text();
  }
  members_ += ']';
  return *this;
}

JsonObject& JsonObject::AddTexts(std::string_view key,
                                 const std::vector<std::string>& values) {
  Key(key);
  members_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) members_ += ',';
    members_ += JsonString(values[i]);
  }
  members_ += ']';
  return *this;
}

JsonObject& JsonObject::AddNumbers(std::string_view key,
                                   const std::vector<int>& values) {
  Key(key);
  members_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) members_ += ',';
    members_ += std::to_string(values[i]);
  }
  members_ += ']';
  return *this;
}

}  // namespace ramparo
