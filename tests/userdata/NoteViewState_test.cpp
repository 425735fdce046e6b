// An editor's state over its note: the saves it owes, and what a deletion elsewhere does to them, as
// the note comes back in the same database file or another file is put in its place.
#include "userdata/NoteViewState.h"

#include <gtest/gtest.h>

namespace {

using Follow = NoteViewState::Follow;
using Deletion = NoteViewState::Deletion;
using Stored = NoteDocument::Stored;

// An editor on a stored note that typed, then saw it deleted in file 1 after (or before) its words.
NoteViewState deletedAfterTyping(bool typingIsOlder)
{
    NoteViewState state;
    state.setStored(true);
    EXPECT_TRUE(state.typed());
    EXPECT_EQ(state.deletedElsewhere(typingIsOlder, 1), !typingIsOlder);
    return state;
}

}  // namespace

TEST(NoteViewState, WordsTypedBeforeADeletionAreOfferedInThatFileAndOwedAsChangesOfTheNoteAnotherFileHolds)
{
    // Typed before the deletion was posted: nothing is owed but the words are offered on leaving.
    NoteViewState older = deletedAfterTyping(true);
    EXPECT_EQ(older.deletion(), Deletion::Elsewhere);
    EXPECT_FALSE(older.finalSaveOwed());
    EXPECT_TRUE(older.offersWords());
    // Typed after it: the words bring the note back, nothing is offered.
    NoteViewState newer = deletedAfterTyping(false);
    EXPECT_TRUE(newer.finalSaveOwed());
    EXPECT_FALSE(newer.offersWords());

    // Not there in another file: still deleted (no words are written into that file unasked).
    NoteViewState gone = deletedAfterTyping(true);
    EXPECT_EQ(gone.follow(false, Stored::none(), u"mine", 2), Follow::NotHandled);
    EXPECT_EQ(gone.deletion(), Deletion::Elsewhere);

    // Back in the same file with another text: the words stay and are offered, none is owed; typing
    // on owes nothing either; a read that fails changes nothing; deleted again, a deleted note's words.
    NoteViewState same = deletedAfterTyping(true);
    same.nothingOwed();
    EXPECT_EQ(same.follow(false, Stored::found(u"theirs"), u"mine", 1), Follow::Offer);
    EXPECT_EQ(same.deletion(), Deletion::StoredAgainElsewhere);
    EXPECT_EQ(same.storedAgain(), u"theirs");
    EXPECT_FALSE(same.typed());
    EXPECT_FALSE(same.edited() || same.finalSaveOwed());
    EXPECT_EQ(same.follow(false, Stored::unreadable(), u"mine", 1), Follow::Handled);
    EXPECT_EQ(same.follow(true, Stored::none(), u"mine", 1), Follow::DeletedAgain);
    EXPECT_EQ(same.deletion(), Deletion::Elsewhere);
    EXPECT_FALSE(same.stored());

    // Back in another file (the database moved away and another put there, or put back): no deletion
    // of that note is known; the words held are owed as changes of it, and nothing is offered.
    for (const Deletion before : {Deletion::Elsewhere, Deletion::StoredAgainElsewhere}) {
        NoteViewState other = deletedAfterTyping(true);
        if (before == Deletion::StoredAgainElsewhere) {
            ASSERT_EQ(other.follow(false, Stored::found(u"theirs"), u"mine", 1), Follow::Offer);
        }
        EXPECT_EQ(other.follow(false, Stored::found(u"the note there"), u"mine", 3), Follow::AnotherFile);
        EXPECT_EQ(other.deletion(), Deletion::None);
        EXPECT_TRUE(other.edited() && other.finalSaveOwed());
        EXPECT_TRUE(other.storedAgain().empty());
        EXPECT_FALSE(other.offersWords());
        EXPECT_TRUE(other.typed());
    }
    // Holding no word of its own, the editor owes nothing there: it shows the note.
    NoteViewState empty = deletedAfterTyping(true);
    empty.nothingOwed();
    EXPECT_EQ(empty.follow(false, Stored::found(u"the note there"), u"", 3), Follow::AnotherFile);
    EXPECT_FALSE(empty.edited() || empty.finalSaveOwed());
    // A file that cannot be told (0) is taken as the same one.
    NoteViewState unknown = deletedAfterTyping(true);
    EXPECT_EQ(unknown.follow(false, Stored::found(u"theirs"), u"mine", 0), Follow::Offer);
}

TEST(NoteViewState, ChoosingToStoreOfferedWordsOwesThemAndAFailedSavePutsTheOfferBack)
{
    NoteViewState state = deletedAfterTyping(true);
    ASSERT_EQ(state.follow(false, Stored::found(u"theirs"), u"mine", 1), Follow::Offer);
    // Chosen: a change of the note stored again (no deletion is in the way of its save).
    const Deletion before = state.chooseToStoreAgain();
    EXPECT_EQ(before, Deletion::StoredAgainElsewhere);
    EXPECT_EQ(state.deletion(), Deletion::None);
    EXPECT_TRUE(state.edited() && state.typedSinceDeletion());
    // Not stored: offered again over the same note, and no save is owed for the words.
    state.storeAgainFailed(before);
    EXPECT_EQ(state.deletion(), Deletion::StoredAgainElsewhere);
    EXPECT_EQ(state.storedAgain(), u"theirs");
    EXPECT_FALSE(state.edited() || state.finalSaveOwed() || state.typedSinceDeletion());
    EXPECT_TRUE(state.offersWords());
    // Let go: the editor shows the note stored again, owing nothing.
    EXPECT_EQ(state.offerEnded(), u"theirs");
    EXPECT_EQ(state.deletion(), Deletion::None);
    EXPECT_FALSE(state.offersWords());

    // Typed into a deleted note, stored again by that save, then an autosave's part owed.
    NoteViewState typed = deletedAfterTyping(false);
    typed.saving(true);
    typed.storedAgainHere();
    EXPECT_EQ(typed.deletion(), Deletion::BroughtBack);
    EXPECT_FALSE(typed.edited());
    EXPECT_TRUE(typed.finalSaveOwed());
    typed.clear();
    EXPECT_EQ(typed.deletion(), Deletion::None);
    EXPECT_FALSE(typed.stored() || typed.finalSaveOwed());
}
