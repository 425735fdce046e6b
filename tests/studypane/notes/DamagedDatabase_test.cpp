// A notes database that cannot be read because it is damaged is told apart from one that another
// program holds: a note read from it is unreadable and damaged (the pane says so and does not read it
// again and again), while a held one is only unreadable until the other program lets go.
#include "studypane/notes/NoteStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/foundation/cMsgBox.h"

#include "engine/references/cBibleRef.h"
#include "library/EngineStrings.h"
#include "userdata/SQLiteFailure.h"
#include "userdata/cNoteDoc.h"
#include "userdata/cSQLiteDbBase.h"

namespace {

constexpr quint32 kGenesis11 = makeBibleKey(1, 1, 1);

TEST(DamagedNotesDatabase, AReadSaysDamagedRatherThanHeldByAnotherProgram)
{
    char pattern[] = "/tmp/qs-damaged-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    cSQLiteDbBase::setEngineDataFolder(cLString16(folder.c_str()));
    const std::string path = folder + "/" + cSQLiteDbBase::kDatabaseFileName;
    {
        cNoteDoc notes;
        ASSERT_TRUE(notes.openStores(cLString16()));
        const NoteStore store(&notes);
        ASSERT_TRUE(store.save(NoteLocation::bible(kGenesis11), QStringLiteral("In the beginning")));

        // Held by another program: unreadable for now, not damaged.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 10000);  // waits out the reader's look for damage
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        StoredNote held = store.read(NoteLocation::bible(kGenesis11));
        EXPECT_TRUE(held.unreadable);
        EXPECT_FALSE(held.damaged);
        NoteStore::Save how;
        EXPECT_EQ(store.save(NoteLocation::bible(kGenesis11), QStringLiteral("Held"), how),
            WriteAnswer::anotherProgramHoldsIt(SQLITE_BUSY));
        ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        StoredNote read = store.read(NoteLocation::bible(kGenesis11));
        EXPECT_TRUE(read.found);
        EXPECT_FALSE(read.unreadable);

        // The file's header overwritten: every read fails, and says the file is damaged.
        FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        const std::string garbage(100, 'x');
        ASSERT_EQ(std::fwrite(garbage.data(), 1, garbage.size(), file), garbage.size());
        std::fclose(file);
        StoredNote damaged = store.read(NoteLocation::bible(kGenesis11));
        EXPECT_FALSE(damaged.found);
        EXPECT_TRUE(damaged.unreadable);
        EXPECT_TRUE(damaged.damaged);
        const WriteAnswer onDamaged = store.save(NoteLocation::bible(kGenesis11), QStringLiteral("Damaged"), how);
        EXPECT_TRUE(onDamaged.failedOtherwise()) << onDamaged.failureCode();
        notes.Close();

        // A document that cannot be opened over it says the same.
        cNoteDoc again;
        EXPECT_FALSE(again.openStores(cLString16()));
        const StoredNote closed = NoteStore(&again).read(NoteLocation::bible(kGenesis11));
        EXPECT_TRUE(closed.unreadable);
        EXPECT_TRUE(closed.damaged);
    }
    // A sound file at the path again: nothing is said to be damaged once it opens.
    std::remove(path.c_str());
    {
        cNoteDoc fresh;
        ASSERT_TRUE(fresh.openStores(cLString16()));
        EXPECT_FALSE(SQLiteFailure::databaseDamaged());
        const StoredNote none = NoteStore(&fresh).read(NoteLocation::bible(kGenesis11));
        EXPECT_FALSE(none.found);
        EXPECT_FALSE(none.unreadable);
        fresh.Close();
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

// The database's error reports, kept (from any thread).
class RecordedErrors final : public cDatabaseErrorReporter {
public:
    void databaseError(const cLString16& text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        errors.push_back(EngineStrings::fromUtf16(text).toStdString());
    }
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> guard(lock);
        return errors;
    }
    std::mutex lock;
    std::vector<std::string> errors;
};

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file damaged while the reader was away opens as damage, whether SQLite meets it at once (a header
// of garbage) or only the look at every page finds it (a file cut short, at half or by 1,000 bytes,
// whose first pages and tables read as ever): the connection says the file is damaged, the report
// names its damage, a read that fails says damaged rather than held, and nothing is written over it.
TEST(DamagedNotesDatabase, AFileDamagedWhileAwayIsSaidDamagedAtOpenAndNotWritten)
{
    struct Damage {
        const char* name;
        std::function<void(const std::string& path, off_t size)> apply;
    };
    const Damage damages[] = {
        {"cut at half", [](const std::string& path, off_t size) { ASSERT_EQ(::truncate(path.c_str(), size / 2), 0); }},
        {"cut 1,000 bytes short",
            [](const std::string& path, off_t size) { ASSERT_EQ(::truncate(path.c_str(), size - 1000), 0); }},
        {"a header of garbage",
            [](const std::string& path, off_t) {
                FILE* file = std::fopen(path.c_str(), "r+b");
                ASSERT_NE(file, nullptr);
                const std::string garbage(100, 'x');
                ASSERT_EQ(std::fwrite(garbage.data(), 1, garbage.size(), file), garbage.size());
                std::fclose(file);
            }},
    };
    auto errors = std::make_shared<RecordedErrors>();
    cDatabaseErrorReporter::install(errors);
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        char pattern[] = "/tmp/qs-damaged-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        cSQLiteDbBase::setEngineDataFolder(cLString16(folder.c_str()));
        const std::string path = folder + "/" + cSQLiteDbBase::kDatabaseFileName;
        {
            cNoteDoc notes;
            ASSERT_TRUE(notes.openStores(cLString16()));
            const NoteStore store(&notes);
            // Enough notes for many pages, the last ones beyond any cut.
            for (int verse = 1; verse <= 80; ++verse)
                ASSERT_TRUE(store.save(NoteLocation::bible(makeBibleKey(19, 119, verse)),
                    QStringLiteral("Thy word is a lamp unto my feet, verse %1. ").arg(verse).repeated(16)));
            notes.Close();
        }
        ASSERT_EQ(cSQLiteDbBase::openCount(), 0);
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        damage.apply(path, info.st_size);
        const std::string damaged = bytesOf(path);
        errors->errors.clear();

        cNoteDoc notes;
        (void)notes.openStores(cLString16());  // a header of garbage does not open
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!SQLiteFailure::databaseDamaged() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(SQLiteFailure::databaseDamaged());
        while (errors->taken().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::vector<std::string> said = errors->taken();
        ASSERT_FALSE(said.empty());
        EXPECT_TRUE(said.front().find("malformed") != std::string::npos ||
            said.front().find("not a database") != std::string::npos)
            << said.front();

        // What cannot be read says damaged; no save goes into the file.
        const NoteStore store(&notes);
        for (int verse = 1; verse <= 80; ++verse) {
            const StoredNote read = store.read(NoteLocation::bible(makeBibleKey(19, 119, verse)));
            if (read.unreadable) {
                EXPECT_TRUE(read.damaged) << verse;
            }
        }
        NoteStore::Save how;
        const WriteAnswer saved =
            store.save(NoteLocation::bible(makeBibleKey(19, 119, 105)), QStringLiteral("New"), how);
        EXPECT_TRUE(saved.fileDamaged()) << saved.failureCode();
        notes.Close();
        EXPECT_EQ(bytesOf(path), damaged) << "the damaged file was written";
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    cDatabaseErrorReporter::install(nullptr);
}

}  // namespace
