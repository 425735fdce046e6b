// NoteViewState: the edit state of one editor of a note (a note pane's), beside the note's document
// (NoteDocument), which holds the text: whether the editor owes a save, and what it knows of its
// note's deletion elsewhere, with the rules that move it.
//
// Owed saves: typing owes a save (and a final one after it); an autosave pays the first and leaves
// the final one owed; a save the store did not make owes both again.
//
// A note deleted elsewhere (another program, a sync, another pane's Delete) while the editor shows it
// is never written back by a save the reader did not type for. Words typed since the last save count
// as typed into it, unless the deletion was posted after them: those stay shown, and bring the note
// back only with the next word typed (or when the reader chooses to store them when offered). A note
// there again (a sync or another pane brought it back) is shown as it is, unless the editor holds
// such words and they are not what it holds now: they then stay and are offered (StoredAgainElsewhere).
// A deletion belongs to the database file it was noticed in: once the file at the database's path is
// another one (moved, replaced, put back) that holds the note, the words the editor holds are the
// reader's changes over that note, owed as such (its document is rebased on that file, NoteDocument),
// and nothing is offered.
//
// Main thread only (the views').
#pragma once

#include "userdata/NoteDocument.h"

#include <cstdint>
#include <string>

class NoteViewState {
public:
    enum class Deletion {
        None,
        Elsewhere,             // deleted elsewhere, noticed by this editor
        BroughtBack,           // deleted elsewhere, then stored again by the reader's typing here
        StoredAgainElsewhere,  // deleted elsewhere, then stored again elsewhere (`storedAgain`) while
                               // the editor holds words typed before the deletion, not yet offered
    };

    // --- saves owed ---
    // The reader changed the text since the last save.
    bool edited() const { return m_edited; }
    // The final save (the text's final form) is owed.
    bool finalSaveOwed() const { return m_finalSaveOwed; }
    // The reader typed: a save is owed (false, and none owed, while words are held over a note stored
    // again elsewhere: they are asked about instead).
    bool typed();
    // A save of the text begins (an autosave, `intermediate`, leaves the final save owed).
    void saving(bool intermediate);
    // The save did not store the text: it is owed again, whole.
    void saveFailed() { m_edited = m_finalSaveOwed = true; }
    // No save is owed (the editor was filled anew, or what it holds is stored elsewhere already).
    void nothingOwed() { m_edited = m_finalSaveOwed = false; }
    void editorFilled() { m_edited = false; }

    // --- the stored note ---
    // The note had a live row when the editor last read or stored it.
    bool stored() const { return m_stored; }
    void setStored(bool stored) { m_stored = stored; }
    Deletion deletion() const { return m_deletion; }
    bool typedSinceDeletion() const { return m_typedSinceDeletion; }
    // The stored text of a note stored again elsewhere (StoredAgainElsewhere).
    const std::u16string& storedAgain() const { return m_storedAgain; }

    // Whether a read now may tell a deletion (the note was live, and no deletion is known yet).
    bool mayNoticeDeletion() const { return m_deletion != Deletion::Elsewhere && m_stored; }
    // The note was found deleted in the database file `opening`. `typingIsOlder`: the deletion is
    // noticed as it is posted, so the words typed so far count as typed before it. True when the
    // reader's words are still owed (they store the note again).
    bool deletedElsewhere(bool typingIsOlder, std::uint64_t opening);
    // The reader's save stored the note again.
    void storedAgainHere();
    // The note deleted elsewhere is there again by another's doing (a sync brought it back).
    void thereAgain()
    {
        if (m_deletion == Deletion::Elsewhere)
            m_deletion = Deletion::None;
    }

    // What a change to the notes means while the note is deleted elsewhere.
    enum class Follow {
        NotHandled,    // not so: the change is followed as any other
        Handled,       // nothing more to do (the note stays as shown)
        DeletedAgain,  // stored again elsewhere, then deleted again: the held words are a deleted note's again
        Offer,         // there again, and the held words differ: they are offered, nothing is owed
        TakeStored,    // there again as the editor holds it: the editor's pushes change that
        AnotherFile,   // the note is in another database file than the deletion: the held words are owed
    };
    // `fromHere`: the change was this editor's own save. `now`: the note as stored now; `held`: the
    // words the editor holds that were never stored (empty: none); `opening`: the file now open.
    Follow follow(bool fromHere, const NoteDocument::Stored& now, const std::u16string& held, std::uint64_t opening);

    // Words are offered on leaving the editor: typed before a deletion (and none typed since), or
    // held over the note stored again elsewhere.
    bool offersWords() const
    {
        return m_deletion == Deletion::StoredAgainElsewhere ||
            (m_deletion == Deletion::Elsewhere && !m_typedSinceDeletion);
    }
    // The reader chose to store the offered words: they count as typed into the note (over the one
    // stored again elsewhere, when it was). The state before, for `storeAgainFailed`.
    Deletion chooseToStoreAgain();
    // That save did not store them: the note stays as it was, and no save is owed for them.
    void storeAgainFailed(Deletion before);
    // The words offered over the note stored again elsewhere were kept aside or let go: the editor
    // shows the note as stored (its text is answered).
    std::u16string offerEnded();

    // Another note, or none.
    void clear();

private:
    bool m_edited = false;
    bool m_finalSaveOwed = false;
    bool m_stored = false;
    Deletion m_deletion = Deletion::None;
    bool m_typedSinceDeletion = false;
    std::u16string m_storedAgain;
    std::uint64_t m_deletionOpening = 0;  // the database file the deletion was noticed in (0: not known)
};
