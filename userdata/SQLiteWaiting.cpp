// Waiting for another program's lock: on the store thread only, as long as the running request's
// owner may wait (the rules are at the top of cSQLiteDbBase.h).
#include "userdata/SQLiteConnectionState.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace qs_sqlite {

namespace {

// The waits of one statement's locking attempt, added up (store thread only).
int g_waitedMs = 0;
// Another program held the lock at the store thread's last try, and no statement has got through
// since (store thread only): the window's requests then try once and do not wait, since the store
// thread knows it would wait in vain. Every statement still tries first, so the first one after the
// lock has gone gets through and ends this.
bool g_lockKnownHeld = false;
// Statements that failed for want of the lock.
std::atomic<std::uint64_t> g_lockFailures {0};
// Told of each such failure (cSQLiteDbBase::setLockFailureListener).
std::mutex g_failureListenerMutex;
std::function<void()> g_failureListener;

// The user-data lock the calling thread holds (cUserDataLockHeld), by name; null when none. A
// thread's own: what it holds while it asks the store thread.
thread_local const char* t_userLockHeld = nullptr;

}  // namespace

std::atomic<bool> g_busySaid {false};

void checkMayWait(const char* sql)
{
    // The window thread's requests wait a moment at most; others up to kOtherWaitMs.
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

bool waitsBetweenTries()
{
    return onStoreThread() && !requestFromWindow() && waitLimitMs() > kWindowWaitMs &&
        storeState().transactionDepth == 0;
}

void pauseBetweenTries()
{
    serveWindowRequests();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOutsideWaitStepMs);
    while (std::chrono::steady_clock::now() < until && !promptRequestWaits())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    serveWindowRequests();
}

int waitForLock(void*, int attempt)
{
    if (attempt == 0) {
        g_waitedMs = 0;
        // The window never waits for a lock the store thread already knows to be held.
        if (g_lockKnownHeld && requestFromWindow())
            return 0;
    }
    // A request that waits between its tries gives way to the window's requests at once, and waits
    // only a moment each try.
    const bool betweenTries = waitsBetweenTries();
    if (betweenTries && promptRequestWaits()) {
        g_lockKnownHeld = true;
        return 0;
    }
    const int limit = betweenTries ? kWindowWaitMs : waitLimitMs();
    if (g_waitedMs >= limit) {
        setWaitingForAnotherProgram(false);
        g_lockKnownHeld = true;
        return 0;
    }
    const bool shortWait = limit <= kWindowWaitMs;
    const int step = std::min({1 << std::min(attempt, 5), shortWait ? 2 : 25, limit - g_waitedMs});
    setWaitingForAnotherProgram(!betweenTries);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    setWaitingForAnotherProgram(false);
    g_waitedMs += step;
    if (requestFromWindow())
        noteWindowLockWait(step, g_waitedMs);
    return 1;
}

void lockGotThrough(const char* sql)
{
    // Ending or undoing a transaction, or a savepoint, or a BEGIN that defers its lock, takes no lock
    // of the file: its success says nothing of another program's.
    while (*sql == ' ' || *sql == '\n' || *sql == '\t')
        ++sql;
    const auto starts = [sql](const char* word) {
        return sqlite3_strnicmp(sql, word, static_cast<int>(std::strlen(word))) == 0;
    };
    if (starts("ROLLBACK") || starts("RELEASE") || starts("SAVEPOINT") || starts("END") ||
        (starts("BEGIN") && !starts("BEGIN IMMEDIATE") && !starts("BEGIN EXCLUSIVE")))
        return;
    g_lockKnownHeld = false;
}

bool lockKnownHeld()
{
    return g_lockKnownHeld;
}

void countLockFailure()
{
    connection().lockFailed = true;
    ++g_lockFailures;
    const std::lock_guard lock(g_failureListenerMutex);
    if (g_failureListener)
        g_failureListener();
}

}  // namespace qs_sqlite

using namespace qs_sqlite;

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

void cSQLiteDbBase::setWindowThread(std::thread::id id)
{
    qs_sqlite::setWindowThread(id);
}

bool cSQLiteDbBase::windowRequestWaits()
{
    return qs_sqlite::windowRequestWaits();
}

int cSQLiteDbBase::longestWindowWaitMs()
{
    return qs_sqlite::longestWindowWaitMs();
}

void cSQLiteDbBase::resetLongestWindowWait()
{
    resetWindowWaits();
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

bool cSQLiteDbBase::sayAnotherProgramOnce()
{
    return !g_busySaid.exchange(true);
}

void cSQLiteDbBase::noteWithdrawnRequest()
{
    noteFailure(SQLITE_BUSY);
    countLockFailure();
}

int cSQLiteDbBase::totalWindowWaitMs()
{
    return qs_sqlite::totalWindowWaitMs();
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
    // Set between two requests, so no statement meets half of it.
    runOnStore([&] { lockFault() = std::move(fault); }, Patience::Always);
}
