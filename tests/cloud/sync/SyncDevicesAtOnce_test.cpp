// Two devices of one account edit notes, highlights and bookmarks (with renamed and deleted
// categories) and sync at about the same time through the stand-in, whose answers to one of them are
// held back; each device is a process of its own running the real sync engine. In most rounds a read
// of a device's watermark fails during its sync (that run may end with the type's store error, and
// nothing else). Against a plain model of what was edited last: both devices end with the same live
// rows, those of the model; nothing skipped, nothing deleted comes back without a newer edit; a
// category a device renamed or deleted stays gone there. QS_SYNC_SEED replays a run.
#include "SyncHarness.h"

#include "cloud/sync/SyncMessages.h"
#include "userdata/cCategoryStg.h"

#include <atomic>
#include <cstring>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

using namespace sync_test;
using C = qs::cloud::SyncCommand;

namespace {

constexpr char kDirVariable[] = "QS_SYNC_DEVICE_DIR";
constexpr char kDeviceVariable[] = "QS_SYNC_DEVICE_ID";
constexpr char kPortVariable[] = "QS_SYNC_DEVICE_PORT";
// Which read of a watermark fails in the child's sync (1: the first); none when unset.
constexpr char kFailedMarkVariable[] = "QS_SYNC_DEVICE_FAILED_MARK";

// One device of the test: its own folder and device id. Its edits are made in this process while no
// sync of it runs; its syncs run in a child process (the user-data connection is one per process).
class Device {
public:
    explicit Device(QString id) : m_id(std::move(id)) { standin_test::ensureApplication(); }

    QString id() const { return m_id; }

    void activate() const
    {
        cLString16 folder;
        folder.assignFromUTF8(m_dir.path().toUtf8().constData());
        cSQLiteDbBase::setEngineDataFolder(folder);
    }

    // A user's edit of one record, stamped `stampMs`: what the stores write (serverid 0).
    bool edit(qint64 noun, const QStringList& wire, bool deleted, qint64 stampMs) const
    {
        activate();
        SyncLocalData data;
        if (!data.open())
            return false;
        QString error;
        const auto columns = data.columnsFromWire(noun, wire, &error);
        bool ok = columns.has_value();
        if (ok) {
            const QString stamp = SyncLocalData::colonTime(stampMs);
            if (const auto row = data.findByMatchKey(noun, *columns))
                ok = data.updateRow(noun, row->recid, *columns, stamp, 0, deleted);
            else
                ok = deleted || data.insertRow(noun, *columns, stamp, 0, false) != 0;
        }
        data.close();
        return ok;
    }

    // Whether the device holds the record live now.
    bool holdsLive(qint64 noun, const QStringList& wire) const
    {
        activate();
        SyncLocalData data;
        if (!data.open())
            return false;
        QString error;
        bool live = false;
        const auto columns = data.columnsFromWire(noun, wire, &error, false);
        if (columns) {
            if (const auto row = data.findByMatchKey(noun, *columns))
                live = !row->deleted;
        }
        data.close();
        return live;
    }

    // The category deleted as the bookmarks pane deletes one (its bookmarks first).
    void deleteCategory(const QString& name) const
    {
        activate();
        cCategoryStg categories;
        ASSERT_TRUE(categories.openOrCreate(cSQLiteDbBase().databasePath(), false));
        cLString16 wide;
        wide.assignFromUTF8(name.toUtf8().constData());
        cCategory category;
        if (categories.findCategoryByName(wide, category)) {
            EXPECT_TRUE(categories.markCategoryDeleted(category, false, false));
        }
        categories.close();
    }

    bool categoryLive(const QString& name) const
    {
        activate();
        cCategoryStg categories;
        if (!categories.openOrCreate(cSQLiteDbBase().databasePath(), false))
            return false;
        cLString16 wide;
        wide.assignFromUTF8(name.toUtf8().constData());
        cCategory category;
        const bool live = categories.findCategoryByName(wide, category);
        categories.close();
        return live;
    }

    // Live rows, with their times: what a user sees.
    std::set<std::string> liveRows() const
    {
        activate();
        std::set<std::string> out;
        SyncLocalData data;
        EXPECT_TRUE(data.open());
        for (qint64 noun : {C::BibleBookmarks, C::BibleHighlights, C::BibleNotes}) {
            for (qint64 recid : localRecids(noun)) {
                const auto row = data.readByRecid(noun, recid);
                if (!row || row->deleted)
                    continue;
                QString error;
                const auto wire = data.wireFields(noun, *row, &error);
                out.insert((qs::cloud::syncRecordType(noun)->nounWord + ' ' +
                    (wire ? wire->join('|') : QStringLiteral("?")) + ' ' + row->timestamp)
                               .toStdString());
            }
        }
        data.close();
        return out;
    }

    // A sync in a child process of this test program.
    // `failedMark`: the read of a watermark that fails (1: the first), 0 for none.
    QProcess* startSync(quint16 port, int failedMark = 0) const
    {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kDirVariable, m_dir.path());
        env.insert(kDeviceVariable, m_id);
        env.insert(kPortVariable, QString::number(port));
        env.remove(kFailedMarkVariable);
        if (failedMark > 0)
            env.insert(kFailedMarkVariable, QString::number(failedMark));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SyncDevicesAtOnce.OneDeviceSyncs"});
        return process;
    }

private:
    QString m_id;
    QTemporaryDir m_dir;
};

// Waits for a child sync; its output when it failed.
QString finish(QProcess* process)
{
    process->waitForFinished(60000);
    const QString out = QString::fromUtf8(process->readAll());
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return ok ? QString() : out;
}

struct ModelRecord {
    QStringList wire;
    bool deleted = false;
    qint64 stampMs = 0;
};

}  // namespace

// The child's part: one full sync of the device named by the environment; fails on any error.
TEST(SyncDevicesAtOnce, OneDeviceSyncs)
{
    if (qEnvironmentVariableIsEmpty(kDirVariable))
        GTEST_SKIP() << "run by RandomInterleavingsMatchAPlainModel";
    standin_test::ensureApplication();
    cLString16 folder;
    folder.assignFromUTF8(qgetenv(kDirVariable).constData());
    cSQLiteDbBase::setEngineDataFolder(folder);
    RecordingDelegate delegate;
    delegate.device = QString::fromUtf8(qgetenv(kDeviceVariable));
    // A read of a watermark (the stored mark, or the highest stored server id of a type with none
    // yet) that fails, as on a disk that fails a read.
    const int failedMark = qEnvironmentVariableIntValue(kFailedMarkVariable);
    std::atomic<int> markReads {0};
    if (failedMark > 0) {
        cSQLiteDbBase::setStatementFaultForTests([&markReads, failedMark](const char* sql) {
            const bool mark = std::strncmp(sql, "SELECT received FROM SyncReceivedMarks", 38) == 0 ||
                std::strncmp(sql, "SELECT COUNT(*), MAX(serverid) FROM", 35) == 0;
            return mark && ++markReads == failedMark ? SQLITE_IOERR : SQLITE_OK;
        });
    }
    {
        SyncManager engine;
        engine.setServer(
            QStringLiteral("127.0.0.1"), static_cast<quint16>(qEnvironmentVariableIntValue(kPortVariable)));
        engine.setDelegate(&delegate);
        engine.syncAll(true);
        Reader::waitIdle(engine, 50000);
    }
    cSQLiteDbBase::setStatementFaultForTests(nullptr);
    if (failedMark > 0 && markReads.load() >= failedMark) {
        // A mark that could not be read is never taken for none: the run ends with the store error of
        // a type, and says nothing else.
        QStringList storeErrors;
        for (qint64 noun : qs::cloud::syncAllOrder())
            storeErrors << qs::cloud::storeErrorOf(noun);
        ASSERT_EQ(delegate.errors.size(), 1)
            << "a watermark read failed and the run went on: " << delegate.errors.join('\n').toStdString();
        EXPECT_TRUE(storeErrors.contains(delegate.errors.front())) << delegate.errors.front().toStdString();
    } else {
        EXPECT_TRUE(delegate.errors.isEmpty()) << delegate.errors.join('\n').toStdString();
    }
}

TEST(SyncDevicesAtOnce, RandomInterleavingsMatchAPlainModel)
{
    standin_test::Server server;
    ASSERT_TRUE(server.running());
    const quint32 seed = qEnvironmentVariableIsSet("QS_SYNC_SEED")
        ? quint32(qEnvironmentVariableIntValue("QS_SYNC_SEED"))
        : QRandomGenerator::global()->generate();
    SCOPED_TRACE("QS_SYNC_SEED=" + std::to_string(seed));
    QRandomGenerator random(seed);
    Device devices[2] = {Device(QStringLiteral("device-x")), Device(QStringLiteral("device-y"))};

    // The model: the last edit of each record (keyed by type and match key) wins.
    std::map<std::string, std::pair<qint64, ModelRecord>> model;
    // Per device, the categories it deleted itself and has not used since (each device names its own).
    std::set<QString> deletedHere[2];
    qint64 clock = SyncLocalData::nowMs() - 3600 * 1000;
    const QStringList verses = {"19|100|1", "19|100|2", "45|8|28"};

    const auto act = [&](int d) {
        Device& device = devices[d];
        const QString tag = device.id().right(1).toUpper();
        const QStringList place = verses.at(int(random.bounded(verses.size()))).split('|');
        clock += 2000;  // edits a whole stamp apart: the later one wins everywhere
        const quint32 what = random.bounded(10u);
        if (what < 3) {
            const QStringList wire = place + QStringList {QStringLiteral("<p>%1 %2</p>").arg(tag).arg(clock)};
            const bool deleted = what == 2 && device.holdsLive(C::BibleNotes, wire);
            ASSERT_TRUE(device.edit(C::BibleNotes, wire, deleted, clock));
            model[("N " + place.join('|')).toStdString()] = {C::BibleNotes, {wire, deleted, clock}};
        } else if (what < 5) {
            const QStringList wire = place + QStringList {"0", QString::number(1 + random.bounded(8))};
            const bool deleted = what == 4 && device.holdsLive(C::BibleHighlights, wire);
            ASSERT_TRUE(device.edit(C::BibleHighlights, wire, deleted, clock));
            model[("H " + place.join('|')).toStdString()] = {C::BibleHighlights, {wire, deleted, clock}};
        } else if (what < 8) {
            // A bookmark added, or removed when there is one.
            const QString category = QStringLiteral("Shared %1").arg(tag);
            const QStringList wire = place + QStringList {category};
            const bool deleted = what == 7 && device.holdsLive(C::BibleBookmarks, wire);
            ASSERT_TRUE(device.edit(C::BibleBookmarks, wire, deleted, clock));
            model[("B " + wire.join('|')).toStdString()] = {C::BibleBookmarks, {wire, deleted, clock}};
            if (!deleted)
                deletedHere[d].erase(category);
        } else {
            // The category renamed (its bookmarks move to "Study", 8) or deleted with them (9).
            const QString category = QStringLiteral("Shared %1").arg(tag);
            if (!device.categoryLive(category))
                return;
            for (const QString& verse : verses) {
                const QStringList wire = verse.split('|') + QStringList {category};
                if (!device.holdsLive(C::BibleBookmarks, wire))
                    continue;
                if (what == 8) {
                    const QStringList moved = verse.split('|') + QStringList {QStringLiteral("Study %1").arg(tag)};
                    ASSERT_TRUE(device.edit(C::BibleBookmarks, moved, false, clock));
                    model[("B " + moved.join('|')).toStdString()] = {C::BibleBookmarks, {moved, false, clock}};
                }
                ASSERT_TRUE(device.edit(C::BibleBookmarks, wire, true, clock));
                model[("B " + wire.join('|')).toStdString()] = {C::BibleBookmarks, {wire, true, clock}};
            }
            device.deleteCategory(category);
            deletedHere[d].insert(category);
        }
    };

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int d = 0; d < 2; ++d) {
            for (quint32 n = 1 + random.bounded(3u); n > 0; --n)
                act(d);
        }
        // The first device's sync meets a server slow to answer one of its lines; the second starts
        // a moment later.
        const int first = int(random.bounded(2u));
        // A read of each device's watermark fails during its sync, one of its first few (those of the
        // types edited here), or none.
        int failedMark[2] = {0, 0};
        for (int& mark : failedMark)
            mark = int(random.bounded(5u));
        ASSERT_TRUE(server.fault(QStringLiteral("sync.stallAtLine=%1&sync.stallMs=%2")
                                     .arg(2 + random.bounded(6u))
                                     .arg(300 + random.bounded(1500u))));
        QProcess* a = devices[first].startSync(server.syncPort(), failedMark[first]);
        QThread::msleep(random.bounded(800u));  // the second device's start, at a random moment
        QProcess* b = devices[1 - first].startSync(server.syncPort(), failedMark[1 - first]);
        const QString failedA = finish(a);
        const QString failedB = finish(b);
        ASSERT_TRUE(failedA.isEmpty()) << failedA.toStdString();
        ASSERT_TRUE(failedB.isEmpty()) << failedB.toStdString();
    }
    // Quiet syncs in turn: each device has everything the other sent.
    ASSERT_TRUE(server.post(QStringLiteral("/_control/reset")).status == 200);
    for (int d : {0, 1, 0}) {
        const QString failed = finish(devices[d].startSync(server.syncPort()));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }

    std::set<std::string> expected;
    for (const auto& [key, entry] : model) {
        if (!entry.second.deleted)
            expected.insert((qs::cloud::syncRecordType(entry.first)->nounWord + ' ' + entry.second.wire.join('|') +
                ' ' + SyncLocalData::colonTime(entry.second.stampMs))
                                .toStdString());
    }
    const std::set<std::string> x = devices[0].liveRows();
    EXPECT_EQ(x, devices[1].liveRows()) << "both devices show the same rows";
    EXPECT_EQ(x, expected) << "the rows are the last edits: nothing skipped, nothing deleted come back";
    for (int d = 0; d < 2; ++d) {
        for (const QString& category : deletedHere[d])
            EXPECT_FALSE(devices[d].categoryLive(category)) << category.toStdString() << " came back";
    }
}
