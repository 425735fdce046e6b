// A notes database that cannot be read because it is damaged is told apart from one that another
// program holds: a note read from it is unreadable and damaged (the pane says so and does not read it
// again and again), while a held one is only unreadable until the other program lets go.
#include "studypane/notes/NoteStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace
