// The sync engine's store work as jobs of the store thread: the window thread reads beside it and sees
// whole batches only, a write of the user's goes between two parts of a batch, and a quit in the middle
// of a batch undoes that batch whole, so that it comes again and is stored once.
#include "SyncHarness.h"

#include <QJsonDocument>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "userdata/cSQLiteDbBase.h"
#include "userdata/cVerseHighlightStg.h"

using namespace sync_test;
using C = qs::cloud::SyncCommand;

namespace {

constexpr qint64 kFirstServerId = 1000;  // stallAfterNotesScript's first record

// The server ids of the Bible notes stored and the notes' watermark, read in one request (so no batch
// commits between the two reads). False when the database could not be read.
bool readNotes(std::vector<qint64>& serverIds, qint64& watermark)
{
    cSQLiteDbBase db;
    if (!db.open(db.databasePath()))
        return false;
    cSQLRows ids;
    cSQLRows mark;
    bool ok = false;
    cSQLiteDbBase::withHandle([&](sqlite3*) {
        ok = db.exec("SELECT serverid FROM BibleNotes ORDER BY serverid", {}, &ids) &&
            db.exec("SELECT received FROM SyncReceivedMarks WHERE noun = ?", {static_cast<std::int64_t>(C::BibleNotes)},
                &mark);
    });
    db.close();
    if (!ok)
        return false;
    serverIds.clear();
    for (const cSQLRow& row : ids)
        serverIds.push_back(std::atoll(row.at(0).chars()));
    watermark = mark.empty() ? -1 : std::atoll(mark.front().at(0).chars());
    return true;
}

// Whole batches only: the notes stored are exactly the server's first ones up to the watermark, each
// once.
void expectWholeBatches(const std::vector<qint64>& serverIds, qint64 watermark)
{
    for (std::size_t i = 0; i < serverIds.size(); ++i)
        ASSERT_EQ(serverIds[i], kFirstServerId + qint64(i)) << "a note missing or stored twice";
    if (serverIds.empty())
        EXPECT_LT(watermark, kFirstServerId);
    else
        EXPECT_EQ(watermark, serverIds.back()) << "the watermark and the batch were not stored together";
}

void postStallScript(const standin_test::Server& server, int records)
{
    ASSERT_EQ(server
                  .post(QStringLiteral("/_control/script"),
                      QJsonDocument(stallAfterNotesScript(records)).toJson(QJsonDocument::Compact))
                  .status,
        200);
}

// The engine of a second device, syncing its Bible notes with the stand-in.
void startNotesSync(SyncManager& engine, RecordingDelegate& delegate, const standin_test::Server& server)
{
    delegate.device = QStringLiteral("device-b");
    engine.setServer(QStringLiteral("127.0.0.1"), server.syncPort());
    engine.setDelegate(&delegate);
    engine.syncRecordType(C::BibleNotes, true);
    engine.conditionallyStartSync(true);
}

// Runs the window thread's loop until the sync is inside a batch, 20 s at most.
bool waitUntilInBatch(const QElapsedTimer& clock, const std::atomic<bool>& inBatch)
{
    while (clock.elapsed() < 20000 && !inBatch)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return inBatch;
}

// Bible notes inserted by the sync's jobs, counted as they start (the window inserts none).
std::function<bool(const char*)> countSyncInserts(
    std::atomic<int>& inserts, int slowFrom, std::atomic<bool>& slowReached, int slowMs)
{
    return [&inserts, slowFrom, &slowReached, slowMs](const char* sql) {
        if (std::strncmp(sql, "INSERT INTO BibleNotes", 22) == 0 && ++inserts >= slowFrom) {
            slowReached = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
        }
        return false;
    };
}

TEST(SyncStoreJobs, AQuitInTheMiddleOfABatchOnTheStoreThreadUndoesItWholeAndItComesAgainOnce)
{
    standin_test::Server server;
    ASSERT_TRUE(server.running());
    Reader b(QStringLiteral("device-b"));
    const int records = 1000;
    postStallScript(server, records);
    b.activate();
    std::atomic<int> inserts {0};
    std::atomic<bool> inBatch {false};
    // The sync slows down from the 300th record on, so the quit comes while a batch is applied.
    cSQLiteDbBase::setLockFaultForTests(countSyncInserts(inserts, 300, inBatch, 20));
    {
        RecordingDelegate delegate;
        SyncManager engine;
        startNotesSync(engine, delegate, server);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(waitUntilInBatch(clock, inBatch));
        ASSERT_EQ(engine.goal(), SyncManager::Syncing);
        // The quit: the engine goes while its job is inside the batch.
    }
    cSQLiteDbBase::setLockFaultForTests(nullptr);
    std::vector<qint64> stored;
    qint64 watermark = -1;
    ASSERT_TRUE(readNotes(stored, watermark));
    EXPECT_LT(stored.size(), 300u) << "the batch the quit met was stored in part or whole";
    expectWholeBatches(stored, watermark);

    // The same records again: every one is stored, once (all but the last, which waits for its next line).
    postStallScript(server, records);
    RecordingDelegate delegate;
    SyncManager engine;
    startNotesSync(engine, delegate, server);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && engine.goal() == SyncManager::Syncing &&
        localRecids(C::BibleNotes).size() < size_t(records - 1))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(readNotes(stored, watermark));
    EXPECT_EQ(stored.size(), size_t(records - 1));
    expectWholeBatches(stored, watermark);
    EXPECT_TRUE(delegate.errors.isEmpty()) << delegate.errors.join('\n').toStdString();
}

// The window thread keeps turning and reading while the store thread applies the batches of a sync
// down: its reads answer between the batches (and between two parts of one) and see each part whole
// or not at all.
TEST(SyncStoreJobs, TheWindowThreadReadsWholeBatchesWhileTheStoreThreadAppliesThem)
{
    standin_test::Server server;
    ASSERT_TRUE(server.running());
    Reader b(QStringLiteral("device-b"));
    const int records = 1000;  // the script's places stay within the books it names
    postStallScript(server, records);
    b.activate();
    cSQLiteDbBase::setWindowThread();
    std::atomic<int> inserts {0};
    std::atomic<bool> slowed {false};
    // Every record slow from the 150th on: the batches take longer than frames.
    cSQLiteDbBase::setLockFaultForTests(countSyncInserts(inserts, 150, slowed, 1));
    RecordingDelegate delegate;
    int answered = 0;
    int answeredMidway = 0;
    {
        SyncManager engine;
        startNotesSync(engine, delegate, server);
        QElapsedTimer clock;
        clock.start();
        std::size_t last = 0;
        while (clock.elapsed() < 60000 && engine.goal() == SyncManager::Syncing && last < size_t(records - 1)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            std::vector<qint64> stored;
            qint64 watermark = -1;
            if (!readNotes(stored, watermark))
                continue;  // behind a commit longer than the window waits: read again next turn
            ++answered;
            expectWholeBatches(stored, watermark);
            if (::testing::Test::HasFailure())
                break;
            if (slowed && !stored.empty() && stored.size() < size_t(records - 1))
                ++answeredMidway;
            last = stored.size();
        }
        EXPECT_EQ(last, size_t(records - 1));
    }
    cSQLiteDbBase::setLockFaultForTests(nullptr);
    cSQLiteDbBase::setWindowThread(std::thread::id());
    EXPECT_GT(answered, 0);
    EXPECT_GT(answeredMidway, 0) << "no read answered while the batches were being applied";
    EXPECT_TRUE(delegate.errors.isEmpty()) << delegate.errors.join('\n').toStdString();
}

// A highlight the user adds while the store thread applies a batch that takes longer than the window
// thread waits for a read is written, not refused as if another program held the file: the sync stores
// what it has applied and lets the write go first, and the rest of the batch follows.
TEST(SyncStoreJobs, AHighlightAddedWhileALongBatchIsAppliedIsWrittenNotRefused)
{
    standin_test::Server server;
    ASSERT_TRUE(server.running());
    Reader b(QStringLiteral("device-b"));
    const int records = 1000;
    postStallScript(server, records);
    b.activate();
    cSQLiteDbBase::setWindowThread();
    cVerseHighlightStg highlights;
    ASSERT_TRUE(highlights.openOrCreate(highlights.databasePath(), false));
    std::atomic<int> inserts {0};
    std::atomic<bool> inBatch {false};
    // 10 ms a record: a batch of 256 would keep the store thread for seconds.
    cSQLiteDbBase::setLockFaultForTests(countSyncInserts(inserts, 5, inBatch, 10));
    RecordingDelegate delegate;
    const std::uint64_t failuresBefore = cSQLiteDbBase::lockFailures();
    cVerseHighlightRecord added;
    added.bcv = (19u << 16) | (23u << 8) | 1u;  // Psalm 23:1
    added.backcolor = 3;
    WriteAnswer answer = WriteAnswer::failed(SQLITE_ERROR);
    int insertsBeforeWrite = 0;
    std::uint64_t failuresAfterWrite = 0;
    {
        SyncManager engine;
        startNotesSync(engine, delegate, server);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(waitUntilInBatch(clock, inBatch));
        insertsBeforeWrite = inserts;
        answer = highlights.storeHighlight(added, false, false);
        failuresAfterWrite = cSQLiteDbBase::lockFailures();
        // The window thread's reads may fail behind a batch: it reads again at its next turn.
        std::vector<qint64> notes;
        qint64 watermark = -1;
        while (clock.elapsed() < 60000 && engine.goal() == SyncManager::Syncing &&
            !(readNotes(notes, watermark) && notes.size() == size_t(records - 1)))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    cSQLiteDbBase::setLockFaultForTests(nullptr);
    EXPECT_TRUE(answer.isWritten()) << "the highlight was refused behind the sync's batch";
    EXPECT_EQ(failuresAfterWrite, failuresBefore);
    EXPECT_LT(insertsBeforeWrite, 256) << "the write came after the first batch, not during it";
    std::unique_ptr<cVerseHighlightRecord> stored;
    ASSERT_TRUE(highlights.findHighlightByVerse(added.bcv, false, stored));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->backcolor, 3);
    highlights.close();
    cSQLiteDbBase::setWindowThread(std::thread::id());
    // The batch the write cut in two is stored whole, with the rest.
    std::vector<qint64> notes;
    qint64 watermark = -1;
    ASSERT_TRUE(readNotes(notes, watermark));
    EXPECT_EQ(notes.size(), size_t(records - 1));
    expectWholeBatches(notes, watermark);
    EXPECT_TRUE(delegate.errors.isEmpty()) << delegate.errors.join('\n').toStdString();
}

}  // namespace
