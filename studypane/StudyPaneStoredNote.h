// The note pane's view of the stored note: reading it (and reading it again when the database could
// not be read), noticing its deletion elsewhere, and following the changes to the notes that are
// posted. What a read, a deletion or a change means for the shown text and the words typed is decided
// by the pane's NoteShown and NoteViewState (userdata/); this part reads the store and draws what
// they decide.
//
// A part of the note pane (StudyPaneNoteViewEditViewController), which owns it. Main thread only.
#pragma once

#include "platform/NotificationCenter.h"
#include "studypane/StudyPaneNoteViewEditViewController.h"

#include <QObject>

class StudyPaneStoredNote : public QObject {
    Q_OBJECT
public:
    explicit StudyPaneStoredNote(StudyPaneNoteViewEditViewController& pane);

    // Loads the note at the location into the pane's shown text and the study pane's properties. False
    // when the database could not be read: nothing is shown as the note then, the editors are closed
    // to it (what is typed there would replace a note nobody has seen) and it is read again shortly.
    bool load(const NoteLocation& location);
    // Reads the note that could not be read, and shows it (in the editor, when that was asked for)
    // once it can be.
    void readAgain();
    // Whether the shown note, live when the pane last read or stored it, was deleted elsewhere (by
    // another program or device), noticed now or before: the pane then shows it as deleted, keeps its
    // text, and stores it again only once the reader types into it (and says so).
    // typingIsOlder: the deletion is noticed as it is posted, so words typed before count as typed
    // before it (they stay shown, and store nothing until the reader types again). A note missing from
    // another database file than the one the editor's text was made from is no deletion: the text is
    // a new note of that file.
    bool noticeDeletionElsewhere(bool typingIsOlder = false);
    // A change to the notes was posted (its object: who made it; "deletedNote": it deleted a note).
    void notesHaveChanged(const Notification& n);

private:
    // A change to the notes while the shown note is deleted elsewhere, as far as it concerns the words
    // typed before the deletion. True when the change is handled so.
    bool followNoteDeletedElsewhere(const Notification& n);

    StudyPaneNoteViewEditViewController& m_pane;
};
