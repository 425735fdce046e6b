// Waiting for another program's lock, and for the statement lock: the window thread waits a moment
// only, other threads longer (the rules are at the top of cSQLiteDbBase.h).
#include "userdata/SQLiteConnectionState.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace qs_sqlite {

// Another program holding the file (a write, or a read while it commits) makes a statement wait a
// moment and try again. The thread that draws the window waits at most kWindowWaitMs, a part of one
// frame, so the window always answers; its work fails then, and what needs it says so and tries again
// later. Other threads wait up to kOtherWaitMs.
constexpr int kWindowWaitMs = 10;

namespace {

std::atomic<std::thread::id> g_windowThread {};
// The waits of one locking attempt on this thread, added up; the longest of the window thread's.
thread_local int t_waitedMs = 0;
std::atomic<int> g_longestWindowWaitMs {0};
std::atomic<int> g_totalWindowWaitMs {0};
// Statements that failed for want of the lock, on any thread.
std::atomic<std::uint64_t> g_lockFailures {0};
// Told of each such failure (cSQLiteDbBase::setLockFailureListener).
std::mutex g_failureListenerMutex;
std::function<void()> g_failureListener;

// After the window thread gave up waiting, its statements fail without waiting for a moment: a
// go-to's many reads do not add their waits up while another program holds the file.
constexpr auto kWindowGiveUpSpell = std::chrono::milliseconds(500);
thread_local std::chrono::steady_clock::time_point t_gaveUpAt {};

// How deep this thread holds the statement lock.
thread_local int t_statementDepth = 0;

// Statements waiting inside SQLite for another program's lock (each holds the statement lock).
std::atomic<int> g_waitingForAnotherProgram {0};
// Writes of the window thread waiting for the statement lock (0 or 1).
std::atomic<int> g_windowWritesWaiting {0};
// The window thread waits this much longer for the statement lock while its holder is not waiting
// for another program, only running: a worker's statement slowed down by a busy machine is no other
// program's lock.
constexpr int kWindowWaitBehindWorkerMs = 40;
// A write the user makes on the window thread (a highlight, a bookmark, a note saved) behind a worker
// that only runs waits for it as long as this, in turns of kWindowWaitBehindWorkerMs, rather than be
// refused as if another program held the file; it stops waiting once a statement waits for another
// program. The workers' transactions are short (a commit at most), so the wait is one commit's.
constexpr int kWindowWriteBehindWorkerMs = 2000;

// The window thread's reads come in bursts (a page's blocks, each asking for its highlights and
// notes): while it let go of the statement lock less than kWindowBurstGap ago, another thread taking
// the lock afresh waits, so that each of the burst's reads does not wait behind a worker's statement
// in turn. A worker waits so for at most kWindowBurstYield per taking, so it always goes on.
constexpr auto kWindowBurstGap = std::chrono::milliseconds(3);
constexpr auto kWindowBurstYield = std::chrono::milliseconds(25);
std::atomic<std::int64_t> g_windowLetGoNs {0};

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Another thread that holds the statement lock only for its own statement, outside a transaction,
// waits no longer than the window thread inside SQLite: exec lets go of the statement lock between
// its tries, so the window thread never waits behind it for long.
thread_local bool t_shortWait = false;
thread_local bool t_briefWaits = false;
std::atomic<bool> g_busySaid {false};
thread_local const char* t_userLockHeld = nullptr;
thread_local bool t_takesWithoutBound = false;
thread_local int t_writing = 0;

void checkMayWait(const char* sql)
{
    // The window thread's statements wait a moment at most; others up to kOtherWaitMs.
    if (t_userLockHeld == nullptr || isWindowThread() || !cUserDataLockHeld::checked())
        return;
    std::fprintf(stderr,
        "Quillstead: a thread holding the user-data lock \"%s\" starts a statement that can wait for another "
        "program's lock (\"%.80s\"); let the lock go before the statement.\n",
        t_userLockHeld, sql ? sql : "");
    std::abort();
}

std::function<int(const char*)>& lockFault()
{
    // For tests: decides, statement by statement, whether the statement fails, and with which code.
    static std::function<int(const char*)> fault;
    return fault;
}

int meetFaultForTests(const char* sql)
{
    const int code = lockFault() ? lockFault()(sql) : SQLITE_OK;
    if ((code & 0xff) == SQLITE_BUSY) {
        for (int attempt = 0; waitForLock(nullptr, attempt) != 0; ++attempt) { }
    }
    return code;
}

bool isWindowThread()
{
    return std::this_thread::get_id() == g_windowThread.load();
}

int waitForLock(void*, int attempt)
{
    const bool window = isWindowThread();
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) {
        t_waitedMs = 0;
        // The look for damage held a read lock that a write of the reader's waited for: it has let go,
        // and the statement tries again at once, whatever spell of not waiting the thread is in.
        if (damageCheckGivesWay())
            return 1;
        if (window && t_gaveUpAt != std::chrono::steady_clock::time_point {} && now - t_gaveUpAt < kWindowGiveUpSpell)
            return 0;
    }
    const bool shortWait = window || t_shortWait || t_briefWaits;
    const int limit = shortWait ? kWindowWaitMs : kOtherWaitMs;
    if (t_waitedMs >= limit) {
        if (window)
            t_gaveUpAt = now;
        return 0;
    }
    const int step = std::min({1 << std::min(attempt, 5), shortWait ? 2 : 25, limit - t_waitedMs});
    ++g_waitingForAnotherProgram;
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    --g_waitingForAnotherProgram;
    t_waitedMs += step;
    if (window) {
        g_totalWindowWaitMs += step;
        int longest = g_longestWindowWaitMs.load();
        while (t_waitedMs > longest && !g_longestWindowWaitMs.compare_exchange_weak(longest, t_waitedMs)) { }
    }
    return 1;
}

void countLockFailure()
{
    connection().lockFailed = true;
    ++g_lockFailures;
    const std::lock_guard lock(g_failureListenerMutex);
    if (g_failureListener)
        g_failureListener();
}

// Takes the statement lock (cSQLiteDbBase::takeStatementLock).
bool takeStatements(std::unique_lock<cSQLiteStatementLock>& held)
{
    Connection& c = connection();
    if (!isWindowThread() || cSQLiteStatementLock::heldHere()) {
        held = std::unique_lock<cSQLiteStatementLock>(c.statementLock);
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    // In the spell after a wait given up, the window does not wait behind a statement that waits for
    // another program; one of the reader's own workers that only runs is waited for as always.
    const bool giveUpAtOnce = t_gaveUpAt != std::chrono::steady_clock::time_point {} &&
        now - t_gaveUpAt < kWindowGiveUpSpell && g_waitingForAnotherProgram.load() > 0;
    std::unique_lock<cSQLiteStatementLock> attempt(c.statementLock, std::defer_lock);
    // A write of the user's that waits tells the workers, which then store what they hold and let go.
    const bool write = t_writing > 0;
    if (write)
        ++g_windowWritesWaiting;
    const bool taken = attempt.try_lock_for(std::chrono::milliseconds(giveUpAtOnce ? 0 : kWindowWaitMs)) ||
        (!giveUpAtOnce && waitBehindWorker(attempt));
    if (write)
        --g_windowWritesWaiting;
    if (!taken) {
        if (!giveUpAtOnce)
            t_gaveUpAt = now;
        countLockFailure();
        return false;
    }
    held = std::move(attempt);
    return true;
}

bool waitBehindWorker(std::unique_lock<cSQLiteStatementLock>& attempt)
{
    const int turns = t_writing > 0 ? kWindowWriteBehindWorkerMs / kWindowWaitBehindWorkerMs : 1;
    for (int turn = 0; turn < turns; ++turn) {
        if (g_waitingForAnotherProgram.load() > 0)
            return false;
        if (attempt.try_lock_for(std::chrono::milliseconds(kWindowWaitBehindWorkerMs)))
            return true;
    }
    return false;
}

cWriteOnThisThread::cWriteOnThisThread()
{
    ++t_writing;
}

cWriteOnThisThread::~cWriteOnThisThread()
{
    --t_writing;
}

}  // namespace qs_sqlite

using namespace qs_sqlite;

bool cSQLiteStatementLock::take(bool bounded, std::chrono::milliseconds wait)
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> state(m_state);
    if (m_owner == me) {
        ++m_depth;
        ++t_statementDepth;
        return true;
    }
    const std::uint64_t ticket = m_nextTicket++;
    // The window thread is next; the others queue in turn.
    const bool window = me == g_windowThread.load();
    if (window)
        m_queue.push_front(ticket);
    else
        m_queue.push_back(ticket);
    const auto myTurn = [&] { return m_owner == std::thread::id() && m_queue.front() == ticket; };
    // How long this thread still leaves the lock to the window thread's burst of reads.
    const std::int64_t yieldUntilNs =
        steadyNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(kWindowBurstYield).count();
    const auto yieldLeftNs = [&]() -> std::int64_t {
        if (window)
            return 0;
        const std::int64_t now = steadyNs();
        const std::int64_t burstEnds =
            g_windowLetGoNs.load() + std::chrono::duration_cast<std::chrono::nanoseconds>(kWindowBurstGap).count();
        return std::max<std::int64_t>(0, std::min(burstEnds, yieldUntilNs) - now);
    };
    // Waits against the system clock (pthread_cond_timedwait, which the thread checker sees) and
    // measures the bound with the steady one.
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::int64_t yieldNs = 0;
        if (myTurn()) {
            yieldNs = yieldLeftNs();
            if (yieldNs == 0)
                break;
        }
        auto sleep = std::chrono::steady_clock::duration::max();
        if (yieldNs > 0)
            sleep = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(yieldNs));
        if (bounded) {
            const auto left = until - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                m_queue.erase(std::find(m_queue.begin(), m_queue.end(), ticket));
                state.unlock();
                m_turn.notify_all();  // the thread behind may be first now
                return false;
            }
            sleep = std::min(sleep, left);
        }
        if (sleep == std::chrono::steady_clock::duration::max())
            m_turn.wait(state);
        else
            m_turn.wait_until(state,
                std::chrono::system_clock::now() +
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(sleep));
    }
    m_queue.pop_front();
    m_owner = me;
    m_depth = 1;
    ++t_statementDepth;
    return true;
}

void cSQLiteStatementLock::lock()
{
    // The window thread never waits for the statement lock without a bound (takeStatementLock),
    // other than to open and close the connection.
    if (cUserDataLockHeld::checked() && isWindowThread() && !heldHere() && !t_takesWithoutBound) {
        std::fprintf(stderr,
            "Quillstead: the window thread takes the user-data statement lock without a bound; it must take it "
            "with cSQLiteDbBase::takeStatementLock.\n");
        std::abort();
    }
    take(false, std::chrono::milliseconds(0));
}

void cSQLiteStatementLock::unlock()
{
    bool free = false;
    {
        std::lock_guard<std::mutex> state(m_state);
        --t_statementDepth;
        if (--m_depth == 0) {
            if (m_owner == g_windowThread.load())
                g_windowLetGoNs = steadyNs();
            m_owner = std::thread::id();
            free = true;
        }
    }
    if (free)
        m_turn.notify_all();
}

bool cSQLiteStatementLock::try_lock_for(std::chrono::milliseconds wait)
{
    return take(true, wait);
}

bool cSQLiteStatementLock::heldHere()
{
    return t_statementDepth > 0;
}

cUserDataLockHeld::cUserDataLockHeld(const char* name) : m_outer(t_userLockHeld)
{
    t_userLockHeld = name;
}

cUserDataLockHeld::~cUserDataLockHeld()
{
    t_userLockHeld = m_outer;
}

bool cUserDataLockHeld::checked()
{
#if defined(QS_CHECK_LOCK_RULES) || !defined(NDEBUG)
    return true;
#else
    return false;
#endif
}

bool cSQLiteDbBase::takeStatementLock(std::unique_lock<cSQLiteStatementLock>& held)
{
    if (takeStatements(held))
        return true;
    noteFailure(SQLITE_BUSY);
    return false;
}

void cSQLiteDbBase::setWindowThread(std::thread::id id)
{
    g_windowThread.store(id);
    t_gaveUpAt = std::chrono::steady_clock::time_point {};  // the calling thread's spell of not waiting
}

bool cSQLiteDbBase::windowThreadWriteWaits()
{
    return g_windowWritesWaiting.load() > 0;
}

int cSQLiteDbBase::longestWindowWaitMs()
{
    return g_longestWindowWaitMs.load();
}

void cSQLiteDbBase::resetLongestWindowWait()
{
    g_longestWindowWaitMs.store(0);
    g_totalWindowWaitMs.store(0);
}

std::uint64_t cSQLiteDbBase::lockFailures()
{
    return g_lockFailures.load();
}

void cSQLiteDbBase::setLockFailureListener(std::function<void()> listener)
{
    const std::lock_guard lock(g_failureListenerMutex);
    g_failureListener = std::move(listener);
}

bool cSQLiteDbBase::databaseAnswers()
{
    cSQLiteChangeMark mark;
    return changeMark(mark, true);
}

void cSQLiteDbBase::anotherProgramLetGo()
{
    g_busySaid = false;
}

int cSQLiteDbBase::totalWindowWaitMs()
{
    return g_totalWindowWaitMs.load();
}

void cSQLiteDbBase::setLockFaultForTests(std::function<bool(const char* sql)> locked)
{
    if (!locked) {
        setStatementFaultForTests(nullptr);
        return;
    }
    setStatementFaultForTests(
        [locked = std::move(locked)](const char* sql) { return locked(sql) ? SQLITE_BUSY : SQLITE_OK; });
}

void cSQLiteDbBase::setStatementFaultForTests(std::function<int(const char* sql)> fault)
{
    t_takesWithoutBound = true;
    std::lock_guard<cSQLiteStatementLock> guard(connection().statementLock);
    t_takesWithoutBound = false;
    lockFault() = std::move(fault);
}
