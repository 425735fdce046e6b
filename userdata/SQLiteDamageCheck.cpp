// The look at the whole file that tells a damaged database at open (SQLite's quick check, over every
// page): a file cut short or overwritten in part opens, and only the statements that meet its damaged
// pages fail, so without it the reader would write into it and say nothing. It runs a few seconds
// after the opening, as a job of the store thread over the connection itself, so no statement runs
// anywhere else; it gives way to every request: while it runs, a request queued for the store thread
// interrupts it within a few thousand steps of SQLite's, and it is asked again half a second later.
// So the first page never waits for it, and no request waits for more than a moment. A thread of its
// own only keeps the time between the tries and says what was found. A file it finds damaged is
// said to be (SQLiteFailure::databaseDamaged, the error report) and is written no more until another
// file is opened at the path.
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
    std::condition_variable wake;  // a verdict came, or the check was stopped
    std::thread thread;
    std::atomic<std::uint64_t> opening {0};  // the opening checked; 0: stopped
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
// How many of SQLite's steps the check takes between its looks at the store thread's queue.
constexpr int kStepsBetweenLooks = 4000;

// A wait on the system clock's deadline, as the other waits of the connection: a wait on the steady
// clock goes through a call ThreadSanitizer does not follow, and the wake would look unordered.
template <class Predicate>
bool waitAtMost(
    std::condition_variable& cv, std::unique_lock<std::mutex>& guard, std::chrono::milliseconds most, Predicate done)
{
    return cv.wait_until(guard, std::chrono::system_clock::now() + most, done);
}

enum class Verdict { Waiting, Sound, Damaged, Unknown, GaveWay };

// One try's answer, handed from the store thread to the check's thread.
struct Try {
    Verdict verdict = Verdict::Waiting;
    std::string firstProblem;
};

// SQLite's progress handler while the check runs: it ends the check when a request waits for the
// store thread or the check was stopped.
int giveWay(void* opening)
{
    return requestsQueued() || checker().opening.load() != *static_cast<const std::uint64_t*>(opening) ? 1 : 0;
}

// The check itself, on the store thread.
Verdict checkHere(std::uint64_t opening, std::string& firstProblem)
{
    Connection& c = connection();
    if (c.handle == nullptr || c.openings != opening || checker().opening.load() != opening)
        return Verdict::Unknown;
    sqlite3_progress_handler(c.handle, kStepsBetweenLooks, giveWay, &opening);
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(c.handle, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            firstProblem = text ? text : "";
        } else {
            rc = sqlite3_extended_errcode(c.handle);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_progress_handler(c.handle, 0, nullptr, nullptr);
    const int primary = rc & 0xff;
    if (primary == SQLITE_ROW)
        return firstProblem == "ok" ? Verdict::Sound : Verdict::Damaged;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        firstProblem = sqlite3_errstr(rc);
        return Verdict::Damaged;
    }
    return primary == SQLITE_INTERRUPT ? Verdict::GaveWay : Verdict::Unknown;
}

// One try: the check is a job of the store thread's, which this thread waits for (or for the stop).
Verdict checkOnce(std::uint64_t opening, std::string& firstProblem)
{
    Checker& k = checker();
    auto answer = std::make_shared<Try>();
    postToStore(
        [answer, opening] {
            std::string problem;
            const Verdict verdict = checkHere(opening, problem);
            Checker& k = checker();
            {
                std::lock_guard<std::mutex> guard(k.lock);
                answer->verdict = verdict;
                answer->firstProblem = std::move(problem);
            }
            k.wake.notify_all();
        },
        Waits::Moment);
    std::unique_lock<std::mutex> guard(k.lock);
    k.wake.wait(guard, [&] { return answer->verdict != Verdict::Waiting || k.opening != opening; });
    firstProblem = answer->firstProblem;
    return k.opening != opening ? Verdict::Unknown : answer->verdict;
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
        const Verdict verdict = checkOnce(opening, problem);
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
        k.opening = 0;  // a check running on the store thread ends at its next look
        thread.swap(k.thread);
    }
    k.wake.notify_all();
    if (thread.joinable())
        thread.join();
}

}  // namespace qs_sqlite
