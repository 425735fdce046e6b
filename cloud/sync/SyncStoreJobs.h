// SyncStoreJobs: the sync engine's store work (a received batch applied and committed, acknowledged
// uploads stored, the run's own bookkeeping written) as jobs of the user-data store thread, so that
// their statements and commits (file syncs) never hold the window still. The jobs share one set of
// the user-data tables (SyncLocalData), opened at the first job and closed when the engine asks (at
// the end of each run).
//
// One job at a time: the engine starts a job and hears it has ended through `done`, which runs on
// the engine's thread at a later turn of its event loop, or inside finish() when the engine cannot
// wait for that turn (a run that ends, a quit). A job is told through `abandoned` that the engine
// would have it stop: it then undoes what it has not stored and ends. A job's statements wait for
// another program's lock only a moment (the run ends and comes again), and the database errors they
// would report are dropped: the engine says its store failures itself.
//
// Threads: start, busy, finish and closeData on the engine's thread (main); each job on the store
// thread.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace qs::cloud {

class SyncLocalData;

class SyncStoreJobs : public QObject {
public:
    using Job = std::function<void(SyncLocalData& local, const std::atomic<bool>& abandoned)>;

    SyncStoreJobs();
    // Asks a running job to stop, waits for it (its `done` does not run) and closes the jobs' tables.
    ~SyncStoreJobs() override;

    // Posts `job` to the store thread; `done` follows on this thread. Not while busy().
    void start(Job job, std::function<void()> done);
    // A job started whose `done` has not run yet.
    bool busy() const { return m_busy; }
    // Waits for the running job (first asking it to stop with `abandon`) and runs its `done` here.
    void finish(bool abandon = false);
    // Closes the jobs' share of the database (waits for it).
    void closeData();

private:
    // What one job and the engine share.
    struct Running {
        std::mutex lock;
        std::condition_variable ended;
        bool hasEnded = false;
        std::atomic<bool> abandon {false};
    };

    void waitForEnd();
    void deliver();

    std::unique_ptr<SyncLocalData> m_local;
    std::shared_ptr<Running> m_running;
    // The engine's side.
    std::function<void()> m_done;
    bool m_busy = false;
};

}  // namespace qs::cloud
