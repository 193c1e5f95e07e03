#include "tool/journal/journal_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/utf8.h"
#include "tool/report/json_text.h"
#include "tool/journal/undo_table.h"
#include "tool/report/printable_name.h"

namespace ramparo {

namespace keys = journal_keys;

namespace {

/// The longest line the tool writes is about 300 bytes; a deeper object
/// than this is nothing it wrote.
constexpr int kDeepest = 16;

/// What a byte is to the reader, looked up once a byte: a line is read
/// for every undo, a long journal's million lines with it.
enum ByteKind : uint8_t {
  /// Stands for itself inside a string: no quote, backslash or control.
  kPlainByte = 1,
  /// White space between the parts of an object.
  kBlankByte = 2,
};
constexpr std::array<uint8_t, 256> kByteKinds = [] {
  std::array<uint8_t, 256> kinds{};
  for (std::size_t c = 0x20; c < kinds.size(); ++c)
    if (c != '"' && c != '\\') kinds[c] = kPlainByte;
  for (const char c : {' ', '\t', '\r', '\n'})
    kinds[static_cast<unsigned char>(c)] |= kBlankByte;
  return kinds;
}();

/// The three fields of "before" or "after", each a whole number or none.
struct FieldsRead {
  std::optional<int64_t> fighters, owner, mode;
};

/// The members of a line that its reading needs; the rest are skipped.
struct Members {
  std::optional<std::string> time, file, identity, result;
  /// Where "file"'s string starts in the line, and whether it holds a
  /// \u0080 to \u00ff, which the kUnnumbered format wrote for a byte.
  std::size_t file_at = 0;
  bool file_has_latin1 = false;
  std::optional<int64_t> line, sector, port, undoes;
  bool has_line = false;
  bool has_identity = false;
  std::optional<FieldsRead> before, after;

  /// The one rule that tells the formats apart: a line with no "line"
  /// key is of the oldest format.
  JournalFormat format() const {
    return has_line ? JournalFormat::kNumbered : kOldestReadFormat;
  }
  /// The first key given twice, and the object it is in ("" for the
  /// line's own): no run writes one, and which value is meant is unknown.
  std::optional<std::string> repeated_key;
  std::string repeated_in;
};

/// Whether `key` was among `seen` already; it is added either way.
bool SeenBefore(std::vector<std::string>& seen, std::string_view key) {
  if (std::find(seen.begin(), seen.end(), key) != seen.end()) return true;
  seen.emplace_back(key);
  return false;
}

/// A strict reader of one JSON object: a line is an object, or the start
/// of one that ran out (cut short), or neither.
class LineParser {
 public:
  explicit LineParser(std::string_view text) : text_(text) {}

  /// Whether the text is one object and nothing more; `ran_out()` tells an
  /// object cut short from any other failure.
  bool Read(Members* members) {
    if (!Take('{')) return false;
    if (Take('}')) return AtEnd();
    std::vector<std::string> seen;
    do {
      std::string_view key;
      if (!Peek('"') || !Key(&key) || !Take(':')) return false;
      if (SeenBefore(seen, key) && !members->repeated_key)
        members->repeated_key = std::string(key);
      if (!Member(key, members)) return false;
    } while (Take(','));
    return Take('}') && AtEnd();
  }
  bool ran_out() const { return ran_out_; }

  /// The string at `at` in a line of the kUnnumbered format, which wrote
  /// each byte above ASCII as \u0080 to \u00ff: those are bytes again.
  std::string UnnumberedFormatString(std::size_t at) {
    at_ = at;
    bytes_for_latin1_ = true;
    std::string text;
    String(&text);
    return text;
  }

 private:
  bool Member(std::string_view key, Members* members) {
    Blanks();
    if (key == keys::kTime) return TextValue(&members->time);
    if (key == keys::kFile) {
      members->file_at = at_;
      latin1_escape_ = false;
      const bool read = TextValue(&members->file);
      members->file_has_latin1 = latin1_escape_;
      return read;
    }
    if (key == keys::kResult) return TextValue(&members->result);
    if (key == keys::kIdentity) {
      members->has_identity = true;
      return TextValue(&members->identity);
    }
    if (key == keys::kLine) {
      members->has_line = true;
      return WholeValue(&members->line);
    }
    if (key == keys::kSector) return WholeValue(&members->sector);
    if (key == keys::kPort) return WholeValue(&members->port);
    if (key == keys::kUndoes) return WholeValue(&members->undoes);
    if (key == keys::kBefore || key == keys::kAfter) {
      const std::string object(key);
      std::optional<std::string> repeated;
      const bool read = FieldsValue(
          key == keys::kBefore ? &members->before : &members->after,
          &repeated);
      if (repeated && !members->repeated_key) {
        members->repeated_key = std::move(repeated);
        members->repeated_in = object;
      }
      return read;
    }
    return Value(1);
  }

  /// A string for `out`; any other value leaves it empty.
  bool TextValue(std::optional<std::string>* out) {
    out->reset();
    if (!Peek('"')) return Value(1);
    std::string text;
    if (!String(&text)) return false;
    *out = std::move(text);
    return true;
  }

  /// A whole number for `out`; any other value leaves it empty.
  bool WholeValue(std::optional<int64_t>* out) {
    out->reset();
    if (at_ < text_.size() &&
        (text_[at_] == '-' || (text_[at_] >= '0' && text_[at_] <= '9')))
      return Number(out);
    return Value(1);
  }

  /// The three fields; `repeated` gets the first key given twice.
  bool FieldsValue(std::optional<FieldsRead>* out,
                   std::optional<std::string>* repeated) {
    out->reset();
    if (!Peek('{')) return Value(1);
    ++at_;
    FieldsRead fields;
    if (!Take('}')) {
      std::vector<std::string> seen;
      do {
        std::string_view key;
        if (!Peek('"') || !Key(&key) || !Take(':')) return false;
        if (SeenBefore(seen, key) && !*repeated) *repeated = std::string(key);
        Blanks();
        bool read;
        if (key == keys::kFighters)
          read = WholeValue(&fields.fighters);
        else if (key == keys::kOwner)
          read = WholeValue(&fields.owner);
        else if (key == keys::kMode)
          read = WholeValue(&fields.mode);
        else
          read = Value(2);
        if (!read) return false;
      } while (Take(','));
      if (!Take('}')) return false;
    }
    *out = fields;
    return true;
  }

  /// Any value, checked and passed over.
  bool Value(int depth) {
    if (depth > kDeepest) return false;
    Blanks();
    if (!More()) return false;
    const char c = text_[at_];
    if (c == '"') return String(nullptr);
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at_;
      if (Take(close)) return true;
      do {
        if (c == '{') {
          if (!Peek('"') || !String(nullptr) || !Take(':')) return false;
        }
        if (!Value(depth + 1)) return false;
      } while (Take(','));
      return Take(close);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::optional<int64_t> ignored;
      return Number(&ignored);
    }
    return Word("true") || Word("false") || Word("null");
  }

  /// A JSON number; `whole` gets it when it is a whole number that a
  /// 64-bit integer holds, and stays empty otherwise.
  bool Number(std::optional<int64_t>* whole) {
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    const std::size_t digits = at_;
    uint64_t magnitude = 0;
    bool fits = true;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      const auto digit = static_cast<uint64_t>(text_[at_] - '0');
      // Checked before it is taken: a number too large is never wrapped.
      if (magnitude > (uint64_t{1} << 62) / 10) fits = false;
      if (fits) magnitude = magnitude * 10 + digit;
      ++at_;
    }
    const std::size_t count = at_ - digits;
    if (count == 0) {
      if (at_ == text_.size()) ran_out_ = true;
      return false;
    }
    if (count > 1 && text_[digits] == '0') return false;
    bool is_whole = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      is_whole = false;
      ++at_;
      if (!Digits()) return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      is_whole = false;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
        ++at_;
      if (!Digits()) return false;
    }
    if (is_whole && fits)
      *whole = negative ? -static_cast<int64_t>(magnitude)
                        : static_cast<int64_t>(magnitude);
    return true;
  }

  bool Digits() {
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    if (at_ > from) return true;
    if (at_ == text_.size()) ran_out_ = true;
    return false;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  static bool Is(ByteKind kind, char c) {
    return (kByteKinds[static_cast<unsigned char>(c)] & kind) != 0;
  }

  /// The key at '"': a view of the line itself, or of its decoded copy
  /// when it holds an escape; valid until the next key.
  bool Key(std::string_view* key) {
    std::size_t end = at_ + 1;
    while (end < text_.size() && Is(kPlainByte, text_[end])) ++end;
    if (end < text_.size() && text_[end] == '"') {
      *key = text_.substr(at_ + 1, end - at_ - 1);
      at_ = end + 1;
      return true;
    }
    key_.clear();
    if (!String(&key_)) return false;
    *key = key_;
    return true;
  }

  /// The string at '"', its escapes decoded into `out` (none: only
  /// checked).
  bool String(std::string* out) {
    ++at_;  // "
    for (;;) {
      // The bytes up to the next quote, escape or control byte, in one.
      const std::size_t from = at_;
      while (at_ < text_.size() && Is(kPlainByte, text_[at_])) ++at_;
      if (out != nullptr) out->append(text_.data() + from, at_ - from);
      if (!More()) return false;
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c != '\\') return false;  // a control byte
      if (!More()) return false;
      const char e = text_[at_++];
      char plain = 0;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          plain = e;
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'u': {
          unsigned value = 0;
          if (!Hex4(&value)) return false;
          if (out != nullptr) AppendCodePoint(value, out);
          continue;
        }
        default:
          return false;
      }
      if (out != nullptr) *out += plain;
    }
  }

  /// The four hex digits of a \u escape.
  bool Hex4(unsigned* value) {
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      if (!More()) return false;
      const int digit = HexDigit(text_[at_++]);
      if (digit < 0) return false;
      *value = *value * 16 + static_cast<unsigned>(digit);
    }
    return true;
  }

  /// The code point of a \u escape, in UTF-8; a high surrogate and the
  /// low one after it are the one code point of the pair. A lone \udc80 to
  /// \udcff is the byte 0x80 to 0xFF of a name that was no UTF-8 there; any
  /// other lone surrogate is U+FFFD. A \u0080 to \u00ff is noted: the
  /// kUnnumbered format meant a byte by it.
  void AppendCodePoint(unsigned value, std::string* out) {
    if (value >= 0x80 && value <= 0xFF) latin1_escape_ = true;
    if (value >= 0xD800 && value <= 0xDBFF) {
      const std::size_t after_high = at_;
      if (text_.substr(at_, 2) == "\\u") {
        at_ += 2;
        unsigned low = 0;
        if (Hex4(&low) && low >= 0xDC00 && low <= 0xDFFF) {
          AppendUtf8(0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00), out);
          return;
        }
      }
      at_ = after_high;  // what follows is read on its own
      AppendUtf8(0xFFFD, out);
    } else if (value >= 0xDC80 && value <= 0xDCFF) {
      *out += static_cast<char>(static_cast<unsigned char>(value - 0xDC00));
    } else if (value >= 0xDC00 && value <= 0xDFFF) {
      AppendUtf8(0xFFFD, out);
    } else if (bytes_for_latin1_ && value >= 0x80 && value <= 0xFF) {
      *out += static_cast<char>(static_cast<unsigned char>(value));
    } else {
      AppendUtf8(value, out);
    }
  }

  void Blanks() {
    while (at_ < text_.size() && Is(kBlankByte, text_[at_])) ++at_;
  }
  bool More() {
    if (at_ < text_.size()) return true;
    ran_out_ = true;
    return false;
  }
  bool Peek(char c) {
    Blanks();
    return More() && text_[at_] == c;
  }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++at_;
    return true;
  }
  bool Word(std::string_view word) {
    const std::string_view here = text_.substr(at_, word.size());
    if (here == word) {
      at_ += word.size();
      return true;
    }
    // A word that the end of the line cut short.
    if (here.size() < word.size() && word.starts_with(here)) ran_out_ = true;
    return false;
  }
  bool AtEnd() {
    Blanks();
    return at_ == text_.size();
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool ran_out_ = false;
  std::string key_;
  bool bytes_for_latin1_ = false;
  bool latin1_escape_ = false;
};

std::optional<FighterFields> FieldsOf(const std::optional<FieldsRead>& read) {
  if (!read) return std::nullopt;
  const auto in_range = [](const std::optional<int64_t>& value) {
    return value && *value >= -32768 && *value <= 32767;
  };
  if (!in_range(read->fighters) || !in_range(read->owner) ||
      !in_range(read->mode))
    return std::nullopt;
  return FighterFields{static_cast<int16_t>(*read->fighters),
                       static_cast<int16_t>(*read->owner),
                       static_cast<int16_t>(*read->mode)};
}

bool InRange(const std::optional<int64_t>& value, int64_t low, int64_t high) {
  return value && *value >= low && *value <= high;
}

/// The entry that `members` make, its texts moved out of them once it is
/// whole, or why they make none.
std::optional<std::string> EntryOf(Members& members, JournalEntry* entry) {
  const bool change = members.result && *members.result == kChangeResult;
  entry->settled = members.result && !change ? UndoRuleNamed(*members.result)
                                             : nullptr;
  if (!change && entry->settled == nullptr)
    return "it has no \"result\" of \"done\", \"undone\", \"undone-torn\", "
           "\"already-as-before\" or \"not-undone\"";
  if (!members.file || members.file->empty()) return "it has no \"file\"";
  if (members.has_identity && !members.identity)
    return "its \"identity\" is not a text";
  if (!members.time) return "it has no \"time\"";
  entry->format = members.format();
  if (entry->format == JournalFormat::kNumbered) {
    if (!InRange(members.line, 1, INT32_MAX))
      return "its \"line\" is not a line number";
    entry->line = static_cast<int>(*members.line);
  }
  if (!InRange(members.sector, 1, kSectorCount))
    return "it has no \"sector\" from 1 to 1000";
  entry->sector = static_cast<int>(*members.sector);
  if (!InRange(members.port, -32768, 32767)) return "it has no \"port\"";
  entry->port = static_cast<int16_t>(*members.port);
  const std::optional<FighterFields> before = FieldsOf(members.before);
  const std::optional<FighterFields> after = FieldsOf(members.after);
  if (!before || !after)
    return "it has no \"before\" and \"after\" with fighters, owner and mode";
  entry->before = *before;
  entry->after = *after;
  // A run only changes a record with no fighters: any other "before" is
  // no run's, and putting it back would write what no run found.
  if (!entry->settles() && entry->before.fighters != 0)
    return "its \"before\" has fighters " +
           std::to_string(entry->before.fighters) +
           ", where a run only changes a record with none";
  // A change is fighters tied to the sector's port: what the tool writes,
  // and nothing a line of someone else's could make it put back.
  if (!entry->settles() &&
      (entry->after.owner != OwnerForPort(entry->port) || entry->after.mode != 1))
    return "its \"after\" is no fighters tied to its port " +
           std::to_string(entry->port) + " (owner " +
           std::to_string(OwnerForPort(entry->port)) + ", mode 1)";
  if (entry->settles()) {
    // It names a line above it: before its own number, where it has one.
    const int64_t highest = entry->line > 0 ? entry->line - 1 : INT32_MAX;
    if (!InRange(members.undoes, 1, highest))
      return "it has no \"undoes\" of an earlier line";
    entry->undoes = static_cast<int>(*members.undoes);
  }
  entry->file = std::move(*members.file);
  if (members.has_identity) entry->identity = std::move(*members.identity);
  entry->time = std::move(*members.time);
  return std::nullopt;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

void AddDrawTimes(const DrawTimes& times, JsonObject& json) {
  json.AddText(keys::kClock, TimeText(times.sectors));
  if (const std::optional<LocalTime> count = DifferingCountTime(times))
    json.AddText(keys::kCountClock, TimeText(*count));
}

JsonObject FieldsJson(const FighterFields& fields) {
  JsonObject json;
  json.AddNumber(keys::kFighters, fields.fighters)
      .AddNumber(keys::kOwner, fields.owner)
      .AddNumber(keys::kMode, fields.mode);
  return json;
}

std::string JournalTime(const UtcTime& time) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%02dZ",
                time.year, time.month, time.day, time.hour, time.minute,
                time.second, time.hundredth);
  return stamp;
}

std::string IdentityText(const FileIdentity& identity) {
  // Some network shares number every file 0: that names no file.
  if (identity.file == 0) return "";
  std::string text =
      std::to_string(identity.volume) + ":" + std::to_string(identity.file);
  if (identity.birth != 0) text += ":" + std::to_string(identity.birth);
  return text;
}

std::string WriteJournalLine(const JournalEntry& entry) {
  JsonObject json;
  json.AddText(keys::kTime, entry.time).AddText(keys::kFile, entry.file);
  if (!entry.identity.empty()) json.AddText(keys::kIdentity, entry.identity);
  if (entry.line > 0) json.AddNumber(keys::kLine, entry.line);
  json.AddText(keys::kResult,
               entry.settles() ? entry.settled->result : kChangeResult);
  if (entry.settles()) json.AddNumber(keys::kUndoes, entry.undoes);
  json.AddNumber(keys::kSector, entry.sector).AddNumber(keys::kPort, entry.port);
  if (!entry.settles()) {
    // The keys of --json's object for the change.
    json.AddNumber(keys::kFighters, entry.after.fighters)
        .AddNumber(keys::kOwner, entry.after.owner);
    if (entry.limit) json.AddDecimal(keys::kLimit, *entry.limit);
    if (entry.draw_times) AddDrawTimes(*entry.draw_times, json);
  }
  json.AddObject(keys::kBefore, FieldsJson(entry.before))
      .AddObject(keys::kAfter, FieldsJson(entry.after));
  return json.Text();
}

JournalLineRead ReadJournalLine(std::string_view text, bool has_end) {
  JournalLineRead read;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // The mark that some Windows editors put at the start of a file.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (IsBlank(text)) {
    // An empty last line is only the end of the file.
    read.kind = JournalLineRead::Kind::kBlank;
    return read;
  }
  // A line is written whole, with its end, before any change it names:
  // one that lacks its end never reached the file's record.
  if (!has_end) {
    read.kind = JournalLineRead::Kind::kCutShort;
    return read;
  }
  std::string_view written = text;
  while (!written.empty() && written.back() == '\0') written.remove_suffix(1);
  // Zeros within a line are a device sector of it that a crash lost while
  // a later one stayed: the line never went in whole, since no line holds
  // a zero byte of its own.
  if (written.find('\0') != std::string_view::npos) {
    read.kind = JournalLineRead::Kind::kCutShort;
    return read;
  }
  Members members;
  LineParser parser(written);
  if (!parser.Read(&members)) {
    const bool object_started =
        written.find_first_not_of(" \t") != std::string_view::npos &&
        written[written.find_first_not_of(" \t")] == '{';
    read.kind = written.empty() || (parser.ran_out() && object_started)
                    ? JournalLineRead::Kind::kCutShort
                    : JournalLineRead::Kind::kDamaged;
    read.problem = "it is not a JSON object";
    return read;
  }
  if (members.file && members.file_has_latin1 &&
      members.format() == JournalFormat::kUnnumbered)
    members.file = LineParser(written).UnnumberedFormatString(members.file_at);
  std::optional<std::string> problem;
  if (members.repeated_key)
    problem = (members.repeated_in.empty()
                   ? "it gives \""
                   : "its \"" + members.repeated_in + "\" gives \"") +
              PrintableName(*members.repeated_key) + "\" twice";
  else
    problem = EntryOf(members, &read.entry);
  if (problem) {
    read.kind = JournalLineRead::Kind::kDamaged;
    read.problem = std::move(*problem);
    read.file = members.file;
    read.identity = members.identity.value_or("");
    return read;
  }
  read.kind = JournalLineRead::Kind::kEntry;
  return read;
}

}  // namespace ramparo
