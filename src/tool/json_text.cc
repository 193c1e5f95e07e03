/*
 * Builds JSON text in plain ASCII, one member at a time. Each adder has Key write the separator,
 * quoted key and colon, then appends its value and returns the object, so calls chain and members
 * keep call order. Repeated keys are not caught.
 */
#include "tool/json_text.h"

#include <charconv>
#include <system_error>

namespace ramparo {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendEscape(std::string& out, unsigned value) {
  out += "\\u00";
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}

}  // namespace

std::string DecimalText(double value) {
  char text[32];
  // The shortest digits that read back as the same double, whatever the locale; no null is
  // written, so `end` bounds the text.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) return "0";
  return std::string(text, end);
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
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
        // Control characters and every byte above ASCII are escaped, so
        // the text is valid whatever the bytes were.
        if (c < 0x20 || c >= 0x7F)
          AppendEscape(out, c);
        else
          out += ch;
    }
  }
  out += '"';
  return out;
}

void JsonObject::Key(std::string_view key) {
  // Empty `members_` means a first member, which takes no comma.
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
  // Copies the text as it stands: members added to `value` later do not appear here.
  members_ += value.Text();
  return *this;
}

}  // namespace ramparo
