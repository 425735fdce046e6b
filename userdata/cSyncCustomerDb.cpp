#include "userdata/cSyncCustomerDb.h"

#include <mutex>

#include "engine/foundation/cPlatformMutex.h"
#include "userdata/UserDataJournal.h"

namespace {

// Lives until exit: stores may be used while other statics are torn down. The lock is held only while
// the kept id is looked at or changed, never while a statement runs; `generation` moves with every
// change of the table, so an id read before a change is not kept after it.
struct CustomerCache {
    cPlatformMutex lock;
    std::int32_t id = -1;
    std::uint64_t generation = 0;
};

CustomerCache& cache()
{
    static CustomerCache* instance = new CustomerCache();
    return *instance;
}

// Created before main so that its first use never races.
[[maybe_unused]] const CustomerCache& gEarly = cache();

// Forgets the kept id: the table is about to change, or has.
void forgetId()
{
    std::lock_guard<cPlatformMutex> guard(cache().lock);
    const cUserDataLockHeld held("the sync customer id");
    cache().id = -1;
    ++cache().generation;
}

}  // namespace

cSyncCustomerDb::~cSyncCustomerDb()
{
    m_ready.store(false);
    close();
}

bool cSyncCustomerDb::deleteAllRows(const char* table)
{
    forgetId();
    const bool ok = cSQLiteDbBase::deleteAllRows(table);
    forgetId();
    return ok;
}

bool cSyncCustomerDb::deleteRowsWhereNonZero(const char* table, const char* column)
{
    forgetId();
    const bool ok = cSQLiteDbBase::deleteRowsWhereNonZero(table, column);
    forgetId();
    return ok;
}

bool cSyncCustomerDb::create()
{
    if (isOpen())
        return true;
    int rc = 0;
    const cLString16 path = databasePath();
    if (!open(path, &rc)) {
        reportOpenFailure(path, rc);
        return false;
    }
    if (exec("SELECT * FROM SyncCustomerID WHERE 0", {}, nullptr, false, &rc)) {
        m_ready.store(true);
        return true;
    }
    // Another thread or program may create the table between the probe and here.
    if (rc == SQLITE_ERROR &&
        exec("CREATE TABLE IF NOT EXISTS SyncCustomerID ( customerid INTEGER )", {}, nullptr, true)) {
        m_ready.store(true);
        return true;
    }
    if (rc != SQLITE_ERROR)
        reportError(rc);
    close();
    return false;
}

std::int32_t cSyncCustomerDb::customerId()
{
    std::uint64_t generation = 0;
    {
        std::lock_guard<cPlatformMutex> guard(cache().lock);
        const cUserDataLockHeld held("the sync customer id");
        if (cache().id >= 0)
            return cache().id;
        generation = cache().generation;
    }
    if (!create())
        return -1;
    cSQLRows rows;
    std::int32_t id = -1;
    if (exec("SELECT customerid FROM SyncCustomerID LIMIT 1 ", {}, &rows)) {
        id = rows.empty() || rows[0].empty() ? 0 : rows[0][0].toInt32();
    }
    std::lock_guard<cPlatformMutex> guard(cache().lock);
    const cUserDataLockHeld held("the sync customer id");
    if (cache().generation == generation)
        cache().id = id;
    return id;
}

void cSyncCustomerDb::setCustomerId(std::int32_t id)
{
    {
        std::lock_guard<cPlatformMutex> guard(cache().lock);
        const cUserDataLockHeld held("the sync customer id");
        if (id == cache().id)
            return;
    }
    if (!create())
        return;
    forgetId();
    const bool written = runInTransaction([&] {
        return exec("DELETE FROM SyncCustomerID ") &&
            exec("INSERT INTO SyncCustomerID ( customerid ) VALUES (?) ", {id});
    });
    forgetId();  // the next look reads what the table holds, whichever write came last
    if (written)
        UserDataJournal::append(UserDataChange::of(UserDataChange::kSyncBookkeeping));
}
