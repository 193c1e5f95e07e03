/*
 * Turns clock readings into text and back, and replays named readings as a clock. What ClockValue
 * writes, ParseClockValue reads back, and NamedClock then hands out the sector reading first and
 * the count reading after it.
 */
#include "tool/record/draw_times.h"

#include <cstdio>

namespace ramparo {

namespace {

/// Two digits from `text` at `at`, within 0 to `highest`.
std::optional<int> TwoDigits(std::string_view text, std::size_t at,
                             int highest) {
  if (at + 2 > text.size()) return std::nullopt;
  const char high = text[at];
  const char low = text[at + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
  const int value = (high - '0') * 10 + (low - '0');
  if (value > highest) return std::nullopt;
  return value;
}

/// Exactly "HH:MM:SS.cc".
std::optional<LocalTime> ParseTimeOfDay(std::string_view text) {
  // The size test comes first, so the indexed reads stay inside the text. "9:05:00.00" has 10
  // characters and is refused: hours need their leading zero.
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.')
    return std::nullopt;
  const std::optional<int> hour = TwoDigits(text, 0, 23);
  const std::optional<int> minute = TwoDigits(text, 3, 59);
  const std::optional<int> second = TwoDigits(text, 6, 59);
  const std::optional<int> hundredth = TwoDigits(text, 9, 99);
  if (!hour || !minute || !second || !hundredth) return std::nullopt;
  return LocalTime{*hour, *minute, *second, *hundredth};
}

}  // namespace

bool SameTime(const LocalTime& a, const LocalTime& b) {
  return a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
         a.hundredth == b.hundredth;
}

std::string TimeText(const LocalTime& time) {
  // Fields in range give 11 characters and the terminator, which fit.
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", time.hour,
                time.minute, time.second, time.hundredth);
  return text;
}

std::optional<LocalTime> DifferingCountTime(const DrawTimes& times) {
  // A missing count and an equal one both give nothing, so ClockValue then writes a single time.
  if (!times.count || SameTime(*times.count, times.sectors))
    return std::nullopt;
  return times.count;
}

std::string ClockValue(const DrawTimes& times) {
  std::string value = TimeText(times.sectors);
  if (const std::optional<LocalTime> count = DifferingCountTime(times))
    value += "," + TimeText(*count);
  return value;
}

std::optional<DrawTimes> ParseClockValue(std::string_view text) {
  const std::size_t comma = text.find(',');
  DrawTimes times;
  // Without a comma, `comma` is npos and substr takes the whole text.
  const std::optional<LocalTime> sectors =
      ParseTimeOfDay(text.substr(0, comma));
  if (!sectors) return std::nullopt;
  times.sectors = *sectors;
  if (comma == std::string_view::npos) return times;
  // An empty rest or a second comma fails the 11-character test, so the whole value is refused.
  times.count = ParseTimeOfDay(text.substr(comma + 1));
  if (!times.count) return std::nullopt;
  return times;
}

LocalTime NamedClock::Now() {
  // With no count named, the one time answers every reading.
  if (read_) return named_.count.value_or(named_.sectors);
  read_ = true;
  return named_.sectors;
}

}  // namespace ramparo
