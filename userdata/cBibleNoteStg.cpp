#include "userdata/cBibleNoteStg.h"

#include <vector>

#include "engine/references/cBibleRef.h"
#include "engine/references/cBibleRefTables.h"
#include "userdata/NoteText.h"
#include "userdata/UserDataHooks.h"
#include "userdata/UserDataJournal.h"
#include "userdata/cBookNoteStg.h"

namespace {

const cSQLiteDbBase::TableSchema kBibleNotes = {"BibleNotes", 8,
    "CREATE TABLE BibleNotes ( recid INTEGER PRIMARY KEY AUTOINCREMENT,timestamp TEXT,booknum INTEGER,chapter "
    "INTEGER,verse INTEGER,note TEXT,serverid INTEGER DEFAULT 0,deleted INTEGER DEFAULT 0 )",
    "ALTER TABLE BibleNotes ADD serverid INTEGER NOT NULL DEFAULT 0;ALTER TABLE BibleNotes ADD deleted INTEGER "
    "NOT NULL DEFAULT 0",
    "DROP INDEX IF EXISTS BibleNoteIndex;CREATE INDEX BibleNoteDeletedIndex ON BibleNotes (deleted, booknum, "
    "chapter, verse);CREATE INDEX BibleNoteServerIdIndex ON BibleNotes (serverid, deleted, booknum, chapter, "
    "verse)"};

constexpr const char* kSelect =
    "SELECT recid, timestamp, booknum, chapter, verse, note, serverid, deleted FROM BibleNotes WHERE ";

cLString8 select(const char* tail)
{
    cLString8 sql(kSelect);
    sql.appendCStr(tail);
    return sql;
}

}  // namespace

cBibleNoteStg::~cBibleNoteStg()
{
    close();
}

bool cBibleNoteStg::openOrCreate(const cLString16& path, bool report)
{
    if (isOpen())
        return true;
    const cLString16 file = path.isEmpty() ? databasePath() : path;
    if (!checkTables(file, {kBibleNotes}, report)) {
        m_ready.store(false);
        return false;
    }
    ensureBookNumberOrder();
    deleteNotesThatShowNothing();
    m_ready.store(true);
    return true;
}

// A note that shows nothing is no note; older versions stored such notes (an emptied editor's
// paragraphs and breaks) as live ones. They become deletions, kept at the time of their last change,
// and go up to the server as such. Each row is looked at once: the sweep goes on from where it last
// stopped in this database, since no note stored since then shows nothing.
void cBibleNoteStg::forgetKeptChapter(std::int32_t booknum, std::int32_t chapter)
{
    if (m_keptChapters == nullptr)
        return;
    if (booknum == 0)
        m_keptChapters->clear();
    else
        m_keptChapters->forgetChapter(static_cast<std::uint32_t>(((booknum & 0xFF) << 8) | (chapter & 0xFF)));
}

void cBibleNoteStg::deleteNotesThatShowNothing()
{
    forgetKeptChapter(0, 0);
    // qs_note_shows_nothing is the connection's from its opening.
    sweepRowsAddedSinceLastSweep("BibleNotes",
        "UPDATE BibleNotes SET deleted = 1, note = '', serverid = 0 WHERE deleted = 0 AND "
        "qs_note_shows_nothing(note) AND recid > ? AND recid <= ?");
}

// Nothing else creates BookNumberOrder, and without it the canonical walk finds nothing. One row per
// book number: the canonical order first, then every other book number, so every note is reachable.
// A table that exists already is left as it is.
void cBibleNoteStg::ensureBookNumberOrder()
{
    int rc = 0;
    if (exec("SELECT * FROM BookNumberOrder WHERE 0", {}, nullptr, false, &rc) || rc != SQLITE_ERROR)
        return;
    const cBibleRefTables::Ptr tables = cBibleRefTables::current();
    std::vector<bool> placed(256, false);
    std::vector<std::int32_t> order;
    for (std::int32_t book : tables->totalOrder()) {
        if (book < 1 || book > 255 || placed[static_cast<std::size_t>(book)])
            continue;
        placed[static_cast<std::size_t>(book)] = true;
        order.push_back(book);
    }
    for (std::int32_t book = 1; book <= 255; ++book) {
        if (!placed[static_cast<std::size_t>(book)])
            order.push_back(book);
    }
    runInTransaction([&] {
        // Another thread may have made it since the probe: its rows are the same.
        if (!exec("CREATE TABLE IF NOT EXISTS BookNumberOrder ( BookNumber INTEGER PRIMARY KEY, Sequence INTEGER )"))
            return false;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (!exec("INSERT OR IGNORE INTO BookNumberOrder ( BookNumber, Sequence ) VALUES ( ?, ? )",
                    {order[i], static_cast<std::int32_t>(i + 1)}))
                return false;
        }
        return true;
    });
}

void cBibleNoteStg::close()
{
    m_ready.store(false);
    cSQLiteDbBase::close();
}

std::int64_t cBibleNoteStg::highestServerId()
{
    return selectNumber("SELECT serverid FROM BibleNotes ORDER BY serverid DESC LIMIT 1 ");
}

ReadAnswer cBibleNoteStg::selectOne(const char* sql, const cSQLValues& values, cBibleNote& record, bool report)
{
    const ReadResult<cSQLRow> read = readFirstRow(sql, values, 8, report);
    if (!read.isFound())
        return read.answer();
    const cSQLRow& row = read.value();
    record.clear();
    readSyncColumns(row, record, 0, 1, 6, 7);
    record.booknum = row[2].toInt32();
    record.chapter = row[3].toInt32();
    record.verse = row[4].toInt32();
    record.note.assignFromUTF8(row[5]);
    return read.answer();
}

bool cBibleNoteStg::walk(cBibleNote& record, bool report, const char* tail, bool withRecid, bool requestSync)
{
    cSQLValues values;
    if (withRecid)
        values.emplace_back(record.recid);
    if (!selectOne(select(tail).chars(), values, record, report).isFound())
        return false;
    if (requestSync)
        requestSyncBibleNotes(0);
    return true;
}

// The walks by recid read along the table: "+deleted" keeps SQLite off the (deleted, booknum, ...)
// index, whose rows would have to be sorted by recid again at every step.
bool cBibleNoteStg::firstBibleNote(cBibleNote& record, bool report)
{
    return walk(record, report, "+deleted = 0 ORDER BY recid ASC LIMIT 1", false, true);
}

bool cBibleNoteStg::lastBibleNote(cBibleNote& record, bool report)
{
    return walk(record, report, "+deleted = 0 ORDER BY recid DESC LIMIT 1", false, true);
}

bool cBibleNoteStg::nextBibleNote(cBibleNote& record, bool report)
{
    return walk(record, report, "+deleted = 0 AND recid > ? ORDER BY recid ASC LIMIT 1", true, false);
}

bool cBibleNoteStg::previousBibleNote(cBibleNote& record, bool report)
{
    return walk(record, report, "+deleted = 0 AND recid < ? ORDER BY recid DESC LIMIT 1", true, false);
}

bool cBibleNoteStg::liveBibleNoteVerses(std::vector<cBibleNote>& records)
{
    records.clear();
    std::int64_t after = 0;
    for (;;) {
        cSQLRows rows;
        if (!exec("SELECT recid, booknum, chapter, verse FROM BibleNotes WHERE +deleted = 0 AND recid > ? ORDER BY "
                  "recid LIMIT ?",
                {after, kWalkPageRows}, &rows)) {
            records.clear();
            return false;
        }
        for (const cSQLRow& row : rows) {
            if (row.size() < 4)
                continue;
            cBibleNote& record = records.emplace_back();
            record.recid = row[0].toInt64();
            record.booknum = row[1].toInt32();
            record.chapter = row[2].toInt32();
            record.verse = row[3].toInt32();
            after = record.recid;
        }
        if (rows.size() < static_cast<std::size_t>(kWalkPageRows))
            break;
        letWindowRequestsRun();
    }
    if (!records.empty())
        requestSyncBibleNotes(0);
    return true;
}

bool cBibleNoteStg::firstUnsyncedBibleNote(cBibleNote& record)
{
    return selectOne(select("serverid = 0 ORDER BY recid LIMIT 1").chars(), {}, record, false).isFound();
}

bool cBibleNoteStg::bibleNoteAtCanonicalOffset(std::int32_t n, cBibleNote& record)
{
    return selectOne(
        "SELECT bn.recid, bn.timestamp, bn.booknum, bn.chapter, bn.verse, bn.note, bn.serverid, bn.deleted, "
        "bno.Sequence FROM BibleNotes AS bn JOIN BookNumberOrder AS bno ON bno.BookNumber = bn.booknum WHERE "
        "deleted = 0 ORDER BY Sequence, chapter, verse LIMIT 1 OFFSET ?",
        {n}, record, false)
        .isFound();
}

ReadAnswer cBibleNoteStg::lookup(
    std::int32_t booknum, std::int32_t chapter, std::int32_t verse, bool includeDeleted, cBibleNote& record)
{
    cLString8 sql = select(includeDeleted ? "" : "deleted = 0 AND ");
    sql.appendCStr("booknum = ? AND chapter = ? AND verse = ?");
    return selectOne(sql.chars(), {booknum, chapter, verse}, record, false);
}

ReadAnswer cBibleNoteStg::findBibleNote(
    std::int32_t booknum, std::int32_t chapter, std::int32_t verse, bool includeDeleted, cBibleNote& record)
{
    const ReadAnswer read = lookup(booknum, chapter, verse, includeDeleted, record);
    if (read.isFound())
        requestSyncBibleNotes(0);
    return read;
}

std::unique_ptr<cBibleNote> cBibleNoteStg::findBibleNote(
    std::int32_t booknum, std::int32_t chapter, std::int32_t verse, bool includeDeleted)
{
    auto record = std::make_unique<cBibleNote>();
    if (!findBibleNote(booknum, chapter, verse, includeDeleted, *record).isFound())
        return nullptr;
    return record;
}

bool cBibleNoteStg::findBibleNoteRecid(std::int32_t booknum, std::int32_t chapter, std::int32_t verse)
{
    cSQLRows rows;
    return exec("SELECT recid FROM BibleNotes WHERE deleted = 0 AND booknum = ? AND chapter = ? AND verse = ?",
               {booknum, chapter, verse}, &rows) &&
        !rows.empty();
}

ReadResult<std::uint32_t> cBibleNoteStg::firstLiveNoteKeyInRange(std::uint32_t first, std::uint32_t last)
{
    if (last < first || last - first > 0xFFFF)
        return ReadResult<std::uint32_t>::none();
    // The keys in the order they are tried: from the first, masked, up to the last or to 0xFFFFFF
    // where the range wraps, then from 0 on. A row's numbers match a key as the statement of one
    // verse matches them: whole numbers of 0 to 255.
    const std::uint32_t from = first & 0xFFFFFF;
    const std::uint32_t to = last & 0xFFFFFF;
    const bool wraps = (first >> 24) != (last >> 24);
    const std::uint32_t end = wraps ? 0xFFFFFF : to;
    const std::uint32_t wrappedEnd = wraps ? to : 0;
    const ReadResult<cSQLRow> row = readFirstRow(
        "SELECT k FROM (SELECT booknum * 65536 + chapter * 256 + verse AS k FROM BibleNotes WHERE deleted = 0 "
        "AND booknum BETWEEN ? AND ? AND chapter BETWEEN 0 AND 255 AND verse BETWEEN 0 AND 255 AND booknum = "
        "CAST(booknum AS INTEGER) AND chapter = CAST(chapter AS INTEGER) AND verse = CAST(verse AS INTEGER)) "
        "WHERE k BETWEEN ? AND ? OR (? AND k <= ?) ORDER BY k < ?, k LIMIT 1",
        {wraps ? 0u : from >> 16, wraps ? 255u : to >> 16, from, end, wraps ? 1 : 0, wrappedEnd, from}, 1);
    if (!row.isFound())
        return ReadResult<std::uint32_t>::notFound(row.answer());
    return ReadResult<std::uint32_t>::found(static_cast<std::uint32_t>(row.value()[0].toInt64()));
}

bool cBibleNoteStg::readChapterNotes(std::uint32_t chapterKey, cVerseChapterCache::Chapter& chapter)
{
    cSQLRows rows;
    if (!exec("SELECT DISTINCT verse FROM BibleNotes WHERE deleted = 0 AND booknum = ? AND chapter = ? AND verse "
              "BETWEEN 0 AND 255 AND verse = CAST(verse AS INTEGER)",
            {(chapterKey >> 8) & 0xFF, chapterKey & 0xFF}, &rows))
        return false;
    for (const cSQLRow& row : rows) {
        if (!row.empty())
            chapter.set(static_cast<std::uint32_t>(row[0].toInt64()), 1);
    }
    return true;
}

ReadAnswer cBibleNoteStg::readBibleNote(cBibleNote& record, bool report)
{
    if (record.recid != 0) {
        const ReadAnswer read = selectOne(select("recid = ?").chars(), {record.recid}, record, report);
        if (read.isFound())
            requestSyncBibleNotes(0);
        return read;
    }
    if (!record.isValidVerse())
        return ReadAnswer::none();
    return findBibleNote(record.booknum, record.chapter, record.verse, false, record);
}

std::int64_t cBibleNoteStg::countBibleNotes()
{
    return selectNumber("SELECT COUNT(*) AS numRecords FROM BibleNotes AS bn WHERE deleted = 0 ");
}

WriteAnswer cBibleNoteStg::storeBibleNote(cBibleNote& record, bool keepServerId, bool report, bool keepTimestamp)
{
    const std::int64_t previousServerId = record.prepareLocalWrite(keepServerId, keepTimestamp);
    if (NoteText::showsNothing(record.note)) {
        record.note.makeEmpty();
        record.deleted = 1;
    }
    const cLString8 timestamp = record.timestampText();
    const cLString8 note(record.note);
    forgetKeptChapter(record.booknum, record.chapter);
    const WriteAnswer answer = storeRecord(
        record, "UPDATE BibleNotes SET timestamp = ?, note = ?, serverid = ?, deleted = ? WHERE recid = ?",
        {timestamp, note, record.serverid, record.deleted, record.recid},
        [&] {
            // A new note replaces whatever row, live or tombstone, stands at its verse.
            cBibleNote existing;
            const ReadAnswer there = lookup(record.booknum, record.chapter, record.verse, true, existing);
            if (!there.isFound())
                return WriteAnswer::ofRead(there, WriteAnswer::written());
            if (existing.recid == 0)
                return WriteAnswer::failed(0);
            return execWrite("DELETE FROM BibleNotes WHERE recid = ?", {existing.recid});
        },
        "INSERT INTO BibleNotes (timestamp, booknum, chapter, verse, note, serverid, deleted) VALUES (? , ? , ? , ? , "
        "?, ?, ? )",
        {timestamp, record.booknum, record.chapter, record.verse, note, record.serverid, record.deleted}, report);

    if (record.booknum == 0 && record.chapter == 0 && record.verse == 0) {
        (void)readBibleNote(record, false);  // the verse of a row written by recid, for the change below
        forgetKeptChapter(record.booknum, record.chapter);
    }
    if (answer.isWritten()) {
        UserDataChange change;
        change.kinds = UserDataChange::kBibleNotes;
        change.verseKeys.push_back(record.verseKey());
        change.noteEdits.push_back({UserDataChange::kBibleNotes, previousServerId});
        UserDataJournal::append(std::move(change));
    }
    return answer;
}

bool cBibleNoteStg::deleteBibleNoteRow(const cBibleNote& record)
{
    if (record.recid == 0)
        return false;
    forgetKeptChapter(record.booknum, record.chapter);
    return exec("DELETE FROM BibleNotes WHERE recid = ?", {record.recid});
}

bool cBibleNoteStg::addBibleNote(cBibleNote& record, bool keepServerId, bool report, bool keepTimestamp)
{
    if (record.recid != 0 || record.deleted != 0)
        return false;
    return writeBibleNote(record, keepServerId, report, keepTimestamp);
}

bool cBibleNoteStg::updateBibleNote(cBibleNote& record, bool keepServerId, bool report, bool keepTimestamp)
{
    if (!requireStored(record, report))
        return false;
    return writeBibleNote(record, keepServerId, report, keepTimestamp);
}

bool cBibleNoteStg::markBibleNoteDeleted(cBibleNote& record, bool keepServerId, bool report, bool keepTimestamp)
{
    record.deleted = 1;
    return writeBibleNote(record, keepServerId, report, keepTimestamp);
}

WriteAnswer cBibleNoteStg::deleteLiveBibleNote(
    std::int32_t booknum, std::int32_t chapter, std::int32_t verse, const cDBTimestamp* at)
{
    cSQLRows rows;
    const WriteAnswer listed =
        execWrite("SELECT recid FROM BibleNotes WHERE deleted = 0 AND booknum = ? AND chapter = ? AND verse = ?",
            {booknum, chapter, verse}, true, nullptr, &rows);
    if (!listed.isWritten() || rows.empty())
        return listed;
    cBibleNote record;
    const ReadAnswer there = lookup(booknum, chapter, verse, false, record);
    if (!there.isFound())
        return WriteAnswer::ofRead(there, WriteAnswer::failed(0));
    record.note.makeEmpty();
    if (at != nullptr)
        record.setTimestamp(*at);
    record.deleted = 1;
    return storeBibleNote(record, false, true, at != nullptr);
}
