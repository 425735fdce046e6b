// SyncStoreWorker: the thread on which the sync engine's store work runs (a received batch applied
// and committed, acknowledged uploads stored, the run's own bookkeeping written), so that their
// statements and commits (file syncs) never hold the window still. It has its own share of the user-data tables (SyncLocalData),
// opened at its first job and closed when the engine asks (at the end of each run).
//
// One job at a time: the engine starts a job and hears it has ended through `done`, which runs on
// the engine's thread at a later turn of its event loop, or inside finish() when the engine cannot
// wait for that turn (a run that ends, a quit). A job is told through `abandoned` that the engine
// would have it stop: it then undoes what it has not stored and ends. The worker's statements wait
// for another program's lock as briefly as the window thread's did (the run ends and comes again).
//
// Threads: start, busy, finish and closeData on the engine's thread (main); each job on a thread of
// its own, one after the other.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace qs::cloud {

class SyncLocalData;

class SyncStoreWorker : public QObject {
public:
    using Job = std::function<void(SyncLocalData& local, const std::atomic<bool>& abandoned)>;

    SyncStoreWorker();
    // Asks a running job to stop, waits for it (its `done` does not run) and closes the worker's share.
    ~SyncStoreWorker() override;

    // Runs `job` on the worker; `done` follows on this thread. Not while busy().
    void start(Job job, std::function<void()> done);
    // A job started whose `done` has not run yet.
    bool busy() const { return m_busy; }
    // Waits for the running job (first asking it to stop with `abandon`) and runs its `done` here.
    void finish(bool abandon = false);
    // Closes the worker's share of the database (waits for it).
    void closeData();

private:
    void deliver();

    // Each job runs on a thread of its own, started for it and joined once it has ended: the start
    // and the join hand the share of the tables (and everything a job reads and writes) from one
    // job to the next and back to this thread.
    std::thread m_thread;
    std::unique_ptr<SyncLocalData> m_local;
    std::atomic<bool> m_jobEnded {false};
    std::atomic<bool> m_abandon {false};
    // The engine's side.
    std::function<void()> m_done;
    bool m_busy = false;
};

}  // namespace qs::cloud
