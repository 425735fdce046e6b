// The writes a user makes from a page's context menu or a sub-pane, highlighting or un-highlighting
// verses, removing a colour's highlights, bookmarking a verse or removing its bookmarks, creating,
// renaming and deleting categories, answer written, another program holds the database, or failed
// otherwise, and leave the tables holding the whole write or none of it. Each write runs once with the database
// free, then once per statement it made, with that statement failing in turn as SQLite fails it: busy
// (another program's lock, after the wait the window thread may make), locked, and an I/O error. A
// statement of the write failing answers for its code; one after the write's commit leaves it
// written. Then with another connection holding BEGIN EXCLUSIVE: every write answers that another
// program holds the database, writes nothing, and goes through once the connection lets go. A note's
// save answers the same way up to the note editor, which words its failure from that answer.
#include "studypane/BookmarkStore.h"
#include "studypane/HighlightStore.h"
#include "studypane/StudyPaneNoteEditor.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/references/cBibleRef.h"
#include "platform/SaveFailureAlerts.h"
#include "support/RecordingAlerts.h"
#include "userdata/cNoteDoc.h"
#include "userdata/cSQLiteDbBase.h"
#include "userdata/cVerseHighlightDoc.h"

// gtest prints an answer by its kind and code.
void PrintTo(const WriteAnswer& answer, std::ostream* out)
{
    *out << (answer.isWritten()                               ? "written"
                    : answer.anotherProgramHoldsTheDatabase() ? "another program"
                                                              : "failed")
         << " " << answer.failureCode();
}

namespace {

constexpr quint32 kJohn316 = makeBibleKey(43, 3, 16);
constexpr quint32 kGenesis11 = makeBibleKey(1, 1, 1);

// A fresh database with the highlight document open on it, holding a highlight on John 3:16, a
// bookmark on it in "No Category" and one on Genesis 1:1 in "Study", all synced.
class World {
public:
    World()
    {
        std::string pattern =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/qs-writeanswers-XXXXXX" : "/tmp/qs-writeanswers-XXXXXX";
        m_folder = mkdtemp(pattern.data());
        cSQLiteDbBase::setEngineDataFolder(cLString16(m_folder.c_str()));
        m_raw.open(m_raw.databasePath());
        m_raw.exec("PRAGMA synchronous = OFF");
        EXPECT_TRUE(highlights.openShared(nullptr));
        EXPECT_TRUE(highlights.setHighlight(cBibleRef(kJohn316), 0, 3));
        EXPECT_TRUE(bookmarks.bookmarkVerse(kJohn316, QString(), BookmarkStore::kNoCategory).isWritten());
        EXPECT_TRUE(bookmarks.addOrRenameCategory(QStringLiteral("Study"), std::nullopt).isWritten());
        study = bookmarks.categoryIdForName(QStringLiteral("Study"));
        EXPECT_TRUE(bookmarks.bookmarkVerse(kGenesis11, QString(), study).isWritten());
        // As the server has them: a change made here shows in the row.
        EXPECT_TRUE(m_raw.exec("UPDATE BibleBookmarks SET serverid = 9; UPDATE VerseHighlights SET serverid = 8"));
    }
    ~World()
    {
        highlights.closeShared();
        m_raw.close();
        std::system(("rm -rf '" + m_folder + "'").c_str());
    }

    // The rows of both tables, without their time stamps and record ids.
    std::string tables()
    {
        std::string out;
        for (const char* sql : {"SELECT bcv, forecolor, backcolor, serverid, deleted FROM VerseHighlights ORDER BY bcv",
                 "SELECT book, chapter, verse, catid, serverid, deleted FROM BibleBookmarks ORDER BY recid",
                 "SELECT catid, category, deleted FROM Categories ORDER BY recid"}) {
            cSQLRows rows;
            EXPECT_TRUE(m_raw.exec(sql, {}, &rows)) << sql;
            for (const cSQLRow& row : rows) {
                for (const cLString8& cell : row)
                    out += std::string(cell.chars()) + ",";
                out += ";";
            }
            out += "|";
        }
        return out;
    }
    std::string databaseFile() const { return m_folder + "/" + cSQLiteDbBase::kDatabaseFileName; }

    cVerseHighlightDoc highlights;
    HighlightStore store {nullptr, &highlights};
    BookmarkStore bookmarks {nullptr};
    quint16 study = 0;

private:
    std::string m_folder;
    cSQLiteDbBase m_raw;
};

struct Write {
    const char* name;
    std::function<WriteAnswer(World&)> run;
};

const std::vector<Write>& writes()
{
    static const std::vector<Write> table {
        {"a new highlight", [](World& w) { return w.store.highlightVerses({kGenesis11}, 84); }},
        {"a highlight recoloured", [](World& w) { return w.store.highlightVerses({kJohn316}, 7); }},
        {"a highlight removed", [](World& w) { return w.store.highlightVerses({kJohn316}, 0); }},
        {"two verses highlighted",
            [](World& w) {
                return w.store.highlightVerses({kGenesis11, kJohn316}, 84);
            }},
        {"a new bookmark",
            [](World& w) { return w.bookmarks.bookmarkVerse(kGenesis11, QString(), BookmarkStore::kNoCategory); }},
        {"a bookmark made again",
            [](World& w) { return w.bookmarks.bookmarkVerse(kJohn316, QString(), BookmarkStore::kNoCategory); }},
        {"a colour's highlights removed", [](World& w) { return w.store.removeHighlightsWithColor(3); }},
        {"every highlight removed", [](World& w) { return w.store.removeHighlightsWithColor(0); }},
        {"a verse's bookmarks removed",
            [](World& w) {
                return w.bookmarks.removeFromVerse(kJohn316, QStringLiteral("*"), BookmarkStore::kAllCategories);
            }},
        {"a category's bookmarks removed from a verse",
            [](World& w) { return w.bookmarks.removeFromVerse(kGenesis11, QStringLiteral("Study"), 65535); }},
        {"a category created",
            [](World& w) { return w.bookmarks.addOrRenameCategory(QStringLiteral("Hope"), std::nullopt); }},
        {"a category renamed, its bookmarks moved",
            [](World& w) { return w.bookmarks.addOrRenameCategory(QStringLiteral("Faith"), QStringLiteral("Study")); }},
        {"a category's letter case changed",
            [](World& w) { return w.bookmarks.addOrRenameCategory(QStringLiteral("STUDY"), QStringLiteral("Study")); }},
        {"a category deleted with its bookmarks", [](World& w) { return w.bookmarks.deleteCategory(w.study); }},
        {"the uncategorized bookmarks deleted",
            [](World& w) { return w.bookmarks.deleteCategory(BookmarkStore::kNoCategory); }},
        {"every bookmark and category deleted",
            [](World& w) { return w.bookmarks.deleteCategory(BookmarkStore::kAllCategories); }},
    };
    return table;
}

class WriteAnswers : public ::testing::Test {
protected:
    void SetUp() override { cSQLiteDbBase::setWindowThread(); }
    void TearDown() override
    {
        cSQLiteDbBase::setStatementFaultForTests(nullptr);
        cSQLiteDbBase::setWindowThread(std::thread::id());
    }

    // Runs the write with its statement number `failing` (counted from 0; -1: none) failing with
    // `code`; `statements` gets the texts of the statements it made.
    static WriteAnswer runFailing(
        World& world, const Write& write, int failing, int code, std::vector<std::string>& statements)
    {
        cSQLiteDbBase::setWindowThread();  // no spell of not waiting left from the last run
        statements.clear();
        cSQLiteDbBase::setStatementFaultForTests([&](const char* sql) {
            // A rollback never fails: it is what undoes a failure.
            if (std::strncmp(sql, "ROLLBACK", 8) == 0)
                return SQLITE_OK;
            const bool fails = int(statements.size()) == failing;
            statements.emplace_back(sql);
            return fails ? code : SQLITE_OK;
        });
        const WriteAnswer answer = write.run(world);
        cSQLiteDbBase::setStatementFaultForTests(nullptr);
        return answer;
    }
};

TEST_F(WriteAnswers, EachStatementFailingInTurnAnswersItsCauseAndLeavesTheWholeWriteOrNothing)
{
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        std::vector<std::string> made;
        std::string before;
        std::string after;
        {
            World world;
            before = world.tables();
            ASSERT_EQ(runFailing(world, write, -1, SQLITE_OK, made), WriteAnswer::written());
            after = world.tables();
            ASSERT_NE(after, before) << "the write changes nothing";
        }
        // The statements up to the last commit are the write's; any after it (none so far) read.
        int commit = -1;
        for (int i = 0; i < int(made.size()); ++i) {
            if (made[i].rfind("COMMIT", 0) == 0)
                commit = i;
        }
        ASSERT_GE(commit, 2) << "the write runs in a transaction of its own";
        for (int code : {SQLITE_BUSY, SQLITE_LOCKED, SQLITE_IOERR}) {
            for (int failing = 0; failing < int(made.size()); ++failing) {
                SCOPED_TRACE("statement " + std::to_string(failing) + " (" + made[failing] + ") failing with " +
                    std::to_string(code));
                World world;
                std::vector<std::string> ran;
                const WriteAnswer answer = runFailing(world, write, failing, code, ran);
                if (failing > commit) {
                    EXPECT_EQ(answer, WriteAnswer::written());
                    EXPECT_EQ(world.tables(), after);
                    continue;
                }
                EXPECT_EQ(answer,
                    code == SQLITE_IOERR ? WriteAnswer::failed(code) : WriteAnswer::anotherProgramHoldsIt(code));
                EXPECT_FALSE(answer.isWritten());
                EXPECT_EQ(world.tables(), before) << "a refused write left part of itself behind";
                // Nothing owed stays in the way: the same write goes through at once.
                cSQLiteDbBase::setWindowThread();
                EXPECT_EQ(write.run(world), WriteAnswer::written());
                EXPECT_EQ(world.tables(), after);
            }
        }
    }
}

TEST_F(WriteAnswers, UnderAnotherConnectionsExclusiveLockEveryWriteSaysSoAndWritesNothing)
{
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        World world;
        const std::string before = world.tables();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(world.databaseFile().c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 10000);  // waits out the reader's look for damage
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        cSQLiteDbBase::setWindowThread();
        const WriteAnswer held = write.run(world);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(held, WriteAnswer::anotherProgramHoldsIt(SQLITE_BUSY));
        EXPECT_EQ(world.tables(), before);
        cSQLiteDbBase::setWindowThread();
        EXPECT_EQ(write.run(world), WriteAnswer::written()) << "once the other connection let go";
        EXPECT_NE(world.tables(), before);
    }
}

// A note's save under another connection's exclusive lock answers that another program holds the
// database, and one whose write fails with an I/O error answers failed: the editor keeps that answer,
// and words the failure from it, once when it happens and again at the quit's offer of the text.
TEST_F(WriteAnswers, ANoteSaveAnswersWhyUpToTheEditorWhichWordsItsFailureFromThat)
{
    World world;
    cNoteDoc notes;
    ASSERT_TRUE(notes.openStores(cLString16()));
    const NoteLocation john316 = NoteLocation::bible(kJohn316);
    ASSERT_TRUE(NoteStore(&notes).save(john316, QStringLiteral("<p>As first saved</p>")));
    RecordingAlerts alerts;
    StudyPaneEnvironment env;
    env.notes = &notes;
    env.alerts = &alerts;
    StudyPaneNoteEditor editor(env, nullptr, nullptr);
    SaveFailureAlerts::reset();
    const QString heldWords =
        QStringLiteral("Another program holds the notes database, so Quillstead cannot write it now.");
    const auto offered = [&] {
        alerts.clear();
        alerts.queueAnswer(AlertFirstButtonReturn + 3);  // Quit
        EXPECT_FALSE(editor.offerUnsavedText(QStringLiteral("typed"), QStringLiteral("John 3:16"), QString(), {}));
        return alerts.shown().isEmpty() ? QString() : alerts.shown()[0].informativeText;
    };

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(world.databaseFile().c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);  // waits out the reader's look for damage
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    cSQLiteDbBase::setWindowThread();
    NoteStore::Save how;
    EXPECT_EQ(NoteStore(&notes).save(john316, QStringLiteral("<p>Held</p>"), how),
        WriteAnswer::anotherProgramHoldsIt(SQLITE_BUSY));
    cSQLiteDbBase::setWindowThread();
    EXPECT_FALSE(editor.store(john316, QStringLiteral("<p>Held</p>")));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(editor.saveFailed());
    QList<SaveFailureAlerts::Failure> said = SaveFailureAlerts::takePending();
    ASSERT_EQ(said.size(), 1);
    EXPECT_FALSE(said[0].diskAdvice) << "another program's lock is no matter of the disk";
    EXPECT_TRUE(offered().startsWith(heldWords));

    // Written once it let go; then the write itself fails with an I/O error.
    cSQLiteDbBase::setWindowThread();
    EXPECT_TRUE(editor.store(john316, QStringLiteral("<p>Saved</p>")));
    EXPECT_FALSE(editor.saveFailed());
    cSQLiteDbBase::setStatementFaultForTests(
        [](const char* sql) { return std::strncmp(sql, "UPDATE BibleNotes", 17) == 0 ? SQLITE_IOERR : SQLITE_OK; });
    EXPECT_EQ(NoteStore(&notes).save(john316, QStringLiteral("<p>Lost</p>"), how), WriteAnswer::failed(SQLITE_IOERR));
    EXPECT_FALSE(editor.store(john316, QStringLiteral("<p>Lost</p>")));
    cSQLiteDbBase::setStatementFaultForTests(nullptr);
    said = SaveFailureAlerts::takePending();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].diskAdvice);
    const QString reason = offered();
    EXPECT_FALSE(reason.contains(QStringLiteral("Another program"))) << reason.toStdString();
    EXPECT_TRUE(reason.startsWith(editor.saveFailureReason().trimmed())) << reason.toStdString();
    EXPECT_EQ(NoteStore(&notes).read(john316).text, QStringLiteral("<p>Saved</p>"));
    notes.Close();
}

}  // namespace
