// The store thread: the one thread that runs statements on the user-data connection. Every read and
// write of a store is a request to it, answered to the thread that asked; the rules are at the top
// of cSQLiteDbBase.h. Internal to qs_userdata.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "engine/foundation/cLStringTmpl.h"

namespace qs_sqlite {

// Why a request's statements failed, carried back to the thread that asked (SQLiteFailure.h's
// questions are about the asking thread's requests).
struct FailureRecord {
    int last = 0;
    bool diskFullSinceClear = false;
    int unreadSinceClear = 0;
    bool movedFile = false;
};

// Something to tell the user, said on the thread that asked (where a caller may capture it, as the
// sync engine does) once the request has answered.
struct Said {
    enum class Kind { Error, Notice, AnotherProgram } kind = Kind::Error;
    cLString16 title;
    cLString16 text;
};

// How long a request's statements wait for another program's lock: a moment (the window thread's
// requests, and work that would rather end and come again), or up to five seconds.
enum class Waits { Moment, Long };
constexpr int kWindowWaitMs = 10;
constexpr int kOtherWaitMs = 5000;

// The calling thread is the store thread.
bool onStoreThread();
// The calling thread draws the window (cSQLiteDbBase::setWindowThread).
bool isWindowThread();
void setWindowThread(std::thread::id id);

// Runs `work` on the store thread and waits for its end (at once when called on the store thread).
// A request of the window thread that the store thread has not started, because it waits for another
// program's lock for an earlier request (then at once) or runs a transaction held for another thread
// (then after a moment), is withdrawn and never runs: false then, the calling thread's last failure
// SQLITE_BUSY. A
// read waits at most a few tens of milliseconds in all, a write up to two seconds; what must not be
// lost (a share closed, a held transaction ended) is never withdrawn.
enum class Patience { Read, Write, Always };
bool runOnStore(const std::function<void()>& work, Patience patience = Patience::Read);
// Posts `work` to the store thread and returns at once; its statements wait as `waits` says, and
// what it would say to the user is dropped (the caller reports what it needs itself). `first`: a
// short look that runs ahead of the requests queued and between the tries of one that waits for
// another program's lock, as the window's requests do.
void postToStore(std::function<void()> work, Waits waits, bool first = false);

// On the store thread: the running request's record (a call made elsewhere gets the calling thread's
// record of its own requests).
FailureRecord& failureRecord();
// On the store thread: how long the running request may wait for another program's lock, counted
// from when it was asked for (a moment at least).
int waitLimitMs();
// On the store thread: when the running request was asked for (now, outside any request).
std::chrono::steady_clock::time_point requestAskedAt();
// On the store thread: the running request came from the window thread.
bool requestFromWindow();
// Says `said` to the user: kept for the thread that asked, or said at once when none waits.
void say(Said said);
// Says it on the calling thread (cMsgBox).
void sayNow(const Said& said);
// Runs `call` once the running request has answered, on the thread that asked (at the end of a posted
// job, on the store thread); at once anywhere else.
void afterRequest(std::function<void()> call);

// On the store thread, between statements outside any transaction: the window thread's requests
// waiting now run first.
void serveWindowRequests();
// A request of the window thread waits for the store thread.
bool windowRequestWaits();
// A request of the window thread, or a look posted to go first, waits for the store thread.
bool promptRequestWaits();
// Any request or posted job waits for the store thread.
bool requestsQueued();
// The store thread waits inside SQLite for another program's lock (its busy handler).
void setWaitingForAnotherProgram(bool waiting);

// The store thread's own state: how deep the running work's transactions go (a held one counts as
// one), and which thread holds a transaction open across its calls (none: the default id).
struct StoreState {
    int transactionDepth = 0;
    bool holdsTransaction = false;
    std::thread::id heldFor;
};
// Store thread only.
StoreState& storeState();
// While a transaction is held for `id`, only that thread's requests run (store thread only).
void holdFor(std::thread::id id);

// The window thread's waits for its requests (for the store thread to start one behind other work,
// and for another program's lock inside one; not the hand-over to an idle store thread): the
// longest one since the last reset, and all added up (ms).
int longestWindowWaitMs();
int totalWindowWaitMs();
void resetWindowWaits();
// A request of the window's waited `stepMs` more for another program's lock, `waitedMs` in all.
void noteWindowLockWait(int stepMs, int waitedMs);

// For tests: every statement run on the connection, and how many of them ran on a thread other
// than the store thread (none may).
void countStatement();
std::uint64_t statementsRun();
std::uint64_t statementsOffStoreThread();

}  // namespace qs_sqlite
