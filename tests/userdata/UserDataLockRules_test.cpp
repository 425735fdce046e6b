// The window thread beside the reader's own workers on the user-data connection: it never waits
// behind a worker that waits for another program's lock, a worker running statements back to back
// never keeps it out, and a thread that holds a store's own lock across a statement that can wait is
// stopped.
#include "userdata/cSQLiteDbBase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "engine/foundation/cLIntArray.h"
#include "engine/references/cBibleRef.h"
#include "engine/references/cBibleRefTables.h"
#include "tests/userdata/UserDataTestSupport.h"
#include "userdata/cVerseHighlightDoc.h"

namespace {

using namespace qs::userdata::testsupport;
using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The statements that hold a text, seen as they start (sqlite3_trace_v2, on the store thread).
struct StatementsOf {
    const char* containing;
    std::atomic<int> started {0};
    static int seen(unsigned, void* self, void*, void* sql)
    {
        auto* watch = static_cast<StatementsOf*>(self);
        if (std::strstr(static_cast<const char*>(sql), watch->containing) != nullptr)
            ++watch->started;
        return 0;
    }
    void watch()
    {
        cSQLiteDbBase::withHandle(
            [this](sqlite3* handle) { sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementsOf::seen, this); });
    }
    static void stop()
    {
        cSQLiteDbBase::withHandle([](sqlite3* handle) { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
    }
};

class WindowThreadBesideWorkers : public UserDataTest {
protected:
    WindowThreadBesideWorkers() : UserDataTest("lockrules") { }
    void SetUp() override
    {
        UserDataTest::SetUp();
        m_doc = cVerseHighlightDoc::verseHighlightDocInstance();
        if (!m_doc->isDocOpen()) {
            ASSERT_TRUE(m_doc->openShared(nullptr));
        }
        openRaw(true);
        // Yellow (2) on a hundred verses of Genesis 1-2, so a walk has rows to go through.
        ASSERT_TRUE(run("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 100) "
                        "INSERT INTO VerseHighlights (bcv, forecolor, backcolor, serverid, deleted) "
                        "SELECT 1 * 65536 + (1 + n / 50) * 256 + n % 50 + 1, 0, 2, 0, 0 FROM c"));
    }
    void TearDown() override
    {
        cSQLiteDbBase::setWindowThread(std::thread::id());
        if (m_other != nullptr)
            sqlite3_close(m_other);
        m_raw.close();
        while (m_doc->isDocOpen())
            m_doc->closeShared();
        UserDataTest::TearDown();
    }
    // Another program takes the database for itself.
    void holdFromAnotherProgram()
    {
        ASSERT_EQ(sqlite3_open(text(m_raw.databasePath()).c_str(), &m_other), SQLITE_OK);
        sqlite3_busy_timeout(m_other, 10000);  // waits out the reader's look for damage
        ASSERT_EQ(sqlite3_exec(m_other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void letGo() { ASSERT_EQ(sqlite3_exec(m_other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK); }
    // What every store's opening does: its table checked, in one request.
    static void checkATable()
    {
        cSQLiteDbBase store;
        ASSERT_TRUE(store.open(store.databasePath()));
        store.checkTable({"Checked", 1, "CREATE TABLE Checked ( x INTEGER )", nullptr, nullptr}, false);
        store.close();
    }

    cVerseHighlightDoc* m_doc = nullptr;
    sqlite3* m_other = nullptr;
};

// A search walks the highlights of one colour on a worker while another program holds the database;
// the window draws a page meanwhile and reads a verse's highlight, and opens a store (whose table
// check takes the statement lock). Neither waits behind the worker's wait.
TEST_F(WindowThreadBesideWorkers, APageIsDrawnWhileAWorkersHighlightWalkWaitsForAnotherProgram)
{
    cSQLiteDbBase::setWindowThread();
    holdFromAnotherProgram();
    StatementsOf walk;
    walk.containing = "FROM VerseHighlights";
    walk.watch();
    std::atomic<int> walked {-1};
    std::thread worker([&] {
        cLIntArray yellow;
        yellow.add(2);
        cVerseHighlightRecord record;
        int rows = 0;
        for (bool more = m_doc->firstHighlight(record, &yellow); more; more = m_doc->nextHighlight(record, &yellow))
            ++rows;
        m_doc->endHighlightWalk();
        walked = rows;
    });
    while (walk.started.load() == 0 && walked.load() < 0)
        std::this_thread::yield();

    const auto start = Clock::now();
    std::uint16_t fore = 0, back = 0;
    const bool lit = m_doc->getHighlight(cBibleRef(makeBibleKey(1, 1, 2)), fore, back);
    const long long lookup = msSince(start);
    const auto opening = Clock::now();
    checkATable();  // fails: another program holds the file
    const long long opened = msSince(opening);
    EXPECT_FALSE(lit) << "nothing can be read while another program holds the file";
    EXPECT_LT(lookup, 200) << "the window waited behind the worker's walk";
    EXPECT_LT(opened, 200) << "the window's table check waited behind the worker";
    EXPECT_LT(walked.load(), 0) << "the worker's walk did not wait for the other program";

    // Once the other program lets go, the worker's walk goes through whole.
    letGo();
    worker.join();
    StatementsOf::stop();
    EXPECT_EQ(walked.load(), 100);
}

// A worker that looks at the file's change mark (a cache's look-up, a retry's look) waits for another
// program's lock; the window opens a store meanwhile (the sync history at a sync does).
TEST_F(WindowThreadBesideWorkers, AStoreOpensOnTheWindowWhileAWorkersChangeMarkWaits)
{
    cSQLiteDbBase::setWindowThread();
    holdFromAnotherProgram();
    StatementsOf look;
    look.containing = "data_version";
    look.watch();
    std::atomic<int> answered {-1};
    std::thread worker([&] {
        cSQLiteChangeMark mark;
        answered = cSQLiteDbBase::changeMark(mark, true) ? 1 : 0;
    });
    // The worker's look is under way once its read of the file has started (it waits up to seconds).
    while (look.started.load() == 0 && answered.load() < 0)
        std::this_thread::yield();
    long long longest = 0;
    for (int i = 0; i < 5 && answered.load() < 0; ++i) {
        const auto start = Clock::now();
        checkATable();
        longest = std::max(longest, msSince(start));
    }
    EXPECT_LT(longest, 200) << "the window's table check waited behind the worker's change mark";
    EXPECT_LT(answered.load(), 0) << "the worker did not wait for the other program";
    letGo();
    worker.join();
    StatementsOf::stop();
    EXPECT_EQ(answered.load(), 1) << "the worker's look answers once the other program lets go";
}

// A worker runs statements back to back (a sync, a search's look-ups); every read the window makes
// meanwhile answers.
TEST_F(WindowThreadBesideWorkers, WindowReadsAnswerBesideAWorkerRunningStatementsBackToBack)
{
    cSQLiteDbBase::setWindowThread();
    std::atomic<bool> stop {false};
    std::atomic<int> workerStatements {0};
    std::thread worker([&] {
        cSQLiteDbBase db;
        ASSERT_TRUE(db.open(db.databasePath()));
        for (int i = 0; !stop.load(); ++i) {
            cSQLRows rows;
            if (i % 20 == 0)
                db.runInTransaction(
                    [&] { return db.exec("UPDATE VerseHighlights SET forecolor = ? WHERE recid = 1", {i}); });
            else
                db.exec("SELECT COUNT(*) FROM VerseHighlights WHERE backcolor = 2", {}, &rows);
            ++workerStatements;
        }
        db.close();
    });
    // The window's spell of not waiting after a failed wait (an earlier test's) is over.
    while (!cSQLiteDbBase::databaseAnswers())
        std::this_thread::yield();
    while (workerStatements.load() < 50)
        std::this_thread::yield();
    const std::uint64_t failuresBefore = cSQLiteDbBase::lockFailures();
    int failed = 0;
    for (int i = 0; i < 100; ++i) {
        cSQLRows rows;
        if (!m_raw.exec("SELECT backcolor FROM VerseHighlights WHERE recid = ?", {i + 1}, &rows) || rows.size() != 1)
            ++failed;
        std::uint16_t fore = 0, back = 0;
        if (!m_doc->getHighlight(cBibleRef(makeBibleKey(1, 1 + (i + 1) / 50, (i + 1) % 50 + 1)), fore, back) ||
            back != 2)
            ++failed;
    }
    stop = true;
    worker.join();
    EXPECT_EQ(failed, 0) << "window reads failed beside the worker";
    EXPECT_EQ(cSQLiteDbBase::lockFailures(), failuresBefore) << "the worker was taken for another program";
    EXPECT_GT(workerStatements.load(), 50);
}

// Once another program lets go, the window's reads answer again beside a worker of the reader's
// that runs statements: the window gave up on the other program's lock a moment ago, but a worker
// holding the statement lock while it runs is not that program.
TEST_F(WindowThreadBesideWorkers, AfterAnotherProgramLetsGoTheWindowReadsAnswerBesideAWorker)
{
    cSQLiteDbBase::setWindowThread();
    holdFromAnotherProgram();
    {
        cSQLRows rows;
        ASSERT_FALSE(m_raw.exec("SELECT backcolor FROM VerseHighlights WHERE recid = 1", {}, &rows));
    }
    letGo();
    std::atomic<bool> stop {false};
    std::atomic<int> workerStatements {0};
    std::thread worker([&] {
        cSQLiteDbBase db;
        ASSERT_TRUE(db.open(db.databasePath()));
        while (!stop.load()) {
            cSQLRows rows;
            db.exec("SELECT COUNT(*) FROM VerseHighlights WHERE backcolor = 2", {}, &rows);
            ++workerStatements;
        }
        db.close();
    });
    while (workerStatements.load() < 5)
        std::this_thread::yield();
    const std::uint64_t failuresBefore = cSQLiteDbBase::lockFailures();
    int failed = 0;
    for (int i = 0; i < 100; ++i) {
        cSQLRows rows;
        if (!m_raw.exec("SELECT backcolor FROM VerseHighlights WHERE recid = ?", {i + 1}, &rows) || rows.size() != 1)
            ++failed;
    }
    stop = true;
    worker.join();
    EXPECT_EQ(failed, 0) << "window reads failed beside the worker after the other program let go";
    EXPECT_EQ(cSQLiteDbBase::lockFailures(), failuresBefore) << "the worker was taken for another program";
}

// The window thread's reads come in bursts, and a worker leaves the lock to a burst for a moment; a
// window thread that reads without pause still never keeps a worker out for good.
TEST_F(WindowThreadBesideWorkers, AWorkerGoesOnBesideAWindowThreadThatReadsWithoutPause)
{
    cSQLiteDbBase::setWindowThread();
    while (!cSQLiteDbBase::databaseAnswers())
        std::this_thread::yield();
    std::atomic<int> workerStatements {0};
    std::atomic<bool> started {false};
    std::thread worker([&] {
        cSQLiteDbBase db;
        ASSERT_TRUE(db.open(db.databasePath()));
        started = true;
        for (int i = 0; i < 40; ++i) {
            cSQLRows rows;
            if (db.exec("SELECT COUNT(*) FROM VerseHighlights WHERE backcolor = 2", {}, &rows))
                ++workerStatements;
        }
        db.close();
    });
    while (!started.load())
        std::this_thread::yield();
    const auto start = Clock::now();
    int failed = 0;
    while (workerStatements.load() < 40 && msSince(start) < 60000) {
        cSQLRows rows;
        if (!m_raw.exec("SELECT backcolor FROM VerseHighlights WHERE recid = 1", {}, &rows) || rows.size() != 1)
            ++failed;
    }
    const int done = workerStatements.load();
    worker.join();
    EXPECT_EQ(done, 40) << "the worker was kept out by the window's reads";
    EXPECT_EQ(failed, 0) << "window reads failed beside the worker";
}

// A worker's request keeps the store thread for longer than the window waits for a read (a long
// commit). The window's read is refused as before, but a write the user makes waits for the worker and
// is written. Behind a worker that waits for another program's lock the write is refused at once.
TEST_F(WindowThreadBesideWorkers, AWindowWriteWaitsForAWorkerThatRunsButNotForAnotherProgram)
{
    cSQLiteDbBase::setWindowThread();
    while (!cSQLiteDbBase::databaseAnswers())
        std::this_thread::yield();
    const auto insertOnWindow = [&](int verse) {
        return m_raw.writeInTransaction([&] {
            return m_raw.execWrite("INSERT INTO VerseHighlights (bcv, forecolor, backcolor, serverid, deleted) "
                                   "VALUES (?, 0, 5, 0, 0)",
                {std::int64_t((19 << 16) | (23 << 8) | verse)}, false);
        });
    };
    std::atomic<bool> holding {false};
    std::atomic<bool> letGoNow {false};
    const auto holdTheLock = [&](bool waitForAnotherProgram) {
        return std::thread([&, waitForAnotherProgram] {
            // One request of the worker's that keeps the store thread.
            cSQLiteDbBase::withHandle([&](sqlite3*) {
                holding = true;
                if (waitForAnotherProgram) {
                    cSQLRows rows;
                    m_raw.exec("SELECT COUNT(*) FROM VerseHighlights", {}, &rows);  // waits inside SQLite
                } else {
                    while (!letGoNow.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        });
    };

    std::thread running = holdTheLock(false);
    while (!holding.load())
        std::this_thread::yield();
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        letGoNow = true;
    });
    cSQLRows rows;
    EXPECT_FALSE(m_raw.exec("SELECT COUNT(*) FROM VerseHighlights", {}, &rows)) << "a read waited past its bound";
    const WriteAnswer written = insertOnWindow(1);
    release.join();
    running.join();
    EXPECT_TRUE(written.isWritten()) << "the write behind a running worker was refused";

    holding = false;
    holdFromAnotherProgram();
    std::thread waiting = holdTheLock(true);
    while (!holding.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker's statement is inside SQLite
    const auto start = Clock::now();
    const WriteAnswer refused = insertOnWindow(2);
    const long long waited = msSince(start);
    letGo();
    waiting.join();
    EXPECT_EQ(refused, WriteAnswer::anotherProgramHoldsIt(SQLITE_BUSY));
    EXPECT_LT(waited, 500) << "the write waited behind a worker that waits for another program";
    const std::string count =
        "SELECT COUNT(*) FROM VerseHighlights WHERE bcv = " + std::to_string((19 << 16) | (23 << 8));
    EXPECT_EQ(query((count + " + 1").c_str()).at(0).at(0), cLString8("1"));
    EXPECT_EQ(query((count + " + 2").c_str()).at(0).at(0), cLString8("0"));
}

// The rule is code: a thread that holds a store's own lock and starts a statement that can wait for
// another program's lock stops, naming the lock; so does a thread that asks for the connection's
// handle outside the store thread. The window's own statements wait a moment only and may run under a
// store's lock.
TEST(UserDataLockRules, AStatementThatCanWaitUnderAStoreLockStopsTheProgram)
{
    if (!cUserDataLockHeld::checked())
        GTEST_SKIP() << "the rules are checked in debug and test builds";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char folder[] = "/tmp/qs-lockrules-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    cSQLiteDbBase::setEngineDataFolder(cLString16(folder));
    cSQLiteDbBase db;
    ASSERT_TRUE(db.open(db.databasePath()));
    ASSERT_TRUE(db.exec("CREATE TABLE T (x INTEGER)"));
    EXPECT_DEATH(
        {
            const cUserDataLockHeld held("a test store's cache");
            db.exec("SELECT x FROM T");
        },
        "holding the user-data lock \"a test store's cache\" starts a statement that can wait.*SELECT x FROM T");
    EXPECT_DEATH(
        {
            const cUserDataLockHeld held("a test store's cache");
            db.runInTransaction([&] { return db.exec("INSERT INTO T VALUES (1)"); });
        },
        "holding the user-data lock \"a test store's cache\" starts a statement that can wait");
    EXPECT_DEATH(
        {
            const cUserDataLockHeld held("a test store's cache");
            cSQLiteChangeMark mark;
            cSQLiteDbBase::changeMark(mark);
        },
        "PRAGMA data_version");
    EXPECT_DEATH(
        {
            cSQLiteDbBase::setWindowThread();
            sqlite3_exec(cSQLiteDbBase::connectionHandle(), "SELECT x FROM T", nullptr, nullptr, nullptr);
        },
        "handle is asked for outside the store thread");
    // Let go first, then the statement: nothing stops.
    {
        const cUserDataLockHeld held("a test store's cache");
    }
    EXPECT_TRUE(db.exec("SELECT x FROM T"));
    cSQLiteDbBase::setWindowThread();
    {
        const cUserDataLockHeld held("a test store's cache");
        EXPECT_TRUE(db.exec("SELECT x FROM T"));
    }
    cSQLiteDbBase::setWindowThread(std::thread::id());
    db.close();
    std::system((std::string("rm -rf '") + folder + "'").c_str());
}

}  // namespace
