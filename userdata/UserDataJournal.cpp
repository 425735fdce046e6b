#include "userdata/UserDataJournal.h"

#include "userdata/StoreThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// What one thread has open: its transaction levels (each with what was appended inside it) and its
// attributions.
struct ThreadState {
    std::vector<std::vector<UserDataChange>> levels;
    std::vector<std::pair<const void*, std::any>> attributions;
    bool empty() const { return levels.empty() && attributions.empty(); }
};

struct Entry {
    std::uint64_t id = 0;
    UserDataJournal::Subscriber call;
};

struct Journal {
    std::mutex lock;
    std::map<std::thread::id, ThreadState> threads;
    std::vector<std::shared_ptr<Entry>> subscribers;
    std::uint64_t nextSubscriber = 1;
    std::uint64_t lastSerial = 0;
    std::deque<UserDataChange> queued;  // committed, not yet delivered
    bool deliveryQueued = false;        // a call to deliver is on its way to the window thread
    // Delivery runs on one thread at a time, in order; a change appended while it runs is delivered
    // by the same run.
    std::recursive_mutex delivering;
    bool inDelivery = false;
};

Journal& journal()
{
    static Journal* j = new Journal();  // stores may append during exit
    return *j;
}

template <typename T> void addUnique(std::vector<T>& into, const std::vector<T>& from)
{
    for (const T& value : from) {
        if (std::find(into.begin(), into.end(), value) == into.end())
            into.push_back(value);
    }
}

// The changes of one commit as one change.
UserDataChange merged(std::vector<UserDataChange>& parts)
{
    UserDataChange one = std::move(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i) {
        UserDataChange& part = parts[i];
        one.kinds |= part.kinds;
        one.rowsKnown = one.rowsKnown && part.rowsKnown;
        addUnique(one.verseKeys, part.verseKeys);
        addUnique(one.bookPlaces, part.bookPlaces);
        addUnique(one.categories, part.categories);
        addUnique(one.noteEdits, part.noteEdits);
        if (one.source == nullptr) {
            one.source = part.source;
            one.detail = std::move(part.detail);
        }
    }
    return one;
}

bool onWindowThread(bool& applicationExists)
{
    QCoreApplication* app = QCoreApplication::instance();
    applicationExists = app != nullptr;
    return app == nullptr || QThread::currentThread() == app->thread();
}

void deliver()
{
    Journal& j = journal();
    std::unique_lock<std::recursive_mutex> running(j.delivering);
    {
        std::lock_guard<std::mutex> guard(j.lock);
        if (j.inDelivery)
            return;  // the run on this thread's stack delivers it after the current change
        j.inDelivery = true;
    }
    for (;;) {
        UserDataChange change;
        std::vector<std::shared_ptr<Entry>> subscribers;
        {
            std::lock_guard<std::mutex> guard(j.lock);
            if (j.queued.empty()) {
                j.inDelivery = false;
                return;
            }
            change = std::move(j.queued.front());
            j.queued.pop_front();
            subscribers = j.subscribers;
        }
        for (const std::shared_ptr<Entry>& entry : subscribers) {
            bool still = false;
            {
                std::lock_guard<std::mutex> guard(j.lock);
                still = std::find(j.subscribers.begin(), j.subscribers.end(), entry) != j.subscribers.end();
            }
            if (still)
                entry->call(change);
        }
    }
}

// Takes a committed change into the queue and sees that it is delivered.
void publish(UserDataChange change)
{
    Journal& j = journal();
    bool applicationExists = false;
    const bool here = onWindowThread(applicationExists);
    bool sendCall = false;
    {
        std::lock_guard<std::mutex> guard(j.lock);
        change.serial = ++j.lastSerial;
        j.queued.push_back(std::move(change));
        if (!here && !j.deliveryQueued) {
            j.deliveryQueued = true;
            sendCall = true;
        }
    }
    if (here) {
        deliver();
        return;
    }
    if (sendCall) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                {
                    std::lock_guard<std::mutex> guard(journal().lock);
                    journal().deliveryQueued = false;
                }
                deliver();
            },
            Qt::QueuedConnection);
    }
}

}  // namespace

UserDataChange UserDataChange::of(std::uint32_t kinds)
{
    UserDataChange change;
    change.kinds = kinds;
    return change;
}

UserDataChange UserDataChange::everything(Whose whose, std::uint32_t kinds)
{
    UserDataChange change;
    change.kinds = kinds;
    change.whose = whose;
    change.rowsKnown = false;
    return change;
}

UserDataJournal::Subscription::Subscription(Subscription&& other) noexcept : m_id(std::exchange(other.m_id, 0))
{
}

UserDataJournal::Subscription& UserDataJournal::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        leave();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

UserDataJournal::Subscription::~Subscription()
{
    leave();
}

void UserDataJournal::Subscription::leave()
{
    if (m_id == 0)
        return;
    Journal& j = journal();
    std::shared_ptr<Entry> gone;  // destroyed outside the lock
    {
        std::lock_guard<std::mutex> guard(j.lock);
        auto at = std::find_if(j.subscribers.begin(), j.subscribers.end(),
            [this](const std::shared_ptr<Entry>& entry) { return entry->id == m_id; });
        if (at != j.subscribers.end()) {
            gone = *at;
            j.subscribers.erase(at);
        }
    }
    m_id = 0;
}

UserDataJournal::Subscription UserDataJournal::subscribe(Subscriber subscriber)
{
    Journal& j = journal();
    std::lock_guard<std::mutex> guard(j.lock);
    auto entry = std::make_shared<Entry>();
    entry->id = j.nextSubscriber++;
    entry->call = std::move(subscriber);
    j.subscribers.push_back(entry);
    return Subscription(entry->id);
}

void UserDataJournal::append(UserDataChange change)
{
    Journal& j = journal();
    // The window thread's levels are the reader's actions (its SQL runs on the store thread): another
    // program's change or a sync's seen meanwhile is no part of them.
    bool applicationExists = false;
    const bool heldByLevel =
        change.whose == UserDataChange::Whose::Reader || !onWindowThread(applicationExists) || !applicationExists;
    {
        std::lock_guard<std::mutex> guard(j.lock);
        auto at = j.threads.find(std::this_thread::get_id());
        if (heldByLevel && at != j.threads.end() && !at->second.levels.empty()) {
            at->second.levels.back().push_back(std::move(change));
            return;
        }
    }
    // What the store thread appends for a request is appended on the thread that asked, once the
    // request has answered: there it carries that thread's attribution, and the window's own change
    // is delivered before its write returns. A posted job's is appended at its end, on the store thread.
    qs_sqlite::afterRequest([change = std::move(change)]() mutable { appendHere(std::move(change)); });
}

void UserDataJournal::appendHere(UserDataChange change)
{
    Journal& j = journal();
    {
        std::lock_guard<std::mutex> guard(j.lock);
        auto at = j.threads.find(std::this_thread::get_id());
        if (at != j.threads.end() && change.whose == UserDataChange::Whose::Reader) {
            ThreadState& state = at->second;
            if (change.source == nullptr && !state.attributions.empty()) {
                change.source = state.attributions.back().first;
                change.detail = state.attributions.back().second;
            }
            if (!state.levels.empty()) {
                state.levels.back().push_back(std::move(change));
                return;
            }
        }
    }
    publish(std::move(change));
}

void UserDataJournal::deliverQueued()
{
    deliver();
}

std::uint64_t UserDataJournal::lastSerial()
{
    std::lock_guard<std::mutex> guard(journal().lock);
    return journal().lastSerial;
}

UserDataJournal::Transaction::Transaction()
{
    std::lock_guard<std::mutex> guard(journal().lock);
    journal().threads[std::this_thread::get_id()].levels.emplace_back();
}

UserDataJournal::Transaction::~Transaction()
{
    Journal& j = journal();
    std::vector<UserDataChange> kept;
    {
        std::lock_guard<std::mutex> guard(j.lock);
        auto at = j.threads.find(std::this_thread::get_id());
        if (at == j.threads.end() || at->second.levels.empty())
            return;
        ThreadState& state = at->second;
        kept = std::move(state.levels.back());
        state.levels.pop_back();
        if (m_said) {
            for (UserDataChange& change : kept) {
                if (change.whose == UserDataChange::Whose::Reader) {
                    change.source = m_source;
                    change.detail = m_detail;
                }
            }
        }
        if (m_committed && !m_said && !state.levels.empty()) {
            for (UserDataChange& change : kept)
                state.levels.back().push_back(std::move(change));
            return;
        }
        if (state.empty())
            j.threads.erase(at);
    }
    if (!m_committed || kept.empty())
        return;
    // A level that says what it did is told as one change of its own, also inside another level:
    // an action's own notice is never folded into another's.
    if (m_said)
        publish(merged(kept));
    else
        append(merged(kept));
}

void UserDataJournal::Transaction::sayAs(const void* source, std::any detail)
{
    m_said = true;
    m_source = source;
    m_detail = std::move(detail);
}

UserDataJournal::Attribution::Attribution(const void* source, std::any detail)
{
    std::lock_guard<std::mutex> guard(journal().lock);
    journal().threads[std::this_thread::get_id()].attributions.emplace_back(source, std::move(detail));
}

UserDataJournal::Attribution::~Attribution()
{
    Journal& j = journal();
    std::lock_guard<std::mutex> guard(j.lock);
    auto at = j.threads.find(std::this_thread::get_id());
    if (at == j.threads.end() || at->second.attributions.empty())
        return;
    at->second.attributions.pop_back();
    if (at->second.empty())
        j.threads.erase(at);
}
