#include "studypane/StudyPaneNoteOffers.h"

#include "library/SourceManager.h"
#include "library/SourceTupleArray.h"
#include "panes/layout/LayoutManager.h"
#include "studypane/StudyPaneKeptNotes.h"
#include "studypane/StudyPaneNoteEditor.h"
#include "studypane/StudyPaneNoteHeader.h"
#include "studypane/StudyPaneNoteTabs.h"

#include <QScopedValueRollback>
#include <QTimer>

namespace {

using Pane = StudyPaneNoteViewEditViewController;

// The library's book a note belongs to (none for a Bible verse's or a journal's).
SourceTuple::Ptr libraryBookOf(const StudyPaneEnvironment& env, const NoteLocation& l)
{
    return l.source && env.library != nullptr ? env.library->allSources()->tupleForSourceTupleID(*l.source) : nullptr;
}

}  // namespace

StudyPaneNoteOffers::StudyPaneNoteOffers(StudyPaneNoteViewEditViewController& pane) : QObject(&pane), m_pane(pane)
{
}

QString StudyPaneNoteOffers::wordsNeverStored() const
{
    const Pane::Tab tab = m_pane.m_tabs->selected();
    if (tab == Pane::ViewTab)
        return {};
    const StudyPaneNoteEditor::Page* page = m_pane.m_tabs->shownEditorPage();
    if (page == nullptr)
        return {};
    // A page that pushed nothing yet holds what it was filled with (drawn again after its renderer
    // ended, or its style changed, with the words of the page before it).
    const NoteHtml::Source source = tab == Pane::RichEditTab ? NoteHtml::Source::RichEdit : NoteHtml::Source::TextEdit;
    const QString text = NoteHtml::savedText(
        page->latestChange > 0 ? page->latest : m_pane.m_shown.text(), source, NoteHtml::SaveKind::Final);
    if (text == NoteHtml::savedText(page->storedBase(), source, NoteHtml::SaveKind::Final))
        return {};
    return text;
}

bool StudyPaneNoteOffers::offerWordsTypedBeforeDeletion(bool quitting)
{
    NoteViewState& state = m_pane.m_state;
    NoteShown& shown = m_pane.m_shown;
    StudyPaneNoteEditor* editor = m_pane.m_editor;
    if (!state.offersWords())
        return false;
    const bool storedAgain = state.deletion() == NoteViewState::Deletion::StoredAgainElsewhere;
    const QString text = wordsNeverStored();
    if (text.isEmpty()) {
        if (storedAgain) {
            // Nothing left to offer: the editor shows the note as it is stored now.
            shown.showStored(QString::fromStdU16String(state.offerEnded()));
            editor->retireLivePages();
            m_pane.updateStatusPane();
        }
        return false;
    }
    const QScopedValueRollback asking(m_asking, true);
    // Not kept for the next start either: that would store them, and bring the note back, unasked.
    // Over a note stored again elsewhere, they are stored as a change to it, so a text stored
    // meanwhile still keeps its own words.
    const bool savedAgain = editor->offerUnsavedText(
        text, m_pane.m_header->shownNoteTitle(), QString(),
        [this, storedAgain, &state, &shown, editor] {
            StudyPaneNoteEditor::Page* page = storedAgain ? m_pane.m_tabs->shownEditorPage() : nullptr;
            const QString before = page != nullptr ? page->base() : QString();
            const QString over = QString::fromStdU16String(state.storedAgain());
            if (storedAgain &&
                (page == nullptr || state.deletion() != NoteViewState::Deletion::StoredAgainElsewhere ||
                    !editor->takeStored(*page, over)))
                return false;
            if (storedAgain)
                shown.setBase(over);
            const NoteViewState::Deletion was = state.chooseToStoreAgain();
            if (m_pane.saveEditedText(false)) {
                if (storedAgain)
                    state.storedAgainHere();
                m_pane.updateStatusPane();
                return true;
            }
            // Not stored: the words stay unsaved, and the note as it is (or stays deleted).
            state.storeAgainFailed(was);
            if (page != nullptr) {
                page->shows(before);
                shown.setBase(before);
            }
            shown.cancelAutosave();
            return false;
        },
        storedAgain ? (quitting ? StudyPaneNoteEditor::Unsaved::StoredAgainElsewhere
                                : StudyPaneNoteEditor::Unsaved::StoredAgainElsewhereLeaving)
                    : (quitting ? StudyPaneNoteEditor::Unsaved::DeletedElsewhere
                                : StudyPaneNoteEditor::Unsaved::DeletedElsewhereLeaving));
    if (!storedAgain && state.deletion() == NoteViewState::Deletion::Elsewhere) {
        // Not saved again: what the pane shows from now on is the note as it was before its deletion.
        shown.setText(shown.base());
    } else if (storedAgain && !savedAgain && state.deletion() == NoteViewState::Deletion::StoredAgainElsewhere) {
        // Kept aside or let go: the pane shows the stored note, and the editor's pages, holding the
        // words, take no more pushes.
        shown.showStored(QString::fromStdU16String(state.offerEnded()));
        editor->forgetPagesOf(m_pane.location());
        m_pane.updateStatusPane();
    }
    return true;
}

bool StudyPaneNoteOffers::readerIsInEditor() const
{
    return m_pane.layoutShown() && m_pane.m_tabs->selected() != Pane::ViewTab && m_pane.loadedView() != nullptr &&
        m_pane.loadedView()->isVisible();
}

void StudyPaneNoteOffers::askAboutStoredAgainNowOrLater()
{
    if (m_pane.m_state.deletion() != NoteViewState::Deletion::StoredAgainElsewhere)
        return;
    // After the change being posted has reached every pane, and outside a page's call.
    QTimer::singleShot(0, this, [this] {
        if (m_pane.m_state.deletion() != NoteViewState::Deletion::StoredAgainElsewhere || m_asking ||
            m_pane.m_exiting || !readerIsInEditor())
            return;
        const bool keys = m_pane.m_tabs->keysHere();
        offerWordsTypedBeforeDeletion(false);
        if (m_pane.m_state.deletion() == NoteViewState::Deletion::None && m_pane.m_tabs->shownEditorPage() == nullptr) {
            // The words were kept aside or let go: the editor shows the note as stored, anew.
            m_pane.m_tabs->populate(m_pane.m_tabs->selected(), true);
            m_pane.m_tabs->show(m_pane.m_tabs->selected(), keys);
        }
        m_pane.updateStatusPane();
    });
}

void StudyPaneNoteOffers::lateWordsPushed(quint64 serial, const NoteLocation& location, const QString& text)
{
    // Asked once the push has been taken, outside the page's call.
    if (m_lateWords.pushed(serial, location, text))
        QTimer::singleShot(0, this, [this] { offerLateWords(false); });
}

void StudyPaneNoteOffers::offerLateWords(bool quitting)
{
    if (m_askingLate)
        return;
    const QScopedValueRollback asking(m_askingLate, true);
    StudyPaneNoteEditor* editor = m_pane.m_editor;
    while (!m_lateWords.isEmpty()) {
        // The rest of the keys on their way to the page are taken first (they come behind the flush
        // key), so the words are asked about whole, once.
        const quint64 serial = m_lateWords.nextSerial();
        for (const Pane::Tab tab : {Pane::RichEditTab, Pane::TextEditTab}) {
            NoteWebView* v = m_pane.m_tabs->view(tab);
            if (v != nullptr && v->serial() == serial)
                editor->takeLastPush(v, 1000);
        }
        const auto words = m_lateWords.takeNext();
        // Only the reader's choice stores them, as typed into the deleted note.
        editor->offerUnsavedText(
            words.text, StudyPaneNoteHeader::titleOf(words.location, libraryBookOf(m_pane.m_env, words.location)),
            QString(),
            [editor, words] {
                const QString none;
                return editor->store(words.location, words.text, nullptr, NoteLocation(), QDateTime(), nullptr, &none,
                    nullptr, nullptr, true);
            },
            quitting ? StudyPaneNoteEditor::Unsaved::DeletedElsewhere
                     : StudyPaneNoteEditor::Unsaved::DeletedElsewhereLeaving);
    }
}

void StudyPaneNoteOffers::offerRefusedWords()
{
    const QString title = m_pane.m_header->shownNoteTitle();
    const Pane::Tab tab = m_pane.m_tabs->selected();
    const QString& shownText = m_pane.m_shown.text();
    // The words are kept for the next start whatever the user chooses now; a choice that keeps
    // them elsewhere (a file, the clipboard) only adds a copy.
    const StudyPaneNoteEditor::Page* page = m_pane.m_tabs->shownEditorPage();
    StudyPaneKeptNotes::Entry kept;
    kept.location = m_pane.location();
    kept.title = title;
    const bool deletedElsewhere = m_pane.m_state.deletion() == NoteViewState::Deletion::Elsewhere;
    const NoteHtml::Source source = tab == Pane::TextEditTab ? NoteHtml::Source::TextEdit : NoteHtml::Source::RichEdit;
    if (!deletedElsewhere && page != nullptr && page->document != nullptr) {
        // The page's words are an edit of the note's document (the failed save made it, unless it
        // failed before that): the document's text holds them joined with every other view's,
        // over the stored text it is based on. The page's content itself may have been made from
        // an older stored text than that one, and its words may be in it already.
        page->document->edit(page->view,
            NoteHtml::savedText(page->latestChange > 0 ? page->latest : shownText, source, NoteHtml::SaveKind::Final)
                .toStdU16String());
        kept.text = QString::fromStdU16String(page->document->text());
        kept.base = QString::fromStdU16String(page->document->base());
    } else {
        kept.text = NoteHtml::savedText(shownText, source, NoteHtml::SaveKind::Final);
        kept.base = deletedElsewhere ? QString() : (page != nullptr ? page->storedBase() : m_pane.m_shown.base());
    }
    kept.changedAt = page != nullptr && page->latestChange > 0 ? page->latestAt : QDateTime();
    const bool keptForNextStart = StudyPaneKeptNotes::keep(kept);
    if (m_pane.m_editor->offerUnsavedText(shownText, title,
            keptForNextStart ? StudyPaneKeptNotes::filePath() : QString(),
            [this] { return m_pane.saveEditedText(false); }))
        StudyPaneKeptNotes::forget(kept);
}
