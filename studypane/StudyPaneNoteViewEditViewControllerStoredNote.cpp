// The note pane's view of the stored note: reading it (and reading it again when the database could
// not be read), noticing a deletion made elsewhere, and following changes the notes database posts.
#include "studypane/StudyPaneNoteViewEditViewController.h"

#include "studypane/StudyPaneNoteEditor.h"
#include "studypane/StudyPaneNoteEditorKeys.h"
#include "studypane/StudyPaneNoteHeader.h"
#include "userdata/NoteText.h"

#include <QApplication>
#include <QPointer>

#include <utility>

bool StudyPaneNoteViewEditViewController::loadNote(const NoteLocation& requested)
{
    NoteLocation l = requested;
    m_webViewString.clear();
    m_currentServerID = 0;
    StoredNote note;
    const bool journalID = l.source && l.source->isFakeJournalDoc();
    if (l.key == 0 && l.journalTitle && journalID) {
        note = NoteStore(m_env.notes).read(l);
    } else if (l.key == 0) {
        if (l.source && !journalID && l.section != 0) {
            note = NoteStore(m_env.notes).read(l);
            l.journalTitle.reset();
        }
    } else {
        note = NoteStore(m_env.notes).read(NoteLocation::bible(l.key));
        l.journalTitle.reset();
    }
    if (note.found) {
        m_webViewString = note.text;
        m_currentServerID = note.serverID;
    }
    m_base = m_webViewString;
    m_state.setStored(note.found);
    m_unreadable = note.unreadable;
    m_damaged = note.unreadable && note.damaged;
    setLocation(l);
    // A damaged database is not read again and again: that does not mend it.
    if (m_unreadable && !m_damaged)
        m_readAgainTimer.start();
    return !m_unreadable;
}

void StudyPaneNoteViewEditViewController::readAgain()
{
    if (!hasSomethingToDisplay())
        return;
    if (!m_unreadable) {
        if (std::exchange(m_refreshOwed, false))
            notesHaveChanged(Notification());
        return;
    }
    if (!loadNote(location())) {
        updateStatusPane();
        return;
    }
    m_refreshOwed = false;
    const bool edit = m_editWhenRead || (m_editIfEmptyWhenRead && m_webViewString.isEmpty());
    m_editWhenRead = m_editIfEmptyWhenRead = false;
    if (loadedView()) {
        m_editor->retireLivePages();
        if (edit && m_selectedTab == ViewTab) {
            m_selectedTab = RichEditTab;
            populateRichEditWebView(true);
            showTab(RichEditTab, keysHere());
        } else {
            populateTab(m_selectedTab, true);
        }
    }
    updateStatusPane();
}

bool StudyPaneNoteViewEditViewController::noticeDeletionElsewhere(bool typingIsOlder)
{
    if (!m_state.mayNoticeDeletion() || !hasSomethingToDisplay())
        return m_state.deletion() == NoteViewState::Deletion::Elsewhere;
    // Only a read that went through says the note is gone: a database that cannot be read says nothing.
    const StoredNote now = NoteStore(m_env.notes).read(location());
    if (now.found || now.unreadable || NoteStore(m_env.notes).openDocument() == nullptr)
        return false;
    // The file at the database's path is another than the one the editor's text was made from (moved,
    // replaced or put back): that the note is not in it is no deletion. What the editor holds is a new
    // note of this file, stored by the next save.
    StudyPaneNoteEditor::Page* page =
        m_selectedTab == ViewTab ? nullptr : m_editor->livePage(m_webViews[m_selectedTab].data());
    if (page != nullptr && page->document != nullptr && page->document->basedOnAnotherFile(NoteStore::fileOpening())) {
        // The words the editor holds are taken into its note's document first: rebased on this file,
        // they are the whole of a new note here, and still the changes of the text they were made from
        // when a file holding that note is put back.
        if (page->latestChange > page->savedChange)
            page->document->edit(page->view,
                NoteHtml::savedText(page->latest, page->source, NoteHtml::SaveKind::Final).toStdU16String());
        m_editor->lookAtStored(*page);
        m_state.setStored(false);
        m_currentServerID = 0;
        m_base.clear();
        return false;
    }
    m_currentServerID = 0;
    if (!m_state.deletedElsewhere(typingIsOlder, NoteStore::fileOpening()))
        m_autosaveTimer.stop();
    updateStatusPane();
    return true;
}

void StudyPaneNoteViewEditViewController::notesHaveChanged(const Notification& n)
{
    if (!hasSomethingToDisplay()) {
        updateStatusPane();
        return;
    }
    if (followNoteDeletedElsewhere(n))
        return;
    // Typing since the last save is not thrown away for a copy from elsewhere: the next save writes it.
    // A note deleted elsewhere stays shown as deleted until it is stored again.
    if (m_state.edited() ||
        (m_state.deletion() == NoteViewState::Deletion::Elsewhere && !NoteStore(m_env.notes).exists(location()))) {
        // A deletion posted now was made after the words typed so far: they do not bring the note back.
        // A note this pane had not seen stored (it was opened empty) and another stored since counts
        // as stored here from now on.
        if (m_state.edited() && n.object != this) {
            if (!m_state.stored() && m_state.deletion() == NoteViewState::Deletion::None &&
                NoteStore(m_env.notes).read(location()).found)
                m_state.setStored(true);
            noticeDeletionElsewhere(true);
        }
        updateStatusPane();
        return;
    }
    // Notes that cannot be read say nothing of the shown one: it stays as shown, and is read again.
    if (m_unreadable || NoteStore(m_env.notes).read(location()).unreadable) {
        m_refreshOwed = !m_unreadable;
        if (!m_damaged)
            m_readAgainTimer.start();
        updateStatusPane();
        return;
    }
    const QString before = m_webViewString;
    const qint64 serverID = m_currentServerID;
    loadNote(location());
    // There again by another's doing (a sync brought it back): no longer deleted elsewhere. This
    // pane's own save of the reader's typing says "Saved again" instead.
    if (m_state.stored() && m_state.deletion() == NoteViewState::Deletion::Elsewhere && n.object != this)
        m_state.thereAgain();
    // This editor's own save deleted the note it emptied: the pane says there is no note, also when
    // the editor was left holding nothing at all (the same text as none).
    const bool ownDeletion = n.object == this && n.userInfo.value(QStringLiteral("deletedNote")).toBool();
    if (m_webViewString == before && !(ownDeletion && m_webViewString.isEmpty())) {
        if (serverID != 0 && m_currentServerID == 0)
            m_currentServerID = serverID;
        updateStatusPane();
        return;
    }
    // The copy from elsewhere is what is stored: no save is owed for the text it replaced.
    if (n.object != this)
        m_state.nothingOwed();
    if (!m_webViewString.isEmpty()) {
        // What the user is typing stays as typed until they leave the editor: this editor's own save
        // stored the final form of it (paragraphs one a line, trailing breaks trimmed, a lone "<"
        // escaped, a tag still being typed dropped), and showing that would change the text under
        // the user's keys. Saving it again stores the same form.
        const bool ownSaveOfTypedText = n.object == this && m_selectedTab != ViewTab;
        if (loadedView() && !ownSaveOfTypedText) {
            populateTab(m_selectedTab, false);
            if (location().hasJournalNote()) {
                m_header->setNoteTitle(location().journalTitle.value_or(QString()));
            }
        }
    } else {
        // The note is gone (deleted here or elsewhere, or emptied in the editor): there is no note
        // to view. Keys that were in its editor go back to the page, where Escape would take them.
        QWidget* focus = QApplication::focusWidget();
        const bool keysInEditor = focus != nullptr &&
            std::any_of(m_webViews.begin() + RichEditTab, m_webViews.end(), [focus](const QPointer<NoteWebView>& v) {
                return v != nullptr && (v == focus || v->isAncestorOf(focus));
            });
        m_editor->retireLivePages();
        clearState();
        if (loadedView()) {
            populateViewWebView();
            showTab(ViewTab, keysHere());
        }
        if (keysInEditor)
            StudyPaneNoteEditorKeys::focusCurrentBookPage(m_env.layoutManager);
    }
    updateStatusPane();
}

bool StudyPaneNoteViewEditViewController::followNoteDeletedElsewhere(const Notification& n)
{
    if (m_unreadable)
        return false;
    const StoredNote now = NoteStore(m_env.notes).read(location());
    const NoteDocument::Stored stored = now.unreadable ? NoteDocument::Stored::unreadable()
        : now.found                                    ? NoteDocument::Stored::found(now.text.toStdU16String())
                                                       : NoteDocument::Stored::none();
    switch (m_state.follow(n.object == this, stored, wordsNeverStored().toStdU16String(), NoteStore::fileOpening())) {
    case NoteViewState::Follow::NotHandled:
        return false;
    case NoteViewState::Follow::Handled:
        return true;
    case NoteViewState::Follow::DeletedAgain:
        m_currentServerID = 0;
        updateStatusPane();
        return true;
    case NoteViewState::Follow::Offer:
        m_currentServerID = now.serverID;
        m_autosaveTimer.stop();
        updateStatusPane();
        askAboutStoredAgainNowOrLater();
        return true;
    case NoteViewState::Follow::TakeStored:
        // What the editor holds is what came back: its pushes from here change that.
        m_base = now.text;
        if (StudyPaneNoteEditor::Page* page = m_editor->livePage(m_webViews[m_selectedTab].data()))
            m_editor->takeStored(*page, now.text);
        return false;
    case NoteViewState::Follow::AnotherFile:
        // The words held are stored as changes of the note this file holds (once the change being
        // posted has reached every pane), and the pane then shows what was stored.
        if (m_state.edited())
            QTimer::singleShot(0, this, [this] { saveEditedText(true); });
        return false;
    }
    return false;
}
