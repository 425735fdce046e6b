// The state the user-data connection's parts share, and what each part offers the others: the
// connection itself (cSQLiteDbBase.cpp), the thread that alone runs its statements
// (StoreThread.cpp), the waiting for other programs' locks (SQLiteWaiting.cpp),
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

#include "userdata/StoreThread.h"
#include "userdata/cSQLiteDbBase.h"

namespace qs_sqlite {

// Process-wide connection state. The store thread alone reads and changes it, but for the share
// count (under openCloseLock) and the atomics.
struct Connection {
    sqlite3* handle = nullptr;
    cLString16 path;
    int openCount = 0;
    // Counts the connection's openings, for the change mark.
    std::uint64_t openings = 0;
    // The openings and this connection's changed rows as of the store thread's last statement, for a
    // thread whose request could not run.
    std::atomic<std::uint64_t> openingsKnown {0};
    std::atomic<std::int64_t> ownChangesKnown {0};
    // "PRAGMA data_version", kept prepared while the connection is open, and what it answered last
    // (store thread).
    sqlite3_stmt* dataVersion = nullptr;
    std::int64_t lastDataVersion = 0;
    bool dataVersionRead = false;
    // changeSerial's number and the mark it last moved at (store thread).
    std::atomic<std::uint64_t> serial {1};
    cSQLiteChangeMark serialMark;
    bool serialMarked = false;
    // SQLite said the file at the path is no longer the one opened (moved, replaced or deleted): the
    // next statement outside a transaction opens the path again (store thread).
    bool moved = false;
    // A statement failed for want of the lock since changeSerial last looked: what was read then
    // may be missing rows (store thread).
    std::atomic<bool> lockFailed {false};
    // A statement failed because the file is damaged (not a database, or malformed) since the
    // connection last opened a file.
    std::atomic<bool> damaged {false};
    // The tables the stores checked, made again in a new file at the path (store thread).
    std::vector<cSQLiteDbBase::TableSchema> schemas;
    std::mutex openCloseLock;
    std::mutex folderLock;
    cLString16 dataFolder;
};

Connection& connection();

// --- the state of the running request (StoreThread.h) ---
// Notes a statement's failure as the running request's last (or, off the store thread, the calling
// thread's: a request withdrawn before it ran).
void noteFailure(int rc, bool movedFile = false);
// In debug and test builds, stops the program with a message when the calling thread holds a
// user-data lock and starts a request (`sql`) that can wait for another program's lock.
void checkMayWait(const char* sql);

// --- waiting for another program's lock (SQLiteWaiting.cpp) ---
// How long a request outside a transaction sleeps between tries of a statement that met another
// program's lock (the window's requests run meanwhile).
constexpr int kOutsideWaitStepMs = 20;
// SQLite's busy handler of the connection: waits as long as the running request may.
int waitForLock(void*, int attempt);
// A statement failed for want of the lock: the change serial moves and lockFailures counts it.
void countLockFailure();
// The statement `sql` ran to its end: if it took a lock of the file, no other program holds one that
// keeps it out, and the window's requests wait for the lock again as they may (store thread only).
void lockGotThrough(const char* sql);
// Another program held the lock at the last try and no statement has got through since (store
// thread only).
bool lockKnownHeld();
// The running request waits for another program's lock between tries of its statements (it may
// wait long, and runs outside any transaction); each try then waits only a moment inside SQLite.
bool waitsBetweenTries();
// Between two such tries: the window's requests run, then a short sleep (or less, when the
// window asks meanwhile).
void pauseBetweenTries();
// For tests: the SQLite code the statement fails with (SQLITE_OK or empty: it runs).
std::function<int(const char*)>& lockFault();
// Meets the fault set for tests, if one is set for `sql`: SQLITE_BUSY is waited for as another
// program's lock is (as long as the request may); any code is answered at once. SQLITE_OK: none.
int meetFaultForTests(const char* sql);
// Whether the failure for want of the lock was said since a write last went through.
extern std::atomic<bool> g_busySaid;

// --- the look for damage at open (SQLiteDamageCheck.cpp) ---
// Starts the check of the file at `path` for the connection's opening `opening` (stopping any
// other first); a damaged file sets `damaged` and is reported. On the store thread, as is the check.
void startDamageCheck(const std::string& path, std::uint64_t opening);
// Makes `handle` the connection's, a new opening: it waits for another program's lock as the store
// thread may, knows the note stores' SQL function, and nothing of the file before it is taken as known.
void adoptOpening(Connection& c, sqlite3* handle);
// Stops the check and waits for its thread (a moment: a check running on the store thread ends at
// its next look, and the thread does not wait for it).
void stopDamageCheck();

// --- the file at the path (SQLiteReopening.cpp) ---
// Whether the path may be opened as the database: SQLITE_OK, or the code the open fails with.
int claimDatabasePath(const std::string& path);

}  // namespace qs_sqlite
