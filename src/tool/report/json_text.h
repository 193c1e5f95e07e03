// A JSON object written as text, for output that scripts read.
#ifndef RAMPARO_TOOL_REPORT_JSON_TEXT_H_
#define RAMPARO_TOOL_REPORT_JSON_TEXT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ramparo {

/// Members are written in the order they are added.
class JsonObject {
 public:
  JsonObject& AddNumber(std::string_view key, int64_t value);
  /// A number that need not be whole, in the fewest digits that read back
  /// as it.
  JsonObject& AddDecimal(std::string_view key, double value);
  JsonObject& AddText(std::string_view key, std::string_view value);
  JsonObject& AddBool(std::string_view key, bool value);
  JsonObject& AddObject(std::string_view key, const JsonObject& value);
  /// An array of texts.
  JsonObject& AddTexts(std::string_view key,
                       const std::vector<std::string>& values);
  /// An array of objects.
  JsonObject& AddObjects(std::string_view key,
                         const std::vector<JsonObject>& values);
  /// An array of `count` objects, each made by `item` as it is added, so
  /// that a long array is held once.
  JsonObject& AddObjects(std::string_view key, std::size_t count,
                         const std::function<JsonObject(std::size_t)>& item);
  /// An array of whole numbers.
  JsonObject& AddNumbers(std::string_view key, const std::vector<int>& values);

  /// The object on one line, with no line end.
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string members_;
};

/// `value` in the fewest digits that read back as it: "25", "2.5",
/// "100000", "1e+20".
std::string DecimalText(double value);

/// `text` as a JSON string, quotes included, valid whatever its bytes.
/// Valid UTF-8 stands as it is, but for the controls: C0 and DEL are
/// escaped (\n, \r, \t, or \u00XX), and so is C1 (\u0080 to \u009f). A
/// byte that is no UTF-8 is a lone low surrogate, \udc80 to \udcff for the
/// bytes 0x80 to 0xFF, so that a name in any bytes reads back the same.
std::string JsonString(std::string_view text);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_REPORT_JSON_TEXT_H_
