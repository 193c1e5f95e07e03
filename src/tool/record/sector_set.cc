/*
 * Turns the text of a sector list into a SectorSet, or into a sentence that says what is wrong
 * with it. ParseSectorList cuts the list at its commas and trims each item, and ReadSector checks
 * either end of an item and turns it into a number. The first fault ends the parse and goes back
 * to the caller as text, so nothing here prints or throws for a bad list.
 */
#include "tool/record/sector_set.h"

#include <cstdint>

#include "runtime/whole_number.h"
#include "tool/report/printable_name.h"

namespace ramparo {

namespace {

/// `text` without the blanks and tabs at either end: "1-10, 500" and
/// "1 - 10" are lists as a person writes them.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// One sector number of an item; what is wrong with it, or nothing.
std::optional<std::string> ReadSector(std::string_view item,
                                      std::string_view text, int* sector) {
  text = Trimmed(text);
  if (text.empty())
    return "the range " + PrintableName(item) + " lacks one of its ends";
  // Nine digits keep the value below 1000000000, which fits in 32 bits. A longer run of digits, a
  // sign or an inner blank makes the text no sector number, and one such as 1001 is told apart
  // below as out of range.
  bool digits = text.size() <= 9;
  for (const char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits)
    return QuotedArgument(text) + " is not a sector number";
  const std::optional<int> number = ParseWholeNumber(text, 1, kSectorCount);
  if (!number)
    return "sector " + std::string(text) + " is beyond 1 to 1000";
  *sector = *number;
  return std::nullopt;
}

}  // namespace

// The set is emptied first and filled item by item, so after a fault it still holds the items
// before it: "3,x" leaves 3. Use it only when nothing comes back.
std::optional<std::string> ParseSectorList(std::string_view list,
                                           SectorSet* set) {
  *set = SectorSet();
  if (list.empty()) return std::string("the list is empty");
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view item = Trimmed(list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos
                                               : comma - start));
    if (item.empty()) return std::string("an item between commas is empty");
    // Only the first dash splits an item. "1-2-3" gives the ends "1" and "2-3", and the second
    // fails the digit check.
    const std::size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    if (std::optional<std::string> wrong =
            ReadSector(item, item.substr(0, dash), &first))
      return wrong;
    // A lone number is a range of one: "42" has no dash, so both ends are 42 and the loop below
    // adds it once.
    last = first;
    if (dash != std::string_view::npos) {
      if (std::optional<std::string> wrong =
              ReadSector(item, item.substr(dash + 1), &last))
        return wrong;
      if (last < first)
        return "the range " + PrintableName(item) + " runs backwards";
    }
    // Overlapping items do no harm, as adding a sector twice sets the same bit again.
    for (int sector = first; sector <= last; ++sector) set->Add(sector);
    if (comma == std::string_view::npos) return std::nullopt;
    start = comma + 1;
  }
}

}  // namespace ramparo
