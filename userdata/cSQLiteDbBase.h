// cSQLiteDbBase: the base of every user-data store, and the one process-wide SQLite connection they
// share.
//
// The connection opens with the first store that opens and closes when the last share is closed;
// a store's open and close only change the share count once the file is open.
//
// Statements keep their SQL texts, but values never go into the text: a statement marks each value
// with "?" and the caller passes the values, which are bound in order. A text with several statements
// hands each statement as many values as it has parameters.
//
// Result rows come back as lists of UTF-8 strings, one per result column; NULL becomes "".
//
// Threads. One thread runs the connection: the store thread, which userdata/ starts at the first
// request and owns (StoreThread.cpp). Any thread may use a store, and every call that runs SQL (exec,
// the reads, the transactions, open and close, the change mark) is a request to the store thread
// that the calling thread waits for; the answer carries back what the caller needs (the rows, the
// ReadResult or WriteAnswer, the failure SQLiteFailure.h tells, what is to be said to the user, which
// is said on the calling thread). A call made on the store thread (inside a transaction's work) runs
// at once. No other thread ever runs a statement on the connection: in debug and test builds one
// that does stops the program with a message.
// - Requests run one at a time, the window thread's first. A transaction's work runs on the store
//   thread whole, so no other request comes between its BEGIN and its end; a transaction held
//   across calls (beginHeldTransaction) lets only the holding thread's requests run until it ends.
// - Another program's lock is waited for on the store thread only (SQLite's busy handler), as long
//   as the request's owner may: a moment for the window thread, up to five seconds for others. A
//   request that may wait long, outside a transaction, waits between tries of its statement and lets
//   the window's requests run meanwhile.
// - The window thread never waits more than a moment: a request of its own that the store thread
//   has not started because it waits for another program's lock (at once) or runs a transaction
//   held for another thread (after a moment) is withdrawn, never runs, and answers as a statement
//   that met another program's lock (another program holds the database, could not read); while
//   the store thread knows another program holds the lock, the window's statements try once and
//   do not wait;
//   behind a request that only runs it waits a few tens of milliseconds for a read and up to two
//   seconds for a write of the user's (writeInTransaction, execWrite).
// - Work that runs on the store thread (a transaction's work function, a job posted with postJob)
//   never waits for the window thread, which may be waiting for it.
// - No user-data lock of a store's own (cUserDataLockHeld: the chapter caches, the sync customer id,
//   the highlight document's shares) is held while a request runs that can wait for another
//   program's lock: such locks guard what is kept in memory only. Debug and test builds stop with a
//   message when a thread breaks this.
// - A read that failed is not a read that found nothing: the reads answer found, none or could not
//   read as a value (ReadResult.h), and the change serial moves after a failure for want of the lock,
//   so what was read meanwhile is read again once the database answers (lockFailures,
//   databaseAnswers).
// - The next kind of user data is a store derived from this class: its statements are requests like
//   every other store's, and it keeps no connection, thread or lock of its own.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/foundation/cLStringTmpl.h"
#include "userdata/ReadResult.h"
#include "userdata/WriteAnswer.h"

class cDBRecord;

// The calling thread holds a user-data lock of its own (a store's mutex, named by `name`) while the
// object lives. No statement that can wait for another program's lock may start meanwhile: in debug
// and test builds such a statement stops the program with a message naming the lock.
class cUserDataLockHeld {
public:
    explicit cUserDataLockHeld(const char* name);
    ~cUserDataLockHeld();
    cUserDataLockHeld(const cUserDataLockHeld&) = delete;
    cUserDataLockHeld& operator=(const cUserDataLockHeld&) = delete;
    // Whether the rules are checked in this build.
    static bool checked();

private:
    const char* m_outer;
};

// One value bound to a "?" of a statement.
class cSQLValue {
public:
    cSQLValue() = default;  // NULL
    cSQLValue(std::int64_t value) : m_value(value) { }
    cSQLValue(std::int32_t value) : m_value(std::int64_t {value}) { }
    cSQLValue(std::uint32_t value) : m_value(std::int64_t {value}) { }
    cSQLValue(const char* text) : m_value(cLString8(text)) { }
    cSQLValue(const cLString8& text) : m_value(text) { }
    // A value bound as a blob of bytes.
    static cSQLValue blob(const void* bytes, std::int32_t size);

    void bind(sqlite3_stmt* statement, int index) const;

private:
    struct Blob {
        std::vector<unsigned char> bytes;
    };
    std::variant<std::monostate, std::int64_t, cLString8, Blob> m_value;
};

using cSQLValues = std::vector<cSQLValue>;

// Where the database stood at one moment: which opening of the connection, how many rows this
// connection has changed since it opened, and the file's data versions (which move with every commit
// to the file, by this connection or by any other, in this process or another). A reader that keeps
// answers drawn from the tables keeps the mark taken before it read them and drops them as soon as
// the current mark differs.
struct cSQLiteChangeMark {
    std::uint64_t opening = 0;
    std::int64_t ownChanges = 0;
    std::int64_t dataVersion = 0;
    std::uint32_t fileVersion = 0;
    bool operator==(const cSQLiteChangeMark&) const = default;
};
using cSQLRow = std::vector<cLString8>;
using cSQLRows = std::vector<cSQLRow>;

class cSQLiteDbBase {
public:
    static constexpr const char* kDatabaseFileName = "Tavrosen Data.db";
    // The rows a walk over a whole table reads per statement: each page starts where the last one
    // ended (the index or the rowid leads there), so the walk stays linear, and no page keeps the
    // store thread from the window's requests longer than a moment.
    static constexpr int kWalkPageRows = 128;

    cSQLiteDbBase() = default;
    cSQLiteDbBase(const cSQLiteDbBase&) = delete;
    cSQLiteDbBase& operator=(const cSQLiteDbBase&) = delete;
    // Closes this object's share of the connection.
    virtual ~cSQLiteDbBase();

    // The engine data folder (ends with "/"), set once at start-up before any store is used.
    static void setEngineDataFolder(const cLString16& folder);
    static cLString16 engineDataFolder();

    // The engine data folder followed by "Tavrosen Data.db"; empty while no folder is set (and an
    // empty path never opens).
    virtual cLString16 databasePath() const;
    virtual bool isOpen() const { return m_opened; }
    // "DELETE FROM <table> ", opening on demand.
    virtual bool deleteAllRows(const char* table);
    // "DELETE FROM <table> WHERE <column> <> 0 ", opening on demand.
    virtual bool deleteRowsWhereNonZero(const char* table, const char* column);

    // Takes a share of the connection. Only the first opener's path names the file. A symbolic link
    // in the file's place that names a database (or an empty file) is opened where it points; any
    // other link (a target missing, a loop, a folder, a file that is no database) is refused with
    // SQLITE_CANTOPEN and left as it is, with what it names (linkProblem says why). Links at the
    // journal's places beside a file of the profile's own are removed; a FIFO, device or folder in the
    // file's place is not opened. `rcOut` receives the SQLite result of opening the file (0 when only
    // the count changed) and is left alone when this object was open already.
    bool open(const cLString16& path, int* rcOut = nullptr);
    void close();
    // Why the symbolic link at `path` (UTF-8) is refused as the database: one paragraph naming the
    // link, its target, what is wrong with it and what the user can do. Empty when `path` is no link
    // or names a database.
    static std::string linkProblem(const std::string& path);

    // The raw handle, for stores that prepare statements themselves: on the store thread only (inside
    // a transaction's work); debug and test builds stop with a message elsewhere.
    static sqlite3* connectionHandle();
    // Runs `work` with the raw handle (null while no connection is open) as a request of its own.
    static void withHandle(const std::function<void(sqlite3*)>& work);
    // The current change mark (one small read of the file's header, a request). False
    // while no connection is open or a transaction is running on it (a transaction's rows are not
    // final until it commits, and a rollback leaves no mark): nothing may be kept then. Without
    // `lookAtFile` the file is not read: other connections' commits count as far as the last read of
    // this connection saw them (this connection's own changes always count).
    // With `unanswered`: true when the file could not be read for another program's lock (the request
    // met it, or was withdrawn behind a wait for it); the mark's opening and own changes are then this
    // connection's as the store thread last knew them, and its data versions are left alone.
    static bool changeMark(cSQLiteChangeMark& mark, bool lookAtFile = true, bool* unanswered = nullptr);
    // A number that moves whenever the change mark does (the file is looked at), and at every call
    // while no mark can be taken inside a transaction: something that keeps what it showed of the
    // tables under one number shows them again when the number has moved. Stays put while no
    // connection is open.
    static std::uint64_t changeSerial();

    // The calling thread draws the window: its requests wait only a moment for another program's lock
    // (other threads' up to five seconds), then fail with SQLITE_BUSY, so the window never freezes;
    // the serial moves after such a failure, so what was read then is read again.
    static void setWindowThread(std::thread::id id = std::this_thread::get_id());
    // The longest the window thread waited for one request to start since the last reset (ms).
    static int longestWindowWaitMs();
    static void resetLongestWindowWait();
    // How many requests have failed for want of the lock since the process started:
    // what was read then is owed, and is read again once databaseAnswers.
    static std::uint64_t lockFailures();
    // Called right after each such failure, on the store thread or the thread whose request was
    // withdrawn (it must only note it, without waiting or touching the database); empty: none.
    static void setLockFailureListener(std::function<void()> listener);
    // Whether the file can be read now (one small read; the calling thread waits as it may). False
    // with no connection open, or inside a transaction.
    static bool databaseAnswers();
    // The title of the notice said when another program holds the database (once, until a write goes
    // through or `anotherProgramLetGo`).
    static constexpr const char* kAnotherProgramNotice = "Another program is using your notes database.";
    // The database answers again: the next time another program holds it is said again.
    static void anotherProgramLetGo();
    // Whether the notice that another program holds the database is to be said now (once, until it
    // lets go); asked where the store thread's reports are said.
    static bool sayAnotherProgramOnce();
    // The calling thread's request was withdrawn before it ran: noted as a failure for want of the
    // lock (the store thread's parts call it).
    static void noteWithdrawnRequest();
    // All the window thread's waits for its requests since the last reset, added up (ms).
    static int totalWindowWaitMs();
    // For tests: `locked` is asked before each statement run through exec, and when it answers true
    // the statement meets another program's lock (it waits as its request may, then fails with
    // SQLITE_BUSY). Empty: no statement is made to fail.
    static void setLockFaultForTests(std::function<bool(const char* sql)> locked);
    // For tests: `fault` is asked before each statement run through exec (and each BEGIN of a
    // transaction) and answers the SQLite code it fails with: SQLITE_BUSY is met as another program's
    // lock (waited for as the request may), any other code fails the statement at once without running
    // it; SQLITE_OK runs it. Empty: no statement is made to fail.
    static void setStatementFaultForTests(std::function<int(const char* sql)> fault);

    // After SQLite said the file at the path is no longer the one opened (SQLITE_READONLY_DBMOVED:
    // moved, replaced or deleted), the connection opens the path again (a new file gets the stores'
    // tables) and says what happened (cDatabaseErrorReporter::databaseNotice): at once outside a
    // transaction, else as soon as it has ended. The statement that met it fails unreported (what
    // it was to change was read from the old file), so its caller keeps what it meant to save and
    // its next try reads and writes the file at the path. False when nothing was moved, inside a
    // transaction, or when the path cannot be opened (the old handle stays).
    bool reopenMovedFile();

    // Runs the statement text (one or several statements separated by ";"), binding `values` to its
    // "?" marks in order. Rows are appended to `rows` when given. With `report`, a failure is
    // reported (reportError). `rcOut` gets the SQLite result code (SQLITE_READONLY_DBMOVED when the
    // file was moved under the connection); `lastRowidOut` the last inserted row id on success. True
    // exactly when every statement succeeded.
    bool exec(const char* sql, const cSQLValues& values = {}, cSQLRows* rows = nullptr, bool report = false,
        int* rcOut = nullptr, std::int64_t* lastRowidOut = nullptr);
    bool exec(const cLString8& sql, const cSQLValues& values = {}, cSQLRows* rows = nullptr, bool report = false,
        int* rcOut = nullptr, std::int64_t* lastRowidOut = nullptr)
    {
        return exec(sql.chars(), values, rows, report, rcOut, lastRowidOut);
    }

    // Runs `work` inside one transaction: committed when it answers true, rolled back otherwise (or
    // when the commit fails). No other thread's statement runs on the connection meanwhile. Called
    // inside a transaction this thread already runs, `work` runs in a savepoint of it: its changes
    // are undone when it fails, and the outer transaction decides about the rest.
    bool runInTransaction(const std::function<bool()>& work, bool report = false);
    // The same for a write that answers what became of it: `work`'s answer when it is not written
    // (everything rolled back), else the answer of the commit. A BEGIN or commit that fails answers
    // for its own code; a request of the window thread's withdrawn answers SQLITE_BUSY.
    WriteAnswer writeInTransaction(const std::function<WriteAnswer()>& work, bool report = false);
    // exec for one step of a write: written, or why not.
    WriteAnswer execWrite(const char* sql, const cSQLValues& values = {}, bool report = false,
        std::int64_t* lastRowidOut = nullptr, cSQLRows* rows = nullptr);

    // A transaction held open across calls on this thread, for a batch of writes that arrive one by
    // one (the sync engine's received records): begin opens it, commit ends it. Only this thread's
    // requests run meanwhile, so other threads' wait; this thread's statements and runInTransaction
    // calls in between join it. begin answers false when this thread already runs a
    // transaction or BEGIN fails; commit answers false (everything rolled back) when the commit
    // fails, and true when none is held.
    bool beginHeldTransaction(bool report = false);
    bool commitHeldTransaction(bool report = false);
    // Ends the held transaction with everything in it undone (nothing of it stored); nothing when
    // none is held.
    void rollbackHeldTransaction();
    // A request of the window thread waits for the store thread: work on the store thread that holds
    // a long transaction commits what it has and lets it run (letWindowRequestsRun), so that the
    // window waits for one commit at most.
    static bool windowRequestWaits();
    // On the store thread outside any transaction: runs the window's requests waiting now.
    static void letWindowRequestsRun();
    // Posts `job` to the store thread and returns at once: it runs there after the requests before
    // it; its statements wait for another program's lock only a moment (it ends and comes again
    // rather than wait), and the errors it would report to the user are dropped (the caller says
    // what it needs from the answers). Notices (a file moved away) are said.
    static void postJob(std::function<void()> job);
    // Posts a short look (one statement that waits a moment at most, the watch's change mark): it
    // runs ahead of the requests queued, and between the tries of one that waits for another
    // program's lock, as the window's requests do.
    static void postLook(std::function<void()> look);

    // The parts of one statement text, joined.
    static cLString8 sqlOf(std::initializer_list<const char*> parts);

    // The error report for `code` (0: the connection's current error code; nothing when that is 0
    // too), handed to the engine's message box.
    static void reportError(int code);
    // After open(path) failed with `code`: the error report (naming a refused link and its target),
    // unless the path was empty. An empty path
    // is a program without a data folder (a command-line tool, a benchmark), which has no database
    // to open: nothing failed that the user should hear about, and nothing was opened.
    void reportOpenFailure(const cLString16& path, int code);
    // The report's text: "Error <code> accessing database "<path>"", the code's message and, when
    // SQLite has one, its own message. Empty when there is nothing to report.
    static cLString16 composeErrorReport(int code);
    // The message of a result code (-1 to 26); "Additional information is not available." otherwise.
    static const char* messageForCode(int code);

    // "PRAGMA table_info(<table>)": whether the table has the column (exact name).
    bool hasColumn(const char* table, const char* column);
    // Whether "SELECT * FROM <table> ORDER BY <orderColumn> LIMIT 1 " returns a row; opens on demand.
    bool tableHasRows(const char* table, const char* orderColumn);
    // "SELECT COUNT(*) FROM <table> WHERE <column> = 0"; 0 when the statement fails. Opens on demand.
    std::int64_t countRowsWhereZero(const char* table, const char* column);
    // "UPDATE <table> SET <column> = <number> WHERE <timeColumn> <= '<timeText>' " (and, with
    // onlyWhereZero, "AND <column> = 0 "). Succeeds without running anything on an empty table.
    // Used to forget all sync state (time text "X", number 0).
    bool updateColumnUpToTime(const char* table, const char* timeText, const char* column, const char* timeColumn,
        std::int64_t number, bool onlyWhereZero);
    // The first column of the first row as a number: 0 when the statement fails, `whenEmpty` when it
    // returns no row.
    std::int64_t selectNumber(const char* sql, const cSQLValues& values = {}, std::int64_t whenEmpty = -1);
    // The first result row: found when the statement succeeds and that row has at least `minColumns`
    // columns, none when it returns no such row, could not read when it fails.
    ReadResult<cSQLRow> readFirstRow(
        const char* sql, const cSQLValues& values, std::size_t minColumns, bool report = false);
    // readFirstRow, for callers that take a failure for no row.
    bool selectFirstRow(
        const char* sql, const cSQLValues& values, std::size_t minColumns, cSQLRow& row, bool report = false);
    // Sets a record's recid, timestamp, serverid and deleted from the row's columns at those places.
    static void readSyncColumns(const cSQLRow& row, cDBRecord& record, std::size_t recid, std::size_t timestamp,
        std::size_t serverid, std::size_t deleted);
    // False for a record not stored yet (recid 0), reporting error -1 when asked.
    bool requireStored(const cDBRecord& record, bool report);
    // Writes one record in one transaction: a stored record (recid set) through `updateSql`; a new one
    // by `clearPlace`, which removes whatever rows stand where it goes, then `insertSql`, whose row id
    // becomes its recid. On failure the record keeps the recid it had. The statements get `report`;
    // the transaction's own start and commit report with `report` or `reportTransaction`.
    bool writeRecord(cDBRecord& record, const char* updateSql, const cSQLValues& updateValues,
        const std::function<bool()>& clearPlace, const char* insertSql, const cSQLValues& insertValues, bool report,
        bool reportTransaction = false);
    // The same, answering what became of the write; `clearPlace` answers for its own statements.
    WriteAnswer storeRecord(cDBRecord& record, const char* updateSql, const cSQLValues& updateValues,
        const std::function<WriteAnswer()>& clearPlace, const char* insertSql, const cSQLValues& insertValues,
        bool report, bool reportTransaction = false);

    // Schema check and migration of one table: creates it when missing, adds the columns an older
    // version lacks (when it has fewer than `columnCount`) and rebuilds its indexes after either.
    // On failure the share is closed.
    struct TableSchema {
        const char* name;
        int columnCount;
        const char* createSql;
        const char* alterSql;  // may be null
        const char* indexSql;  // may be null
    };
    // `rcOut` gets the SQLite code of what failed (SQLITE_OK on success).
    bool checkTables(
        const cLString16& path, std::initializer_list<TableSchema> tables, bool report, int* rcOut = nullptr);
    // The same for one table on a share that is already open (the share stays open on failure). The
    // probe and the creation run as one request, so two threads never both create the table. A `columnCount` of 0 skips the column check.
    bool checkTable(const TableSchema& table, bool report, int* rcOut = nullptr);
    // Only whether each table exists (codes other than "no such table" reported when asked).
    bool probeTables(const cLString16& path, std::initializer_list<const char*> tables, bool report);

    // Runs `updateSql`, an UPDATE of `table` whose WHERE clause ends in "recid > ? AND recid <= ?",
    // over the rows added since it last ran on this database: the highest recid it went up to is
    // kept in the database (table StoreSweeps, under `table`), so a sweep reads each row once however
    // often the store opens. A table whose highest recid fell below the mark (made again) is swept
    // whole. Answers whether the sweep and its mark were stored (in one transaction).
    bool sweepRowsAddedSinceLastSweep(const char* table, const char* updateSql);

    // For tests: the current share count of the process-wide connection.
    static int openCount();

    // Opens on demand (at databasePath) when the store is not open: answers whether it is open
    // afterwards, and tells whether this call opened it (so the caller closes it again).
    bool openOnDemand(bool& openedHere);

private:
    // The requests' bodies, on the store thread.
    bool openHere(const cLString16& path, int* rcOut);
    void closeHere();
    bool execOnStore(const char* sql, const cSQLValues& values, cSQLRows* rows, bool report, int* rcOut,
        std::int64_t* lastRowidOut, bool write);
    bool execHere(
        const char* sql, const cSQLValues& values, cSQLRows* rows, bool report, int* rcOut, std::int64_t* lastRowidOut);
    // `busy`: the last try failed for another program's lock.
    static bool changeMarkHere(cSQLiteChangeMark& mark, bool lookAtFile, bool* busy = nullptr);
    static void changeSerialHere();
    WriteAnswer writeHere(const std::function<WriteAnswer()>& work, bool report);
    bool checkTableHere(const TableSchema& table, bool report, int* rcIn);
    bool reopenHere();
    // The error report for `code`, with SQLite's own words when `withConnection` (store thread).
    static cLString16 composeHere(int code, bool withConnection);
    // Runs `work` in a transaction (or a savepoint of the running one); `begun`: its BEGIN ran already.
    WriteAnswer runTransactionOnce(const std::function<WriteAnswer()>& work, bool report, bool begun);
    // BEGIN IMMEDIATE, waiting for another program's lock no longer than the window thread does; the
    // SQLite result.
    int beginBriefly();
    // One try of changeMark; `busy` tells that another program's lock stood in the way.
    static bool markOnce(cSQLiteChangeMark& mark, bool lookAtFile, bool& busy);

    std::atomic<bool> m_opened {false};
};

// Closes an on-demand share when it goes out of scope.
class cSQLiteOnDemand {
public:
    explicit cSQLiteOnDemand(cSQLiteDbBase& store) : m_store(store) { m_ok = m_store.openOnDemand(m_openedHere); }
    ~cSQLiteOnDemand()
    {
        if (m_openedHere)
            m_store.close();
    }
    bool ok() const { return m_ok; }

private:
    cSQLiteDbBase& m_store;
    bool m_openedHere = false;
    bool m_ok = false;
};
