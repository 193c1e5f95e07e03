// Every place in the tool that raises a failure, numbered as the run-time's
// own places are (src/runtime/fail_places.h says how reports print them
// and how numbers are given); the tool's areas start at 0010.
#ifndef RAMPARO_TOOL_REPORT_FAIL_PLACES_H_
#define RAMPARO_TOOL_REPORT_FAIL_PLACES_H_

#include "runtime/run_time_error.h"

namespace ramparo::places {

// Area 0011: the sector file, twdata.dat.
/// An open while twdata.dat is already open (55).
inline constexpr FailSite kOpenWhileOpen{0x0011, 0x0001};
/// The directory the run works in cannot be determined, e.g. deleted (68).
inline constexpr FailSite kNoWorkingDirectory{0x0011, 0x0002};
/// The first open of twdata.dat, the name looked up in the directory.
inline constexpr FailSite kFirstOpen{0x0011, 0x0003};
/// A later open of the name found by the first.
inline constexpr FailSite kReopen{0x0011, 0x0004};
// 0011:0005 stays unused: a missing twdata.dat is never made.
/// A read at a position below 1 (63).
inline constexpr FailSite kReadPositionBelowOne{0x0011, 0x0006};
/// The read of a record.
inline constexpr FailSite kRead{0x0011, 0x0007};
/// A write-back at a position below 1 (63).
inline constexpr FailSite kWritePositionBelowOne{0x0011, 0x0008};
/// Learning the file's size and kind before the write-back.
inline constexpr FailSite kWriteStatus{0x0011, 0x0009};
/// Reserving the space of a record that lengthens the file.
inline constexpr FailSite kReserve{0x0011, 0x000A};
/// The write-back itself; fewer bytes accepted than given is 61. Also a
/// write-back to a file that could be opened for reading only (75).
inline constexpr FailSite kWrite{0x0011, 0x000B};
/// Flushing the written record to stable storage.
inline constexpr FailSite kSync{0x0011, 0x000C};
/// Closing twdata.dat.
inline constexpr FailSite kClose{0x0011, 0x000D};
/// Locking a record, or asking whether it is locked, refused for a cause
/// other than another holder.
inline constexpr FailSite kLock{0x0011, 0x000E};
/// A record lock held elsewhere for longer than the run waits (70).
inline constexpr FailSite kLockHeldElsewhere{0x0011, 0x000F};
/// A read, lock or write-back while twdata.dat is not open (75).
inline constexpr FailSite kNotOpen{0x0011, 0x0010};
/// The directory named on the command line cannot be entered.
inline constexpr FailSite kNamedDirectory{0x0011, 0x0011};
/// twdata.dat is not a regular file: a FIFO, a device, a socket (75).
inline constexpr FailSite kNotRegularFile{0x0011, 0x0012};
/// A write-back of a record that was not claimed at that position (75).
inline constexpr FailSite kWriteUnclaimed{0x0011, 0x0013};
/// A file that another program cut short since the claim, so that the
/// record is not whole in it (75).
inline constexpr FailSite kCutShort{0x0011, 0x0014};
/// twdata.dat is a symbolic link in a folder that another user may write,
/// which is not followed (75).
inline constexpr FailSite kUntrustedLink{0x0011, 0x0015};
/// There is no twdata.dat in the folder, in any letter case (53).
inline constexpr FailSite kNoSectorFile{0x0011, 0x0016};
/// twdata.dat has more than one hard link in a folder that another user
/// may write, and is not that user's (75).
inline constexpr FailSite kUntrustedHardLinks{0x0011, 0x0017};
/// The folder holds twdata.dat under two or more letter cases (75).
inline constexpr FailSite kSectorFileNamedTwice{0x0011, 0x0018};

// Area 0013: the random choices.
/// A drawn fighter count that does not fit in 16 bits (6).
inline constexpr FailSite kFighterCountOverflow{0x0013, 0x0001};

// Area 0014: the run as a whole.
/// Memory ran out anywhere in the run (7).
inline constexpr FailSite kOutOfMemory{0x0014, 0x0001};

// Area 0015: the journal of the changes, --journal=FILE.
inline constexpr uint16_t kJournalArea = 0x0015;
/// Opening the journal, or making it when missing.
inline constexpr FailSite kJournalOpen{kJournalArea, 0x0001};
/// The journal is no regular file (75).
inline constexpr FailSite kJournalNotRegular{kJournalArea, 0x0002};
/// Locking the journal, refused for a cause other than another holder.
inline constexpr FailSite kJournalLock{kJournalArea, 0x0003};
/// The journal locked elsewhere for longer than the run waits (70).
inline constexpr FailSite kJournalLockHeldElsewhere{kJournalArea, 0x0004};
/// Reading the journal, or learning its size.
inline constexpr FailSite kJournalRead{kJournalArea, 0x0005};
/// A line of the journal that is no entry (75).
inline constexpr FailSite kJournalDamaged{kJournalArea, 0x0006};
/// Appending the line; fewer bytes taken than given is 61.
inline constexpr FailSite kJournalWrite{kJournalArea, 0x0007};
/// Flushing the line to stable storage.
inline constexpr FailSite kJournalSync{kJournalArea, 0x0008};
/// A dry run's look at the folder of a journal still to be made.
inline constexpr FailSite kJournalFolder{kJournalArea, 0x0009};
/// Flushing the folder of a journal that the run made, with its first
/// line.
inline constexpr FailSite kJournalFolderSync{kJournalArea, 0x000A};
/// The journal is a symbolic link in a folder that another user may write,
/// which is not followed (75).
inline constexpr FailSite kJournalUntrustedLink{kJournalArea, 0x000B};
/// The journal may be written by another user than the one running the
/// tool, or root (75).
inline constexpr FailSite kJournalUntrusted{kJournalArea, 0x000C};

/// Whether `site` is one of the journal's.
constexpr bool IsJournalPlace(FailSite site) {
  return site.area == kJournalArea;
}

}  // namespace ramparo::places

#endif  // RAMPARO_TOOL_REPORT_FAIL_PLACES_H_
