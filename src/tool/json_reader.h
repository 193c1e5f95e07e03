// A strict reader of one JSON object per line, for the journal: every
// line is read back exactly as the tool wrote it, or refused.
#ifndef RAMPARO_TOOL_JSON_READER_H_
#define RAMPARO_TOOL_JSON_READER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ramparo {

struct JsonMember;

/// A value of the kinds the journal holds; numbers are whole.
struct JsonItem {
  enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kObject, kArray };
  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t number = 0;
  std::string text;
  std::vector<JsonMember> members;
  std::vector<JsonItem> items;

  /// The member `key` of an object, or null.
  const JsonItem* Find(std::string_view key) const;
};

/// One key of an object and its value, in the order they were written.
struct JsonMember {
  std::string key;
  JsonItem value;
};

/// The one object that `line` holds, white space around it allowed; none
/// for anything else, a number with a fraction or an exponent included.
std::optional<JsonItem> ReadJsonObject(std::string_view line);

}  // namespace ramparo

#endif  // RAMPARO_TOOL_JSON_READER_H_
