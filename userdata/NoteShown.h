// NoteShown: the note as one view of it (a note pane) shows it, beside the editor's NoteViewState:
// the text shown, the stored text it was read from or last stored as (the base a save and a new
// editor page are made from), its server copy, and how it was read.
//
// Reading: a note that could not be read (another program holds the database) is never shown as
// empty nor opened in an editor; it is read again every little while (the read-again timer) and
// shown, in the editor when that was asked for, once it can be. A damaged database is not read again
// and again: that does not mend it. A change to the notes that came while the note could not be read
// is followed once it can be.
//
// Saves: an edit schedules an autosave a few seconds after the first unsaved change (the autosave
// timer); a save that failed tries again at the same pace. A journal note renamed by a save that
// failed still owes the removal of its former title.
//
// Main thread only (the views').
#pragma once

#include <QString>
#include <QTimer>

#include <functional>

class NoteShown {
public:
    // `autosave` and `readAgain` run when their timers end.
    NoteShown(int autosaveMs, int readAgainMs, std::function<void()> autosave, std::function<void()> readAgain);

    // --- the text ---
    const QString& text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    const QString& base() const { return m_base; }
    void setBase(const QString& base) { m_base = base; }
    // The stored text is shown, and is what the shown text is based on.
    void showStored(const QString& text) { m_text = m_base = text; }
    qint64 serverID() const { return m_serverID; }
    void setServerID(qint64 id) { m_serverID = id; }
    // What a page drawn anew in an editor with the shown text is made from: what the editor's page
    // before it held (`held`, the stored form of its pushes, which its note's document took in
    // already: a save that failed or was joined with other words) when that is the shown text's stored
    // form (`shownStored`), else the base. Otherwise the new page's words would be taken into the
    // document a second time at its first save. Without a page of this note before, the base.
    QString baseOfNewPage(const QString& held, const QString& shownStored) const;

    // --- reading ---
    // A read of the note answered: found (with `text` and `serverID`), none, or could not read
    // (`damaged`: because the database is damaged). True when it was read; otherwise the note shows
    // nothing and, unless damaged, is read again shortly.
    bool read(bool found, const QString& text, qint64 serverID, bool unreadable, bool damaged);
    bool unreadable() const { return m_unreadable; }
    bool damaged() const { return m_damaged; }
    // The reader asked for the note's editor (`edit`), or for it if the note is empty: whether it opens
    // now. A note that could not be read opens in no editor until it has been read, then in the one
    // asked for (`editorOwedOnRead`).
    bool opensEditor(bool edit, bool editIfEmpty);
    // The note read at last: whether the editor asked for meanwhile opens now (asked once).
    bool editorOwedOnRead();
    // A change to the notes came and the notes could not be read: the note stays as shown and is read
    // again; when the note itself was read, the change is followed once the notes can be read.
    void changeUnread();
    // Whether a change came that is to be followed now that the notes can be read (answered once).
    bool takeChangeUnread();

    // --- saves ---
    void scheduleAutosave();  // unless one is scheduled
    void autosaveLater();     // from now
    void cancelAutosave() { m_autosave.stop(); }
    bool autosavePending() const { return m_autosave.isActive(); }
    // The journal title a renamed note was stored under before, removed by the next save (empty: none).
    const QString& owedJournalRemoval() const { return m_owedJournalRemoval; }
    void setOwedJournalRemoval(const QString& title) { m_owedJournalRemoval = title; }

    // Another note, or none: nothing shown, read or owed.
    void clear();

private:
    QString m_text;
    QString m_base;
    qint64 m_serverID = 0;
    bool m_unreadable = false;
    bool m_damaged = false;
    bool m_editWhenRead = false;
    bool m_editIfEmptyWhenRead = false;
    bool m_changeUnread = false;
    QString m_owedJournalRemoval;
    QTimer m_autosave;
    QTimer m_readAgain;
};
