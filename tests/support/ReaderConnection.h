// The reader's own user-data connection, for tests that change it behind the stores' back (a trigger
// that fails writes, a commit hook, a trace): each call is a request to the store thread, the one
// thread that runs statements on it.
#pragma once

#include <sqlite3.h>

#include "userdata/cSQLiteDbBase.h"

namespace reader_connection {

// sqlite3_exec of `sql` on the connection: its result code (SQLITE_MISUSE while none is open).
inline int exec(const char* sql)
{
    int rc = SQLITE_MISUSE;
    cSQLiteDbBase::withHandle([&](sqlite3* handle) {
        if (handle != nullptr)
            rc = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    });
    return rc;
}

// The file the connection has open (empty while none is).
inline std::string fileName()
{
    std::string name;
    cSQLiteDbBase::withHandle([&](sqlite3* handle) {
        const char* file = handle != nullptr ? sqlite3_db_filename(handle, "main") : nullptr;
        if (file != nullptr)
            name = file;
    });
    return name;
}

}  // namespace reader_connection
