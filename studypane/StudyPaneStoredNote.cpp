#include "studypane/StudyPaneStoredNote.h"

#include "studypane/StudyPaneNoteEditor.h"
#include "studypane/StudyPaneNoteEditorKeys.h"
#include "studypane/StudyPaneNoteHeader.h"
#include "studypane/StudyPaneNoteOffers.h"
#include "studypane/StudyPaneNoteTabs.h"
#include "userdata/NoteText.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

namespace {
using Pane = StudyPaneNoteViewEditViewController;
}  // namespace

StudyPaneStoredNote::StudyPaneStoredNote(StudyPaneNoteViewEditViewController& pane) : QObject(&pane), m_pane(pane)
{
}

bool StudyPaneStoredNote::load(const NoteLocation& requested)
{
    NoteLocation l = requested;
    StoredNote note;
    const NoteStore store(m_pane.m_env.notes);
    const bool journalID = l.source && l.source->isFakeJournalDoc();
    if (l.key == 0 && l.journalTitle && journalID) {
        note = store.read(l);
    } else if (l.key == 0) {
        if (l.source && !journalID && l.section != 0) {
            note = store.read(l);
            l.journalTitle.reset();
        }
    } else {
        note = store.read(NoteLocation::bible(l.key));
        l.journalTitle.reset();
    }
    m_pane.m_state.setStored(note.found);
    const bool read = m_pane.m_shown.read(note.found, note.text, note.serverID, note.unreadable, note.damaged);
    m_pane.setLocation(l);
    return read;
}

void StudyPaneStoredNote::readAgain()
{
    if (!m_pane.hasSomethingToDisplay())
        return;
    if (!m_pane.m_shown.unreadable()) {
        if (m_pane.m_shown.takeChangeUnread())
            notesHaveChanged(Notification());
        return;
    }
    if (!load(m_pane.location())) {
        m_pane.updateStatusPane();
        return;
    }
    m_pane.m_shown.takeChangeUnread();
    const bool edit = m_pane.m_shown.editorOwedOnRead();
    StudyPaneNoteTabs* tabs = m_pane.m_tabs;
    if (m_pane.loadedView()) {
        m_pane.m_editor->retireLivePages();
        if (edit && tabs->selected() == Pane::ViewTab) {
            tabs->select(Pane::RichEditTab);
            tabs->populate(Pane::RichEditTab, true);
            tabs->show(Pane::RichEditTab, tabs->keysHere());
        } else {
            tabs->populate(tabs->selected(), true);
        }
    }
    m_pane.updateStatusPane();
}

bool StudyPaneStoredNote::noticeDeletionElsewhere(bool typingIsOlder)
{
    NoteViewState& state = m_pane.m_state;
    if (!state.mayNoticeDeletion() || !m_pane.hasSomethingToDisplay())
        return state.deletion() == NoteViewState::Deletion::Elsewhere;
    // Only a read that went through says the note is gone: a database that cannot be read says nothing.
    const StoredNote now = NoteStore(m_pane.m_env.notes).read(m_pane.location());
    if (now.found || now.unreadable || NoteStore(m_pane.m_env.notes).openDocument() == nullptr)
        return false;
    // The file at the database's path is another than the one the editor's text was made from (moved,
    // replaced or put back): that the note is not in it is no deletion. What the editor holds is a new
    // note of this file, stored by the next save.
    StudyPaneNoteEditor::Page* page =
        m_pane.m_tabs->selected() == Pane::ViewTab ? nullptr : m_pane.m_tabs->shownEditorPage();
    if (page != nullptr && page->document != nullptr && page->document->basedOnAnotherFile(NoteStore::fileOpening())) {
        // The words the editor holds are taken into its note's document first: rebased on this file,
        // they are the whole of a new note here, and still the changes of the text they were made from
        // when a file holding that note is put back.
        if (page->latestChange > page->savedChange)
            page->document->edit(page->view,
                NoteHtml::savedText(page->latest, page->source, NoteHtml::SaveKind::Final).toStdU16String());
        m_pane.m_editor->lookAtStored(*page);
        state.setStored(false);
        m_pane.m_shown.setServerID(0);
        m_pane.m_shown.setBase(QString());
        return false;
    }
    m_pane.m_shown.setServerID(0);
    if (!state.deletedElsewhere(typingIsOlder, NoteStore::fileOpening()))
        m_pane.m_shown.cancelAutosave();
    m_pane.updateStatusPane();
    return true;
}

void StudyPaneStoredNote::notesHaveChanged(const Notification& n)
{
    NoteViewState& state = m_pane.m_state;
    NoteShown& shown = m_pane.m_shown;
    StudyPaneNoteTabs* tabs = m_pane.m_tabs;
    const bool fromHere = n.object == &m_pane;
    if (!m_pane.hasSomethingToDisplay()) {
        m_pane.updateStatusPane();
        return;
    }
    if (followNoteDeletedElsewhere(n))
        return;
    const NoteStore store(m_pane.m_env.notes);
    // Typing since the last save is not thrown away for a copy from elsewhere: the next save writes it.
    // A note deleted elsewhere stays shown as deleted until it is stored again.
    if (state.edited() ||
        (state.deletion() == NoteViewState::Deletion::Elsewhere && !store.exists(m_pane.location()))) {
        // A deletion posted now was made after the words typed so far: they do not bring the note back.
        // A note this pane had not seen stored (it was opened empty) and another stored since counts
        // as stored here from now on.
        if (state.edited() && !fromHere) {
            if (!state.stored() && state.deletion() == NoteViewState::Deletion::None &&
                store.read(m_pane.location()).found)
                state.setStored(true);
            noticeDeletionElsewhere(true);
        }
        m_pane.updateStatusPane();
        return;
    }
    // Notes that cannot be read say nothing of the shown one: it stays as shown, and is read again.
    if (shown.unreadable() || store.read(m_pane.location()).unreadable) {
        shown.changeUnread();
        m_pane.updateStatusPane();
        return;
    }
    const QString before = shown.text();
    const qint64 serverID = shown.serverID();
    load(m_pane.location());
    // There again by another's doing (a sync brought it back): no longer deleted elsewhere. This
    // pane's own save of the reader's typing says "Saved again" instead.
    if (state.stored() && state.deletion() == NoteViewState::Deletion::Elsewhere && !fromHere)
        state.thereAgain();
    // This editor's own save deleted the note it emptied: the pane says there is no note, also when
    // the editor was left holding nothing at all (the same text as none).
    const bool ownDeletion = fromHere && n.userInfo.value(QStringLiteral("deletedNote")).toBool();
    if (shown.text() == before && !(ownDeletion && shown.text().isEmpty())) {
        if (serverID != 0 && shown.serverID() == 0)
            shown.setServerID(serverID);
        m_pane.updateStatusPane();
        return;
    }
    // The copy from elsewhere is what is stored: no save is owed for the text it replaced.
    if (!fromHere)
        state.nothingOwed();
    if (!shown.text().isEmpty()) {
        // What the user is typing stays as typed until they leave the editor: this editor's own save
        // stored the final form of it (paragraphs one a line, trailing breaks trimmed, a lone "<"
        // escaped, a tag still being typed dropped), and showing that would change the text under
        // the user's keys. Saving it again stores the same form.
        const bool ownSaveOfTypedText = fromHere && tabs->selected() != Pane::ViewTab;
        if (m_pane.loadedView() && !ownSaveOfTypedText) {
            tabs->populate(tabs->selected(), false);
            if (m_pane.location().hasJournalNote()) {
                m_pane.m_header->setNoteTitle(m_pane.location().journalTitle.value_or(QString()));
            }
        }
    } else {
        // The note is gone (deleted here or elsewhere, or emptied in the editor): there is no note
        // to view. Keys that were in its editor go back to the page, where Escape would take them.
        QWidget* focus = QApplication::focusWidget();
        bool keysInEditor = false;
        for (const Pane::Tab tab : {Pane::RichEditTab, Pane::TextEditTab}) {
            const NoteWebView* v = tabs->view(tab);
            if (focus != nullptr && v != nullptr && (v == focus || v->isAncestorOf(focus)))
                keysInEditor = true;
        }
        m_pane.m_editor->retireLivePages();
        m_pane.clearState();
        if (m_pane.loadedView()) {
            tabs->populate(Pane::ViewTab, false);
            tabs->show(Pane::ViewTab, tabs->keysHere());
        }
        if (keysInEditor)
            StudyPaneNoteEditorKeys::focusCurrentBookPage(m_pane.m_env.layoutManager);
    }
    m_pane.updateStatusPane();
}

bool StudyPaneStoredNote::followNoteDeletedElsewhere(const Notification& n)
{
    NoteViewState& state = m_pane.m_state;
    NoteShown& shown = m_pane.m_shown;
    if (shown.unreadable())
        return false;
    const StoredNote now = NoteStore(m_pane.m_env.notes).read(m_pane.location());
    const NoteDocument::Stored stored = now.unreadable ? NoteDocument::Stored::unreadable()
        : now.found                                    ? NoteDocument::Stored::found(now.text.toStdU16String())
                                                       : NoteDocument::Stored::none();
    switch (state.follow(
        n.object == &m_pane, stored, m_pane.m_offers->wordsNeverStored().toStdU16String(), NoteStore::fileOpening())) {
    case NoteViewState::Follow::NotHandled:
        return false;
    case NoteViewState::Follow::Handled:
        return true;
    case NoteViewState::Follow::DeletedAgain:
        shown.setServerID(0);
        m_pane.updateStatusPane();
        return true;
    case NoteViewState::Follow::Offer:
        shown.setServerID(now.serverID);
        shown.cancelAutosave();
        m_pane.updateStatusPane();
        m_pane.m_offers->askAboutStoredAgainNowOrLater();
        return true;
    case NoteViewState::Follow::TakeStored:
        // What the editor holds is what came back: its pushes from here change that.
        shown.setBase(now.text);
        if (StudyPaneNoteEditor::Page* page = m_pane.m_tabs->shownEditorPage())
            m_pane.m_editor->takeStored(*page, now.text);
        return false;
    case NoteViewState::Follow::AnotherFile:
        // The words held are stored as changes of the note this file holds (once the change being
        // posted has reached every pane), and the pane then shows what was stored.
        if (state.edited())
            QTimer::singleShot(0, &m_pane, [this] { m_pane.saveEditedText(true); });
        return false;
    }
    return false;
}
