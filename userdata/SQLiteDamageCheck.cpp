// The look at the whole file that tells a damaged database at open (SQLite's quick check, over every
// page): a file cut short or overwritten in part opens, and only the statements that meet its damaged
// pages fail, so without it the reader would write into it and say nothing. It runs on a thread of its
// own, a few seconds after the opening, over a connection of its own that only reads, so the first
// page never waits for it; it gives way to the reader's own writes (a statement that meets its read
// lock interrupts it and waits the moment it takes to let go; the check starts again half a second
// later). A file it finds damaged is said to be (SQLiteFailure::databaseDamaged, the error report)
// and is written no more until another file is opened at the path.
#include "engine/foundation/cMsgBox.h"
#include "userdata/SQLiteConnectionState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qs_sqlite {
namespace {

struct Checker {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable released;  // the check's read lock was let go
    std::thread thread;
    // Changed under `lock`; atomic as well, since the waits' wakes are not all seen by the race checker.
    std::atomic<sqlite3*> handle {nullptr};  // the check's connection while it runs
    std::atomic<std::uint64_t> opening {0};  // the opening checked; 0: stopped
    std::atomic<bool> gaveWay {false};       // interrupted for a write of the reader's
};

Checker& checker()
{
    static Checker* instance = new Checker();  // lives until exit, as the connection does
    return *instance;
}

// How long after the opening the check starts.
constexpr auto kStartDelay = std::chrono::seconds(3);
// How long the check waits after giving way before it starts again, and how often it does.
constexpr auto kGiveWayPause = std::chrono::milliseconds(500);
constexpr int kMaxTries = 40;
// The longest a write waits for an interrupted check to let go.
constexpr auto kLetGoWait = std::chrono::milliseconds(500);

// A wait on the system clock's deadline, as the other waits of the connection: a wait on the steady
// clock goes through a call ThreadSanitizer does not follow, and the wake would look unordered.
template <class Predicate>
bool waitAtMost(
    std::condition_variable& cv, std::unique_lock<std::mutex>& guard, std::chrono::milliseconds most, Predicate done)
{
    return cv.wait_until(guard, std::chrono::system_clock::now() + most, done);
}

enum class Verdict { Sound, Damaged, Unknown, GaveWay };

// One quick check; `firstProblem` gets the first problem it names.
Verdict checkOnce(const std::string& path, std::uint64_t opening, std::string& firstProblem)
{
    Checker& k = checker();
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return Verdict::Unknown;
    }
    {
        std::lock_guard<std::mutex> guard(k.lock);
        if (k.opening != opening) {
            sqlite3_close(handle);
            return Verdict::Unknown;
        }
        k.handle = handle;
        k.gaveWay = false;
    }
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(handle, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    {
        // An interruption before the step begins would be lost: a write that asked for way meanwhile
        // is given it here.
        std::lock_guard<std::mutex> guard(k.lock);
        if (k.gaveWay)
            rc = SQLITE_INTERRUPT;
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            firstProblem = text ? text : "";
        }
    }
    sqlite3_finalize(statement);
    bool gaveWay = false;
    {
        std::lock_guard<std::mutex> guard(k.lock);
        k.handle = nullptr;
        gaveWay = k.gaveWay;
    }
    k.released.notify_all();
    sqlite3_close(handle);
    const int primary = rc & 0xff;
    if (primary == SQLITE_ROW)
        return firstProblem == "ok" ? Verdict::Sound : Verdict::Damaged;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        firstProblem = sqlite3_errstr(rc);
        return Verdict::Damaged;
    }
    return gaveWay || primary == SQLITE_INTERRUPT ? Verdict::GaveWay : Verdict::Unknown;
}

void run(std::string path, std::uint64_t opening)
{
    Checker& k = checker();
    {
        // Not at the very opening: the start's own reads and writes, and another program that opens
        // the file beside the reader's start, go first.
        std::unique_lock<std::mutex> guard(k.lock);
        if (waitAtMost(k.wake, guard, kStartDelay, [&] { return k.opening != opening; }))
            return;
    }
    for (int tries = 0; tries < kMaxTries; ++tries) {
        std::string problem;
        const Verdict verdict = checkOnce(path, opening, problem);
        if (verdict == Verdict::GaveWay) {
            std::unique_lock<std::mutex> guard(k.lock);
            if (waitAtMost(k.wake, guard, kGiveWayPause, [&] { return k.opening != opening; }))
                return;
            continue;
        }
        if (verdict != Verdict::Damaged)
            return;
        {
            std::lock_guard<std::mutex> guard(k.lock);
            if (k.opening != opening)
                return;
            connection().damaged = true;
        }
        if (problem.size() > 400)
            problem.resize(400);
        cLString8 text("Error ");
        text.formatInt32(SQLITE_CORRUPT, 10, true);
        text.appendCStr(" accessing database \"");
        text.appendCStr(path.c_str());
        text.appendCStr("\"\r\n\r\n");
        text.appendCStr(cSQLiteDbBase::messageForCode(SQLITE_CORRUPT));
        text.appendCStr("\r\n\r\n");
        text.appendCStr(problem.c_str());
        cMsgBox box;
        box.showDatabaseError(cLString16(text));
        return;
    }
}

}  // namespace

void startDamageCheck(const std::string& path, std::uint64_t opening)
{
    stopDamageCheck();
    Checker& k = checker();
    std::lock_guard<std::mutex> guard(k.lock);
    k.opening = opening;
    k.thread = std::thread(run, path, opening);
}

void stopDamageCheck()
{
    Checker& k = checker();
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(k.lock);
        k.opening = 0;
        if (k.handle != nullptr)
            sqlite3_interrupt(k.handle);
        thread.swap(k.thread);
    }
    k.wake.notify_all();
    if (thread.joinable())
        thread.join();
}

bool damageCheckGivesWay()
{
    Checker& k = checker();
    std::unique_lock<std::mutex> guard(k.lock);
    if (k.handle == nullptr)
        return false;
    k.gaveWay = true;
    sqlite3_interrupt(k.handle);
    // The write waits for the check to let go of its read lock (a moment: the check stops at its
    // next step), not for the check's whole length, and not as for another program's lock.
    return waitAtMost(k.released, guard, kLetGoWait, [&k] { return k.handle == nullptr; });
}

}  // namespace qs_sqlite
