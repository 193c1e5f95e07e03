// A small, strict JSON reader for checking the tool's --json output: the
// whole text must be one value, or the parse fails.
#ifndef RAMPARO_TESTS_E2E_JSON_VALUE_H_
#define RAMPARO_TESTS_E2E_JSON_VALUE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ramparo::e2e {

// Turns JSON text into a tree of JsonValue nodes by recursive descent. ParseJson makes a parser
// for one text, and Document asks Value for the outer value, then accepts it only if nothing but
// blanks remains. Value picks a branch by the first character and calls itself for array items and
// object members. The helpers share one cursor, at_, which moves forward only, so a failure is
// passed up as nullopt instead of trying another reading. In a node, kind tells which of the other
// fields were filled; the rest keep their defaults.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t number = 0;  ///< a whole number, or the whole part of one
  double decimal = 0;  ///< the number as written, fraction and all
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;
  // Needed because the map sorts its keys: {"b":1,"a":2} gives b, a here but a, b when walking
  // members.
  std::vector<std::string> keys;  ///< the members' keys in their order

  bool Has(const std::string& key) const { return members.count(key) != 0; }
  // An absent key yields a shared null value, so lookups can be chained without checks. An
  // explicit null looks the same; Has tells them apart.
  const JsonValue& operator[](const std::string& key) const {
    static const JsonValue kMissing;
    auto it = members.find(key);
    return it == members.end() ? kMissing : it->second;
  }
};

/// The one value `text` holds, white space around it allowed; nullopt
/// when it holds anything else.
std::optional<JsonValue> ParseJson(std::string_view text);

namespace internal {

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Document() {
    std::optional<JsonValue> value = Value();
    if (!value) return std::nullopt;
    Blanks();
    return at_ == text_.size() ? value : std::nullopt;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                  text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  // Blanks before c stay consumed even when c is not there, which is harmless because blanks mean
  // nothing between tokens.
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // On a mismatch the cursor stays put, so Value can try the next word. What follows the word is
  // left to the caller: "truex" matches here, then fails in Document on the x.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      const char c = text_[at_++];
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be
      // negative and be refused as controls.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) return std::nullopt;
          const unsigned code = static_cast<unsigned>(
              std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16));
          at_ += 4;
          // The tool escapes controls, and a byte that is no UTF-8 as
          // \udc80 to \udcff; the rest of its text is UTF-8 as it is.
          if (code >= 0xDC80 && code <= 0xDCFF)
            out += static_cast<char>(code - 0xDC00);
          else if (code < 0x80)
            out += static_cast<char>(code);
          else if (code <= 0x9F)
            out += {'\xC2', static_cast<char>(code)};
          else
            return std::nullopt;
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // The loop also ends when the text runs out, which means the closing quote is absent.
    if (at_ >= text_.size()) return std::nullopt;
    ++at_;
    return out;
  }
  std::optional<JsonValue> Value() {
    Blanks();
    if (at_ >= text_.size()) return std::nullopt;
    JsonValue value;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = JsonValue::Kind::kObject;
      // Checked before the loop, which demands a key on each pass; so {} parses but {"a":1,} does
      // not.
      if (Take('}')) return value;
      do {
        std::optional<std::string> key = String();
        // Refusing a repeated key keeps keys and members in step, one entry in each per member.
        if (!key || !Take(':') || value.Has(*key)) return std::nullopt;
        std::optional<JsonValue> member = Value();
        if (!member) return std::nullopt;
        value.keys.push_back(*key);
        value.members.emplace(*key, std::move(*member));
      } while (Take(','));
      return Take('}') ? std::optional<JsonValue>(std::move(value))
                       : std::nullopt;
    }
    if (c == '[') {
      ++at_;
      value.kind = JsonValue::Kind::kArray;
      if (Take(']')) return value;
      do {
        std::optional<JsonValue> item = Value();
        if (!item) return std::nullopt;
        value.items.push_back(std::move(*item));
      } while (Take(','));
      return Take(']') ? std::optional<JsonValue>(std::move(value))
                       : std::nullopt;
    }
    if (c == '"') {
      std::optional<std::string> text = String();
      if (!text) return std::nullopt;
      value.kind = JsonValue::Kind::kString;
      value.text = std::move(*text);
      return value;
    }
    if (Word("true") || Word("false")) {
      value.kind = JsonValue::Kind::kBool;
      value.boolean = c == 't';
      return value;
    }
    if (Word("null")) return value;
    const std::size_t start = at_;
    if (text_[at_] == '-') ++at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    // Any character that starts no known value also ends up here, with no digit read.
    if (at_ == start || (at_ == start + 1 && text_[start] == '-'))
      return std::nullopt;
    const std::size_t whole_end = at_;
    // A fraction or an exponent: the limit need not be whole.
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    }
    value.kind = JsonValue::Kind::kNumber;
    const std::string written(text_.substr(start, at_ - start));
    value.decimal = std::stod(written);
    // Plain integers skip the double, which cannot hold every int64_t: 9007199254740993 stays
    // exact in number. Otherwise the cast drops the fraction, so -2.75 gives -2 and 1e3 gives
    // 1000.
    value.number = at_ == whole_end ? std::stoll(written)
                                    : static_cast<int64_t>(value.decimal);
    return value;
  }

  // Not owned: the characters must outlive the parser. Results hold their own string copies.
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace internal

inline std::optional<JsonValue> ParseJson(std::string_view text) {
  return internal::JsonParser(text).Document();
}

}  // namespace ramparo::e2e

#endif  // RAMPARO_TESTS_E2E_JSON_VALUE_H_
