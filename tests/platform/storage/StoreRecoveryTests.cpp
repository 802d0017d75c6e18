/*
 * Checks what happens when the file at the store's path is damaged, foreign, empty or impossible
 * to open. Helpers build file contents as byte vectors, OpenOver puts them in place and opens the
 * store, and MovedAside lists the files that recovery renamed. An unusable file must survive byte
 * for byte under a new name, with one log line and a working fresh store in its place. The closing
 * tests deal with the write-ahead log that may lie beside the file.
 */
#include "platform/storage/KeyValueStore.h"

#include "platform/Log.h"
#include "platform/storage/StoreError.h"

#include "support/SqliteProbe.h"
#include "support/StoreFixture.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

using handoff::testing::SqliteProbe;
using handoff::testing::StoreFixture;
using handoff::testing::TempDirectory;

namespace {

using Bytes = std::vector<char>;

Bytes ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The fixed seed makes the generator produce the same bytes on each run, so a failure can be
// repeated.
Bytes RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// The file of a real store, closed cleanly, spread over many pages.
Bytes HealthyStoreFile() {
    TempDirectory scratch;
    std::filesystem::path file = scratch.Path() / "healthy.sqlite";
    {
        // The inner block closes the store before the file is read, so the bytes contain the
        // writes without help from a log.
        engine::KeyValueStore store(file);
        // Keys differ in their last unit, from U+4E00 to U+4F2B. The first of them serves later as
        // the sign that old data leaked into a fresh store.
        for (int i = 0; i < 300; ++i)
            store.SetString(u"key" + std::u16string(1, static_cast<char16_t>(0x4E00 + i)),
                            std::u16string(200, u'x'));
    }
    return ReadBytes(file);
}

// A SQLite file that another program made.
Bytes SqliteFile(const std::string& sql) {
    TempDirectory scratch;
    std::filesystem::path file = scratch.Path() / "other.sqlite";
    // A file of zero bytes is a valid empty SQLite database, so the probe can run its SQL on it.
    WriteBytes(file, {});
    SqliteProbe(file).Execute(sql);
    return ReadBytes(file);
}

Bytes WithPragma(const std::string& sql) {
    TempDirectory scratch;
    std::filesystem::path file = scratch.Path() / "store.sqlite";
    WriteBytes(file, HealthyStoreFile());
    SqliteProbe(file).Execute(sql);
    return ReadBytes(file);
}

// Takes the bytes by value, so the caller's healthy copy stays intact for the next case.
Bytes Cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Pages are 4096 bytes and counted from zero: page 2 covers bytes 8192 to 12287. The input must
// reach at least the end of that page, since nothing here checks it.
Bytes ZeroPage(Bytes bytes, size_t page) {
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(page * 4096),
              bytes.begin() + static_cast<std::ptrdiff_t>((page + 1) * 4096), 0);
    return bytes;
}

// Counts one entry per recovery by leaving out the "-wal" and "-shm" companions, which are renamed
// along with their main file.
std::vector<std::filesystem::path> MovedAside(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        if (name.find(".damaged-") != std::string::npos && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos)
            found.push_back(entry.path());
    }
    return found;
}

} // namespace

class StoreRecoveryTests : public StoreFixture {
protected:
    // Puts `bytes` where the store lives and opens it, with the log captured.
    void OpenOver(const Bytes& bytes, const std::optional<Bytes>& writeAheadLog = std::nullopt) {
        Close();
        // The empty suffix stands for the main file. Companions go too, because SQLite would take
        // a leftover log as part of the new file; remove simply returns false for a file that is
        // not there.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(StorePath().string() + suffix);
        WriteBytes(StorePath(), bytes);
        if (writeAheadLog) WriteBytes(StorePath().string() + "-wal", *writeAheadLog);
        Open();
    }
};

TEST_F(StoreRecoveryTests, UnusableFilesAreMovedAsideIntactAndAFreshStoreStarts) {
    const Bytes healthy = HealthyStoreFile();
    // Makes sure that the cuts and the zeroed page in the table fall inside the file.
    ASSERT_GT(healthy.size(), 8u * 4096);
    // The mid-page cut cannot land on a boundary: half of a whole number of 4096-byte pages is a
    // multiple of 2048, so adding 1000 leaves a remainder of 1000 or 3048.
    struct Case {
        const char* why;
        Bytes bytes;
    } cases[] = {
        {"random bytes", RandomBytes(4096, 7)},
        {"zeroed", Bytes(8192, 0)},
        {"a text file", {'s', 'a', 'v', 'e', '\n'}},
        {"cut after the header", Cut(healthy, 100)},
        {"cut to whole pages", Cut(healthy, 2 * 4096)},
        {"cut mid-page", Cut(healthy, healthy.size() / 2 + 1000)},
        // SQLite reads the missing bytes of the last page as zeros and its checks pass.
        {"cut by one byte", Cut(healthy, healthy.size() - 1)},
        {"cut by two bytes", Cut(healthy, healthy.size() - 2)},
        {"a page too long", [&] {
             Bytes longer = healthy;
             longer.resize(healthy.size() + 4096, 0);
             return longer;
         }()},
        {"a page zeroed", ZeroPage(healthy, 2)},
        {"another program's tables", SqliteFile("CREATE TABLE scores (name TEXT, points INTEGER);"
                                                "INSERT INTO scores VALUES ('ann', 3)")},
        {"another program's id, no tables", SqliteFile("PRAGMA application_id = 1234")},
        {"our id, a newer schema", WithPragma("PRAGMA user_version = 2")},
        {"our id, an extra table", WithPragma("CREATE TABLE extra (x)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new capture for each case, so the line count starts from zero.
        engine::LogCapture log;
        ASSERT_NO_THROW(OpenOver(c.bytes));

        std::vector<std::filesystem::path> moved = MovedAside(directory.Path());
        ASSERT_EQ(moved.size(), 1u);
        // Inspecting the file must not have changed it, not even by a repair or an updated header.
        EXPECT_EQ(ReadBytes(moved[0]), c.bytes);
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        const std::string& line = lines[0];
        EXPECT_NE(line.find("'" + StorePath().string() + "'"), std::string::npos) << line;
        EXPECT_NE(line.find("'" + moved[0].string() + "'"), std::string::npos) << line;

        Store().SetInt(u"level", 2);
        Reopen();
        EXPECT_EQ(Store().GetInt(u"level"), 2);
        // This key is in the healthy file that many cases start from; finding it would mean the
        // fresh store had taken over old contents.
        EXPECT_FALSE(Store().HasKey(u"key\u4E00"));
        EXPECT_EQ(log.Lines().size(), 1u) << "the fresh store reopens without complaint";
        // The directory is shared by all cases, and the next one expects to find exactly one moved
        // file.
        std::filesystem::remove(moved[0]);
    }
}

TEST_F(StoreRecoveryTests, AWriteAheadLogBesideADamagedFileGoesWithIt) {
    const Bytes log = RandomBytes(3000, 11);
    engine::LogCapture capture;
    OpenOver(RandomBytes(4096, 12), log);
    std::vector<std::filesystem::path> moved = MovedAside(directory.Path());
    ASSERT_EQ(moved.size(), 1u);
    // The log keeps its main file's new name plus "-wal", so SQLite would still recognise the two
    // as a pair.
    EXPECT_EQ(ReadBytes(moved[0].string() + "-wal"), log);
    Store().SetInt(u"k", 1);
    Reopen();
    EXPECT_EQ(Store().GetInt(u"k"), 1);
}

TEST_F(StoreRecoveryTests, RepeatedRecoveriesKeepEveryOldFile) {
    engine::LogCapture log;
    OpenOver(RandomBytes(4096, 1));
    OpenOver(RandomBytes(4096, 2));
    OpenOver(RandomBytes(4096, 3));
    // The recoveries follow each other at once, so their names must differ even then; a clash
    // would leave fewer than three files.
    EXPECT_EQ(MovedAside(directory.Path()).size(), 3u);
    EXPECT_EQ(log.Lines().size(), 3u);
}

TEST_F(StoreRecoveryTests, AnEmptyFileIsAFreshStoreNotDamage) {
    engine::LogCapture log;
    OpenOver({});
    Store().SetInt(u"k", 3);
    EXPECT_EQ(Store().GetInt(u"k"), 3);
    EXPECT_TRUE(MovedAside(directory.Path()).empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(StoreRecoveryTests, AFileThatCannotBeOpenedIsReportedNotMoved) {
    Close();
    std::filesystem::remove(StorePath());
    // A directory at the store's path cannot be opened as a database. That says nothing about
    // damaged contents, so the error is thrown and the path stays as it was.
    std::filesystem::create_directory(StorePath());
    engine::LogCapture log;
    EXPECT_THROW(Open(), engine::StoreError);
    EXPECT_TRUE(std::filesystem::is_directory(StorePath()));
    EXPECT_TRUE(MovedAside(directory.Path()).empty());
    EXPECT_TRUE(log.Lines().empty());
}

// Another program's database whose last commits are still in its write-ahead log (its connection
// open while the files are copied): looking at it must neither fold the log into the file nor
// delete it, so both go aside byte for byte and still read as that program left them.
TEST_F(StoreRecoveryTests, ADatabaseWithItsLogIsMovedAsideWithoutFoldingTheLog) {
    TempDirectory scratch;
    const std::filesystem::path other = scratch.Path() / "other.sqlite";
    WriteBytes(other, {});
    // Must stay open until both files are read: when the last connection closes, SQLite normally
    // folds the log into the database and deletes it.
    SqliteProbe writer(other);
    writer.Execute("PRAGMA journal_mode = WAL; CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept')");
    const Bytes file = ReadBytes(other), log = ReadBytes(other.string() + "-wal");
    ASSERT_FALSE(log.empty());

    engine::LogCapture capture;
    OpenOver(file, log);
    const std::vector<std::filesystem::path> moved = MovedAside(directory.Path());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(ReadBytes(moved[0]), file);
    EXPECT_EQ(ReadBytes(moved[0].string() + "-wal"), log);
}

// After a clean close the file holds every write on its own and the log beside it is empty, so
// the next start's checks read the file itself: one byte cut off its end is found.
TEST_F(StoreRecoveryTests, AfterACleanCloseTheFileStandsAloneAndItsChecksSeeItWhole) {
    for (int i = 0; i < 50; ++i) Store().SetString(u"key" + std::u16string(1, static_cast<char16_t>(0x4E00 + i)), u"value");
    Store().SetInt(u"level", 7);
    Close();
    std::error_code error;
    // With an error code, file_size returns the largest possible value on failure instead of
    // throwing, so a missing log also fails this check.
    EXPECT_EQ(std::filesystem::file_size(StorePath().string() + "-wal", error), 0u) << error.message();

    TempDirectory alone;
    // Only the main file is copied, so what the copy returns cannot come from a log.
    std::filesystem::copy_file(StorePath(), alone.Path() / "prefs.sqlite");
    {
        engine::KeyValueStore copy(alone.Path() / "prefs.sqlite");
        EXPECT_EQ(copy.GetInt(u"level"), 7);
        // U+4E31 is 0x4E00 + 49, the last key the loop wrote.
        EXPECT_EQ(copy.GetString(u"key\u4E31"), u"value");
    }

    const Bytes whole = ReadBytes(StorePath());
    WriteBytes(StorePath(), Cut(whole, whole.size() - 1));
    engine::LogCapture log;
    // Plain Open instead of OpenOver, which would delete the emptied log that has to lie beside
    // the cut file here.
    Open();
    ASSERT_EQ(MovedAside(directory.Path()).size(), 1u) << "a cut file beside its emptied log passed its checks";
    // Zero instead of 7 shows that a fresh store was started.
    EXPECT_EQ(Store().GetInt(u"level"), 0);
}
