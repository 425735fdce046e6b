#include "userdata/cSQLiteDbBase.h"

#include "engine/foundation/cMsgBox.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "userdata/NoteText.h"
#include "userdata/SQLiteConnectionState.h"
#include "userdata/SQLiteFailure.h"
#include "userdata/UserDataJournal.h"
#include "userdata/cDBRecord.h"

namespace qs_sqlite {

Connection& connection()
{
    static Connection* instance = new Connection();  // lives until exit; stores may close late
    return *instance;
}

void noteFailure(int rc, bool movedFile)
{
    FailureRecord& record = failureRecord();
    record.movedFile = movedFile;
    record.last = rc & 0xff;
    if (record.last == SQLITE_CORRUPT || record.last == SQLITE_NOTADB)
        connection().damaged = true;
    if (record.last == SQLITE_FULL)
        record.diskFullSinceClear = true;
    if (record.unreadSinceClear == 0 && record.last != SQLITE_ERROR)
        record.unreadSinceClear = record.last;
}

}  // namespace qs_sqlite

using namespace qs_sqlite;

namespace {

// Runs `work` on the store thread (StoreThread.h); false when the request was withdrawn.
template <class Work> bool onStore(Work&& work, bool write = false)
{
    return runOnStore(std::function<void()>(std::forward<Work>(work)), write ? Patience::Write : Patience::Read);
}

// Runs `work` on the store thread however long the window waits for it: what must not be lost (a
// share closed, a held transaction ended).
template <class Work> void onStoreAlways(Work&& work)
{
    runOnStore(std::function<void()>(std::forward<Work>(work)), Patience::Always);
}

}  // namespace

void cSQLValue::bind(sqlite3_stmt* statement, int index) const
{
    if (const auto* number = std::get_if<std::int64_t>(&m_value)) {
        sqlite3_bind_int64(statement, index, *number);
    } else if (const auto* text = std::get_if<cLString8>(&m_value)) {
        sqlite3_bind_text(statement, index, text->chars(), text->length(), SQLITE_TRANSIENT);
    } else if (const auto* bytes = std::get_if<Blob>(&m_value)) {
        sqlite3_bind_blob(
            statement, index, bytes->bytes.data(), static_cast<int>(bytes->bytes.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

cSQLValue cSQLValue::blob(const void* bytes, std::int32_t size)
{
    cSQLValue value;
    Blob b;
    if (bytes && size > 0) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        b.bytes.assign(p, p + size);
    }
    value.m_value = std::move(b);
    return value;
}

cSQLiteDbBase::~cSQLiteDbBase()
{
    close();
}

void cSQLiteDbBase::setEngineDataFolder(const cLString16& folder)
{
    Connection& c = connection();
    std::lock_guard<std::mutex> guard(c.folderLock);
    c.dataFolder.assign(folder);
    if (!c.dataFolder.isEmpty() && c.dataFolder.chars()[c.dataFolder.length() - 1] != '/')
        c.dataFolder.appendChar('/');
}

cLString16 cSQLiteDbBase::engineDataFolder()
{
    Connection& c = connection();
    std::lock_guard<std::mutex> guard(c.folderLock);
    return c.dataFolder;
}

cLString16 cSQLiteDbBase::databasePath() const
{
    cLString16 path = engineDataFolder();
    // Without a data folder there is no database: a tool that never set one must not leave a file in
    // whatever folder it runs in.
    if (path.isEmpty())
        return path;
    path.append(cLString16(kDatabaseFileName));
    return path;
}

bool cSQLiteDbBase::open(const cLString16& path, int* rcOut)
{
    bool opened = false;
    if (!onStore([&] { opened = openHere(path, rcOut); })) {
        if (rcOut)
            *rcOut = SQLITE_BUSY;
        return false;
    }
    return opened;
}

bool cSQLiteDbBase::openHere(const cLString16& path, int* rcOut)
{
    Connection& c = connection();
    std::lock_guard<std::mutex> guard(c.openCloseLock);
    if (m_opened)
        return true;
    if (c.openCount > 0) {
        ++c.openCount;
        m_opened = true;
        if (rcOut)
            *rcOut = 0;
        return true;
    }
    if (path.isEmpty()) {
        // SQLite would open a private temporary database for an empty name; no store wants that.
        if (rcOut)
            *rcOut = SQLITE_CANTOPEN;
        return false;
    }
    const cLString8 utf8(path);
    sqlite3* handle = nullptr;
    int rc = claimDatabasePath(std::string(utf8.chars(), static_cast<std::size_t>(utf8.length())));
    if (rc == SQLITE_OK)
        rc = sqlite3_open(utf8.chars(), &handle);
    if (rcOut)
        *rcOut = rc;
    if (rc != SQLITE_OK) {
        noteFailure(rc);
        sqlite3_close(handle);
        return false;
    }
    adoptOpening(c, handle);
    {
        std::lock_guard<std::mutex> folder(c.folderLock);
        c.path.assign(path);
    }
    c.openCount = 1;
    m_opened = true;
    startDamageCheck(std::string(utf8.chars(), static_cast<std::size_t>(utf8.length())), c.openings);
    return true;
}

void cSQLiteDbBase::close()
{
    if (!m_opened)
        return;
    onStoreAlways([&] { closeHere(); });
}

void cSQLiteDbBase::closeHere()
{
    Connection& c = connection();
    std::lock_guard<std::mutex> guard(c.openCloseLock);
    if (!m_opened)
        return;
    m_opened = false;
    if (c.openCount > 0 && --c.openCount == 0) {
        stopDamageCheck();
        sqlite3_finalize(c.dataVersion);
        c.dataVersion = nullptr;
        sqlite3_close(c.handle);
        c.handle = nullptr;
        {
            std::lock_guard<std::mutex> folder(c.folderLock);
            c.path.release();
        }
        c.moved = false;
        c.schemas.clear();
    }
}

sqlite3* cSQLiteDbBase::connectionHandle()
{
    if (!onStoreThread() && cUserDataLockHeld::checked()) {
        std::fprintf(stderr,
            "Quillstead: the user-data connection's handle is asked for outside the store thread; prepare "
            "statements inside a request (runInTransaction, withHandle).\n");
        std::abort();
    }
    return connection().handle;
}

void cSQLiteDbBase::withHandle(const std::function<void(sqlite3*)>& work)
{
    onStoreAlways([&] { work(connection().handle); });
}

bool cSQLiteDbBase::changeMark(cSQLiteChangeMark& mark, bool lookAtFile, bool* unanswered)
{
    checkMayWait("PRAGMA data_version");
    bool marked = false;
    bool busy = true;
    if (onStore([&] { marked = changeMarkHere(mark, lookAtFile, &busy); }) && (marked || !busy)) {
        if (unanswered != nullptr)
            *unanswered = false;
        return marked;
    }
    if (unanswered != nullptr) {
        *unanswered = true;
        const Connection& c = connection();
        mark.opening = c.openingsKnown.load();
        mark.ownChanges = c.ownChangesKnown.load();
    }
    return false;
}

bool cSQLiteDbBase::changeMarkHere(cSQLiteChangeMark& mark, bool lookAtFile, bool* busyOut)
{
    // As exec: a request that may wait long, outside any transaction, waits for another program's
    // lock between tries, and the window's requests run meanwhile.
    const bool between = waitsBetweenTries();
    const auto start = requestAskedAt();
    for (;;) {
        bool busy = false;
        if (markOnce(mark, lookAtFile, busy))
            return true;
        if (!busy || !between || std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kOtherWaitMs)) {
            if (busyOut != nullptr)
                *busyOut = busy;
            // What was to be read with the mark is owed until the database answers.
            if (busy)
                countLockFailure();
            return false;
        }
        pauseBetweenTries();
    }
}

bool cSQLiteDbBase::markOnce(cSQLiteChangeMark& mark, bool lookAtFile, bool& busy)
{
    Connection& c = connection();
    if (c.handle == nullptr || sqlite3_get_autocommit(c.handle) == 0)
        return false;
    // A look at the file also asks whether the file at the path is still the one open (reads go on in
    // a file moved away until a write meets it): one moved, replaced or put back is opened now, a new
    // opening, so what is shown follows the file at the path.
    int moved = 0;
    if (lookAtFile && storeState().transactionDepth == 0 &&
        (c.moved ||
            (sqlite3_file_control(c.handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0))) {
        c.moved = true;
        cSQLiteDbBase connectionOnly;  // no share of its own: it runs statements on the one connection
        connectionOnly.reopenHere();
        if (c.handle == nullptr)
            return false;
    }
    if (lookAtFile || !c.dataVersionRead) {
        if (c.dataVersion == nullptr &&
            sqlite3_prepare_v3(
                c.handle, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &c.dataVersion, nullptr) != SQLITE_OK) {
            sqlite3_finalize(c.dataVersion);
            c.dataVersion = nullptr;
            return false;
        }
        // The statement starts a read, which is when SQLite looks whether another connection has
        // committed; the file's own version below is only current after that.
        countStatement();
        const int step = sqlite3_step(c.dataVersion);
        const bool read = step == SQLITE_ROW;
        busy = (step & 0xff) == SQLITE_BUSY || (step & 0xff) == SQLITE_LOCKED;
        c.lastDataVersion = read ? sqlite3_column_int64(c.dataVersion, 0) : 0;
        sqlite3_reset(c.dataVersion);
        c.dataVersionRead = read;
        if (!read)
            return false;
    }
    unsigned int fileVersion = 0;
    if (sqlite3_file_control(c.handle, "main", SQLITE_FCNTL_DATA_VERSION, &fileVersion) != SQLITE_OK)
        return false;
    mark.dataVersion = c.lastDataVersion;
    mark.fileVersion = fileVersion;
    mark.opening = c.openings;
    mark.ownChanges = sqlite3_total_changes64(c.handle);
    return true;
}

std::uint64_t cSQLiteDbBase::changeSerial()
{
    Connection& c = connection();
    onStore([&] { changeSerialHere(); });  // withdrawn: counted as a lock failure, the serial moves next time
    return c.serial;
}

void cSQLiteDbBase::changeSerialHere()
{
    Connection& c = connection();
    cSQLiteChangeMark now;
    if (c.lockFailed.exchange(false))
        ++c.serial;
    if (!changeMarkHere(now, true)) {
        if (c.handle != nullptr)
            ++c.serial;  // inside a transaction: nothing read now is final
        return;
    }
    if (!c.serialMarked || !(now == c.serialMark)) {
        ++c.serial;
        c.serialMark = now;
        c.serialMarked = true;
    }
}

int cSQLiteDbBase::openCount()
{
    Connection& c = connection();
    std::lock_guard<std::mutex> guard(c.openCloseLock);
    return c.openCount;
}

namespace {

// Runs the statement text on the open handle (on the store thread).
// `completed` counts the statements of the text that ran to their end. A file known to be damaged is
// read but not written: a statement that would write fails as the file's damage (SQLITE_CORRUPT).
int runStatements(sqlite3* handle, const char* sql, const cSQLValues& values, cSQLRows* rows,
    std::int64_t* lastRowidOut, int& completed)
{
    const bool damaged = connection().damaged.load();
    int rc = SQLITE_OK;
    const char* tail = sql ? sql : "";
    std::size_t nextValue = 0;
    while (rc == SQLITE_OK && *tail) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(handle, tail, -1, &statement, &tail);
        if (rc != SQLITE_OK || statement == nullptr)
            break;  // an error, or only blanks left
        countStatement();
        if (damaged && !sqlite3_stmt_readonly(statement)) {
            sqlite3_finalize(statement);
            rc = SQLITE_CORRUPT;
            break;
        }
        const int parameters = sqlite3_bind_parameter_count(statement);
        for (int i = 1; i <= parameters; ++i) {
            if (nextValue < values.size()) {
                values[nextValue++].bind(statement, i);
            } else {
                sqlite3_bind_null(statement, i);
            }
        }
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            if (!rows)
                continue;
            cSQLRow row;
            const int columns = sqlite3_column_count(statement);
            row.reserve(static_cast<std::size_t>(columns));
            for (int col = 0; col < columns; ++col) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, col));
                cLString8 value;
                if (text)
                    value.appendChars(text, sqlite3_column_bytes(statement, col));
                row.push_back(std::move(value));
            }
            rows->push_back(std::move(row));
        }
        connection().ownChangesKnown = sqlite3_total_changes64(handle);
        if (step != SQLITE_DONE) {
            rc = step;
        } else {
            ++completed;
            lockGotThrough(sqlite3_sql(statement));
        }
        sqlite3_finalize(statement);
    }
    if (rc == SQLITE_OK && lastRowidOut)
        *lastRowidOut = sqlite3_last_insert_rowid(handle);
    return rc;
}

}  // namespace

bool cSQLiteDbBase::exec(
    const char* sql, const cSQLValues& values, cSQLRows* rows, bool report, int* rcOut, std::int64_t* lastRowidOut)
{
    return execOnStore(sql, values, rows, report, rcOut, lastRowidOut, false);
}

bool cSQLiteDbBase::execOnStore(const char* sql, const cSQLValues& values, cSQLRows* rows, bool report, int* rcOut,
    std::int64_t* lastRowidOut, bool write)
{
    checkMayWait(sql);
    bool ok = false;
    if (!onStore([&] { ok = execHere(sql, values, rows, report, rcOut, lastRowidOut); }, write)) {
        if (rcOut)
            *rcOut = SQLITE_BUSY;
        if (report)
            reportError(SQLITE_BUSY);
        return false;
    }
    return ok;
}

bool cSQLiteDbBase::execHere(
    const char* sql, const cSQLValues& values, cSQLRows* rows, bool report, int* rcOut, std::int64_t* lastRowidOut)
{
    Connection& c = connection();
    int rc = SQLITE_OK;
    bool moved = false;
    // A request that may wait long, outside any transaction, waits for another program's lock
    // between tries: the window's requests run meanwhile.
    const bool between = waitsBetweenTries();
    const auto start = requestAskedAt();
    const std::size_t rowsBefore = rows != nullptr ? rows->size() : 0;
    for (;;) {
        int completed = 0;
        {
            if (c.moved && storeState().transactionDepth == 0)
                reopenHere();
            if (c.handle == nullptr) {
                rc = SQLITE_MISUSE;
            } else if (lockFault()) {
                // A lock of another program is met as it is: the request waits as long as it may, then fails.
                rc = meetFaultForTests(sql);
                if (rc == SQLITE_OK)
                    rc = runStatements(c.handle, sql, values, rows, lastRowidOut, completed);
            } else {
                rc = runStatements(c.handle, sql, values, rows, lastRowidOut, completed);
                if (rc != SQLITE_OK && sqlite3_extended_errcode(c.handle) == SQLITE_READONLY_DBMOVED) {
                    // The statement is not run again in the file now at the path: what it was to change
                    // was read from the old one (a row's id, a note's earlier text). It fails; the file at
                    // the path is opened (now, or once the transaction has ended) and what happened is
                    // said, and the caller's next try reads and writes there.
                    c.moved = true;
                    moved = true;
                    report = false;
                    if (storeState().transactionDepth == 0)
                        reopenHere();
                }
            }
        }
        const bool busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
        if (busy && between && completed == 0 &&
            std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kOtherWaitMs)) {
            if (rows)
                rows->resize(rowsBefore);
            pauseBetweenTries();
            continue;
        }
        if (busy)
            countLockFailure();
        break;
    }
    if (rcOut)
        *rcOut = moved ? SQLITE_READONLY_DBMOVED : rc;
    if (rc != SQLITE_OK)
        noteFailure(rc, moved);
    if (rc != SQLITE_OK && report)
        reportError(rc);
    return rc == SQLITE_OK;
}

bool cSQLiteDbBase::runInTransaction(const std::function<bool()>& work, bool report)
{
    return writeInTransaction(
        [&] { return work() ? WriteAnswer::written() : WriteAnswer::failed(SQLITE_ERROR); }, report)
        .isWritten();
}

WriteAnswer cSQLiteDbBase::execWrite(
    const char* sql, const cSQLValues& values, bool report, std::int64_t* lastRowidOut, cSQLRows* rows)
{
    int rc = SQLITE_OK;
    execOnStore(sql, values, rows, report, &rc, lastRowidOut, true);
    return WriteAnswer::ofCode(rc);
}

WriteAnswer cSQLiteDbBase::writeInTransaction(const std::function<WriteAnswer()>& work, bool report)
{
    checkMayWait("BEGIN IMMEDIATE");
    WriteAnswer answer = WriteAnswer::anotherProgramHoldsIt(SQLITE_BUSY);
    if (!onStore([&] { answer = writeHere(work, report); }, true)) {
        if (report)
            reportError(SQLITE_BUSY);
        return WriteAnswer::anotherProgramHoldsIt(SQLITE_BUSY);
    }
    return answer;
}

WriteAnswer cSQLiteDbBase::writeHere(const std::function<WriteAnswer()>& work, bool report)
{
    Connection& c = connection();
    // The changes the stores append inside it wait for its commit (and go with a rollback).
    UserDataJournal::Transaction journalLevel;
    // A request that may wait long and starts the outermost transaction waits for another program's
    // lock between tries of its BEGIN, as exec does: the window's requests run meanwhile.
    const bool beginBetween = waitsBetweenTries();
    const auto start = requestAskedAt();
    bool begun = false;
    while (beginBetween) {
        const int rc = beginBriefly();
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kOtherWaitMs)) {
                pauseBetweenTries();
                continue;
            }
            countLockFailure();
            noteFailure(rc);
            if (report)
                reportError(rc);
            return WriteAnswer::ofCode(rc);
        }
        // Any other failure is met again, and reported, by the BEGIN of the transaction itself.
        begun = rc == SQLITE_OK;
        break;
    }
    const WriteAnswer answer = runTransactionOnce(work, report, begun);
    if (answer.isWritten()) {
        journalLevel.committed();
        return answer;
    }
    // A transaction that met a file moved under the connection failed: the file at the path is
    // opened once it has ended.
    if (c.moved && storeState().transactionDepth == 0)
        reopenHere();
    return answer;
}

int cSQLiteDbBase::beginBriefly()
{
    Connection& c = connection();
    if (c.moved)
        reopenHere();
    if (c.handle == nullptr)
        return SQLITE_MISUSE;
    int rc = meetFaultForTests("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
        int completed = 0;
        rc = runStatements(c.handle, "BEGIN IMMEDIATE", {}, nullptr, nullptr, completed);
    }
    return rc;
}

WriteAnswer cSQLiteDbBase::runTransactionOnce(const std::function<WriteAnswer()>& work, bool report, bool begun)
{
    int& depth = storeState().transactionDepth;
    const bool nested = depth > 0;
    // A nested one is a savepoint: when it fails, its own changes are undone and the outer
    // transaction goes on without them.
    if (!begun) {
        const WriteAnswer begin = execWrite(nested ? "SAVEPOINT nested" : "BEGIN IMMEDIATE", {}, report);
        if (!begin.isWritten())
            return begin;
    }
    ++depth;
    WriteAnswer answer = WriteAnswer::failed(SQLITE_ERROR);
    try {
        answer = work();
    } catch (...) {
        --depth;
        exec(nested ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK");
        throw;
    }
    --depth;
    if (answer.isWritten())
        answer = execWrite(nested ? "RELEASE nested" : "COMMIT", {}, report);
    if (answer.isWritten()) {
        if (!nested)
            g_busySaid = false;  // the database takes writes again
        return answer;
    }
    exec(nested ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK");
    return answer;
}

bool cSQLiteDbBase::beginHeldTransaction(bool report)
{
    // Held for the thread that asks: only its requests run until it ends the transaction (a work of
    // the store thread's own holds the thread meanwhile anyway).
    const std::thread::id asking = onStoreThread() ? std::thread::id() : std::this_thread::get_id();
    bool begun = false;
    const bool ran = onStore([&] {
        StoreState& state = storeState();
        if (state.holdsTransaction || state.transactionDepth > 0)
            return;
        if (!execHere("BEGIN IMMEDIATE", {}, nullptr, report, nullptr, nullptr))
            return;
        state.holdsTransaction = true;
        ++state.transactionDepth;
        holdFor(asking);
        begun = true;
    });
    if (!ran && report)
        reportError(SQLITE_BUSY);
    return begun;
}

bool cSQLiteDbBase::commitHeldTransaction(bool report)
{
    bool ok = true;
    onStoreAlways([&] {
        StoreState& state = storeState();
        if (!state.holdsTransaction)
            return;
        ok = execHere("COMMIT", {}, nullptr, report, nullptr, nullptr);
        if (!ok)
            execHere("ROLLBACK", {}, nullptr, false, nullptr, nullptr);
        state.holdsTransaction = false;
        --state.transactionDepth;
        holdFor(std::thread::id());
    });
    return ok;
}

void cSQLiteDbBase::rollbackHeldTransaction()
{
    onStoreAlways([&] {
        StoreState& state = storeState();
        if (!state.holdsTransaction)
            return;
        execHere("ROLLBACK", {}, nullptr, false, nullptr, nullptr);
        state.holdsTransaction = false;
        --state.transactionDepth;
        holdFor(std::thread::id());
    });
}

void cSQLiteDbBase::letWindowRequestsRun()
{
    serveWindowRequests();
}

void cSQLiteDbBase::postJob(std::function<void()> job)
{
    postToStore(std::move(job), Waits::Moment);
}

void cSQLiteDbBase::postLook(std::function<void()> look)
{
    postToStore(std::move(look), Waits::Moment, true);
}

bool cSQLiteDbBase::openOnDemand(bool& openedHere)
{
    openedHere = false;
    if (isOpen())
        return true;
    if (!open(databasePath()))
        return false;
    openedHere = true;
    return true;
}

bool cSQLiteDbBase::hasColumn(const char* table, const char* column)
{
    cSQLRows rows;
    if (!exec(sqlOf({"PRAGMA table_info(", table, ")"}), {}, &rows, true))
        return false;
    for (const cSQLRow& row : rows) {
        if (row.size() >= 2 && row[1].equalsCStr(column))
            return true;
    }
    return false;
}

bool cSQLiteDbBase::tableHasRows(const char* table, const char* orderColumn)
{
    cSQLiteOnDemand share(*this);
    if (!share.ok())
        return false;
    cSQLRows rows;
    return exec(sqlOf({"SELECT * FROM ", table, " ORDER BY ", orderColumn, " LIMIT 1 "}), {}, &rows) && !rows.empty();
}

std::int64_t cSQLiteDbBase::countRowsWhereZero(const char* table, const char* column)
{
    cSQLiteOnDemand share(*this);
    if (!share.ok())
        return 0;
    return selectNumber(sqlOf({"SELECT COUNT(*) FROM ", table, " WHERE ", column, " = 0"}).chars(), {}, 0);
}

bool cSQLiteDbBase::sweepRowsAddedSinceLastSweep(const char* table, const char* updateSql)
{
    return runInTransaction([&] {
        if (!exec("CREATE TABLE IF NOT EXISTS StoreSweeps ( tablename TEXT PRIMARY KEY, sweptrecid INTEGER )"))
            return false;
        std::int64_t swept = selectNumber("SELECT sweptrecid FROM StoreSweeps WHERE tablename = ?", {table}, 0);
        const std::int64_t highest = selectNumber(sqlOf({"SELECT MAX(recid) FROM ", table}).chars(), {}, 0);
        if (highest == swept)
            return true;
        if (highest < swept)
            swept = 0;
        return exec(updateSql, {swept, highest}) &&
            exec("INSERT OR REPLACE INTO StoreSweeps ( tablename, sweptrecid ) VALUES ( ?, ? )", {table, highest});
    });
}

std::int64_t cSQLiteDbBase::selectNumber(const char* sql, const cSQLValues& values, std::int64_t whenEmpty)
{
    cSQLRows rows;
    if (!exec(sql, values, &rows))
        return 0;
    if (rows.empty() || rows[0].empty())
        return whenEmpty;
    return rows[0][0].toInt64();
}

cLString8 cSQLiteDbBase::sqlOf(std::initializer_list<const char*> parts)
{
    cLString8 out;
    for (const char* part : parts)
        out.appendCStr(part);
    return out;
}

ReadResult<cSQLRow> cSQLiteDbBase::readFirstRow(
    const char* sql, const cSQLValues& values, std::size_t minColumns, bool report)
{
    cSQLRows rows;
    int rc = SQLITE_OK;
    if (!exec(sql, values, &rows, report, &rc))
        return ReadResult<cSQLRow>::couldNotRead(rc);
    if (rows.empty() || rows[0].size() < minColumns)
        return ReadResult<cSQLRow>::none();
    return ReadResult<cSQLRow>::found(std::move(rows[0]));
}

bool cSQLiteDbBase::selectFirstRow(
    const char* sql, const cSQLValues& values, std::size_t minColumns, cSQLRow& row, bool report)
{
    ReadResult<cSQLRow> read = readFirstRow(sql, values, minColumns, report);
    if (!read.isFound())
        return false;
    row = std::move(read).value();
    return true;
}

void cSQLiteDbBase::readSyncColumns(const cSQLRow& row, cDBRecord& record, std::size_t recid, std::size_t timestamp,
    std::size_t serverid, std::size_t deleted)
{
    record.recid = row[recid].toInt64();
    record.parseTimestamp(row[timestamp].chars());
    record.serverid = row[serverid].toInt64();
    record.deleted = row[deleted].toInt32();
}

bool cSQLiteDbBase::requireStored(const cDBRecord& record, bool report)
{
    if (record.recid != 0)
        return true;
    if (report)
        reportError(-1);
    return false;
}

bool cSQLiteDbBase::writeRecord(cDBRecord& record, const char* updateSql, const cSQLValues& updateValues,
    const std::function<bool()>& clearPlace, const char* insertSql, const cSQLValues& insertValues, bool report,
    bool reportTransaction)
{
    return storeRecord(
        record, updateSql, updateValues,
        [&] { return clearPlace() ? WriteAnswer::written() : WriteAnswer::failed(SQLITE_ERROR); }, insertSql,
        insertValues, report, reportTransaction)
        .isWritten();
}

WriteAnswer cSQLiteDbBase::storeRecord(cDBRecord& record, const char* updateSql, const cSQLValues& updateValues,
    const std::function<WriteAnswer()>& clearPlace, const char* insertSql, const cSQLValues& insertValues, bool report,
    bool reportTransaction)
{
    const std::int64_t originalRecid = record.recid;
    const WriteAnswer answer = writeInTransaction(
        [&] {
            record.recid = originalRecid;
            if (originalRecid != 0)
                return execWrite(updateSql, updateValues, report);
            const WriteAnswer cleared = clearPlace();
            if (!cleared.isWritten())
                return cleared;
            std::int64_t rowid = 0;
            const WriteAnswer inserted = execWrite(insertSql, insertValues, report, &rowid);
            if (inserted.isWritten())
                record.recid = rowid;
            return inserted;
        },
        // A database that cannot be written fails at the transaction's start or commit (read-only,
        // locked, disk full): that is reported like a failed statement.
        report || reportTransaction);
    if (!answer.isWritten())
        record.recid = originalRecid;
    return answer;
}

bool cSQLiteDbBase::updateColumnUpToTime(const char* table, const char* timeText, const char* column,
    const char* timeColumn, std::int64_t number, bool onlyWhereZero)
{
    cSQLiteOnDemand share(*this);
    if (!share.ok())
        return false;
    if (!tableHasRows(table, column))
        return true;
    cLString8 sql = sqlOf({"UPDATE ", table, " SET ", column, " = ? WHERE ", timeColumn, " <= ? "});
    if (onlyWhereZero)
        sql.append(sqlOf({"AND ", column, " = 0 "}));
    return exec(sql, {number, timeText}, nullptr, true);
}

bool cSQLiteDbBase::deleteAllRows(const char* table)
{
    cSQLiteOnDemand share(*this);
    return share.ok() && exec(sqlOf({"DELETE FROM ", table, " "}));
}

bool cSQLiteDbBase::deleteRowsWhereNonZero(const char* table, const char* column)
{
    cSQLiteOnDemand share(*this);
    return share.ok() && exec(sqlOf({"DELETE FROM ", table, " WHERE ", column, " <> 0 "}));
}

bool cSQLiteDbBase::checkTable(const TableSchema& table, bool report, int* rcOut)
{
    int failure = SQLITE_OK;
    int* const rcIn = rcOut != nullptr ? rcOut : &failure;
    *rcIn = SQLITE_OK;
    // Probe and creation form one request: two threads checking a missing table at once must not both
    // try to create it (the second would fail with "table already exists").
    bool checked = false;
    if (!onStore([&] { checked = checkTableHere(table, report, rcIn); })) {
        *rcIn = SQLITE_BUSY;
        if (report)
            reportError(SQLITE_BUSY);
        return false;
    }
    return checked;
}

bool cSQLiteDbBase::checkTableHere(const TableSchema& table, bool report, int* rcIn)
{
    int failure = SQLITE_OK;
    if (rcIn == nullptr)
        rcIn = &failure;
    Connection& c = connection();
    if (std::none_of(c.schemas.begin(), c.schemas.end(),
            [&](const TableSchema& known) { return std::strcmp(known.name, table.name) == 0; }))
        c.schemas.push_back(table);
    int rc = 0;
    const char* change = nullptr;
    if (exec(sqlOf({"SELECT * FROM ", table.name, " WHERE 0"}), {}, nullptr, false, &rc)) {
        if (table.columnCount <= 0)
            return true;
        cSQLRows columns;
        if (!exec(sqlOf({"PRAGMA table_info(", table.name, ")"}), {}, &columns, report, rcIn))
            return false;
        if (static_cast<int>(columns.size()) >= table.columnCount)
            return true;
        change = table.alterSql;
    } else if (rc == SQLITE_ERROR) {
        change = table.createSql;
    } else {
        *rcIn = rc;
        if (report)
            reportError(rc);
        return false;
    }
    // The new columns (or the new table) and its indexes land together: a crash between two ALTER
    // statements would otherwise leave a table that every later upgrade fails on.
    const WriteAnswer answer = writeInTransaction(
        [&] {
            WriteAnswer step = change == nullptr ? WriteAnswer::written() : execWrite(change, {}, report);
            if (step.isWritten() && table.indexSql != nullptr)
                step = execWrite(table.indexSql, {}, report);
            return step;
        },
        report);
    *rcIn = answer.failureCode();
    return answer.isWritten();
}

bool cSQLiteDbBase::checkTables(
    const cLString16& path, std::initializer_list<TableSchema> tables, bool report, int* rcOut)
{
    int rc = 0;
    if (rcOut)
        *rcOut = SQLITE_OK;
    if (!open(path, &rc)) {
        if (rcOut)
            *rcOut = rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
        if (report)
            reportOpenFailure(path, rc);
        return false;
    }
    for (const TableSchema& table : tables) {
        if (!checkTable(table, report, rcOut)) {
            close();
            return false;
        }
    }
    return true;
}

bool cSQLiteDbBase::probeTables(const cLString16& path, std::initializer_list<const char*> tables, bool report)
{
    int rc = 0;
    if (!open(path, &rc)) {
        if (report)
            reportOpenFailure(path, rc);
        return false;
    }
    for (const char* table : tables) {
        if (!exec(sqlOf({"SELECT * FROM ", table, " WHERE 0"}), {}, nullptr, false, &rc)) {
            if (report && rc != SQLITE_ERROR)
                reportError(rc);
            close();
            return false;
        }
    }
    return true;
}
