#include "userdata/NoteViewState.h"

#include <utility>

bool NoteViewState::typed()
{
    if (m_deletion == Deletion::StoredAgainElsewhere)
        return false;
    m_typedSinceDeletion = m_edited = m_finalSaveOwed = true;
    return true;
}

void NoteViewState::saving(bool intermediate)
{
    m_edited = false;
    m_finalSaveOwed = intermediate;
}

bool NoteViewState::deletedElsewhere(bool typingIsOlder, std::uint64_t opening)
{
    m_deletion = Deletion::Elsewhere;
    m_deletionOpening = opening;
    // Words typed since the last save are the reader's newest: they store the note again, unless the
    // deletion was posted after them. A save owed for text stored already is dropped.
    m_typedSinceDeletion = !typingIsOlder && m_edited;
    if (!m_typedSinceDeletion)
        m_finalSaveOwed = false;
    return m_typedSinceDeletion;
}

void NoteViewState::storedAgainHere()
{
    m_deletion = Deletion::BroughtBack;
    m_storedAgain.clear();
}

NoteViewState::Follow NoteViewState::follow(
    bool fromHere, const NoteDocument::Stored& now, const std::u16string& held, std::uint64_t opening)
{
    const bool storedAgain = m_deletion == Deletion::StoredAgainElsewhere;
    if ((m_deletion != Deletion::Elsewhere && !storedAgain) || (fromHere && !storedAgain))
        return Follow::NotHandled;
    if (now.state == NoteDocument::Stored::State::Unreadable)
        return storedAgain ? Follow::Handled : Follow::NotHandled;  // read again with the next change
    if (now.state == NoteDocument::Stored::State::None) {
        if (!storedAgain)
            return Follow::NotHandled;
        // Deleted again: the words typed before are those of a deleted note again.
        m_deletion = Deletion::Elsewhere;
        m_storedAgain.clear();
        m_stored = false;
        return Follow::DeletedAgain;
    }
    m_stored = true;
    if (m_deletionOpening != 0 && opening != 0 && opening != m_deletionOpening) {
        // The note is in another file than the one it was deleted from: no deletion of it is known.
        // The words held are the reader's changes over it, owed.
        m_deletion = Deletion::None;
        m_storedAgain.clear();
        if (!held.empty())
            m_edited = m_finalSaveOwed = true;
        return Follow::AnotherFile;
    }
    if (m_typedSinceDeletion) {
        // Words typed since the deletion go into the note that came back, as into one stored from
        // elsewhere: what they were typed over is what the editor was made from.
        m_deletion = Deletion::None;
        return Follow::NotHandled;
    }
    if (!held.empty() && held != now.text) {
        // Words typed before the deletion are not replaced by the note that came back: they are offered.
        m_deletion = Deletion::StoredAgainElsewhere;
        m_storedAgain = now.text;
        nothingOwed();
        return Follow::Offer;
    }
    // Nothing of the reader's is lost by showing the note as it is stored now.
    m_deletion = Deletion::None;
    m_storedAgain.clear();
    nothingOwed();
    return held.empty() ? Follow::NotHandled : Follow::TakeStored;
}

NoteViewState::Deletion NoteViewState::chooseToStoreAgain()
{
    const Deletion before = m_deletion;
    m_typedSinceDeletion = m_edited = true;
    // Over the note stored again elsewhere, the words are a change to it (merged, not stored whole).
    if (m_deletion == Deletion::StoredAgainElsewhere)
        m_deletion = Deletion::None;
    return before;
}

void NoteViewState::storeAgainFailed(Deletion before)
{
    if (before == Deletion::StoredAgainElsewhere)
        m_deletion = before;
    m_typedSinceDeletion = m_edited = m_finalSaveOwed = false;
}

std::u16string NoteViewState::offerEnded()
{
    m_deletion = Deletion::None;
    nothingOwed();
    return std::exchange(m_storedAgain, std::u16string());
}

void NoteViewState::clear()
{
    *this = NoteViewState();
}
