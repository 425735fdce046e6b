#include "cloud/sync/SyncStoreJobs.h"

#include <QMetaObject>

#include <utility>

#include "cloud/sync/SyncLocalData.h"
#include "userdata/SQLiteFailure.h"
#include "userdata/cSQLiteDbBase.h"

namespace qs::cloud {

SyncStoreJobs::SyncStoreJobs() : m_local(std::make_unique<SyncLocalData>())
{
}

SyncStoreJobs::~SyncStoreJobs()
{
    if (m_running)
        m_running->abandon = true;
    waitForEnd();
    m_busy = false;
    m_done = nullptr;
    closeData();
}

void SyncStoreJobs::start(Job job, std::function<void()> done)
{
    waitForEnd();  // ended already: its `done` has run
    m_busy = true;
    m_done = std::move(done);
    auto running = std::make_shared<Running>();
    m_running = running;
    cSQLiteDbBase::postJob([this, running, job = std::move(job)] {
        SQLiteFailure::clear();
        job(*m_local, running->abandon);
        // Posted before the end is told: once it is, the engine may be gone.
        QMetaObject::invokeMethod(
            this,
            [this, running] {
                if (m_running == running)
                    deliver();
            },
            Qt::QueuedConnection);
        std::lock_guard<std::mutex> guard(running->lock);
        running->hasEnded = true;
        running->ended.notify_all();
    });
}

void SyncStoreJobs::waitForEnd()
{
    if (!m_running)
        return;
    std::unique_lock<std::mutex> guard(m_running->lock);
    m_running->ended.wait(guard, [&] { return m_running->hasEnded; });
}

void SyncStoreJobs::finish(bool abandon)
{
    if (!m_busy)
        return;
    if (abandon)
        m_running->abandon = true;
    waitForEnd();
    deliver();
}

void SyncStoreJobs::closeData()
{
    finish();
    if (!m_local->isOpen())
        return;
    // The share is closed on the store thread, as it was opened.
    start([](SyncLocalData& local, const std::atomic<bool>&) { local.close(); }, {});
    finish();
}

void SyncStoreJobs::deliver()
{
    if (!m_busy || !m_running)
        return;
    // The job has posted its end and tells it in a moment.
    waitForEnd();
    m_busy = false;
    const std::function<void()> done = std::exchange(m_done, nullptr);
    if (done)
        done();
}

}  // namespace qs::cloud
