// Every statement on the user-data connection runs on the store thread, whichever thread asked: the
// window thread, workers reading and writing at once, a transaction held across calls, a change mark.
#include "userdata/cSQLiteDbBase.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/userdata/UserDataTestSupport.h"
#include "userdata/cBibleNoteStg.h"
#include "userdata/cVerseHighlightStg.h"

namespace {

using namespace qs::userdata::testsupport;

// The threads SQLite saw statements start on (sqlite3_trace_v2), and how many.
struct StatementThreads {
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> statements {0};
    static int seen(unsigned, void* self, void*, void*)
    {
        auto* watch = static_cast<StatementThreads*>(self);
        const std::lock_guard<std::mutex> guard(watch->lock);
        watch->threads.insert(std::this_thread::get_id());
        ++watch->statements;
        return 0;
    }
};

// How long a request not of the window's waits for another program's lock.
constexpr std::int64_t kWaitForOthersMs = 5000;

class StoreThreadTest : public UserDataTest {
protected:
    StoreThreadTest() : UserDataTest("storethread") { }
};

TEST_F(StoreThreadTest, EveryStatementRunsOnTheStoreThreadWhicheverThreadAsks)
{
    cVerseHighlightStg highlights;
    ASSERT_TRUE(highlights.openOrCreate(highlights.databasePath(), false));
    cBibleNoteStg notes;
    ASSERT_TRUE(notes.openOrCreate(notes.databasePath(), false));
    StatementThreads watch;
    std::thread::id storeThread;
    cSQLiteDbBase::withHandle([&](sqlite3* handle) {
        storeThread = std::this_thread::get_id();
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementThreads::seen, &watch);
    });
    ASSERT_NE(storeThread, std::this_thread::get_id());
    cSQLiteDbBase::setWindowThread();

    // Workers write highlights and notes and read them back while the window reads and one worker
    // holds a transaction across its calls.
    std::atomic<int> failed {0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            cVerseHighlightStg mine;
            if (!mine.openOrCreate(mine.databasePath(), false)) {
                ++failed;
                return;
            }
            for (int i = 0; i < 20; ++i) {
                cVerseHighlightRecord record;
                record.bcv = (1u << 16) | (std::uint32_t(1 + w) << 8) | std::uint32_t(1 + i);
                record.backcolor = 2;
                if (!mine.storeHighlight(record, false, false).isWritten())
                    ++failed;
                std::unique_ptr<cVerseHighlightRecord> back;
                if (!mine.findHighlightByVerse(record.bcv, false, back) || !back)
                    ++failed;
            }
            mine.close();
        });
    }
    workers.emplace_back([&] {
        cSQLiteDbBase held;
        if (!held.open(held.databasePath()) || !held.beginHeldTransaction()) {
            ++failed;
            return;
        }
        for (int i = 0; i < 10; ++i) {
            if (!held.exec("INSERT INTO VerseHighlights (bcv, forecolor, backcolor, serverid, deleted) VALUES (?, 0, "
                           "4, 0, 0)",
                    {std::int64_t((2 << 16) | (1 << 8) | (i + 1))}))
                ++failed;
        }
        if (!held.commitHeldTransaction())
            ++failed;
        held.close();
    });
    for (int i = 0; i < 50; ++i) {
        cSQLiteChangeMark mark;
        cSQLiteDbBase::changeMark(mark);
        std::unique_ptr<cVerseHighlightRecord> found;
        highlights.findHighlightByVerse((1u << 16) | (1u << 8) | 1u, false, found);
    }
    cBibleNote note;
    note.booknum = 43;
    note.chapter = 3;
    note.verse = 16;
    note.note = cLString16("<p>alpha</p>");
    // A write of the window's may be refused behind a long request, never run elsewhere.
    for (int tries = 0; tries < 100 && !notes.storeBibleNote(note, false, false, false).isWritten(); ++tries) { }
    for (std::thread& worker : workers)
        worker.join();
    cSQLiteDbBase::setWindowThread(std::thread::id());
    cSQLiteDbBase::withHandle([](sqlite3* handle) { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });

    EXPECT_EQ(failed.load(), 0);
    EXPECT_GE(watch.statements.load(), 3 * 20 * 2 + 10);
    EXPECT_EQ(watch.threads, (std::set<std::thread::id> {storeThread}))
        << "statements ran on " << watch.threads.size() << " threads";
    cSQLRows rows;
    openRaw(false);
    ASSERT_TRUE(m_raw.exec("SELECT COUNT(*) FROM VerseHighlights", {}, &rows));
    EXPECT_EQ(text(rows.at(0).at(0)), "70");
    notes.close();
    highlights.close();
}

TEST_F(StoreThreadTest, RequestsBehindAnotherProgramsLockWaitFromTheirAskingAndALookGoesFirst)
{
    cVerseHighlightStg highlights;
    ASSERT_TRUE(highlights.openOrCreate(highlights.databasePath(), false));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(text(highlights.databasePath()).c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Three workers read at once: each may wait five seconds for the lock from its asking, so the
    // three end together, not one after another.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::atomic<int> found {0};
    std::atomic<std::int64_t> lastEndMs {0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            std::unique_ptr<cVerseHighlightRecord> back;
            if (highlights.findHighlightByVerse((1u << 16) | (1u << 8) | 1u, false, back))
                ++found;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            std::int64_t last = lastEndMs.load();
            while (ms > last && !lastEndMs.compare_exchange_weak(last, ms)) { }
        });
    }
    // A look posted behind them runs between their tries and answers long before they give up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::atomic<std::int64_t> lookedMs {-1};
    std::atomic<bool> lookRead {true};
    cSQLiteDbBase::postLook([&] {
        cSQLiteChangeMark mark;
        lookRead = cSQLiteDbBase::changeMark(mark, true);
        lookedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    });
    for (std::thread& worker : workers)
        worker.join();
    const std::int64_t lookedBy = lookedMs.load();
    // The look has run before what it names goes out of scope.
    for (int i = 0; i < 2000 && lookedMs.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_EQ(found.load(), 0);
    EXPECT_GE(lastEndMs.load(), kWaitForOthersMs);
    EXPECT_LT(lastEndMs.load(), 2 * kWaitForOthersMs) << "the readers waited one after another";
    EXPECT_FALSE(lookRead.load());
    EXPECT_GE(lookedBy, 0) << "the look waited behind the readers";
    EXPECT_LT(lookedMs.load(), kWaitForOthersMs) << "the look waited behind the readers";
    highlights.close();
}

}  // namespace
