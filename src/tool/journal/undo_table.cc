#include "tool/journal/undo_table.h"

#include <iterator>

namespace ramparo {

namespace {

/// A write that a power cut tore across a device sector leaves each field
/// as before the change or as after it.
bool Torn(const FighterFields& found, const FighterFields& before,
          const FighterFields& after) {
  const auto either = [](int16_t value, int16_t was, int16_t became) {
    return value == was || value == became;
  };
  return either(found.fighters, before.fighters, after.fighters) &&
         either(found.owner, before.owner, after.owner) &&
         either(found.mode, before.mode, after.mode);
}

constexpr UndoRule kUndoRules[] = {
    // As after: the change is there, and goes.
    {[](const FighterFields& found, const FighterFields&,
        const FighterFields& after) { return found == after; },
     true, "undone", "would-undo",
     "Sector {sector}: fighters, owner and mode put back to {restored}.",
     "Sector {sector}: fighters, owner and mode would be put back to "
     "{restored}.",
     false, 0,
     {"undone", "as-after", "its record is as after it: an undo puts it back"}},
    // As before: the change never reached it, or was put back already.
    {[](const FighterFields& found, const FighterFields& before,
        const FighterFields&) { return found == before; },
     false, "already-as-before", "already-as-before",
     "Sector {sector} already holds what it held before that run ({found}); "
     "nothing was written.",
     "Sector {sector} already holds what it held before that run ({found}); "
     "nothing was written.",
     false, 0,
     {"already as before", "as-before",
      "its record is as before it: an undo settles it and writes nothing"}},
    // Torn by a power cut: put back as the change would be.
    {Torn, true, "undone-torn", "would-undo-torn",
     "Sector {sector}'s record was found torn, some of its fields as before "
     "that run and some as after it; fighters, owner and mode put back to "
     "{restored}.",
     "Sector {sector}'s record was found torn, some of its fields as before "
     "that run and some as after it; fighters, owner and mode would be put "
     "back to {restored}.",
     false, 0,
     {"undone torn", "torn",
      "its record is torn between before and after it: an undo puts it "
      "back"}},
    // Changed since (the game wrote it): left as it is.
    {[](const FighterFields&, const FighterFields&, const FighterFields&) {
       return true;
     },
     false, "not-undone", "not-undone",
     "Sector {sector} has changed since that run (found {found}; expected "
     "{expected}); nothing was undone. The next --undo goes on to the change "
     "before it.",
     "Sector {sector} has changed since that run (found {found}; expected "
     "{expected}); an undo would leave it as it is.",
     true, 1,
     {"changed since", "changed-since",
      "its record has changed since: an undo leaves it"}},
};

}  // namespace

const UndoRule& UndoRuleFor(const FighterFields& found,
                            const JournalEntry& change) {
  for (const UndoRule& rule : kUndoRules)
    if (rule.holds(found, change.before, change.after)) return rule;
  return kUndoRules[std::size(kUndoRules) - 1];
}

const UndoRule* UndoRuleNamed(std::string_view result) {
  for (const UndoRule& rule : kUndoRules)
    if (result == rule.result) return &rule;
  return nullptr;
}

std::span<const UndoRule> UndoRules() {
  return kUndoRules;
}

}  // namespace ramparo
