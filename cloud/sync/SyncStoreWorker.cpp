#include "cloud/sync/SyncStoreWorker.h"

#include <QMetaObject>

#include <utility>

#include "cloud/sync/SyncLocalData.h"
#include "engine/foundation/cMsgBox.h"
#include "userdata/SQLiteFailure.h"
#include "userdata/cSQLiteDbBase.h"

namespace qs::cloud {

SyncStoreWorker::SyncStoreWorker() = default;

SyncStoreWorker::~SyncStoreWorker()
{
    if (!m_thread.joinable())
        return;
    m_abandon = true;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SyncStoreWorker::start(Job job, std::function<void()> done)
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { loop(); });
    m_busy = true;
    m_done = std::move(done);
    m_abandon = false;
    {
        const std::lock_guard lock(m_mutex);
        m_job = std::move(job);
        m_hasJob = true;
        m_jobEnded = false;
    }
    m_wake.notify_all();
}

void SyncStoreWorker::finish(bool abandon)
{
    if (!m_busy)
        return;
    if (abandon)
        m_abandon = true;
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_jobEnded; });
    }
    deliver();
}

void SyncStoreWorker::closeData()
{
    if (!m_thread.joinable())
        return;
    finish();
    start([](SyncLocalData& local, const std::atomic<bool>&) { local.close(); }, {});
    finish();
}

void SyncStoreWorker::deliver()
{
    if (!m_busy)
        return;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_jobEnded)
            return;
        m_jobEnded = false;
    }
    m_busy = false;
    const std::function<void()> done = std::exchange(m_done, nullptr);
    if (done)
        done();
}

void SyncStoreWorker::loop()
{
    // The statements here stand in for the engine's own: another program's lock ends the job soon,
    // and its store failures are said by the engine (storeErrorOf), not as database alerts.
    cSQLiteDbBase::setBriefWaitsOnThisThread(true);
    SyncLocalData local;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_hasJob || m_quit; });
        if (m_hasJob) {
            Job job = std::exchange(m_job, nullptr);
            m_hasJob = false;
            lock.unlock();
            {
                cDatabaseErrorCapture captured;
                SQLiteFailure::clear();
                job(local, m_abandon);
                job = nullptr;
            }
            lock.lock();
            m_jobEnded = true;
            m_wake.notify_all();
            QMetaObject::invokeMethod(
                this, [this] { deliver(); }, Qt::QueuedConnection);
            continue;
        }
        break;
    }
    lock.unlock();
    local.close();
}

}  // namespace qs::cloud
