// The note pane's offers of words it cannot store unasked: it asks the reader (Save Again, a file,
// the clipboard, or letting them go) and carries out the choice.
// - Words typed before the note's deletion elsewhere was posted (another layout's Delete, a sync),
//   offered as the reader leaves the editor and at quit; over a note stored again elsewhere since,
//   Save Again stores them as a change to it, and they are asked about at once when the reader is in
//   the editor, else as the reader leaves it.
// - Words an editor page pushed late (keys on their way as the reader left it) for a note deleted
//   since, offered at once (NoteLateWords keeps them, one entry per page).
// - At quit, words a save refused: kept in the profile for the next start (StudyPaneKeptNotes) and
//   offered with Try Again.
// Words let go are never stored; words of a deletion elsewhere are kept nowhere for the next start
// (that would store them, and bring the note back, unasked). What the pane owes and knows of the
// deletion is its NoteViewState's; the questions are StudyPaneNoteEditor::offerUnsavedText's.
//
// A part of the note pane (StudyPaneNoteViewEditViewController), which owns it. Main thread only.
#pragma once

#include "studypane/StudyPaneNoteViewEditViewController.h"
#include "userdata/NoteLateWords.h"

#include <QObject>
#include <QString>

class StudyPaneNoteOffers : public QObject {
    Q_OBJECT
public:
    explicit StudyPaneNoteOffers(StudyPaneNoteViewEditViewController& pane);

    // The words the editor holds that its note never stored (its text is not the one it was made
    // from), in their stored form; empty when there are none.
    QString wordsNeverStored() const;
    // At quit or as the reader leaves the editor (another tab, another note, the pane closed): the
    // words typed before the note's deletion elsewhere are offered. True when there were such words.
    bool offerWordsTypedBeforeDeletion(bool quitting);
    // Asks about words typed before a deletion while the note has come back, once the reader is in
    // the editor; later is soon (after the change being posted has reached every pane).
    void askAboutStoredAgainNowOrLater();
    // An editor page pushed words late for a note deleted since: they are offered once the push has
    // been taken.
    void lateWordsPushed(quint64 serial, const NoteLocation& location, const QString& text);
    // Words pushed late are offered (the quit's question at quit).
    void offerLateWords(bool quitting);
    // At quit or as the pane closes, the words the last save refused are kept for the next start and
    // offered with Try Again.
    void offerRefusedWords();

private:
    bool readerIsInEditor() const;

    StudyPaneNoteViewEditViewController& m_pane;
    bool m_asking = false;      // a question about the words typed before a deletion is up
    bool m_askingLate = false;  // a question about late words is up
    NoteLateWords<NoteLocation> m_lateWords;
};
