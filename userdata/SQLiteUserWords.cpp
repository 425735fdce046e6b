// What the user-data connection says: the error reports and their texts, the notice that another
// program holds the database, and why this thread's last statement failed (SQLiteFailure.h).
#include "engine/foundation/cMsgBox.h"
#include "userdata/SQLiteConnectionState.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "userdata/SQLiteFailure.h"

namespace {

constexpr const char* kNoInformation = "Additional information is not available.";

const char* const kMessages[] = {
    "INTERNAL PROGRAM ERROR: an illegal parameter or condition has been detected.",
    kNoInformation,
    "SQL error or missing database.",
    kNoInformation,
    "Access permission denied",
    kNoInformation,
    "The database file is locked.",
    "A table in the database is locked.",
    "Out of memory.",
    "Attempt to write a readonly database.",
    kNoInformation,
    "Disk I/O error.",
    "The database disk image is malformed.",
    kNoInformation,
    "The database is full.",
    "Unable to open the database file.",
    "Database lock protocol error.",
    "Database is empty.",
    "The database schema changed.",
    kNoInformation,
    "Abort due to contraint violation.",
    "Data type mismatch.",
    "INTERNAL PROGRAM ERROR: Library used incorrectly.",
    "Uses OS features not supported on host.",
    "Authorization denied.",
    "Auxiliary database format error.",
    "2nd parameter to sqlite3_bind out of range.",
    "File opened that is not a database file.",
};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == 28, "codes -1 to 26");

}  // namespace

using namespace qs_sqlite;

int SQLiteFailure::lastOnThisThread()
{
    return failureRecord().last;
}

void SQLiteFailure::clear()
{
    failureRecord() = FailureRecord();
}

int SQLiteFailure::unreadSinceClear()
{
    return failureRecord().unreadSinceClear;
}

bool SQLiteFailure::diskFullSinceClear()
{
    return failureRecord().diskFullSinceClear;
}

bool SQLiteFailure::lastWasDiskFull()
{
    return failureRecord().last == SQLITE_FULL;
}

bool SQLiteFailure::databaseDamaged()
{
    return connection().damaged.load();
}

const char* cSQLiteDbBase::messageForCode(int code)
{
    if (code < -1 || code > 26)
        return kNoInformation;
    return kMessages[code + 1];
}

cLString16 cSQLiteDbBase::composeErrorReport(int code)
{
    // SQLite's own words are the connection's, on the store thread; a window whose request is
    // withdrawn says the report without them.
    cLString16 text;
    const std::function<void()> compose = [&] { text = composeHere(code, true); };
    if (!runOnStore(compose))
        text = composeHere(code, false);
    return text;
}

cLString16 cSQLiteDbBase::composeHere(int code, bool withConnection)
{
    Connection& c = connection();
    sqlite3* handle = withConnection ? c.handle : nullptr;
    if (code == 0 && handle)
        code = sqlite3_errcode(handle);
    if (code == 0)
        return cLString16();
    cLString16 path;
    {
        std::lock_guard<std::mutex> folder(c.folderLock);
        path = c.path;
    }
    cLString8 text("Error ");
    text.formatInt32(code, 10, true);
    text.appendCStr(" accessing database \"");
    text.append(cLString8(path));
    text.appendCStr("\"\r\n\r\n");
    const char* ours = messageForCode(code);
    text.appendCStr(ours);
    const char* sqliteMessage = handle ? sqlite3_errmsg(handle) : nullptr;
    // SQLite's own words, unless they only repeat ours ("database disk image is malformed").
    const auto lower = [](std::string words) {
        std::transform(words.begin(), words.end(), words.begin(), [](unsigned char ch) { return std::tolower(ch); });
        return words;
    };
    if (sqliteMessage && std::strcmp(sqliteMessage, "not an error") != 0 &&
        lower(ours ? ours : "").find(lower(sqliteMessage)) == std::string::npos) {
        text.appendCStr("\r\n\r\n");
        text.appendCStr(sqliteMessage);
    }
    return cLString16(text);
}

void cSQLiteDbBase::reportError(int code)
{
    if (!onStoreThread()) {
        // Composed on the store thread (SQLite's words for the last failure) and said here.
        const std::function<void()> report = [&] { reportError(code); };
        if (runOnStore(report))
            return;
        if ((code & 0xff) != SQLITE_BUSY && (code & 0xff) != SQLITE_LOCKED) {
            const cLString16 text = composeHere(code, false);
            if (!text.isEmpty())
                sayNow({Said::Kind::Error, cLString16(), text});
            return;
        }
    }
    Connection& c = connection();
    if (code == 0 && onStoreThread() && c.handle != nullptr)
        code = sqlite3_errcode(c.handle);
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) {
        // Not the user's disk or file: another program has the database for the moment. A caller that
        // tells the user itself (a note being typed) takes these words as its reason; otherwise they
        // are said once until a write goes through again.
        cLString16 path;
        {
            std::lock_guard<std::mutex> folder(c.folderLock);
            path = c.path;
        }
        cLString8 text("Quillstead could not read or save your notes, highlights and bookmarks just now, because "
                       "another program holds the database \"");
        text.append(cLString8(path));
        text.appendCStr("\". Quillstead does not wait for it: a note being typed is kept and saved once the database "
                        "is free, and pages show your notes and highlights again then. A highlight, bookmark or "
                        "other change made meanwhile may need to be made again.");
        say({Said::Kind::AnotherProgram, cLString16(kAnotherProgramNotice), cLString16(text)});
        return;
    }
    const cLString16 text = composeHere(code, true);
    if (text.isEmpty())
        return;
    say({Said::Kind::Error, cLString16(), text});
}

void cSQLiteDbBase::reportOpenFailure(const cLString16& path, int code)
{
    if (path.isEmpty())
        return;
    const cLString8 utf8(path);
    const std::string problem = linkProblem(std::string(utf8.chars(), static_cast<std::size_t>(utf8.length())));
    bool connected = false;
    withHandle([&](sqlite3* handle) { connected = handle != nullptr; });
    if (problem.empty() || connected) {
        reportError(code);
        return;
    }
    cLString8 text("Error ");
    text.formatInt32(code, 10, true);
    text.appendCStr(" accessing database \"");
    text.append(utf8);
    text.appendCStr("\"\r\n\r\n");
    text.appendCStr(problem.c_str());
    cMsgBox box;
    box.showDatabaseError(cLString16(text));
}
