/*
 * Parses one line of JSON in a single recursive-descent pass into a value tree that owns its text.
 * ReadJsonObject makes a Reader for the line; Object calls Value, which picks a kind from the next
 * character and recurses through Members and Items. They share one cursor, at_, that never moves
 * back, so the first refusal ends the parse: callers pass the empty optional up and no partial
 * tree gets out.
 */
#include "tool/json_reader.h"

#include <limits>
#include <utility>

namespace ramparo {

namespace {

/// Deep enough for every line the tool writes, and a bound for any other.
constexpr int kDeepest = 16;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonItem> Object() {
    std::optional<JsonItem> value = Value(0);
    Blanks();
    // A readable value is not enough: `[1]` is refused for its kind, and `{} x` because the cursor
    // stops short of the end.
    if (!value || value->kind != JsonItem::Kind::kObject ||
        at_ != text_.size())
      return std::nullopt;
    return value;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }
  // Blanks stay skipped even when this returns false, but only a match consumes the character, so
  // a caller can try '}' and then read a member.
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    // Needs at_ within the text, as substr throws past the end; Value checks that first. What
    // follows the word is left to the caller: in `[truex]` the x fails Items' Take(']').
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::optional<JsonItem> Value(int depth) {
    // The outermost value has depth 0, so depth 16 still passes and 17 is refused, which bounds
    // the recursion.
    if (depth > kDeepest) return std::nullopt;
    Blanks();
    if (at_ >= text_.size()) return std::nullopt;
    JsonItem item;
    const char c = text_[at_];
    if (c == '{') return Members(depth);
    if (c == '[') return Items(depth);
    if (c == '"') {
      std::optional<std::string> text = String();
      if (!text) return std::nullopt;
      item.kind = JsonItem::Kind::kString;
      item.text = std::move(*text);
      return item;
    }
    if (Word("true")) {
      item.kind = JsonItem::Kind::kBool;
      item.boolean = true;
      return item;
    }
    if (Word("false")) {
      item.kind = JsonItem::Kind::kBool;
      return item;
    }
    if (Word("null")) return item;
    // Whatever matched nothing above lands here too, such as the ']' after the comma in `[1,]`;
    // Number finds no digit and refuses it.
    return Number();
  }

  std::optional<JsonItem> Members(int depth) {
    ++at_;  // {
    JsonItem item;
    item.kind = JsonItem::Kind::kObject;
    if (Take('}')) return item;
    do {
      Blanks();
      if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
      std::optional<std::string> key = String();
      if (!key || !Take(':')) return std::nullopt;
      std::optional<JsonItem> value = Value(depth + 1);
      if (!value) return std::nullopt;
      // A repeated key is kept as another member; Find gives the first.
      item.members.push_back(JsonMember{std::move(*key), std::move(*value)});
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return item;
  }

  std::optional<JsonItem> Items(int depth) {
    ++at_;  // [
    JsonItem item;
    item.kind = JsonItem::Kind::kArray;
    if (Take(']')) return item;
    do {
      std::optional<JsonItem> value = Value(depth + 1);
      if (!value) return std::nullopt;
      item.items.push_back(std::move(*value));
    } while (Take(','));
    if (!Take(']')) return std::nullopt;
    return item;
  }

  std::optional<JsonItem> Number() {
    JsonItem item;
    item.kind = JsonItem::Kind::kNumber;
    const bool negative = at_ < text_.size() && text_[at_] == '-';
    if (negative) ++at_;
    const std::size_t digits = at_;
    uint64_t magnitude = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      magnitude = magnitude * 10 + static_cast<uint64_t>(text_[at_] - '0');
      if (magnitude > uint64_t{1} << 62) return std::nullopt;
      ++at_;
    }
    const std::size_t count = at_ - digits;
    // No digits refuses a bare '-', and a leading zero may only stand alone: 0 passes, 007 does
    // not.
    if (count == 0 || (count > 1 && text_[digits] == '0')) return std::nullopt;
    // The journal's numbers are whole; anything else is not what it wrote.
    if (at_ < text_.size() &&
        (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E'))
      return std::nullopt;
    item.number = negative ? -static_cast<int64_t>(magnitude)
                           : static_cast<int64_t>(magnitude);
    return item;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Expects at_ on the opening quote and leaves it just past the closing one. Raw bytes from 0x80
  // up are copied without a UTF-8 check.
  std::optional<std::string> String() {
    ++at_;  // "
    std::string text;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return text;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        text += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          text += e;
          break;
        case 'n':
          text += '\n';
          break;
        case 'r':
          text += '\r';
          break;
        case 't':
          text += '\t';
          break;
        case 'b':
          text += '\b';
          break;
        case 'f':
          text += '\f';
          break;
        case 'u': {
          // The tool escapes single bytes only, as \u00XX.
          if (at_ + 4 > text_.size()) return std::nullopt;
          int value = 0;
          for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(text_[at_++]);
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
          }
          if (value > 0xFF) return std::nullopt;
          text += static_cast<char>(value);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// The pointer leads into members, so it holds only while this item lives and its members stay
// unchanged.
const JsonItem* JsonItem::Find(std::string_view key) const {
  for (const auto& [name, value] : members)
    if (name == key) return &value;
  return nullptr;
}

std::optional<JsonItem> ReadJsonObject(std::string_view line) {
  return Reader(line).Object();
}

}  // namespace ramparo
