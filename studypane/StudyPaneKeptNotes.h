// The words of notes that could not be stored when the reader quit (another program held the
// database, the disk refused the write): kept in a file of the profile ("Unsaved Notes.json", beside
// the database) whatever the user chose at the quit, and stored when the reader next starts. Each
// goes into its note as the note stands then, its changes made in any text stored since it was
// typed (NoteMerge); the words of a note deleted since are not written back into the database but
// into an HTML file beside the kept file, which the reader names. What cannot be stored yet (the
// database is still held) stays kept and is tried again.
//
// Static functions over the profile folder (cSQLiteDbBase::engineDataFolder); main thread only.
#pragma once

#include "studypane/notes/NoteStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class cNoteDoc;

class StudyPaneKeptNotes {
public:
    // At most this many kept notes, and bytes of the kept file read back.
    static constexpr int kMaxEntries = 1000;
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    struct Entry {
        NoteLocation location;
        QString title;        // the note as the user knows it ("John 3:16")
        QString text;         // in its stored form
        QString base;         // the stored text it was typed on ("" for a new note)
        QDateTime changedAt;  // the user's last change (invalid: unknown)
    };

    // The kept file of the profile.
    static QString filePath();
    // Keeps the note's words (the panes of several layouts may each keep words of one note: each is
    // stored in turn), dated now when their time is unknown; false, with the reason, when the file
    // could not be written.
    static bool keep(const Entry& entry, QString* why = nullptr);
    // The words were stored after all: they are no longer kept.
    static void forget(const Entry& entry);
    // What is kept now.
    static QList<Entry> kept();

    struct Outcome {
        QStringList stored;   // the notes whose kept words were stored
        QStringList files;    // HTML files holding the words of notes deleted since
        QStringList waiting;  // the notes whose words stay kept (the database could not be read or written)
        bool changed() const { return !stored.isEmpty(); }
    };
    // Stores what is kept into the notes (at start, and again while some could not be stored).
    static Outcome storeKept(cNoteDoc* notes);
    // What the reader says of an outcome (empty when there is nothing to say).
    static QString report(const Outcome& outcome);
};
