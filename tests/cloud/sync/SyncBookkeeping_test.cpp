// The run's own bookkeeping (the watermark kept at a type's start, the sync-history row at its end,
// the synced-to customer at the log-in), written on the engine's worker: a write that fails, for
// another program's lock or the disk, ends the run or not as it always has and loses nothing, and a
// quit while one is written neither hangs nor loses.
#include "SyncHarness.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "cloud/sync/SyncMessages.h"

using namespace sync_test;
using C = qs::cloud::SyncCommand;

namespace {

struct Bookkeeping {
    const char* name;
    // The statement that writes it, and a part of it that names the type when it has one.
    const char* sql;
    const char* of;
    // The run ends with the type's store error (else it goes on and says nothing).
    bool endsTheRun;
};

const Bookkeeping kBookkeeping[] = {
    {"the watermark kept", "INSERT OR IGNORE INTO SyncReceivedMarks", "FROM BibleNotes", true},
    {"the sync-history row", "INSERT INTO SyncHistory", "", false},
    {"the synced-to customer", "DELETE FROM SyncCustomerID", "", false},
};

// The stand-in's account under a customer number this process has not stored yet (the number is
// kept in memory once stored, and a log-in with the same number writes nothing).
Account freshAccount()
{
    static int next = 30000;
    Account account;
    account.number = ++next;
    return account;
}

bool isWrite(const Bookkeeping& b, const char* sql)
{
    return std::strncmp(sql, b.sql, std::strlen(b.sql)) == 0 && std::strstr(sql, b.of) != nullptr;
}

// Edits on both readers, then both synced clean (a, b, a): both hold every edit and nothing is unsynced.
void expectNothingLost(standin_test::Server& server, Reader& a, Reader& b, std::size_t notes)
{
    for (Reader* r : {&a, &b, &a}) {
        const RecordingDelegate clean = r->sync(server.syncPort());
        EXPECT_TRUE(clean.errors.isEmpty()) << clean.errors.join('\n').toStdString();
    }
    EXPECT_EQ(a.unsynced(), 0);
    EXPECT_EQ(b.unsynced(), 0);
    const Dump da = a.dump();
    EXPECT_EQ(da, b.dump());
    EXPECT_EQ(da.at("BibleNotes").size(), notes);
}

}  // namespace

TEST(SyncBookkeeping, AFailedWriteOnTheWorkerThreadEndsTheRunAsEverAndLosesNothing)
{
    const int codes[] = {SQLITE_BUSY, SQLITE_IOERR, SQLITE_FULL};
    for (const Bookkeeping& b : kBookkeeping) {
        for (const int code : codes) {
            SCOPED_TRACE(std::string(b.name) + ", SQLite code " + std::to_string(code));
            standin_test::Server server;
            ASSERT_TRUE(server.running());
            // An account number not stored before in this process: the log-in writes it.
            const Account account = freshAccount();
            Reader a(QStringLiteral("device-a"), account);
            Reader other(QStringLiteral("device-b"), account);
            for (int i = 0; i < 300; ++i)
                a.edit(C::BibleNotes,
                    {"19", nthVerse(19, i).first, nthVerse(19, i).second, QStringLiteral("note %1").arg(i)});
            other.edit(C::BibleNotes, {"3", "4", "5", QStringLiteral("from b")});

            std::atomic<int> failed {0};
            cSQLiteDbBase::setStatementFaultForTests([&](const char* sql) {
                if (!isWrite(b, sql))
                    return SQLITE_OK;
                ++failed;
                return code;
            });
            const RecordingDelegate run = a.sync(server.syncPort());
            cSQLiteDbBase::setStatementFaultForTests(nullptr);
            EXPECT_GT(failed.load(), 0) << "the write was never made";
            EXPECT_EQ(run.commFinished, run.commStarted);
            if (b.endsTheRun) {
                const QString error = code == SQLITE_FULL
                    ? QStringLiteral("Cloud Sync could not save your Bible notes: the disk is full. Free some space on "
                                     "it, then sync again.")
                    : qs::cloud::storeErrorOf(C::BibleNotes);
                EXPECT_EQ(run.errors, QStringList {error});
                EXPECT_EQ(a.unsynced(), 300) << "the run went on past the watermark it could not keep";
            } else {
                EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join('\n').toStdString();
                EXPECT_EQ(a.unsynced(), 0);
            }
            expectNothingLost(server, a, other, 301);
        }
    }
}

TEST(SyncBookkeeping, AQuitWhileTheWorkerThreadWritesNeitherHangsNorLoses)
{
    for (const Bookkeeping& b : kBookkeeping) {
        SCOPED_TRACE(b.name);
        standin_test::Server server;
        ASSERT_TRUE(server.running());
        const Account account = freshAccount();
        Reader a(QStringLiteral("device-a"), account);
        Reader other(QStringLiteral("device-b"), account);
        for (int i = 0; i < 40; ++i)
            a.edit(
                C::BibleNotes, {"21", nthVerse(21, i).first, nthVerse(21, i).second, QStringLiteral("quit %1").arg(i)});
        other.edit(C::BibleNotes, {"19", "9", "10", QStringLiteral("from b")});
        a.activate();

        // The write is slow on the worker: the quit comes while it runs.
        const std::thread::id window = std::this_thread::get_id();
        std::atomic<bool> writing {false};
        cSQLiteDbBase::setLockFaultForTests([&](const char* sql) {
            if (std::this_thread::get_id() != window && isWrite(b, sql)) {
                writing = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            return false;
        });
        QElapsedTimer quit;
        {
            RecordingDelegate delegate;
            delegate.account = account;
            delegate.device = QStringLiteral("device-a");
            SyncManager engine;
            engine.setServer(QStringLiteral("127.0.0.1"), server.syncPort());
            engine.setDelegate(&delegate);
            engine.syncAll(true);
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 20000 && !writing && engine.goal() != SyncManager::Idle)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            ASSERT_TRUE(writing.load()) << "the write was never made";
            quit.start();
        }
        EXPECT_LT(quit.elapsed(), 5000) << "the quit waited too long for the worker";
        cSQLiteDbBase::setLockFaultForTests(nullptr);
        expectNothingLost(server, a, other, 41);
    }
}

// A watermark that could not be read is no watermark of 0: the run ends with the type's store error,
// uploads nothing and receives nothing (no catch-up by the last sync time either). Each read
// of it fails in turn (the stored mark; the highest stored server id of a database with none yet),
// for another program's lock, the disk and a damaged file; the runs after it lose nothing.
TEST(SyncBookkeeping, AWatermarkThatCouldNotBeReadEndsTheRunAndLosesNothing)
{
    struct Read {
        const char* name;
        const char* sql;
        bool syncedBefore;  // the mark is stored by an earlier clean run
    };
    const Read reads[] = {
        {"the stored mark", "SELECT received FROM SyncReceivedMarks", true},
        {"the highest stored server id", "SELECT COUNT(*), MAX(serverid) FROM", false},
    };
    QStringList storeErrors;
    for (qint64 noun = C::BibleBookmarks; noun <= C::HighlightColorNames; ++noun)
        storeErrors << qs::cloud::storeErrorOf(noun);
    const int codes[] = {SQLITE_BUSY, SQLITE_IOERR, SQLITE_CORRUPT};
    for (const Read& read : reads) {
        for (const int code : codes) {
            SCOPED_TRACE(std::string(read.name) + ", SQLite code " + std::to_string(code));
            standin_test::Server server;
            ASSERT_TRUE(server.running());
            const Account account = freshAccount();
            Reader a(QStringLiteral("device-a"), account);
            Reader other(QStringLiteral("device-b"), account);
            std::size_t notes = 0;
            if (read.syncedBefore) {
                a.edit(C::BibleNotes, {"1", "1", "1", QStringLiteral("first")});
                ++notes;
                ASSERT_TRUE(a.sync(server.syncPort()).errors.isEmpty());
            }
            for (int i = 0; i < 60; ++i)
                a.edit(C::BibleNotes,
                    {"19", nthVerse(19, i).first, nthVerse(19, i).second, QStringLiteral("note %1").arg(i)});
            notes += 60;
            other.edit(C::BibleNotes, {"3", "4", "5", QStringLiteral("from b")});
            ++notes;
            ASSERT_TRUE(other.sync(server.syncPort()).errors.isEmpty());
            const Dump before = a.dump();

            std::atomic<int> failed {0};
            cSQLiteDbBase::setStatementFaultForTests([&](const char* sql) {
                if (std::strncmp(sql, read.sql, std::strlen(read.sql)) != 0)
                    return SQLITE_OK;
                ++failed;
                return code;
            });
            const RecordingDelegate run = a.sync(server.syncPort());
            cSQLiteDbBase::setStatementFaultForTests(nullptr);
            EXPECT_GT(failed.load(), 0) << "the read was never made";
            EXPECT_EQ(run.commFinished, run.commStarted);
            ASSERT_EQ(run.errors.size(), 1) << run.errors.join('\n').toStdString();
            EXPECT_TRUE(storeErrors.contains(run.errors.front())) << run.errors.front().toStdString();
            EXPECT_EQ(a.unsynced(), 60) << "the run uploaded past the mark it could not read";
            EXPECT_EQ(a.dump(), before) << "the run received past the mark it could not read";
            expectNothingLost(server, a, other, notes);
        }
    }
}
