/*
 * Tests SectorFile against a file system in memory that logs its calls and lets a fault hook
 * decide how each one ends. A test sets the hook, takes the file through open, read, claim,
 * write-back and close, and then checks the error number, the log of calls and the bytes left
 * behind. The order counts: a write-back needs a claim at the same position, and the name found by
 * the first open is kept for later ones. The failure tests ask above all that a write-back which
 * goes wrong leaves the old bytes, flushed again.
 */
#include "tool/record/sector_file.h"

#include <algorithm>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/os_error_faults.h"
#include "support/fake_platform.h"
#include "support/sector_file_errors.h"
#include "universe.h"

namespace ramparo {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;

constexpr int32_t kSector1 = RecordPosition(1);
constexpr int32_t kSector1000 = RecordPosition(1000);
// Counted from 0, for indexing the bytes of the fake file; kSector1 is the same place counted from
// 1, as SectorFile takes it.
constexpr std::size_t kSector1Offset = RecordOffset(1);

// The patience bounds the wait for a record locked elsewhere. The fake timer only notes the
// sleeps, so no test really waits.
SectorFileOptions Patience(milliseconds patience) {
  SectorFileOptions options;
  options.waiting.patience = patience;
  return options;
}

// Without a directory named, the file is looked for in the fake's current directory, /game unless
// a test sets another.
SectorFileOptions InDirectory(std::string directory) {
  SectorFileOptions options;
  options.directory = std::move(directory);
  return options;
}

SectorFileOptions ReadsOnly() {
  SectorFileOptions options;
  options.use = FileUse::kReadsOnly;
  return options;
}

TEST(SectorRecordTest, FieldsAreSignedLittleEndian) {
  SectorRecord record;
  record.bytes[96] = 0x80;
  record.bytes[97] = 0x7B;  // 31616
  // The low byte comes first: 0x80 and 0x7B make 0x7B80, which is 31616.
  EXPECT_EQ(record.PortNumber(), 31616);
  record.SetField(kFighterCountOffset, -2);
  // -2 is 0xFFFE in 16 bits, so FE is stored before FF.
  EXPECT_EQ(record.bytes[104], 0xFE);
  EXPECT_EQ(record.bytes[105], 0xFF);
  EXPECT_EQ(RecordOffset(1), 19152u);
  // Records lie 126 bytes apart: 19152 + 999 × 126 = 145026.
  EXPECT_EQ(RecordOffset(1000), 145026u);
  EXPECT_EQ(OwnerForPort(31616), 32767);
  // The owner is the port plus 1151 in 16 bits: 31616 gives 32767, the largest value, and one port
  // more wraps round to -32768.
  EXPECT_EQ(OwnerForPort(31617), -32768);
}

/// A file of sector records in memory; sector 1 has port 12 and no
/// fighters.
class FakeSectorFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Data() = universe::MakeBareUniverse(7);
    universe::SetSector(files_.Data(), 1, 12, 0);
  }
  /// Injects `fault` for every call named `call`.
  void FailOn(const std::string& call, IoStatus fault) {
    // The hook outlives this call, so it holds copies of both arguments.
    files_.fault_hook = [call, fault](const std::string& c, const std::string&) {
      return c == call ? fault : IoStatus();
    };
  }
  // Gives 0 when both steps succeed, and then leaves the file open: a caller that opens again has
  // to close it first.
  int OpenAndRead(int32_t position = kSector1) {
    return ErrorOf([&] {
      file_.OpenSectorFile();
      SectorRecord record;
      file_.ReadSectorRecord(position, record);
    });
  }
  /// Opens, claims sector 1, sets its three fields and writes it back.
  int WriteBack(SectorFile& file) {
    return ErrorOf([&] {
      file.OpenSectorFile();
      SectorRecord record;
      file.ReadSectorRecord(kSector1, record);
      file.ClaimSectorRecord(kSector1, record);
      record.SetField(kFighterCountOffset, 99);
      record.SetField(kFighterOwnerOffset, OwnerForPort(record.PortNumber()));
      record.SetField(kFighterModeOffset, 1);
      file.WriteSectorRecord(kSector1, record);
      // Reached only when the write-back succeeded. A throw in any step before skips the close, so
      // late_close_ keeps its old value and the file is left to the caller.
      late_close_ = file.CloseSectorFile();
    });
  }
  int WriteBack() { return WriteBack(file_); }
  /// The file as a placement of 99 fighters on sector 1 leaves it.
  universe::Bytes Placed(universe::Bytes data) const {
    // The copy passed in is changed, not the caller's bytes. Port 12 below must match the one that
    // SetUp gives sector 1.
    universe::SetField(data, 1, kFighterCountOffset, 99);
    universe::SetField(data, 1, kFighterOwnerOffset, OwnerForPort(12));
    universe::SetField(data, 1, kFighterModeOffset, 1);
    return data;
  }

  FakeFileSystem files_;
  FakeTimer timer_;
  // Built from files_ and timer_, so it has to be declared after them.
  SectorFile file_{files_, timer_, Patience(milliseconds(30))};
  /// What the close after the last write-back gave back.
  std::optional<RunTimeError> late_close_;
};

TEST_F(FakeSectorFileTest, EachFaultRaisesItsErrorNumber) {
  struct Case {
    const char* call;
    IoFault fault;
    int error;
  };
  // kAccessDenied is left out because an open answers it by trying the next access mode; that has
  // tests of its own.
  const Case cases[] = {
      // The working folder is gone, but where memory or handles ran out.
      {"opendir", IoFault::kOther, 68},
      {"opendir", IoFault::kNotFound, 68},
      {"opendir", IoFault::kNoMemory, 7},
      {"opendir", IoFault::kTooManyHandles, 67},
      {"open RW", IoFault::kPathNotFound, 76},
      {"open RW", IoFault::kIsDirectory, 75},
      {"open RW", IoFault::kNotRegularFile, 75},
      {"open RW", IoFault::kTooManyHandles, 67},
      {"open RW", IoFault::kNoMemory, 7},
      {"open RW", IoFault::kWriteProtected, 70},
      {"status", IoFault::kDeviceError, 57},
      {"read", IoFault::kDeviceError, 57},
      {"read", IoFault::kNotReady, 71},
      {"read", IoFault::kMediaError, 72},
      {"read", IoFault::kWriteFault, 25},
      {"read", IoFault::kNoDevice, 68},
      {"read", IoFault::kBadOffset, 63},
      {"read", IoFault::kSharingViolation, 70},
      {"read", IoFault::kOther, 75},
  };
  // Each case gets its own file system and SectorFile, so that no remembered name or open handle
  // carries over to the next.
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.Data() = universe::MakeBareUniverse(1);
    files.fault_hook = [&c](const std::string& call, const std::string&) {
      return call == c.call ? c.fault : IoFault::kNone;
    };
    FakeTimer timer;
    SectorFile file(files, timer, Patience(milliseconds(30)));
    // The first failing step ends the sequence, so the number belongs to the call that the case
    // names.
    EXPECT_EQ(ErrorOf([&] {
                file.OpenSectorFile();
                SectorRecord record;
                file.ReadSectorRecord(kSector1, record);
              }),
              c.error)
        << c.call << " " << static_cast<int>(c.fault);
    // Nothing stays open that the file does not close.
    file.CloseSectorFile();
    EXPECT_EQ(files.open_handles, 0);
  }
}

/// The error a step raises, with its cause and its aftermath.
std::optional<StepFailure> ErrorFrom(const std::function<void()>& step) {
  // The aftermath is taken while the exception is still alive. Other exceptions pass through, and
  // a step that raises nothing gives no value.
  try {
    step();
  } catch (const RunTimeError& error) {
    return StepFailure(error, AftermathOf(error));
  }
  return std::nullopt;
}

TEST_F(FakeSectorFileTest, FailureCarriesItsCauseToTheReport) {
  // The OS's own code travels with the fault, from the failing call on.
  constexpr int32_t kOsError = 5;
  struct Case {
    const char* name;
    const char* call;
    IoFault fault;
    int error;
    FileStep step;
    const char* path;
    // Empty for failures in finding or opening the file, when no record is concerned yet.
    std::optional<int> sector;
    ChangeFate change = ChangeFate::kNone;
    /// How many of the calls fail, from the first; 0 for all.
    std::size_t failing = 0;
  };
  // A refused write changed nothing, so its fate is kNone. A failed flush comes after the bytes
  // went in: they are put back and flushed once more, so one failure ends as kPutBack and two as
  // kNotPutBack.
  const Case cases[] = {
      {"EnterTheDirectory", "opendir", IoFault::kNotFound, 68,
       FileStep::kEnterDirectory, "/srv/tw", std::nullopt},
      {"Open", "open RW", IoFault::kIsDirectory, 75, FileStep::kOpen,
       "/srv/tw/twdata.dat", std::nullopt},
      {"Read", "read", IoFault::kDeviceError, 57, FileStep::kRead,
       "/srv/tw/twdata.dat", 1},
      {"Lock", "lock exclusive", IoFault::kOther, 75, FileStep::kLock,
       "/srv/tw/twdata.dat", 1},
      {"LockHeldElsewhere", "lock exclusive", IoFault::kSharingViolation, 70,
       FileStep::kLock, "/srv/tw/twdata.dat", 1},
      {"Write", "write", IoFault::kNoSpace, 61, FileStep::kWrite,
       "/srv/tw/twdata.dat", 1},
      {"Flush", "sync", IoFault::kDeviceError, 57, FileStep::kSync,
       "/srv/tw/twdata.dat", 1, ChangeFate::kPutBack, 1},
      // The put-back's flush fails too: it is no put-back.
      {"FlushAndThePutBacksFlush", "sync", IoFault::kDeviceError, 57,
       FileStep::kSync, "/srv/tw/twdata.dat", 1, ChangeFate::kNotPutBack, 2},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.current_directory = "/srv/tw";
    files.Data() = universe::MakeBareUniverse(1);
    universe::SetSector(files.Data(), 1, 12, 0);
    files.fault_hook = [&c, &files](const std::string& call,
                                    const std::string&) {
      // A call is logged before the hook is asked, so the first one already counts as 1; with
      // failing = 1 the second flush goes through.
      const bool fails =
          call == c.call &&
          (c.failing == 0 || files.Calls(c.call).size() <= c.failing);
      return fails ? IoStatus(c.fault, kOsError) : IoStatus();
    };
    FakeTimer timer;
    // Without patience the lock held elsewhere is reported at once.
    SectorFile file(files, timer, Patience(milliseconds(0)));
    const std::optional<StepFailure> error = ErrorFrom([&] {
      file.OpenSectorFile();
      SectorRecord record;
      file.ReadSectorRecord(kSector1, record);
      file.ClaimSectorRecord(kSector1, record);
      record.SetField(kFighterCountOffset, 99);
      file.WriteSectorRecord(kSector1, record);
    });
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->error_number(), kToolFailureClass + c.error) << c.name;
    ASSERT_TRUE(error->cause()) << c.name;
    const FailureCause& cause = *error->cause();
    EXPECT_EQ(cause.step, c.step) << c.name;
    EXPECT_EQ(cause.path, c.path) << c.name;
    ASSERT_TRUE(cause.os_error) << c.name;
    // Compared with what DescribeOsError gives for the same code, so the test does not depend on
    // the system's wording.
    EXPECT_EQ(cause.os_error->name, DescribeOsError(kOsError).name) << c.name;
    EXPECT_EQ(cause.os_error->text, DescribeOsError(kOsError).text) << c.name;
    EXPECT_EQ(error->aftermath().sector, c.sector) << c.name;
    EXPECT_EQ(error->aftermath().change, c.change) << c.name;
    EXPECT_EQ(error->aftermath().put_back_unflushed,
              c.change == ChangeFate::kNotPutBack)
        << c.name;
  }
}

TEST_F(FakeSectorFileTest, AccessFallsBackToWriteOnlyThenReadOnly) {
  // Only the first mode is refused, so the write-only open succeeds and the failure comes with the
  // read.
  FailOn("open RW", IoFault::kAccessDenied);
  // Write only: the search's read is refused.
  EXPECT_EQ(OpenAndRead(), 75);
  EXPECT_EQ(files_.Calls("open").back(), "open WO /game/twdata.dat");
  file_.CloseSectorFile();

  files_.fault_hook = [](const std::string& call, const std::string&) {
    return call == "open RW" || call == "open WO" ? IoFault::kAccessDenied
                                                  : IoFault::kNone;
  };
  const universe::Bytes before = files_.Data();
  EXPECT_EQ(WriteBack(), 75);  // read works, the write-back is refused
  EXPECT_EQ(files_.Calls("open").back(), "open RO /game/twdata.dat");
  EXPECT_EQ(files_.Data(), before);
  // A handle opened for reading cannot hold an exclusive lock, so the claim takes a shared one
  // over the record's 126 bytes.
  EXPECT_THAT(files_.Calls("lock"),
              ElementsAre("lock shared /game/twdata.dat 19152+126"));
}

TEST_F(FakeSectorFileTest, AllThreeRefusalsGiveTheirCause) {
  for (auto [fault, error] : {std::pair{IoFault::kAccessDenied, 75},
                              std::pair{IoFault::kSharingViolation, 70}}) {
    FakeFileSystem files;
    // Calling Data() is enough to put an empty twdata.dat into the folder; without it the search
    // would end in 53.
    files.Data();
    files.fault_hook = [fault = fault](const std::string& call,
                                       const std::string&) {
      // The space keeps "opendir" out of the match, so the folder is still listed and the file
      // found.
      return call.rfind("open ", 0) == 0 ? fault : IoFault::kNone;
    };
    SectorFile file(files, timer_);
    EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), error);
    EXPECT_THAT(
        files.calls,
        ElementsAre("opendir /game", "open RW /game/twdata.dat",
                    "open WO /game/twdata.dat", "open RO /game/twdata.dat"));
  }
}

TEST_F(FakeSectorFileTest, OnlyARegularFileIsTaken) {
  files_.files["/game/twdata.dat"].regular = false;  // a FIFO, say
  EXPECT_EQ(OpenAndRead(), 75);
  // The open itself succeeds and the status tells what was opened, so the handle has to be closed
  // again on the way out.
  EXPECT_EQ(files_.open_handles, 0);
  EXPECT_TRUE(files_.Calls("read").empty());
}

TEST_F(FakeSectorFileTest, MissingFileIsNeverMade) {
  for (FileUse use :
       {FileUse::kWrites, FileUse::kRehearses, FileUse::kReadsOnly}) {
    // Data() is not called on this one, as that would create the very file that must be missing.
    FakeFileSystem files;
    SectorFileOptions options;
    options.use = use;
    SectorFile file(files, timer_, options);
    // 53 "File not found", and nothing made.
    EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), 53);
    EXPECT_TRUE(files.files.empty());
    EXPECT_EQ(files.open_handles, 0);
  }
}

TEST_F(FakeSectorFileTest, NameIsFoundWhateverItsCase) {
  // Takes out the twdata.dat that SetUp made, which would otherwise be a second match.
  files_.files.clear();
  files_.Data("TwData.DAT") = {1, 2, 3};
  EXPECT_EQ(OpenAndRead(), 0);
  EXPECT_EQ(file_.name(), "TwData.DAT");
  // count() only looks; indexing the map would insert the entry.
  EXPECT_EQ(files_.files.count("/game/twdata.dat"), 0u);
}

TEST_F(FakeSectorFileTest, NamesInTwoCasesAreRefusedUnopened) {
  files_.files.clear();
  files_.Data("TwData.DAT") = {1, 2, 3};
  files_.Data("TWDATA.DAT") = {4, 5, 6};
  EXPECT_EQ(OpenAndRead(), 75);
  EXPECT_EQ(file_.name(), "");
  EXPECT_EQ(files_.open_handles, 0);
}

TEST_F(FakeSectorFileTest, LaterOpensReuseTheFoundName) {
  EXPECT_EQ(OpenAndRead(), 0);
  file_.CloseSectorFile();
  files_.calls.clear();
  EXPECT_EQ(OpenAndRead(), 0);
  file_.CloseSectorFile();
  // The second open neither lists the folder nor asks for the status again; WriteFailureTest
  // relies on this.
  EXPECT_THAT(files_.calls, ElementsAre("open RW /game/twdata.dat",
                                        "read /game/twdata.dat 19152+126",
                                        "close /game/twdata.dat"));
  // Once the directory is gone, the file is looked for anew.
  files_.files.clear();
  files_.current_directory_gone = true;
  EXPECT_EQ(OpenAndRead(), 68);
}

TEST_F(FakeSectorFileTest, NamedDirectoryThatCannotBeEntered) {
  files_.files["/srv/tw"].directory = true;
  files_.files["/srv/tw/twdata.dat"].data = files_.Data();
  SectorFile there(files_, timer_, InDirectory("/srv/tw"));
  EXPECT_EQ(ErrorOf([&] { there.OpenSectorFile(); }), 0);
  EXPECT_EQ(files_.calls.back(), "status /srv/tw/twdata.dat");

  // One path does not exist and the other is a file. Both give 76, where a current directory that
  // cannot be listed gives 68.
  for (const char* directory : {"/srv/none", "/srv/tw/twdata.dat"}) {
    files_.calls.clear();
    SectorFile nowhere(files_, timer_, InDirectory(directory));
    EXPECT_EQ(ErrorOf([&] { nowhere.OpenSectorFile(); }), 76) << directory;
    EXPECT_EQ(files_.calls.size(), 1u) << "nothing is opened or created";
  }
}

TEST_F(FakeSectorFileTest, PositionBelowOneAndDoubleOpen) {
  EXPECT_EQ(ErrorOf([&] {
              SectorRecord record;
              // The position is checked first, even before whether the file is open, so the fake
              // sees no call.
              file_.ReadSectorRecord(0, record);
            }),
            63);
  EXPECT_TRUE(files_.calls.empty());
  EXPECT_EQ(OpenAndRead(), 0);
  EXPECT_EQ(ErrorOf([&] { file_.OpenSectorFile(); }), 55);
  SectorRecord record;
  // Here too the position comes first: 63, not the 75 for a write-back without a claim.
  EXPECT_EQ(ErrorOf([&] { file_.WriteSectorRecord(-5, record); }), 63);
  // A write-back needs a claim at the same position.
  EXPECT_EQ(ErrorOf([&] { file_.WriteSectorRecord(kSector1, record); }), 75);
  EXPECT_TRUE(files_.Calls("write").empty());
}

TEST_F(FakeSectorFileTest, ShortReadsAreReadOnUntilTheEndOfTheFile) {
  // At most 50 bytes a call, so the record's 126 arrive as 50, 50 and 26.
  files_.read_limit = 50;
  SectorRecord record;
  // A filling that shows up any byte the read fails to set.
  record.bytes.fill(0xAA);
  file_.OpenSectorFile();
  file_.ReadSectorRecord(kSector1, record);
  const universe::Bytes& data = files_.Data();
  EXPECT_TRUE(std::equal(record.bytes.begin(), record.bytes.end(),
                         data.begin() + kSector1Offset));

  // Cut 100 bytes into the record: the rest reads as zeros.
  file_.CloseSectorFile();
  files_.Data().resize(kSector1Offset + 100);
  file_.OpenSectorFile();
  record.bytes.fill(0xAA);
  file_.ReadSectorRecord(kSector1, record);
  // The port lies at bytes 96 and 97, inside the 100 that are left.
  EXPECT_EQ(record.PortNumber(), 12);
  for (std::size_t i = 100; i < kRecordSize; ++i) ASSERT_EQ(record.bytes[i], 0);
  // This record starts past the end of the file: it reads as zeros throughout and raises nothing.
  file_.ReadSectorRecord(kSector1000, record);
  for (uint8_t b : record.bytes) ASSERT_EQ(b, 0);
}

TEST_F(FakeSectorFileTest, WriteBackStoresOnlyTheFighterFields) {
  // A writer that takes no lock changes other bytes of the record between
  // the claim and the write-back.
  bool changed = false;
  files_.fault_hook = [&](const std::string& call, const std::string&) {
    // The open asks for the status too, before any lock; waiting for a logged lock places the
    // change after the claim.
    if (call == "status" && !files_.Calls("lock").empty() && !changed) {
      files_.Data()[kSector1Offset] ^= 0xFF;
      files_.Data()[kSector1Offset + 100] ^= 0xFF;
      changed = true;
    }
    return IoFault::kNone;
  };
  universe::Bytes expected = Placed(files_.Data());
  expected[kSector1Offset] ^= 0xFF;
  expected[kSector1Offset + 100] ^= 0xFF;
  EXPECT_EQ(WriteBack(), 0);
  EXPECT_EQ(files_.Data(), expected);
  // One write of 16 bytes from offset 104 spans the three fields, so the other writer's changes at
  // bytes 0 and 100 survive.
  EXPECT_THAT(files_.Calls("write"),
              ElementsAre("write /game/twdata.dat " +
                          std::to_string(kSector1Offset + 104) + "+16"));
  EXPECT_THAT(files_.Calls("sync"), ElementsAre("sync /game/twdata.dat"));
}

TEST_F(FakeSectorFileTest, OnlyARecordTheFileEndsInsideIsWrittenWhole) {
  struct Case {
    std::size_t size;
    std::size_t write_at;
    std::size_t write_count;
  };
  // Cut at 100 bytes, the record is written as 126 bytes from its start, since the fields lie past
  // the end of the file. With all 126 present, the 16 bytes of the fields are enough.
  for (const Case& c :
       {Case{kSector1Offset + 100, kSector1Offset, kRecordSize},
        // Ending where the file ends, the record lies within it.
        Case{kSector1Offset + kRecordSize, kSector1Offset + 104, 16}}) {
    // The first case has changed the file, so the fixture's bytes are set up afresh; the log of
    // calls is not reset by SetUp and is cleared apart.
    SetUp();
    files_.calls.clear();
    files_.Data().resize(c.size);
    universe::Bytes expected = files_.Data();
    // The bytes that the cut record lacked are stored as the zeros they were read as.
    expected.resize(kSector1Offset + kRecordSize);
    SectorFile file(files_, timer_);
    EXPECT_EQ(WriteBack(file), 0) << c.size;
    EXPECT_EQ(files_.Data(), Placed(expected)) << c.size;
    EXPECT_THAT(files_.Calls("write"),
                ElementsAre("write /game/twdata.dat " +
                            std::to_string(c.write_at) + "+" +
                            std::to_string(c.write_count)))
        << c.size;
  }
}

/// A failure at the write-back: the fault, where the record lies, and
/// what the file must then hold.
struct WriteFailure {
  const char* name;
  std::function<void(FakeFileSystem&)> inject;
  std::size_t size;  ///< the file's size: 0 for the whole universe
  int error;
};

// GoogleTest finds this by its argument's type and prints the name in place of the object's raw
// bytes.
void PrintTo(const WriteFailure& failure, std::ostream* out) {
  *out << failure.name;
}

// The file ends inside the 16 bytes of the fighter fields, so a write-back has both old bytes to
// replace and a tail to add.
constexpr std::size_t kCut = kSector1Offset + 115;  // 11 bytes short

// Gives a function that sets the hook later, on whichever file system the test hands it, since the
// table is built before any exists.
std::function<void(FakeFileSystem&)> FailCall(std::string call, IoFault fault) {
  return [call, fault](FakeFileSystem& files) {
    files.fault_hook = [call, fault](const std::string& c, const std::string&) {
      return c == call ? fault : IoStatus();
    };
  };
}

// Rows with size 0 change bytes in place, so an undo has only those to restore. Rows with kCut
// also lengthen the file, and their undo must bring back the old length as well.
const WriteFailure kWriteFailures[] = {
    {"ShortWrite", [](FakeFileSystem& f) { f.next_write_accepts = 6; }, 0, 61},
    {"WriteDeviceError", FailCall("write", IoFault::kDeviceError), 0, 57},
    {"WriteNoSpace", FailCall("write", IoFault::kNoSpace), 0, 61},
    {"WriteProtected", FailCall("write", IoFault::kWriteProtected), 0, 70},
    {"SyncDeviceError", FailCall("sync", IoFault::kDeviceError), 0, 57},
    {"SyncNoSpace", FailCall("sync", IoFault::kNoSpace), 0, 61},
    {"SyncOther", FailCall("sync", IoFault::kOther), 0, 75},
    {"StatusFails", FailCall("status", IoFault::kDeviceError), 0, 57},
    // A FIFO put in the file's place since the first open.
    {"NotRegularAtTheWriteBack",
     [](FakeFileSystem& f) { f.files["/game/twdata.dat"].regular = false; }, 0,
     75},
    {"LengtheningReserveNoSpace", FailCall("reserve", IoFault::kNoSpace), kCut,
     61},
    {"LengtheningReserveFault", FailCall("reserve", IoFault::kDeviceError),
     kCut, 57},
    {"LengtheningShortWriteWithoutReserve",
     [](FakeFileSystem& f) {
       // With no space reserved ahead, the shortage shows only in the write itself, after part of
       // the new tail has gone in.
       f.reserve_supported = false;
       f.space_left = 5;  // room for 5 of the 11 bytes past the old end
     },
     kCut, 61},
    {"LengtheningShortWriteAfterReserve",
     [](FakeFileSystem& f) { f.next_write_accepts = 60; }, kCut, 61},
    {"LengtheningMediumFull", [](FakeFileSystem& f) { f.space_left = 5; }, kCut,
     61},
    {"LengtheningSyncFails", FailCall("sync", IoFault::kDeviceError), kCut, 57},
};

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class WriteFailureTest : public FakeSectorFileTest,
                         public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(WriteFailureTest, LeavesTheFileAsItWas) {
  const WriteFailure& failure = GetParam();
  if (failure.size != 0) files_.Data().resize(failure.size);
  const universe::Bytes before = files_.Data();
  // The first status belongs to the open; the fault is for the write-back.
  file_.OpenSectorFile();
  // This first round makes SectorFile remember the name, so WriteBack's own open asks for no
  // status and the injected fault is left for the write-back.
  file_.CloseSectorFile();
  failure.inject(files_);
  EXPECT_EQ(WriteBack(), failure.error);
  EXPECT_EQ(files_.Data(), before);
  // Closing is allowed after any of these failures, whether or not the file is still open.
  file_.CloseSectorFile();
  EXPECT_EQ(files_.open_handles, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteFailureTest, ::testing::ValuesIn(kWriteFailures),
    [](const ::testing::TestParamInfo<WriteFailure>& param_info) {
      // Test names may hold only letters, digits and underscores and must be unique within the
      // suite, which binds the names in the table.
      return std::string(param_info.param.name);
    });

/// Whether `path` was flushed after the last write or truncation that
/// reached it, and was written at all.
bool FlushedAfterItsLastChange(const FakeFileSystem& files,
                               const std::string& path) {
  using Kind = FakeFileSystem::DiskEvent::Kind;
  bool changed = false;
  bool flushed = false;
  for (const FakeFileSystem::DiskEvent& event : files.disk_events) {
    if (event.path != path) continue;
    if (event.kind == Kind::kWrite || event.kind == Kind::kTruncate) {
      changed = true;
      // A flush counts only until the next change: write, flush, write gives false, and one more
      // flush makes it true.
      flushed = false;
    }
    if (event.kind == Kind::kSync) flushed = true;
  }
  return changed && flushed;
}

TEST_F(FakeSectorFileTest, WhatIsPutBackIsFlushed) {
  // The first flush fails, so the change is put back; with `status_too`,
  // every look at the size after it fails as well, so the file cannot be
  // cut back to its length.
  const auto flush_fails = [](bool status_too) {
    return [status_too](FakeFileSystem& f) {
      // The hook is stored in f itself, so it may refer to f; status_too belongs to a call that
      // has returned and is copied.
      f.fault_hook = [&f, status_too](const std::string& call,
                                      const std::string&) {
        const std::size_t syncs = f.Calls("sync").size();
        // The current flush is already in the log, so 1 means the first. The second, for the bytes
        // put back, succeeds, and a status asked before any flush is left alone.
        return (call == "sync" && syncs == 1) ||
                       (status_too && call == "status" && syncs > 0)
                   ? IoFault::kDeviceError
                   : IoFault::kNone;
      };
    };
  };
  struct Case {
    const char* name;
    std::size_t size;  ///< 0 for the whole universe
    std::function<void(FakeFileSystem&)> inject;
    /// Whether the file stays longer: its old bytes back, the record's
    /// new tail after them.
    bool longer = false;
  };
  const Case cases[] = {
      {"FlushFails", 0, flush_fails(false)},
      {"ShortWrite", 0, [](FakeFileSystem& f) { f.next_write_accepts = 6; }},
      {"LengtheningFlushFails", kCut, flush_fails(false)},
      {"LengtheningFlushFailsThenTheSizeCannotBeLearnt", kCut,
       flush_fails(true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.Data() = universe::MakeBareUniverse(
        7, c.size == 0 ? universe::kFullFileSize : c.size);
    universe::SetSector(files.Data(), 1, 12, 0);
    const universe::Bytes before = files.Data();
    universe::Bytes expected = before;
    // Built in three steps: lengthen to the full record, place the fighters, then lay the old
    // bytes over the front. Only the 11 bytes past the old end stay new.
    if (c.longer) {
      expected.resize(kSector1Offset + kRecordSize);
      expected = Placed(expected);
      std::copy(before.begin(), before.end(), expected.begin());
    }
    c.inject(files);
    SectorFile sector_file(files, timer_);
    EXPECT_NE(WriteBack(sector_file), 0);
    EXPECT_EQ(files.Data(), expected);
    EXPECT_TRUE(FlushedAfterItsLastChange(files, "/game/twdata.dat"));
  }
}

TEST_F(FakeSectorFileTest, UndoLeavesAnotherWritersAppendAlone) {
  files_.Data().resize(kCut);
  // A reserve could lengthen the file before the write, and the hook below would then no longer
  // find it at kCut.
  files_.reserve_supported = false;
  // Another program appends past the record before the write fails.
  files_.fault_hook = [this](const std::string& call, const std::string&) {
    // The size test lets this happen once: after the append the file is longer, so the writes of
    // the undo pass.
    if (call != "write" || files_.Data().size() != kCut) return IoFault::kNone;
    files_.Data().resize(kSector1Offset + 400, 0x5A);
    return IoFault::kDeviceError;
  };
  universe::Bytes expected = files_.Data();
  expected.resize(kSector1Offset + 400, 0x5A);
  EXPECT_EQ(WriteBack(), 57);
  EXPECT_EQ(files_.Data(), expected);
  // Cutting the file back to kCut would throw away what the other program appended.
  EXPECT_TRUE(files_.Calls("truncate").empty());
}

TEST_F(FakeSectorFileTest, FailedCloseAfterTheSaveIsNoFailure) {
  // The record is on stable storage: the run has done its job.
  FailOn("close", IoFault::kDeviceError);
  const universe::Bytes placed = Placed(files_.Data());
  EXPECT_EQ(WriteBack(), 0);
  EXPECT_EQ(files_.Data(), placed);
  // The close reports its failure as a value here instead of raising it, so the caller can still
  // mention it.
  ASSERT_TRUE(late_close_);
  EXPECT_EQ(late_close_->error_number(), kToolFailureClass + kDeviceIoError);

  // Before any write-back a failed close fails the run.
  SectorFile other(files_, timer_);
  // The same hook is still set, but this file has written nothing, so its close raises the error.
  EXPECT_EQ(ErrorOf([&] {
              other.OpenSectorFile();
              other.CloseSectorFile();
            }),
            57);
}

TEST_F(FakeSectorFileTest, ClaimLooksAgainUnderTheLock) {
  file_.OpenSectorFile();
  SectorRecord record;
  file_.ReadSectorRecord(kSector1, record);
  ASSERT_TRUE(Qualifies(record));
  // Another run defends the sector between the look and the lock.
  files_.fault_hook = [this](const std::string& call, const std::string&) {
    // The change is made before the lock is granted, so only a read made under the lock can see
    // the 3 fighters.
    if (call == "lock exclusive") universe::SetSector(files_.Data(), 1, 12, 3);
    return IoFault::kNone;
  };
  EXPECT_FALSE(file_.ClaimSectorRecord(kSector1, record));
  // The caller's record is refreshed even when the claim is refused.
  EXPECT_EQ(record.FighterCount(), 3);
}

TEST_F(FakeSectorFileTest, LockHeldElsewhereIsWaitedForWithinPatience) {
  int flushes = 0;
  SectorFileOptions options = Patience(milliseconds(30));
  options.waiting.announce = [&flushes](const LockSubject& subject) {
    EXPECT_EQ(subject.sector, 1);
    ++flushes;
  };
  SectorFile file(files_, timer_, options);
  int refusals = 2;
  files_.fault_hook = [&](const std::string& call, const std::string&) {
    if (call != "lock exclusive") return IoFault::kNone;
    // Counts down after each look: 2 and 1 refuse, 0 lets the call through and leaves -1. A final
    // -1 therefore means exactly three attempts.
    return refusals-- > 0 ? IoFault::kSharingViolation : IoFault::kNone;
  };
  SectorRecord record;
  EXPECT_EQ(ErrorOf([&] {
              file.OpenSectorFile();
              file.ClaimSectorRecord(kSector1, record);
            }),
            0);
  EXPECT_EQ(refusals, -1);
  EXPECT_EQ(timer_.sleeps.size(), 2u);
  EXPECT_EQ(flushes, 1);  // the screen shows before the wait, once
  file.CloseSectorFile();

  // Still held when the patience runs out.
  timer_.sleeps.clear();
  FailOn("lock exclusive", IoFault::kSharingViolation);
  EXPECT_EQ(ErrorOf([&] {
              file.OpenSectorFile();
              file.ClaimSectorRecord(kSector1, record);
            }),
            70);
  // 30 ms of patience are used up in three sleeps of 10 ms.
  EXPECT_EQ(timer_.sleeps, std::vector<milliseconds>(3, milliseconds(10)));
  file.CloseSectorFile();

  // A read of a record locked elsewhere (mandatory locks) waits as well.
  refusals = 1;
  files_.fault_hook = [&](const std::string& call, const std::string&) {
    if (call != "read") return IoFault::kNone;
    return refusals-- > 0 ? IoFault::kSharingViolation : IoFault::kNone;
  };
  // This goes through file_, which has the same patience of 30 ms.
  EXPECT_EQ(OpenAndRead(), 0);
  EXPECT_EQ(refusals, -1);
}

TEST_F(FakeSectorFileTest, NoPatienceMeansNoWait) {
  SectorFile file(files_, timer_, Patience(milliseconds(0)));
  FailOn("lock exclusive", IoFault::kSharingViolation);
  SectorRecord record;
  EXPECT_EQ(ErrorOf([&] {
              file.OpenSectorFile();
              file.ClaimSectorRecord(kSector1, record);
            }),
            70);
  EXPECT_TRUE(timer_.sleeps.empty());
}

TEST_F(FakeSectorFileTest, ALockRefusedForAnyOtherCauseEndsTheRunUnwritten) {
  struct Case {
    FileUse use;
    IoFault fault;
    int32_t os_error;
    int error;
  };
  // No record locks, for the run and its dry run; and any other refusal.
  // A dry run where only taking a lock tells (no OS error) has not asked.
  const Case cases[] = {
      {FileUse::kWrites, IoFault::kNotSupported, 37, 75},
      {FileUse::kRehearses, IoFault::kNotSupported, 37, 75},
      {FileUse::kWrites, IoFault::kNotSupported, 0, 75},
      {FileUse::kRehearses, IoFault::kNotSupported, 0, 0},
      {FileUse::kWrites, IoFault::kOther, 35, 75},
      {FileUse::kWrites, IoFault::kDeviceError, 5, 57},
      {FileUse::kWrites, IoFault::kNoMemory, 12, 7},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.Data() = universe::MakeBareUniverse(1);
    universe::SetSector(files.Data(), 1, 12, 0);
    const universe::Bytes before = files.Data();
    files.fault_hook = [&c](const std::string& call, const std::string&) {
      // A run takes the lock while a dry run may only test for it, so both calls get the fault.
      return call == "lock exclusive" || call == "test exclusive"
                 ? IoStatus(c.fault, c.os_error)
                 : IoStatus();
    };
    SectorFileOptions options;
    options.use = c.use;
    SectorFile file(files, timer_, options);
    EXPECT_EQ(WriteBack(file), c.error)
        << static_cast<int>(c.fault) << " " << c.os_error;
    EXPECT_EQ(files.Data(), before);
    // This holds for the dry run that ends in 0 as well: its write-back reports success and stores
    // nothing.
    EXPECT_TRUE(files.Calls("write").empty());
  }
}

TEST_F(FakeSectorFileTest, ReadingOnlyCreatesLocksAndWritesNothing) {
  SectorFile preview(files_, timer_, ReadsOnly());
  SectorRecord record;
  preview.OpenSectorFile();
  preview.ReadSectorRecord(kSector1, record);
  // The claim succeeds on the record's contents alone, as the empty list of lock calls below
  // shows.
  EXPECT_TRUE(preview.ClaimSectorRecord(kSector1, record));
  EXPECT_EQ(ErrorOf([&] { preview.WriteSectorRecord(kSector1, record); }), 75);
  preview.CloseSectorFile();
  // The space after "open" leaves the listing of the folder out of the match.
  EXPECT_THAT(files_.Calls("open "), ElementsAre("open RO /game/twdata.dat"));
  EXPECT_TRUE(files_.Calls("lock").empty());
  EXPECT_TRUE(files_.Calls("write").empty());

  files_.files.clear();
  // A fresh SectorFile, so that no name found earlier is tried first.
  SectorFile nothing(files_, timer_, ReadsOnly());
  EXPECT_EQ(ErrorOf([&] { nothing.OpenSectorFile(); }), 53);
  EXPECT_TRUE(files_.files.empty());
}

}  // namespace
}  // namespace ramparo
