#include "cloud/sync/SyncStoreWorker.h"

#include <QMetaObject>

#include <utility>

#include "cloud/sync/SyncLocalData.h"
#include "engine/foundation/cMsgBox.h"
#include "userdata/SQLiteFailure.h"
#include "userdata/cSQLiteDbBase.h"

namespace qs::cloud {

SyncStoreWorker::SyncStoreWorker() : m_local(std::make_unique<SyncLocalData>())
{
}

SyncStoreWorker::~SyncStoreWorker()
{
    m_abandon = true;
    if (m_thread.joinable())
        m_thread.join();
    m_busy = false;
    m_done = nullptr;
    closeData();
}

void SyncStoreWorker::start(Job job, std::function<void()> done)
{
    if (m_thread.joinable())
        m_thread.join();  // ended already: its `done` has run
    m_busy = true;
    m_done = std::move(done);
    m_abandon = false;
    m_jobEnded = false;
    m_thread = std::thread([this, job = std::move(job)] {
        {
            // The statements here stand in for the engine's own: another program's lock ends the job
            // soon, and its store failures are said by the engine (storeErrorOf), not as database
            // alerts.
            cSQLiteDbBase::setBriefWaitsOnThisThread(true);
            cDatabaseErrorCapture captured;
            SQLiteFailure::clear();
            job(*m_local, m_abandon);
        }
        m_jobEnded = true;
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
    });
}

void SyncStoreWorker::finish(bool abandon)
{
    if (!m_busy)
        return;
    if (abandon)
        m_abandon = true;
    m_thread.join();
    deliver();
}

void SyncStoreWorker::closeData()
{
    finish();
    if (!m_local->isOpen())
        return;
    // The share is closed on a thread of the worker's, as it was opened.
    start([](SyncLocalData& local, const std::atomic<bool>&) { local.close(); }, {});
    finish();
}

void SyncStoreWorker::deliver()
{
    if (!m_busy || !m_jobEnded)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_busy = false;
    const std::function<void()> done = std::exchange(m_done, nullptr);
    if (done)
        done();
}

}  // namespace qs::cloud
