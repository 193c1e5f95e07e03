#include "tool/sector_file.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "support/sector_file_errors.h"
#include "universe.h"

namespace ramparo {
namespace {

using std::chrono::milliseconds;

constexpr int32_t kSector1 = RecordPosition(1);
constexpr int32_t kSector1000 = RecordPosition(1000);

TEST(SectorRecordTest, FieldsAreSignedLittleEndian) {
  SectorRecord record;
  record.bytes[96] = 0x80;
  record.bytes[97] = 0x7B;  // 31616
  EXPECT_EQ(record.PortNumber(), 31616);
  record.SetField(kFighterCountOffset, -2);
  EXPECT_EQ(record.bytes[104], 0xFE);
  EXPECT_EQ(record.bytes[105], 0xFF);
  EXPECT_EQ(RecordPosition(1) - 1, 19152);
  EXPECT_EQ(RecordPosition(1000) - 1, 145026);
}

class FakeSectorFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Data() = universe::MakeBareUniverse(7);
    universe::SetSector(files_.Data(), 1, 12, 0);
  }
  /// Injects `fault` for every call named `call`.
  void FailOn(const std::string& call, IoFault fault) {
    files_.fault_hook = [call, fault](const std::string& c, const std::string&) {
      return c == call ? fault : IoFault::kNone;
    };
  }
  int OpenAndRead(int32_t position = kSector1) {
    return ErrorOf([&] {
      file_.OpenSectorFile();
      SectorRecord record;
      file_.ReadSectorRecord(position, record);
    });
  }
  /// Opens, reads sector 1, sets its fighter count and writes it back.
  int WriteBack(int32_t position = kSector1) {
    return ErrorOf([&] {
      file_.OpenSectorFile();
      SectorRecord as_read;
      file_.ReadSectorRecord(position, as_read);
      SectorRecord record = as_read;
      record.SetField(kFighterCountOffset, 99);
      file_.WriteSectorRecord(position, record, as_read);
      file_.CloseSectorFile();
    });
  }

  FakeFileSystem files_;
  SectorFile file_{files_, milliseconds(30)};
};

TEST_F(FakeSectorFileTest, EachFaultRaisesItsErrorNumber) {
  struct Case {
    const char* call;
    IoFault fault;
    int error;
  };
  const Case cases[] = {
      {"getcwd", IoFault::kOther, 68},
      {"open RW", IoFault::kPathNotFound, 76},
      {"open RW", IoFault::kIsDirectory, 75},
      {"open RW", IoFault::kTooManyHandles, 75},
      {"open RW", IoFault::kNoMemory, 7},
      {"open RW", IoFault::kWriteProtected, 70},
      {"read", IoFault::kDeviceError, 57},
      {"read", IoFault::kNotReady, 71},
      {"read", IoFault::kMediaError, 72},
      {"read", IoFault::kWriteFault, 25},
      {"read", IoFault::kNoDevice, 68},
      {"read", IoFault::kBadOffset, 63},
      {"read", IoFault::kSharingViolation, 70},
      {"read", IoFault::kOther, 75},
  };
  for (const Case& c : cases) {
    FakeFileSystem files;
    files.Data() = universe::MakeBareUniverse(1);
    files.fault_hook = [&c](const std::string& call, const std::string&) {
      return call == c.call ? c.fault : IoFault::kNone;
    };
    SectorFile file(files, milliseconds(30));
    EXPECT_EQ(ErrorOf([&] {
                file.OpenSectorFile();
                SectorRecord record;
                file.ReadSectorRecord(kSector1, record);
              }),
              c.error)
        << c.call << " " << static_cast<int>(c.fault);
  }
}

TEST_F(FakeSectorFileTest, AccessFallsBackToWriteOnlyThenReadOnly) {
  files_.fault_hook = [](const std::string& call, const std::string&) {
    return call == "open RW" ? IoFault::kAccessDenied : IoFault::kNone;
  };
  // Write only: the search's read is refused.
  EXPECT_EQ(OpenAndRead(), 75);
  EXPECT_EQ(file_.access(), FileAccess::kWriteOnly);
  file_.CloseSectorFile();

  files_.fault_hook = [](const std::string& call, const std::string&) {
    return call == "open RW" || call == "open WO" ? IoFault::kAccessDenied
                                                  : IoFault::kNone;
  };
  const std::vector<uint8_t> before = files_.Data();
  EXPECT_EQ(WriteBack(), 75);  // read works, the write-back is refused
  EXPECT_EQ(file_.access(), FileAccess::kReadOnly);
  EXPECT_EQ(files_.Data(), before);
}

TEST_F(FakeSectorFileTest, AllThreeRefusalsGiveTheirCause) {
  for (auto [fault, error] : {std::pair{IoFault::kAccessDenied, 75},
                              std::pair{IoFault::kSharingViolation, 70}}) {
    FakeFileSystem files;
    files.Data();
    files.fault_hook = [fault = fault](const std::string& call,
                                       const std::string&) {
      return call.rfind("open", 0) == 0 ? fault : IoFault::kNone;
    };
    SectorFile file(files);
    EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), error);
    EXPECT_EQ(files.calls.size(), 4u);  // getcwd and three opens
  }
}

TEST_F(FakeSectorFileTest, MissingFileIsCreatedOrItsCreationFails) {
  files_.files.clear();
  EXPECT_EQ(OpenAndRead(), 0);
  ASSERT_EQ(files_.files.count("/game/twdata.dat"), 1u);
  EXPECT_TRUE(files_.Data().empty());  // nothing is written into it
  file_.CloseSectorFile();

  for (auto [fault, error] : {std::pair{IoFault::kNoSpace, 67},
                              std::pair{IoFault::kAccessDenied, 75},
                              std::pair{IoFault::kPathNotFound, 76}}) {
    FakeFileSystem files;
    files.fault_hook = [fault = fault](const std::string& call,
                                       const std::string&) {
      return call == "create" ? fault : IoFault::kNone;
    };
    SectorFile file(files);
    EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), error);
  }

  // Created, yet still not there.
  FakeFileSystem vanishing;
  vanishing.fault_hook = [&vanishing](const std::string& call,
                                      const std::string&) {
    if (call == "create") vanishing.files.clear();
    return IoFault::kNone;
  };
  vanishing.files.clear();
  SectorFile file(vanishing);
  vanishing.fault_hook = [&vanishing](const std::string& call,
                                      const std::string& path) {
    if (call.rfind("open", 0) == 0) vanishing.files.erase(path);
    return IoFault::kNone;
  };
  EXPECT_EQ(ErrorOf([&] { file.OpenSectorFile(); }), 53);
}

TEST_F(FakeSectorFileTest, NameIsFoundWhateverItsCase) {
  files_.files.clear();
  files_.Data("TwData.DAT") = {1, 2, 3};
  files_.Data("TWDATA.DAT") = {4, 5, 6};
  EXPECT_EQ(OpenAndRead(), 0);
  EXPECT_EQ(file_.path(), "/game/TWDATA.DAT");  // the smallest in byte order
  EXPECT_EQ(files_.files.count("/game/twdata.dat"), 0u);
}

TEST_F(FakeSectorFileTest, LaterOpensReuseTheFoundPath) {
  EXPECT_EQ(OpenAndRead(), 0);
  file_.CloseSectorFile();
  files_.calls.clear();
  EXPECT_EQ(OpenAndRead(), 0);
  file_.CloseSectorFile();
  EXPECT_EQ(files_.calls,
            (std::vector<std::string>{"open RW /game/twdata.dat",
                                      "read /game/twdata.dat",
                                      "close /game/twdata.dat"}));
  // Once the directory is gone, the file is looked for anew.
  files_.files.clear();
  files_.current_directory_gone = true;
  EXPECT_EQ(OpenAndRead(), 68);
}

TEST_F(FakeSectorFileTest, PositionBelowOneAndDoubleOpen) {
  EXPECT_EQ(ErrorOf([&] {
              SectorRecord record;
              file_.ReadSectorRecord(0, record);
            }),
            63);
  EXPECT_TRUE(files_.calls.empty());
  EXPECT_EQ(OpenAndRead(), 0);
  EXPECT_EQ(ErrorOf([&] { file_.OpenSectorFile(); }), 55);
  SectorRecord record;
  EXPECT_EQ(ErrorOf([&] { file_.WriteSectorRecord(-5, record, record); }), 63);
}

TEST_F(FakeSectorFileTest, RecordPastTheEndReadsAsZerosAndWriteLengthens) {
  files_.Data().resize(RecordPosition(1) - 1 + 100);
  file_.OpenSectorFile();
  SectorRecord record;
  record.bytes.fill(0xAA);
  file_.ReadSectorRecord(kSector1, record);
  EXPECT_EQ(record.PortNumber(), 12);
  for (std::size_t i = 100; i < kRecordSize; ++i) ASSERT_EQ(record.bytes[i], 0);
  file_.ReadSectorRecord(kSector1000, record);
  for (uint8_t b : record.bytes) ASSERT_EQ(b, 0);

  file_.ReadSectorRecord(kSector1, record);
  file_.WriteSectorRecord(kSector1, record, record);
  EXPECT_EQ(files_.Data().size(), RecordPosition(1) - 1 + kRecordSize);
}

TEST_F(FakeSectorFileTest, WriteIsAllOrNothing) {
  const std::vector<uint8_t> before = files_.Data();
  files_.write_limit = 60;  // the medium fills in the middle of the record
  EXPECT_EQ(WriteBack(), 61);
  EXPECT_FALSE(file_.is_open());
  EXPECT_EQ(files_.open_handles, 0);
  EXPECT_EQ(files_.Data(), before);

  // A record that lengthens the file: the space is reserved first.
  files_.write_limit.reset();
  files_.Data().resize(RecordPosition(1) - 1 + 100);
  const std::vector<uint8_t> cut = files_.Data();
  FailOn("reserve", IoFault::kNoSpace);
  EXPECT_EQ(WriteBack(), 61);
  EXPECT_EQ(files_.Data(), cut);
  EXPECT_EQ(files_.open_handles, 0);

  // Without reservation a short write is undone by the old length.
  files_.fault_hook = nullptr;
  files_.reserve_supported = false;
  files_.write_limit = 110;
  EXPECT_EQ(WriteBack(), 61);
  EXPECT_EQ(files_.Data(), cut);
}

TEST_F(FakeSectorFileTest, WriteAndSyncFaults) {
  struct Case {
    const char* call;
    IoFault fault;
    int error;
  };
  for (const Case& c : {Case{"write", IoFault::kDeviceError, 57},
                        Case{"write", IoFault::kNoSpace, 61},
                        Case{"write", IoFault::kWriteProtected, 70},
                        Case{"sync", IoFault::kDeviceError, 57},
                        Case{"sync", IoFault::kNoSpace, 61},
                        Case{"sync", IoFault::kNotSupported, 0},
                        Case{"close", IoFault::kDeviceError, 57}}) {
    FailOn(c.call, c.fault);
    EXPECT_EQ(WriteBack(), c.error) << c.call;
    file_.CloseSectorFile();
  }
}

TEST_F(FakeSectorFileTest, LockWaitsBoundedThenPermissionDenied) {
  int refusals = 2;
  files_.fault_hook = [&](const std::string& call, const std::string&) {
    if (call != "lock exclusive") return IoFault::kNone;
    return refusals-- > 0 ? IoFault::kSharingViolation : IoFault::kNone;
  };
  EXPECT_EQ(ErrorOf([&] {
              file_.OpenSectorFile();
              file_.LockSectorRecord(kSector1);
            }),
            0);
  file_.CloseSectorFile();
  EXPECT_EQ(refusals, -1);

  // A read of a record locked elsewhere (mandatory locks) waits as well.
  refusals = 2;
  files_.fault_hook = [&](const std::string& call, const std::string&) {
    if (call != "read") return IoFault::kNone;
    return refusals-- > 0 ? IoFault::kSharingViolation : IoFault::kNone;
  };
  EXPECT_EQ(OpenAndRead(), 0);
  file_.CloseSectorFile();
  EXPECT_EQ(refusals, -1);

  FailOn("lock exclusive", IoFault::kSharingViolation);
  EXPECT_EQ(ErrorOf([&] {
              file_.OpenSectorFile();
              file_.LockSectorRecord(kSector1);
            }),
            70);
  file_.CloseSectorFile();

  // Read-only files take a shared lock; no record locks at all is no error.
  FailOn("lock shared", IoFault::kNotSupported);
  files_.fault_hook = [](const std::string& call, const std::string&) {
    if (call == "open RW" || call == "open WO") return IoFault::kAccessDenied;
    return call == "lock shared" ? IoFault::kNotSupported : IoFault::kNone;
  };
  EXPECT_EQ(ErrorOf([&] {
              file_.OpenSectorFile();
              file_.LockSectorRecord(kSector1);
            }),
            0);
}

}  // namespace
}  // namespace ramparo
