// cVerseHighlightStg: the store of VerseHighlights, one row per highlighted verse key, synchronised
// with the cloud.
//
// Writers keep at most one row per verse: a new row replaces any older row of its verse (live or
// tombstone). A local change stamps the row with the current UTC time and leaves serverid 0; the sync
// engine keeps its own values. Every write that commits appends its verse (or, for a colour's
// removal, every verse) to the change journal, which the search caches and the sync follow; readers
// that find a row request a highlight sync with now = 0.
//
// A highlight operation (lockHighlights .. unlockHighlights, HighlightLock) is a scope of the calling
// thread, not a lock between threads: the sync requests of the reads made in it wait until its
// outermost end (what a write changed goes to the change journal at once, which keeps it until the
// write's transaction commits). Writes are kept apart by their transactions (the connection's
// statement lock); nothing is held while a statement waits for another program's lock, so no other
// thread (the window's) waits behind one that does. Scopes may nest, and may be opened inside a
// transaction.

// Any thread may use a store object it owns; the store must be open (openOrCreate) for every
// operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/cLIntArray.h"
#include "userdata/cSQLiteDbBase.h"
#include "userdata/cVerseChapterCache.h"
#include "userdata/cVerseHighlightRecord.h"

class cVerseHighlightStg : public cSQLiteDbBase {
public:
    cVerseHighlightStg() = default;
    ~cVerseHighlightStg() override;

    bool isOpen() const override { return m_ready && cSQLiteDbBase::isOpen(); }
    // Opens the share and creates or upgrades VerseHighlights.
    virtual bool openOrCreate(const cLString16& path, bool report);
    virtual void close();
    // The highest server id: -1 when the table is empty, 0 when the statement fails.
    virtual std::int64_t highestServerId();

    // The first row, by recid, not yet acknowledged by the server (serverid 0).
    bool firstUnsyncedHighlight(cVerseHighlightRecord& record);
    // Live rows by recid, only those whose back colour is in `colours` when a non-empty list is given.
    // The unique_ptr form makes a new record when the pointer is empty.
    bool firstHighlightOfColors(cVerseHighlightRecord& record, const cLIntArray* colours);
    bool firstHighlightOfColors(std::unique_ptr<cVerseHighlightRecord>& record, const cLIntArray* colours);
    bool nextHighlightOfColors(cVerseHighlightRecord& record, const cLIntArray* colours);
    // The same rows as that walk, read along the table a page at a time (kWalkPageRows per
    // statement, each from where the last ended): linear in the table's rows. False when a statement
    // fails.
    bool liveHighlightsOfColors(const cLIntArray* colours, std::vector<cVerseHighlightRecord>& records);
    // The row of a verse key (live only unless includeDeleted); found, none, or could not read.
    ReadAnswer findHighlightByVerse(std::uint32_t bcv, bool includeDeleted, cVerseHighlightRecord& record);
    // The same into a new record (false for none, and when it could not be read).
    bool findHighlightByVerse(std::uint32_t bcv, bool includeDeleted, std::unique_ptr<cVerseHighlightRecord>& record);
    bool readHighlightByRecid(std::int64_t recid, cVerseHighlightRecord& record);

    // Inserts (recid 0, replacing any row of the verse) or updates the record, in one transaction (a
    // savepoint inside this thread's): written, or why not, with nothing of it left in the table and
    // the record's recid as it was.
    WriteAnswer storeHighlight(cVerseHighlightRecord& record, bool report, bool keepTimestamp);
    bool writeHighlight(cVerseHighlightRecord& record, bool report, bool keepTimestamp)
    {
        return storeHighlight(record, report, keepTimestamp).isWritten();
    }
    // Removes the row for good.
    bool deleteHighlightRow(const cVerseHighlightRecord& record);
    // Inserts a record without recid that is not deleted (serverid 0 unless kept).
    bool addHighlight(cVerseHighlightRecord& record, bool keepServerId, bool report, bool keepTimestamp);
    // Rewrites a stored record with its serverid (reports code -1 for one without recid, when asked).
    bool updateHighlight(cVerseHighlightRecord& record, bool report, bool keepTimestamp);
    // Soft delete: deleted 1 (serverid 0 unless kept), then written.
    bool markHighlightDeleted(cVerseHighlightRecord& record, bool keepServerId, bool report, bool keepTimestamp);
    // Soft-deletes every live highlight (backColor < 0) or those of one back colour, all with one
    // timestamp: the given one or now, in one transaction (a savepoint inside this thread's): written,
    // or why not, with every row as it was.
    WriteAnswer deleteHighlightsWithColor(std::int32_t backColor, bool report, const cDBTimestamp* timestamp = nullptr);
    // Row count: deletedFilter 0 live, 1 deleted, other values all (the colour list only applies with
    // 0 or 1). 0 when the statement fails.
    std::int64_t countHighlights(std::int32_t deletedFilter, const cLIntArray* colours);

    // A highlight operation (see above). unlockHighlights outside one does nothing.
    static void lockHighlights();
    static void unlockHighlights();
    class HighlightLock {
    public:
        HighlightLock() { lockHighlights(); }
        ~HighlightLock() { unlockHighlights(); }
        HighlightLock(const HighlightLock&) = delete;
        HighlightLock& operator=(const HighlightLock&) = delete;
    };

protected:
    // Where the owner keeps the chapters it read: each row this store writes forgets its chapter
    // there (a write over the whole table, all of them).
    void keepChaptersIn(cVerseChapterCache* chapters) { m_keptChapters = chapters; }
    // Runs `call` once this thread's outermost highlight operation has ended (at once outside one).
    static void afterHighlightUnlock(std::function<void()> call);
    // The range query behind equivalent-verse look-ups: the first live row with a key in first..last.
    ReadAnswer findLiveHighlightInRange(std::uint32_t first, std::uint32_t last, cVerseHighlightRecord& record);
    // The live highlights of one chapter (book << 8 | chapter), each verse's colours as fore << 16 |
    // back, taken from the row findHighlightByVerse answers for it. One statement.
    bool readChapterHighlights(std::uint32_t chapterKey, cVerseChapterCache::Chapter& chapter);

private:
    static void readRow(const cSQLRow& row, cVerseHighlightRecord& record);
    ReadAnswer readOne(const char* sql, const cSQLValues& values, cVerseHighlightRecord& record, bool report = false);
    WriteAnswer writeRow(cVerseHighlightRecord& record, bool report, bool keepTimestamp);

    // The rows of key `bcv` are written (0: any row may be).
    void forgetKeptChapter(std::uint32_t bcv);

    std::atomic<bool> m_ready {false};
    cVerseChapterCache* m_keptChapters = nullptr;
};
