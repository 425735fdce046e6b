// The state the user-data connection's parts share, and what each part offers the others: the
// connection itself (cSQLiteDbBase.cpp), the waiting for other programs' locks (SQLiteWaiting.cpp),
// the opening again of a file moved under the connection and the refusal of a link that leads
// nowhere (SQLiteReopening.cpp), and what is said to the user (SQLiteUserWords.cpp). Internal to
// qs_userdata; the thread rules are those of cSQLiteDbBase.h.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "userdata/cSQLiteDbBase.h"

namespace qs_sqlite {

// Process-wide connection state. The statement lock is recursive so that a transaction can hold it
// across the statements it runs.
struct Connection {
    sqlite3* handle = nullptr;
    cLString16 path;
    int openCount = 0;
    // Counts the connection's openings, for the change mark.
    std::uint64_t openings = 0;
    // "PRAGMA data_version", kept prepared while the connection is open, and what it answered last
    // (under the statement lock).
    sqlite3_stmt* dataVersion = nullptr;
    std::int64_t lastDataVersion = 0;
    bool dataVersionRead = false;
    // changeSerial's number and the mark it last moved at (under the statement lock).
    std::atomic<std::uint64_t> serial {1};
    cSQLiteChangeMark serialMark;
    bool serialMarked = false;
    // SQLite said the file at the path is no longer the one opened (moved, replaced or deleted): the
    // next statement outside a transaction opens the path again (under the statement lock).
    bool moved = false;
    // A statement failed for want of the lock since changeSerial last looked: what was read then
    // may be missing rows (under the statement lock).
    std::atomic<bool> lockFailed {false};
    // A statement failed because the file is damaged (not a database, or malformed) since the
    // connection last opened a file.
    std::atomic<bool> damaged {false};
    // The tables the stores checked, made again in a new file at the path (under the statement lock).
    std::vector<cSQLiteDbBase::TableSchema> schemas;
    std::mutex openCloseLock;
    cSQLiteStatementLock statementLock;
    std::mutex folderLock;
    cLString16 dataFolder;
};

Connection& connection();

// --- the state of the calling thread ---
// The last failure of a statement on this thread, and whether one since `clear` was for want of room
// (SQLiteFailure.h); whether the last was for a file moved under the connection.
extern thread_local int t_lastFailure;
extern thread_local bool t_diskFullSinceClear;
extern thread_local int t_unreadSinceClear;
extern thread_local bool t_movedFile;
// The depth of transactions this thread runs (a held transaction counts as one): an inner one becomes
// a savepoint of the outer.
extern thread_local int t_transactionDepth;
// Whether this thread holds a transaction open across calls (beginHeldTransaction).
extern thread_local bool t_holdsTransaction;
// This thread's statement waits no longer than the window thread's (SQLiteWaiting.cpp).
extern thread_local bool t_shortWait;
// This thread waits for another program's lock as briefly as the window thread
// (cSQLiteDbBase::setBriefWaitsOnThisThread).
extern thread_local bool t_briefWaits;

// The user-data lock this thread holds (cUserDataLockHeld), by name; null when none.
extern thread_local const char* t_userLockHeld;
// This thread opens or closes the connection (or sets a test fault): it may take the statement lock
// without a bound, even as the window thread.
extern thread_local bool t_takesWithoutBound;
// In debug and test builds, stops the program with a message when this thread holds a user-data lock
// and starts a statement (`sql`) that can wait for another program's lock.
void checkMayWait(const char* sql);

// Notes a statement's failure as this thread's last.
void noteFailure(int rc, bool movedFile = false);

// --- waiting for locks (SQLiteWaiting.cpp) ---
// The longest another thread than the window's waits for another program's lock, and how long it
// sleeps between tries of a statement without the statement lock.
constexpr int kOtherWaitMs = 5000;
constexpr int kOutsideWaitStepMs = 20;
bool isWindowThread();
// SQLite's busy handler of the connection.
int waitForLock(void*, int attempt);
// A statement failed for want of the lock: the change serial moves and lockFailures counts it.
void countLockFailure();
// Takes the statement lock (cSQLiteDbBase::takeStatementLock, without noting a failure).
bool takeStatements(std::unique_lock<cSQLiteStatementLock>& held);
// The window thread waits on for the statement lock behind a holder that is not waiting for another
// program: a moment for a read, up to two seconds for a write (cWriteOnThisThread); false when it
// gave up.
bool waitBehindWorker(std::unique_lock<cSQLiteStatementLock>& attempt);
// Marks the calling thread's statements, while it lives, as a write of the caller's (writeInTransaction,
// execWrite): the window thread waits longer for the statement lock for them.
class cWriteOnThisThread {
public:
    cWriteOnThisThread();
    ~cWriteOnThisThread();
    cWriteOnThisThread(const cWriteOnThisThread&) = delete;
    cWriteOnThisThread& operator=(const cWriteOnThisThread&) = delete;
};
// For tests: the SQLite code the statement fails with (SQLITE_OK or empty: it runs).
std::function<int(const char*)>& lockFault();
// Meets the fault set for tests, if one is set for `sql`: SQLITE_BUSY is waited for as another
// program's lock is (as long as the thread may); any code is answered at once. SQLITE_OK: none.
int meetFaultForTests(const char* sql);
// Whether the window thread's failure for want of the lock was said since a write last went through.
extern std::atomic<bool> g_busySaid;

// --- the look for damage at open (SQLiteDamageCheck.cpp) ---
// Starts the check of the file at `path` for the connection's opening `opening` (stopping any
// other first); a damaged file sets `damaged` and is reported. Not under the statement lock.
void startDamageCheck(const std::string& path, std::uint64_t opening);
// Stops the check and waits for its thread (a moment: the check is interrupted).
void stopDamageCheck();
// A statement of the connection waits for a lock: a check that holds the file's read lock ends (the
// call returns once it has let go, or after half a second), and starts again a moment later. True
// when a check let go: the lock met was the check's own, no other program's.
bool damageCheckGivesWay();

// --- the file at the path (SQLiteReopening.cpp) ---
// Whether the path may be opened as the database: SQLITE_OK, or the code the open fails with.
int claimDatabasePath(const std::string& path);

}  // namespace qs_sqlite
