// The store thread and its requests (StoreThread.h).
#include "userdata/StoreThread.h"

#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/foundation/cMsgBox.h"
#include "userdata/cSQLiteDbBase.h"

namespace qs_sqlite {
namespace {

enum class State { Pending, Started, Withdrawn, Done };

struct Request {
    std::function<void()> work;
    std::thread::id from;
    bool window = false;
    bool first = false;  // a posted look that goes ahead as the window's requests do
    bool synchronous = true;
    Waits waits = Waits::Long;
    State state = State::Pending;  // under Store::m
    std::chrono::steady_clock::time_point askedAt = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point startedAt;  // under Store::m, once Started
    FailureRecord record;
    std::vector<Said> said;
    std::vector<std::function<void()>> after;
    std::exception_ptr error;
};

struct Store {
    std::mutex m;
    std::condition_variable work;      // the store thread waits for requests
    std::condition_variable answered;  // the threads that asked wait for their answers
    std::deque<std::shared_ptr<Request>> queue;
    std::atomic<std::size_t> queued {0};  // the queue's length, read without the lock
    // Only this thread's requests run while a transaction is held for it (none: the default id).
    std::thread::id heldFor;
    bool running = false;  // a request runs (the store loop's)
    std::thread::id id;
};

std::mutex g_startLock;
Store* g_store = nullptr;  // lives until exit, as the connection does
std::atomic<std::thread::id> g_storeId {};
std::atomic<std::thread::id> g_windowThread {};
// The store thread waits inside SQLite for another program's lock and cannot run the window's
// requests meanwhile (inside a transaction, or for a request of the window's own).
std::atomic<bool> g_stuck {false};
std::atomic<int> g_windowRequestsWaiting {0};
std::atomic<int> g_firstJobsWaiting {0};  // posted looks that go first, not started yet
std::atomic<int> g_longestWindowWaitMs {0};
std::atomic<int> g_totalWindowWaitMs {0};
std::atomic<std::uint64_t> g_statements {0};
std::atomic<std::uint64_t> g_statementsOff {0};

// Store thread only.
Request* g_current = nullptr;
StoreState g_state;
FailureRecord g_idleRecord;

// What the calling thread's own requests answered (SQLiteFailure.h): each answer carries it back.
thread_local FailureRecord t_answered;

// How long a window request waits in all before it is withdrawn, for a read and for a write of the
// user's (a write behind a request that only runs is written rather than refused).
constexpr auto kWindowReadWait = std::chrono::milliseconds(50);
constexpr auto kWindowWriteWait = std::chrono::milliseconds(2000);

void forgetStoreAfterFork()
{
    // The child of a fork has no store thread: its first request starts one of its own.
    g_store = nullptr;
    g_storeId.store(std::thread::id());
    g_current = nullptr;
    g_state = StoreState();
}

void recordWindowWait(int ms)
{
    g_totalWindowWaitMs += ms;
    int longest = g_longestWindowWaitMs.load();
    while (ms > longest && !g_longestWindowWaitMs.compare_exchange_weak(longest, ms)) { }
}

std::shared_ptr<Request> takeNextLocked(Store& s, bool windowOnly)
{
    auto chosen = s.queue.end();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (s.heldFor != std::thread::id() && (*it)->from != s.heldFor)
            continue;
        if ((*it)->window || (*it)->first) {
            chosen = it;
            break;
        }
        if (!windowOnly && chosen == s.queue.end())
            chosen = it;
    }
    if (chosen == s.queue.end())
        return nullptr;
    std::shared_ptr<Request> r = *chosen;
    s.queue.erase(chosen);
    s.queued = s.queue.size();
    r->state = State::Started;
    r->startedAt = std::chrono::steady_clock::now();
    if (r->window)
        --g_windowRequestsWaiting;
    if (r->first)
        --g_firstJobsWaiting;
    return r;
}

void runRequest(Request& r)
{
    Request* const outer = g_current;
    g_current = &r;
    try {
        r.work();
    } catch (...) {
        r.error = std::current_exception();
    }
    if (!r.synchronous) {
        for (const Said& said : r.said) {
            if (said.kind == Said::Kind::Notice)
                sayNow(said);
        }
        // Calls that follow the job run here, outside any transaction, as a request of its own would.
        g_current = nullptr;
        for (const std::function<void()>& call : r.after)
            call();
    }
    g_current = outer;
}

// After a request the store thread stays awake this long for the next one before it sleeps: the
// window's requests come in bursts (a page's reads, one per chapter and kind of mark), and a thread
// woken from sleep on a busy machine may wait milliseconds for a processor before each.
constexpr auto kStayAwake = std::chrono::microseconds(1500);

void storeLoop(Store* s)
{
    std::unique_lock<std::mutex> lock(s->m);
    for (;;) {
        std::shared_ptr<Request> r = takeNextLocked(*s, false);
        if (!r) {
            s->work.wait(lock);
            continue;
        }
        s->running = true;
        lock.unlock();
        runRequest(*r);
        lock.lock();
        s->running = false;
        r->state = State::Done;
        s->answered.notify_all();
        if (s->queue.empty()) {
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + kStayAwake;
            // Yields meanwhile: on a busy machine the window's own work goes first.
            while (s->queued.load() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            lock.lock();
        }
    }
}

Store& store()
{
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_store == nullptr) {
        static const bool registered = pthread_atfork(nullptr, nullptr, &forgetStoreAfterFork) == 0;
        (void)registered;
        auto* s = new Store();
        std::thread thread(&storeLoop, s);
        s->id = thread.get_id();
        g_storeId.store(s->id);
        thread.detach();
        g_store = s;
    }
    return *g_store;
}

}  // namespace

bool onStoreThread()
{
    return std::this_thread::get_id() == g_storeId.load();
}

bool isWindowThread()
{
    return std::this_thread::get_id() == g_windowThread.load();
}

void setWindowThread(std::thread::id id)
{
    g_windowThread.store(id);
}

bool runOnStore(const std::function<void()>& work, Patience patience)
{
    if (onStoreThread()) {
        work();
        return true;
    }
    Store& s = store();
    auto r = std::make_shared<Request>();
    r->work = work;
    r->from = std::this_thread::get_id();
    r->window = isWindowThread();
    r->waits = r->window ? Waits::Moment : Waits::Long;
    r->record = t_answered;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(s.m);
    // Its wait for the start counts only behind other work: the hand-over to an idle store thread is
    // the design's own cost (the go-to's benchmark measures it), not a wait for anything.
    const bool behind = s.running || !s.queue.empty();
    s.queue.push_back(r);
    s.queued = s.queue.size();
    if (r->window)
        ++g_windowRequestsWaiting;
    s.work.notify_one();
    const auto sinceStart = [start](std::chrono::steady_clock::time_point at) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
    };
    const bool bounded = r->window && patience != Patience::Always;
    bool counted = false;
    while (r->state != State::Done) {
        if (!bounded) {
            s.answered.wait(lock);
            continue;
        }
        if (r->state == State::Pending) {
            // Behind a wait for another program's lock the request answers at once, as a statement
            // that met the lock does; behind a transaction held for another thread of the reader's,
            // after a moment.
            const auto waited = std::chrono::steady_clock::now() - start;
            const bool heldForOther = s.heldFor != std::thread::id() && s.heldFor != r->from;
            if (g_stuck.load() || (waited >= std::chrono::milliseconds(kWindowWaitMs) && heldForOther) ||
                waited >= (patience == Patience::Write ? kWindowWriteWait : kWindowReadWait)) {
                // Withdrawn: it never runs, and answers as a statement that met another program's lock.
                s.queue.erase(std::find(s.queue.begin(), s.queue.end(), r));
                s.queued = s.queue.size();
                --g_windowRequestsWaiting;
                r->state = State::Withdrawn;
                lock.unlock();
                recordWindowWait(sinceStart(std::chrono::steady_clock::now()));
                cSQLiteDbBase::noteWithdrawnRequest();
                return false;
            }
        } else if (!counted) {
            // The wait for the start, not the request's own work (its waits for another program's lock
            // inside are counted as they happen).
            counted = true;
            if (behind)
                recordWindowWait(sinceStart(r->startedAt));
        }
        // Waits against the system clock (pthread_cond_timedwait, which the thread checker sees)
        // and measures with the steady one.
        s.answered.wait_until(lock, std::chrono::system_clock::now() + std::chrono::milliseconds(1));
    }
    if (bounded && !counted && behind)
        recordWindowWait(sinceStart(r->startedAt));
    lock.unlock();
    t_answered = r->record;
    for (const Said& said : r->said)
        sayNow(said);
    for (const std::function<void()>& call : r->after)
        call();
    if (r->error)
        std::rethrow_exception(r->error);
    return true;
}

void postToStore(std::function<void()> work, Waits waits, bool first)
{
    Store& s = store();
    auto r = std::make_shared<Request>();
    r->work = std::move(work);
    r->from = std::this_thread::get_id();
    r->synchronous = false;
    r->waits = waits;
    r->first = first;
    std::lock_guard<std::mutex> guard(s.m);
    if (first)
        ++g_firstJobsWaiting;
    s.queue.push_back(std::move(r));
    s.queued = s.queue.size();
    s.work.notify_one();
}

FailureRecord& failureRecord()
{
    if (!onStoreThread())
        return t_answered;
    return g_current != nullptr ? g_current->record : g_idleRecord;
}

int waitLimitMs()
{
    if (g_current == nullptr || g_current->waits != Waits::Moment) {
        // Five seconds from the asking, not from the start: requests queued behind a wait for the
        // same lock do not wait five seconds more each, one after another.
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
            (g_current != nullptr ? g_current->askedAt : std::chrono::steady_clock::now()));
        return std::max(kWindowWaitMs, kOtherWaitMs - static_cast<int>(spent.count()));
    }
    return kWindowWaitMs;
}

std::chrono::steady_clock::time_point requestAskedAt()
{
    return g_current != nullptr ? g_current->askedAt : std::chrono::steady_clock::now();
}

bool requestFromWindow()
{
    return g_current != nullptr && g_current->window;
}

void say(Said said)
{
    if (onStoreThread() && g_current != nullptr) {
        g_current->said.push_back(std::move(said));
        return;
    }
    sayNow(said);
}

void sayNow(const Said& said)
{
    cMsgBox box;
    switch (said.kind) {
    case Said::Kind::Error:
        box.showDatabaseError(said.text);
        break;
    case Said::Kind::Notice:
        box.showDatabaseNotice(said.title, said.text);
        break;
    case Said::Kind::AnotherProgram:
        // Said once until a write goes through again, unless the caller takes the words as its reason.
        if (cDatabaseErrorCapture::isActive())
            box.showDatabaseError(said.text);
        else if (cSQLiteDbBase::sayAnotherProgramOnce())
            box.showDatabaseNotice(said.title, said.text);
        break;
    }
}

void afterRequest(std::function<void()> call)
{
    if (onStoreThread() && g_current != nullptr) {
        g_current->after.push_back(std::move(call));
        return;
    }
    call();
}

void serveWindowRequests()
{
    if (!onStoreThread() || g_state.transactionDepth > 0 || requestFromWindow() || !promptRequestWaits())
        return;
    Store& s = *g_store;
    std::unique_lock<std::mutex> lock(s.m);
    while (std::shared_ptr<Request> r = takeNextLocked(s, true)) {
        lock.unlock();
        runRequest(*r);
        lock.lock();
        r->state = State::Done;
        s.answered.notify_all();
    }
}

bool windowRequestWaits()
{
    return g_windowRequestsWaiting.load() > 0;
}

bool requestsQueued()
{
    return g_store != nullptr && g_store->queued.load() > 0;
}

bool promptRequestWaits()
{
    return g_windowRequestsWaiting.load() > 0 || g_firstJobsWaiting.load() > 0;
}

void setWaitingForAnotherProgram(bool waiting)
{
    // Only a wait the window's requests cannot get past counts: outside a transaction the request
    // that waits gives way to them between its tries.
    g_stuck.store(waiting);
}

StoreState& storeState()
{
    return g_state;
}

void holdFor(std::thread::id id)
{
    Store& s = *g_store;
    std::lock_guard<std::mutex> guard(s.m);
    g_state.heldFor = id;
    s.heldFor = id;
    s.work.notify_one();
}

int longestWindowWaitMs()
{
    return g_longestWindowWaitMs.load();
}

int totalWindowWaitMs()
{
    return g_totalWindowWaitMs.load();
}

void noteWindowLockWait(int stepMs, int waitedMs)
{
    g_totalWindowWaitMs += stepMs;
    int longest = g_longestWindowWaitMs.load();
    while (waitedMs > longest && !g_longestWindowWaitMs.compare_exchange_weak(longest, waitedMs)) { }
}

void resetWindowWaits()
{
    g_longestWindowWaitMs.store(0);
    g_totalWindowWaitMs.store(0);
}

void countStatement()
{
    ++g_statements;
    if (onStoreThread())
        return;
    ++g_statementsOff;
#if defined(QS_CHECK_LOCK_RULES) || !defined(NDEBUG)
    std::fprintf(stderr,
        "Quillstead: a statement runs on the user-data connection outside the store thread; every statement "
        "is a request to the store thread (cSQLiteDbBase).\n");
    std::abort();
#endif
}

std::uint64_t statementsRun()
{
    return g_statements.load();
}

std::uint64_t statementsOffStoreThread()
{
    return g_statementsOff.load();
}

}  // namespace qs_sqlite
