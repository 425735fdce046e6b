// Every read of notes and highlights that can fail answers found, none or could not read, from the
// statement up to the note store, and "could not read" is never "none". Each read runs over a profile
// that holds what it looks for (on a verse that has an equivalent verse under another versification,
// which holds something else) and over one that does not, then with its statements failing as another
// program's lock fails them, in every pattern over its first statements: it answers what it answered
// with the database free (the same row), or could not read; with one statement and every later one
// failing, it answers could not read. With another connection holding the database, every read
// answers could not read.
#include "studypane/notes/NoteStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/references/cBibleRef.h"
#include "engine/references/cBibleRefTables.h"
#include "library/EngineStrings.h"
#include "userdata/cNoteDoc.h"
#include "userdata/cSQLiteDbBase.h"
#include "userdata/cVerseHighlightDoc.h"

namespace {

// Under the verse map below, verse 3:1:6 is 1:1:5 of another versification: a reference to 3:1:6
// looks at its own verse first, then at 1:1:5.
constexpr quint32 kOwn = makeBibleKey(3, 1, 6);
constexpr quint32 kEquivalent = makeBibleKey(1, 1, 5);
constexpr quint32 kElsewhere = makeBibleKey(43, 3, 16);
const SourceTupleID kBook(7, 8, 1, 1);
constexpr quint32 kSection = 40;
const QString kTitle = QStringLiteral("Prayer");

enum class Answer { Found, None, CouldNotRead };

const char* nameOf(Answer answer)
{
    switch (answer) {
    case Answer::Found:
        return "found";
    case Answer::None:
        return "none";
    case Answer::CouldNotRead:
        return "could not read";
    }
    return "?";
}

// A read's answer and, when found, what it found.
struct Outcome {
    Answer answer = Answer::None;
    std::string what;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << nameOf(outcome.answer) << (outcome.what.empty() ? "" : " ") << outcome.what;
}

Outcome of(ReadAnswer read, const std::string& what)
{
    if (read.couldNotRead()) {
        EXPECT_NE(read.failureCode(), 0);
        return {Answer::CouldNotRead, {}};
    }
    return read.isFound() ? Outcome {Answer::Found, what} : Outcome {Answer::None, {}};
}

template <class T> Outcome of(const ReadResult<T>& read)
{
    return of(read.answer(), read.isFound() ? std::to_string(read.value()) : std::string());
}

Outcome of(const StoredNote& note)
{
    EXPECT_FALSE(note.found && note.unreadable);
    if (note.unreadable)
        return {Answer::CouldNotRead, {}};
    return note.found ? Outcome {Answer::Found, note.text.toStdString()} : Outcome {Answer::None, {}};
}

std::string textOf(const cLString16& text)
{
    return EngineStrings::fromUtf16(text).toStdString();
}

void loadTable(std::int32_t (*loader)(std::FILE*), int count, const std::string& rows)
{
    std::FILE* f = std::tmpfile();
    const std::string body = "*** reference table\n+++ Header\nVersion=20\nCount=" + std::to_string(count) +
        "\n--- End\n+++ Data\n\"Column\",\"Titles\"\n" + rows + "--- End\n";
    std::fwrite(body.data(), 1, body.size(), f);
    std::rewind(f);
    EXPECT_EQ(loader(f), 0);
    std::fclose(f);
}

// One profile on a fresh database. `holds`: the notes and highlights the reads look for are there
// (on the own verse, with other ones on its equivalent verse); otherwise only others are, elsewhere.
class World {
public:
    explicit World(bool holds)
    {
        // Hundreds of profiles are made: in memory where the system has a folder there.
        std::string pattern =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/qs-readanswers-XXXXXX" : "/tmp/qs-readanswers-XXXXXX";
        m_folder = mkdtemp(pattern.data());
        cSQLiteDbBase::setEngineDataFolder(cLString16(m_folder.c_str()));
        m_raw.open(m_raw.databasePath());
        m_raw.exec("PRAGMA synchronous = OFF");
        EXPECT_TRUE(highlights.openShared(nullptr));
        EXPECT_TRUE(notes.openStores(cLString16()));
        // Written behind the documents' back: a write through them would find the equivalent verse.
        for (const auto& [key, colour, text] : holds
                ? std::vector<std::tuple<quint32, int, const char*>> {{kOwn, 3, "own"}, {kEquivalent, 4, "equivalent"}}
                : std::vector<std::tuple<quint32, int, const char*>> {{kElsewhere, 5, "elsewhere"}}) {
            EXPECT_TRUE(m_raw.exec("INSERT INTO VerseHighlights (timestamp, bcv, forecolor, backcolor, serverid, "
                                   "deleted) VALUES ('2020-01-01 00:00:00', ?, 0, ?, 0, 0)",
                {key, colour}));
            EXPECT_TRUE(m_raw.exec("INSERT INTO BibleNotes (timestamp, booknum, chapter, verse, note, serverid, "
                                   "deleted) VALUES ('2020-01-01 00:00:00', ?, ?, ?, ?, 0, 0)",
                {bibleKeyBook(key), bibleKeyChapter(key), bibleKeyVerse(key), text}));
        }
        const NoteStore store(&notes);
        EXPECT_TRUE(store.save(NoteLocation::book(kBook, holds ? kSection : kSection + 1), QStringLiteral("Aside")));
        EXPECT_TRUE(
            store.save(NoteLocation::journal(holds ? kTitle : QStringLiteral("Other")), QStringLiteral("Amen")));
        // Record ids of the notes looked for; ids no row has when they are not there.
        bibleRecid = holds ? recidOf("SELECT recid FROM BibleNotes WHERE note = 'own'") : 9001;
        bookRecid = holds ? recidOf("SELECT recid FROM BookNotes WHERE section = 40") : 9002;
        journalRecid = holds ? recidOf("SELECT recid FROM BookNotes WHERE formname = 'Prayer'") : 9003;
    }
    ~World()
    {
        highlights.closeShared();
        notes.Close();
        m_raw.close();
        std::system(("rm -rf '" + m_folder + "'").c_str());
    }

    // A change to the file: the chapters the documents keep are read again.
    void forgetWhatWasRead()
    {
        EXPECT_TRUE(m_raw.exec("CREATE TABLE IF NOT EXISTS Scratch (n); INSERT INTO Scratch VALUES (1)"));
    }
    std::string databaseFile() const { return m_folder + "/" + cSQLiteDbBase::kDatabaseFileName; }
    cSQLiteDbBase& raw() { return m_raw; }
    NoteStore store() { return NoteStore(&notes); }

    cVerseHighlightDoc highlights;
    cNoteDoc notes;
    qint64 bibleRecid = 0;
    qint64 bookRecid = 0;
    qint64 journalRecid = 0;

private:
    qint64 recidOf(const char* sql)
    {
        const ReadResult<cSQLRow> row = m_raw.readFirstRow(sql, {}, 1);
        EXPECT_TRUE(row.isFound()) << sql;
        return row.isFound() ? row.value()[0].toInt64() : 0;
    }

    std::string m_folder;
    cSQLiteDbBase m_raw;
};

struct Read {
    const char* name;
    std::function<Outcome(World&)> run;
};

NoteLocation journalByRecord(qint64 recid)
{
    NoteLocation at = NoteLocation::journal(kTitle);
    at.section = quint32(recid);
    return at;
}

Outcome ofHighlight(ReadAnswer read, const cVerseHighlightRecord& record)
{
    return of(read, std::to_string(record.bcv) + ":" + std::to_string(record.backcolor));
}

Outcome ofNote(ReadAnswer read, const cBibleNote& record)
{
    return of(read, textOf(record.note));
}

Outcome ofNote(ReadAnswer read, const cBookNote& record)
{
    return of(read, textOf(record.formname) + ":" + textOf(record.note));
}

// The reads, from the statement wrapper up: the stores' finds, the documents' reads and the note
// store's.
const std::vector<Read>& reads()
{
    static const std::vector<Read> table {
        {"the first row of a statement",
            [](World& w) {
                const ReadResult<cSQLRow> row =
                    w.raw().readFirstRow("SELECT note FROM BibleNotes WHERE note = 'own'", {}, 1);
                return of(row.answer(), row.isFound() ? std::string(row.value()[0].chars()) : std::string());
            }},
        {"a verse's highlight row",
            [](World& w) {
                cVerseHighlightRecord record;
                return ofHighlight(w.highlights.findHighlightByVerse(kOwn, false, record), record);
            }},
        {"a verse's highlight row, tombstones too",
            [](World& w) {
                cVerseHighlightRecord record;
                return ofHighlight(w.highlights.findHighlightByVerse(kOwn, true, record), record);
            }},
        {"the highlight of a reference",
            [](World& w) {
                cVerseHighlightRecord record;
                return ofHighlight(w.highlights.findHighlightInReference(cBibleRef(kOwn), record), record);
            }},
        {"a verse's Bible note row",
            [](World& w) {
                cBibleNote record;
                return ofNote(w.notes.bibleNoteStore().findBibleNote(3, 1, 6, false, record), record);
            }},
        {"a Bible note by its verse",
            [](World& w) {
                cBibleNote record;
                record.booknum = 3;
                record.chapter = 1;
                record.verse = 6;
                return ofNote(w.notes.bibleNoteStore().readBibleNote(record, false), record);
            }},
        {"a Bible note by its record id",
            [](World& w) {
                cBibleNote record;
                record.recid = w.bibleRecid;
                return ofNote(w.notes.bibleNoteStore().readBibleNote(record, false), record);
            }},
        {"the first noted key of a range",
            [](World& w) { return of(w.notes.bibleNoteStore().firstLiveNoteKeyInRange(kOwn, kOwn + 5)); }},
        {"the noted verse of a reference", [](World& w) { return of(w.notes.noteVerseInReference(cBibleRef(kOwn))); }},
        {"the noted verse of a reference inside a transaction",
            [](World& w) {
                // A transaction that could not begin read nothing.
                Outcome out {Answer::CouldNotRead, {}};
                (void)w.raw().runInTransaction([&] {
                    out = of(w.notes.noteVerseInReference(cBibleRef(kOwn)));
                    return false;
                });
                return out;
            }},
        {"the Bible note of a reference",
            [](World& w) {
                cBibleNote record;
                return ofNote(w.notes.readBibleNoteInReference(cBibleRef(kOwn), record), record);
            }},
        {"a book note row at its place",
            [](World& w) {
                cBookNote record;
                return ofNote(
                    w.notes.bookNoteStore().findBookNote(7, 8, 1, kSection, cLString16(), cLString16(), false, record),
                    record);
            }},
        {"a book note by its record id",
            [](World& w) {
                cBookNote record;
                record.recid = w.bookRecid;
                return ofNote(w.notes.bookNoteStore().readBookNoteByRecid(record, false), record);
            }},
        {"the book note of a section",
            [](World& w) {
                cBookNote record;
                return ofNote(w.notes.readBookNote(7, 8, 1, kSection, record), record);
            }},
        {"a journal note by its title",
            [](World& w) {
                cBookNote record;
                return ofNote(w.notes.readFormNote(NoteStore::kJournalPubID, NoteStore::kJournalBookID,
                                  NoteStore::kJournalEdition, NoteStore::kJournalSection, cLString16("Prayer"),
                                  cLString16("Note"), record),
                    record);
            }},
        {"a journal note by the document's record id",
            [](World& w) {
                cBookNote record;
                record.recid = w.journalRecid;
                return ofNote(w.notes.readBookNoteByRecid(record), record);
            }},
        {"the note store's Bible note", [](World& w) { return of(w.store().read(NoteLocation::bible(kOwn))); }},
        {"the note store's book note",
            [](World& w) { return of(w.store().read(NoteLocation::book(kBook, kSection))); }},
        {"the note store's journal note by title",
            [](World& w) { return of(w.store().read(NoteLocation::journal(kTitle))); }},
        {"the note store's journal note by record",
            [](World& w) { return of(w.store().read(journalByRecord(w.journalRecid))); }},
        {"the note store's journal list entry",
            [](World& w) { return of(w.store().readBookNoteByRecordID(w.journalRecid)); }},
    };
    return table;
}

class ReadAnswers : public ::testing::Test {
protected:
    void SetUp() override
    {
        cSQLiteDbBase::setWindowThread();
        loadTable(cBibleRefTables::loadBookNumToNameNum, 7, "1,1\n2,2\n3,1\n4,19\n5,19\n6,27\n7,40\n");
        loadTable(
            cBibleRefTables::loadBibleBooks, 5, "1,0,1\n1,1,2\n2,0,3\n2,1,2\n3,0,5\n4,0,1\n4,1,3\n5,0,6\n5,1,7\n");
        loadTable(cBibleRefTables::loadVerseMap, 7,
            "1,1,1,10,3,1,2,1\n1,1,11,250,3,2,1,1\n2,1,1,5,6,1,1,1\n3,1,2,11,1,1,1,1\n3,2,1,250,1,1,11,1\n"
            "4,5,1,3,5,5,1,0\n6,2,1,250,7,2,1,0\n");
    }
    void TearDown() override
    {
        cSQLiteDbBase::setLockFaultForTests(nullptr);
        cSQLiteDbBase::setWindowThread(std::thread::id());
        for (int i = 0; i < kBibleRefTableCount; ++i)
            cBibleRefTables::resetTable(static_cast<BibleRefTable>(i), 1);
    }

    // Runs the read with the statements (counted from 0) that `fails` names failing as another
    // program's lock fails them; `statements` gets the number it ran. What the documents kept of the
    // tables is forgotten first, so every run reads as the first.
    static Outcome runFailing(World& world, const Read& read, const std::function<bool(int)>& fails, int& statements)
    {
        world.forgetWhatWasRead();
        cSQLiteDbBase::setWindowThread();  // no spell of not waiting left from the last run
        statements = 0;
        cSQLiteDbBase::setLockFaultForTests([&statements, &fails](const char* sql) {
            // A transaction's end never meets a lock.
            if (std::strncmp(sql, "ROLLBACK", 8) == 0 || std::strncmp(sql, "RELEASE", 7) == 0)
                return false;
            return fails(statements++);
        });
        const Outcome outcome = read.run(world);
        cSQLiteDbBase::setLockFaultForTests(nullptr);
        return outcome;
    }
};

TEST_F(ReadAnswers, AReadThatFailsAnywhereAnswersCouldNotReadAndNeverNone)
{
    // Failure patterns are tried over this many statements at most (a read that falls back on
    // another statement runs more than with the database free).
    constexpr int kPatternStatements = 4;
    for (bool holds : {true, false}) {
        World world(holds);  // the reads write nothing
        for (const Read& read : reads()) {
            SCOPED_TRACE(std::string(read.name) + (holds ? ", there" : ", not there"));
            int statements = 0;
            const Outcome free = runFailing(
                world, read, [](int) { return false; }, statements);
            ASSERT_EQ(free.answer, holds ? Answer::Found : Answer::None);
            ASSERT_GT(statements, 0);
            const int bits = std::min(statements + 1, kPatternStatements);
            for (unsigned pattern = 1; pattern < (1u << bits); ++pattern) {
                int ran = 0;
                const Outcome some = runFailing(
                    world, read, [pattern](int n) { return n < 32 && (pattern >> n & 1u) != 0; }, ran);
                if ((pattern & ((1u << std::min(ran, 31)) - 1)) == 0) {
                    EXPECT_EQ(some, free) << "no statement it ran failed (pattern " << pattern << ")";
                    continue;
                }
                EXPECT_TRUE(some == free || some.answer == Answer::CouldNotRead)
                    << "failing statements (pattern " << pattern << "): " << ::testing::PrintToString(some);
            }
            for (int failing = 0; failing < statements; ++failing) {
                int ran = 0;
                const Outcome rest = runFailing(
                    world, read, [failing](int n) { return n >= failing; }, ran);
                EXPECT_EQ(rest.answer, Answer::CouldNotRead)
                    << "statements " << failing << " on failing: " << ::testing::PrintToString(rest);
            }
        }
    }
}

TEST_F(ReadAnswers, EveryReadAnswersCouldNotReadWhileAnotherConnectionHoldsTheDatabase)
{
    for (bool holds : {true, false}) {
        World world(holds);
        for (const Read& read : reads()) {
            SCOPED_TRACE(std::string(read.name) + (holds ? ", there" : ", not there"));
            world.forgetWhatWasRead();
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(world.databaseFile().c_str(), &other), SQLITE_OK);
            sqlite3_busy_timeout(other, 10000);  // waits out the reader's look for damage
            ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            cSQLiteDbBase::setWindowThread();
            const Outcome held = read.run(world);
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            EXPECT_EQ(held.answer, Answer::CouldNotRead) << ::testing::PrintToString(held);
            cSQLiteDbBase::setWindowThread();
            EXPECT_EQ(read.run(world).answer, holds ? Answer::Found : Answer::None)
                << "once the other connection let go";
        }
    }
}

}  // namespace
