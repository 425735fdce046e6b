#include "studypane/notes/NoteStore.h"

#include "engine/references/cBibleRef.h"
#include "library/EngineStrings.h"
#include "userdata/NoteDocument.h"
#include "userdata/NoteText.h"
#include "userdata/SQLiteFailure.h"
#include "userdata/cBibleNote.h"
#include "userdata/cBookNote.h"
#include "userdata/cNoteDoc.h"
#include "userdata/cSQLiteDbBase.h"

#include <ctime>

namespace {

bool isJournalID(const SourceTupleID& id)
{
    return id == SourceTupleID::sourceTupleIDForFakeJournalDoc();
}

void place(cBookNote& record, const NoteLocation& location)
{
    if (location.hasJournalNote()) {
        record.pubid = NoteStore::kJournalPubID;
        record.bookid = NoteStore::kJournalBookID;
        record.edition = NoteStore::kJournalEdition;
        record.section = NoteStore::kJournalSection;
        record.formname = EngineStrings::utf16(location.journalTitle.value_or(QString()));
        record.fieldname = EngineStrings::utf16(NoteStore::journalFieldName());
    } else {
        record.pubid = static_cast<quint16>(location.source->pubID());
        record.bookid = static_cast<quint16>(location.source->bookID());
        record.edition = static_cast<quint8>(location.source->editionNumber());
        record.section = static_cast<qint32>(location.section);
        record.formname.makeEmpty();
        record.fieldname.makeEmpty();
    }
}

// A live note's record as the interface sees it (cBibleNote or cBookNote).
template <class Record> StoredNote storedNoteOf(const Record& record)
{
    StoredNote out;
    out.found = true;
    out.text = EngineStrings::fromUtf16(record.note);
    out.serverID = record.serverid;
    out.recordID = record.recid;
    return out;
}

// The journal note of the location's record, when the location names one (its section is the
// record id, as in the journal's pseudo-book) and that record is still a live journal note of the
// location's title, in any letter case (a title retyped otherwise names another note).
ReadAnswer readJournalRecord(cNoteDoc& notes, const NoteLocation& location, cBookNote& record)
{
    if (!location.hasJournalNote() || location.section == 0)
        return ReadAnswer::none();
    record.clear();
    record.recid = qint64(location.section);
    return notes.readBookNoteByRecid(record).foundOnlyIf(record.deleted == 0 &&
        record.pubid == NoteStore::kJournalPubID && record.bookid == NoteStore::kJournalBookID &&
        record.edition == NoteStore::kJournalEdition && record.section == NoteStore::kJournalSection &&
        EngineStrings::fromUtf16(record.formname)
                .compare(location.journalTitle.value_or(QString()), Qt::CaseInsensitive) == 0);
}

// The live note at the location: its journal record, else the note at its place.
ReadAnswer readBookRecord(cNoteDoc& notes, const NoteLocation& location, cBookNote& record)
{
    const ReadAnswer byRecord = readJournalRecord(notes, location, record);
    if (!byRecord.isNone())
        return byRecord;
    cBookNote where;
    place(where, location);
    return notes
        .readFormNote(where.pubid, where.bookid, where.edition, where.section, where.formname, where.fieldname, record)
        .foundOnlyIf(record.deleted == 0);
}

// The live Bible note of the location's verse (or of an equivalent verse).
ReadAnswer readBibleRecord(cNoteDoc& notes, const NoteLocation& location, cBibleNote& record)
{
    return notes.readBibleNoteInReference(cBibleRef(location.key), record).foundOnlyIf(record.deleted == 0);
}

// The book, chapter and verse numbers of a verse key.
struct VerseNumbers {
    qint32 book, chapter, verse;
    explicit VerseNumbers(quint32 key)
        : book(qint32((key >> 16) & 0xFF)), chapter(qint32((key >> 8) & 0xFF)), verse(qint32(key & 0xFF))
    {
    }
};

// Runs the Bible form or the book form (books and the journal) of an operation on the notes;
// `none` when the document is not open or the location names no note.
template <class Result, class OnBible, class OnBook>
Result forLocation(cNoteDoc* notes, const NoteLocation& location, Result none, OnBible onBible, OnBook onBook)
{
    if (notes == nullptr)
        return none;
    switch (location.kind()) {
    case NoteLocation::Kind::None:
        return none;
    case NoteLocation::Kind::Bible:
        return onBible(*notes);
    case NoteLocation::Kind::Book:
    case NoteLocation::Kind::Journal:
        return onBook(*notes);
    }
    return none;
}

// A save that could not read what stands at its place writes nothing; the caller is told why as for
// a write the database refused (a caller capturing database errors gets the reason).
WriteAnswer cannotRead(cNoteDoc& notes, ReadAnswer read)
{
    notes.bibleNoteStore().reportError(read.failureCode());
    return WriteAnswer::ofUnread(read);
}

// A read's answer as the interface sees it.
template <class Record> StoredNote storedNoteOf(ReadAnswer read, const Record& record)
{
    if (read.isFound())
        return storedNoteOf(record);
    StoredNote out;
    out.unreadable = read.couldNotRead();
    out.damaged = out.unreadable && SQLiteFailure::databaseDamaged();
    return out;
}

}  // namespace

NoteLocation::Kind NoteLocation::kind() const
{
    if (key != 0)
        return Kind::Bible;
    if (source && !isJournalID(*source) && section != 0)
        return Kind::Book;
    if (source && isJournalID(*source) && journalTitle)
        return Kind::Journal;
    return Kind::None;
}

QString NoteLocation::documentKey() const
{
    return QStringLiteral("%1/%2/%3/%4/%5/%6")
        .arg(int(kind()))
        .arg(key)
        .arg(section)
        .arg(source ? source->pubID() : 0)
        .arg(source ? source->bookID() : 0)
        .arg(journalTitle.value_or(QString()).toCaseFolded());
}

NoteLocation NoteLocation::bible(quint32 key)
{
    NoteLocation l;
    l.key = key;
    return l;
}

NoteLocation NoteLocation::book(const SourceTupleID& id, quint32 section)
{
    NoteLocation l;
    l.source = id;
    l.section = section;
    return l;
}

NoteLocation NoteLocation::journal(const QString& title)
{
    NoteLocation l;
    l.source = SourceTupleID::sourceTupleIDForFakeJournalDoc();
    l.journalTitle = title;
    return l;
}

QVariantMap NoteLocation::notice(bool deleted, bool created) const
{
    QVariantMap info {{QStringLiteral("changed"), true}};
    if (deleted)
        info.insert(QStringLiteral("deletedNote"), true);
    else
        info.insert(QStringLiteral("newNote"), created);
    switch (kind()) {
    case Kind::Bible:
        info.insert(QStringLiteral("key"), key);
        break;
    case Kind::Book:
        info.insert(QStringLiteral("section"), section);
        info.insert(QStringLiteral("sourceTupleID"), QVariant::fromValue(*source));
        break;
    case Kind::Journal:
        info.insert(QStringLiteral("journalTitle"), journalTitle.value_or(QString()));
        info.insert(QStringLiteral("sourceTupleID"), QVariant::fromValue(*source));
        break;
    case Kind::None:
        return {};
    }
    return info;
}

std::uint64_t NoteStore::fileOpening()
{
    cSQLiteChangeMark mark;
    return cSQLiteDbBase::changeMark(mark, false) ? mark.opening : 0;
}

NoteDocuments* NoteStore::openNotes() const
{
    return m_notes != nullptr ? &m_notes->openNotes() : nullptr;
}

cNoteDoc* NoteStore::openDocument() const
{
    return m_notes != nullptr && m_notes->IsOpen() ? m_notes : nullptr;
}

bool NoteStore::verseHasNote(quint32 key) const
{
    cNoteDoc* notes = openDocument();
    return key != 0 && notes != nullptr && notes->hasBibleNoteInReference(cBibleRef(key));
}

StoredNote NoteStore::read(const NoteLocation& location) const
{
    if (m_notes != nullptr && openDocument() == nullptr && location.hasSomethingToDisplay()) {
        // The document could not be opened (another program held the database at the start): what
        // is there is not known.
        StoredNote unknown;
        unknown.unreadable = true;
        unknown.damaged = SQLiteFailure::databaseDamaged();
        return unknown;
    }
    return forLocation(
        openDocument(), location, StoredNote(),
        [&location](cNoteDoc& notes) {
            cBibleNote record;
            const ReadAnswer read = readBibleRecord(notes, location, record);
            return storedNoteOf(read, record);
        },
        [&location](cNoteDoc& notes) {
            cBookNote record;
            const ReadAnswer read = readBookRecord(notes, location, record);
            return storedNoteOf(read, record);
        });
}

bool NoteStore::save(const NoteLocation& location, const QString& text, bool* newNote) const
{
    Save how;
    const bool ok = save(location, text, how).isWritten();
    if (newNote != nullptr)
        *newNote = how.newNote;
    return ok;
}

WriteAnswer NoteStore::save(const NoteLocation& location, const QString& text, Save& how) const
{
    how.newNote = false;
    how.written = false;
    const cLString16 note = EngineStrings::utf16(text);
    // A text already there is not written again: the note keeps its time, and its server copy.
    const auto unchanged = [&note](bool found, const cLString16& stored) {
        return found ? stored.equals(note) : NoteText::showsNothing(note);
    };
    const auto stamp = [&how](cDBRecord& record) {
        if (how.changedAt.isValid())
            record.stampAt(std::time_t(how.changedAt.toSecsSinceEpoch()));
    };
    const bool keepTimestamp = how.changedAt.isValid();
    if (m_notes != nullptr && openDocument() == nullptr && location.hasSomethingToDisplay())
        return WriteAnswer::failed(SQLiteFailure::databaseDamaged() ? SQLITE_CORRUPT : SQLITE_CANTOPEN);
    return forLocation(
        openDocument(), location, WriteAnswer::failed(0),
        [&](cNoteDoc& notes) {
            cBibleNote record;
            const ReadAnswer there = readBibleRecord(notes, location, record);
            if (there.couldNotRead())
                return cannotRead(notes, there);
            const bool found = there.isFound();
            how.newNote = !found;
            if (unchanged(found, record.note))
                return WriteAnswer::written();
            if (!found) {
                record.clear();
                const VerseNumbers at(location.key);
                record.booknum = at.book;
                record.chapter = at.chapter;
                record.verse = at.verse;
            }
            record.note = note;
            stamp(record);
            const WriteAnswer answer = notes.storeBibleNote(record, keepTimestamp);
            how.written = answer.isWritten();
            return answer;
        },
        [&](cNoteDoc& notes) {
            cBookNote record;
            const ReadAnswer byRecord = readJournalRecord(notes, location, record);
            const ReadAnswer there = byRecord.isNone() ? readBookRecord(notes, location, record) : byRecord;
            if (there.couldNotRead())
                return cannotRead(notes, there);
            const bool found = there.isFound();
            how.newNote = !found;
            // A note chosen by its record takes the title's letter case as the location spells it
            // (a text that shows nothing deletes it under the title it has).
            const bool respelled = byRecord.isFound() && !NoteText::showsNothing(note) &&
                EngineStrings::fromUtf16(record.formname) != location.journalTitle.value_or(QString());
            if (unchanged(found, record.note) && !respelled)
                return WriteAnswer::written();
            if (!found) {
                record.clear();
                place(record, location);
            } else if (respelled) {
                record.formname = EngineStrings::utf16(*location.journalTitle);
            }
            record.note = note;
            stamp(record);
            const WriteAnswer answer = notes.storeBookNote(record, keepTimestamp);
            how.written = answer.isWritten();
            return answer;
        });
}

bool NoteStore::namesLiveJournalRecord(const NoteLocation& location) const
{
    cNoteDoc* notes = openDocument();
    cBookNote record;
    return notes != nullptr && readJournalRecord(*notes, location, record).isFound();
}

StoredNote NoteStore::readBookNoteByRecordID(qint64 recordID) const
{
    StoredNote out;
    cNoteDoc* notes = openDocument();
    if (notes == nullptr || recordID <= 0) {
        out.unreadable = m_notes != nullptr && notes == nullptr && recordID > 0;
        return out;
    }
    cBookNote record;
    record.recid = recordID;
    const ReadAnswer read = notes->readBookNoteByRecid(record).foundOnlyIf(record.deleted == 0);
    return storedNoteOf(read, record);
}

bool NoteStore::remove(const NoteLocation& location) const
{
    return forLocation(
        openDocument(), location, false,
        [&location](cNoteDoc& notes) {
            const ReadResult<std::uint32_t> verse = notes.noteVerseInReference(cBibleRef(location.key));
            if (!verse.isFound())
                return verse.isNone();  // nothing live to delete is done; what could not be read is not
            const VerseNumbers at(verse.value());
            return notes.deleteBibleNoteAtVerse(at.book, at.chapter, at.verse);
        },
        [&location](cNoteDoc& notes) {
            cBookNote where;
            place(where, location);
            return notes.deleteFormNote(
                where.pubid, where.bookid, where.edition, where.section, where.formname, where.fieldname);
        });
}

QString NoteStore::uniqueJournalTitleFrom(const QString& title) const
{
    QString candidate = title;
    // The counter is bounded only by the number of notes, each of which takes one title.
    for (quint64 n = 1;; ++n) {
        const StoredNote there = read(NoteLocation::journal(candidate));
        if (there.unreadable)
            return QString();
        if (!there.found)
            return candidate;
        candidate = title + QLatin1Char('-') + QString::number(n);
    }
}

QString NoteStore::cleanJournalTitle(const QString& typed)
{
    qsizetype start = 0;
    qsizetype end = typed.size();
    auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    while (start < end && blank(typed[start]))
        ++start;
    while (end > start && blank(typed[end - 1]))
        --end;
    QString title = typed.mid(start, end - start);
    if (title.size() > kMaxJournalTitleLength)
        title.truncate(kMaxJournalTitleLength);
    return title;
}
