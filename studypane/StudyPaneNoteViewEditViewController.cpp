#include "studypane/StudyPaneNoteViewEditViewController.h"

#include "engine/foundation/cMsgBox.h"
#include "library/EngineStrings.h"
#include "library/GoToRequest.h"
#include "library/JournalSourceTuple.h"
#include "library/LibraryNotifications.h"
#include "library/SourceManager.h"
#include "library/SourceTupleArray.h"
#include "panes/layout/Layout.h"
#include "panes/layout/LayoutManager.h"
#include "panes/layout/PaneNotifications.h"
#include "platform/Alerts.h"
#include "studypane/StudyPaneNoteEditor.h"
#include "studypane/StudyPaneNoteHeader.h"
#include "studypane/StudyPaneNoteLinks.h"
#include "studypane/StudyPaneNoteOffers.h"
#include "studypane/StudyPaneNoteRecovery.h"
#include "studypane/StudyPaneNoteTabs.h"
#include "studypane/StudyPaneNotesListViewController.h"
#include "studypane/StudyPaneNotifications.h"
#include "studypane/StudyPaneRegionContentItemState.h"
#include "studypane/StudyPaneStoredNote.h"
#include "userdata/NoteText.h"
#include "userdata/SyncLineLimit.h"
#include "userdata/cSQLiteDbBase.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

SourceTuple::Ptr bookOf(const QVariant& v)
{
    if (SourceTuple::Ptr b = bookFromVariant(v))
        return b;
    return sharedObjectFromVariant<SourceTuple>(v);
}

}  // namespace

StudyPaneNoteViewEditViewController::StudyPaneNoteViewEditViewController(
    StudyPaneEnvironment env, StudyPaneViewController* host)
    : StudyPaneSubpane(std::move(env), host),
      m_header(new StudyPaneNoteHeader(this)),
      m_editor(new StudyPaneNoteEditor(m_env, this, this)),
      m_links(new StudyPaneNoteLinks(m_env, this, this)),
      m_recovery(new StudyPaneNoteRecovery(this)),
      m_tabs(new StudyPaneNoteTabs(*this)),
      m_stored(new StudyPaneStoredNote(*this)),
      m_offers(new StudyPaneNoteOffers(*this)),
      // The read again waits longer than the window's spell of not waiting for the database after a
      // wait failed.
      m_shown(
          kAutosaveSeconds * 1000, 700, [this] { saveEditedText(true); }, [this] { m_stored->readAgain(); })
{
    connect(m_editor, &StudyPaneNoteEditor::liveContentChanged, this, [this] { webViewDidChange(); });
    connect(m_editor, &StudyPaneNoteEditor::storeFinished, this, [this] { updateStatusPane(); });
    connect(m_editor, &StudyPaneNoteEditor::lateWordsForDeletedNote, m_offers, &StudyPaneNoteOffers::lateWordsPushed);
    observe(PaneNotifications::DisplayPreferencesChangedNotification,
        [this](Notification&) { displayPreferencesChanged(); });
    observe(LibraryNotifications::qsUserNoteLinkSelected, [this](Notification& n) { userNoteLinkSelected(n); });
    observe(
        PaneNotifications::qsNotesHaveChangedNotification, [this](Notification& n) { m_stored->notesHaveChanged(n); });
    // What was typed goes to the database before a sync reads the notes and writes the copies of
    // other devices into them.
    const auto saveBeforeSync = [this](Notification&) { saveEditedText(false); };
    observe(StudyPaneNotifications::qsBibleNoteSynchronizationWillStartNotification, saveBeforeSync);
    observe(StudyPaneNotifications::qsBookNoteSynchronizationWillStartNotification, saveBeforeSync);
}

StudyPaneNoteViewEditViewController::~StudyPaneNoteViewEditViewController()
{
    stopObserving();
    m_editor->registerAsFormatTarget(false);
    m_shown.cancelAutosave();
    m_links->hidePreview();
    // The web views are children of the view: alive exactly while it is.
    if (loadedView()) {
        for (const Tab tab : {ViewTab, RichEditTab, TextEditTab})
            if (NoteWebView* v = m_tabs->view(tab))
                v->disconnect(this);
    }
}

// --- view ---

void StudyPaneNoteViewEditViewController::loadView()
{
    auto* v = createView(QStringLiteral("StudyPaneNoteViewEditView"));

    QLayout* titles = m_header->makeTitles(v);
    QTabBar* tabBar = m_tabs->makeTabBar(v);
    QLayout* styleRow = m_editor->makeStyleButtons(v);
    QStackedWidget* pages = m_tabs->makePages(v);
    QLayout* statusRow = m_header->makeStatusLine(v);

    auto* column = new QVBoxLayout(v);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    column->addLayout(titles);
    column->addWidget(tabBar);
    column->addLayout(styleRow);
    column->addWidget(pages, 1);
    column->addLayout(statusRow);

    connect(m_header, &StudyPaneNoteHeader::deleteClicked, this, [this] { onDeleteNoteButton(); });
    connect(m_header, &StudyPaneNoteHeader::noteTitleEdited, this, [this] {
        m_shown.scheduleAutosave();
        updateStatusPane();
    });

    // The note the study pane remembers comes back.
    const NoteLocation remembered = location();
    if (remembered.hasSomethingToDisplay())
        m_stored->load(remembered);
    if (remembered.hasSomethingToDisplay() && (!m_shown.text().isEmpty() || m_shown.unreadable())) {
        // Under the titles it had: which book, which verse or section.
        const std::optional<SourceTupleID> id = location().source;
        SourceTuple::Ptr book;
        if (id && id->isFakeJournalDoc())
            book = JournalSourceTuple::journalSourceTuple();
        else if (id && m_env.library != nullptr)
            book = m_env.library->allSources()->tupleForSourceTupleID(*id);
        showTitles(book);
    } else {
        clearState();
        if (remembered.hasJournalNote()) {
            // A new journal note keeps its place and title.
            setLocation(remembered);
            m_header->setNoteTitle(remembered.journalTitle.value_or(QString()));
        }
    }
    m_tabs->populate(ViewTab, false);
    m_tabs->show(ViewTab, m_tabs->keysHere());
    updateStatusPane();
    m_editor->registerAsFormatTarget(true);
}

// --- the note's place ---

NoteLocation StudyPaneNoteViewEditViewController::location() const
{
    NoteLocation l;
    const StudyPaneRegionContentItemState* s = paneState();
    if (s == nullptr)
        return l;
    l.source = s->noteViewPaneSourceTupleID;
    l.section = s->noteViewPaneSection;
    l.key = s->noteViewPaneBibleKey;
    if (!s->noteViewPaneJournalTitle.isNull())
        l.journalTitle = s->noteViewPaneJournalTitle;
    return l;
}

void StudyPaneNoteViewEditViewController::setLocation(const NoteLocation& l)
{
    StudyPaneRegionContentItemState* s = paneState();
    if (s == nullptr)
        return;
    s->noteViewPaneSourceTupleID = l.source;
    s->noteViewPaneSection = l.section;
    s->noteViewPaneBibleKey = l.key;
    // An empty title is kept apart from none.
    s->noteViewPaneJournalTitle =
        l.journalTitle ? (l.journalTitle->isEmpty() ? QStringLiteral("") : *l.journalTitle) : QString();
}

void StudyPaneNoteViewEditViewController::userNoteLinkSelected(const Notification& n)
{
    if (host() != nullptr && m_env.layoutManager != nullptr && layout() != m_env.layoutManager->currentLayout())
        return;
    const QVariantMap& info = n.userInfo;
    SourceTuple::Ptr book = bookOf(info.value(QStringLiteral("source")));
    if (book == nullptr && info.contains(QStringLiteral("sourceID"))) {
        const SourceTupleID id = info.value(QStringLiteral("sourceID")).value<SourceTupleID>();
        if (id.isFakeJournalDoc())
            book = JournalSourceTuple::journalSourceTuple();
        else if (m_env.library != nullptr)
            book = m_env.library->allSources()->tupleForSourceTupleID(id);
    }
    if (book == nullptr)
        return;
    const bool hasKey = info.contains(QStringLiteral("key"));
    const bool hasSection = info.contains(QStringLiteral("section"));
    const bool hasTitle = info.contains(QStringLiteral("journalTitle"));
    if (!hasKey && !hasSection && !hasTitle)
        return;
    NoteLocation l;
    l.source = book->sourceTupleID();
    l.key = info.value(QStringLiteral("key")).toUInt();
    l.section = info.value(QStringLiteral("section")).toUInt();
    if (hasTitle)
        l.journalTitle = info.value(QStringLiteral("journalTitle")).toString();

    view();
    // Words the note's deletion elsewhere left unstored are asked about before the editor goes.
    m_offers->offerWordsTypedBeforeDeletion(false);
    // A note that could not be saved stays in the editor rather than being replaced.
    if (!saveEditedText(false))
        return;
    m_editor->retireLivePages();
    clearState();
    // "keysStay": the note is shown beside what the reader is doing (a question about it), and the
    // keys stay where they are.
    const bool takeKeys = !info.value(QStringLiteral("keysStay")).toBool();
    emit showRequested(takeKeys);
    m_stored->load(l);
    // A note that could not be read opens in no editor until it has been read.
    const bool edit = m_shown.opensEditor(
        info.value(QStringLiteral("edit")).toBool(), info.value(QStringLiteral("editIfEmpty")).toBool());

    showTitles(book);
    const Tab tab = edit ? RichEditTab : ViewTab;
    m_tabs->select(tab);
    m_tabs->populate(tab, true);
    m_tabs->show(tab, takeKeys);
    updateStatusPane();
}

void StudyPaneNoteViewEditViewController::showTitles(const SourceTuple::Ptr& book)
{
    const NoteLocation shown = location();
    QString bookTitle;
    if (book != nullptr)
        bookTitle = book->isFakeJournalDoc() ? book->record().name
                                             : QStringLiteral("%1 (%2)").arg(book->record().name, book->record().abbr);
    m_header->setTitles(bookTitle, StudyPaneNoteHeader::titleOf(shown, book));
}

// --- tabs ---

bool StudyPaneNoteViewEditViewController::tabShouldSelect(Tab tab) const
{
    return tab == ViewTab || (hasSomethingToDisplay() && !m_shown.unreadable());
}

void StudyPaneNoteViewEditViewController::selectTab(Tab tab)
{
    view();
    if (tab == m_tabs->selected()) {
        m_tabs->show(tab);
        return;
    }
    if (!tabShouldSelect(tab)) {
        m_tabs->show(m_tabs->selected());
        return;
    }
    m_offers->offerWordsTypedBeforeDeletion(false);
    // A note that could not be saved keeps its editor, and the text in it.
    if (!saveEditedText(false)) {
        m_tabs->show(m_tabs->selected());
        return;
    }
    // A save that emptied the note cleared the pane, which now offers only View.
    if (!tabShouldSelect(tab)) {
        m_tabs->show(m_tabs->selected());
        return;
    }
    m_editor->retireLivePages();
    m_tabs->select(tab);
    m_tabs->populate(tab, true);
    m_tabs->show(tab);
    updateStatusPane();
}

void StudyPaneNoteViewEditViewController::studyPaneWillChangeSubview()
{
    m_links->hidePreview();
    saveEditedText(true);
}

void StudyPaneNoteViewEditViewController::studyPaneDidActivateSubview()
{
    m_stored->noticeDeletionElsewhere();
    m_offers->askAboutStoredAgainNowOrLater();
    m_tabs->focusShownPage();
}

// --- edits and saves ---

void StudyPaneNoteViewEditViewController::webViewDidChange()
{
    if (!m_state.typed()) {
        // The reader types on in words not stored over the note that came back: asked about now.
        m_offers->askAboutStoredAgainNowOrLater();
        updateStatusPane();
        return;
    }
    m_shown.scheduleAutosave();
    updateStatusPane();
}

bool StudyPaneNoteViewEditViewController::saveEditedText(bool intermediate)
{
    m_shown.cancelAutosave();
    NoteLocation l = location();
    if (!l.hasSomethingToDisplay() || m_tabs->selected() == ViewTab)
        return true;
    StudyPaneNoteEditor::Page* page = m_tabs->shownEditorPage();
    // Words typed before a deletion elsewhere are not stored over the note stored again since unless
    // the reader chooses it.
    // A note deleted elsewhere is written back only by what the reader types into it from then on.
    if (m_state.deletion() == NoteViewState::Deletion::StoredAgainElsewhere ||
        ((m_state.edited() || m_state.finalSaveOwed()) && m_stored->noticeDeletionElsewhere() &&
            !m_state.typedSinceDeletion())) {
        m_state.nothingOwed();
        updateStatusPane();
        return true;
    }
    const bool owedFinal = !intermediate && m_state.finalSaveOwed();
    NoteLocation replaced;
    bool titleRetyped = false;
    if (l.hasJournalNote()) {
        const QString current = l.journalTitle.value_or(QString());
        QString typed = NoteStore::cleanJournalTitle(m_header->typedNoteTitle());
        if (typed.isEmpty())
            typed = current.isEmpty() ? QStringLiteral("Untitled") : current;
        QString title;
        titleRetyped = typed != current;
        if (typed == current) {
            if (!m_state.edited() && !owedFinal)
                return true;
            title = typed;
        } else if (typed.compare(current, Qt::CaseInsensitive) == 0) {
            // A change of letter case respells the note's own record; a note known only by its
            // title is stored afresh under the new spelling.
            if (!NoteStore(m_env.notes).namesLiveJournalRecord(l))
                NoteStore(m_env.notes).remove(NoteLocation::journal(current));
            title = typed;
        } else {
            title = NoteStore(m_env.notes).uniqueJournalTitleFrom(typed);
            if (title.isEmpty()) {
                // Which titles are taken could not be read: the text stays owed, under its title.
                m_editor->storeFailedUnread(l);
                m_state.saveFailed();
                m_shown.autosaveLater();
                updateStatusPane();
                return false;
            }
            if (!current.isEmpty())
                replaced = NoteLocation::journal(current);
        }
        l.journalTitle = title;
        m_header->setNoteTitle(title);
        setLocation(l);
        // Late pushes of the editor go to the note's new title.
        m_editor->renameJournalPages(current, title);
    } else if (!m_state.edited() && !owedFinal) {
        return true;
    }
    m_state.saving(intermediate);
    const quint64 savedBefore = page != nullptr ? page->savedChange : 0;
    // The note's time is that of the user's last change to its text, not of the save.
    QDateTime changedAt;
    if (page != nullptr && page->latestChange > 0) {
        m_shown.setText(page->latest);
        page->savedChange = page->latestChange;
        if (!titleRetyped)
            changedAt = page->latestAt;
    }
    // Every save stores the text's final form: a later save of the same text then writes nothing, so
    // neither the final save owed after an autosave nor a quit re-dates a note the user did not change.
    const NoteHtml::Source source =
        m_tabs->selected() == RichEditTab ? NoteHtml::Source::RichEdit : NoteHtml::Source::TextEdit;
    const QString stored = NoteHtml::savedText(m_shown.text(), source, NoteHtml::SaveKind::Final);
    // What the text was made from: a save never stores over a text stored since (by another view or
    // program) without the words in it. Typing into a note deleted elsewhere stores it again whole;
    // a renamed journal note is stored under its new title as it is.
    const bool again = m_state.deletion() == NoteViewState::Deletion::Elsewhere;
    const QString base = again ? QString() : (page != nullptr ? page->base() : m_shown.base());
    const bool checked = !titleRetyped && !replaced.hasSomethingToDisplay();
    // A rename whose save failed still owes the removal of the former title.
    const QString owedRemoval = m_shown.owedJournalRemoval();
    if (!replaced.hasSomethingToDisplay() && !owedRemoval.isEmpty() && !(NoteLocation::journal(owedRemoval) == l))
        replaced = NoteLocation::journal(owedRemoval);
    m_shown.setOwedJournalRemoval(QString());
    const qint64 serverID = m_shown.serverID();
    m_shown.setServerID(0);
    bool written = false;
    QString storedNow = stored;
    if (m_editor->store(
            l, stored, nullptr, replaced, changedAt, &written, checked ? &base : nullptr, &storedNow, page, again)) {
        if (checked && storedNow.isEmpty() && !stored.isEmpty()) {
            // Deleted elsewhere, with nothing typed into it since it was stored: it stays deleted.
            m_stored->noticeDeletionElsewhere();
            return true;
        }
        m_state.setStored(!NoteText::showsNothing(storedNow.toStdU16String()));
        // The editor's pushes from here on change the text it sent (its note's document holds it as
        // this page's; a save under a new title is taken into it).
        m_shown.setBase(stored);
        if (page != nullptr && !checked) {
            m_editor->lookAtStored(*page);
            page->shows(stored);
        }
        if (checked && storedNow != stored) {
            // Words stored elsewhere since were joined with these: every view shows them.
            m_shown.showStored(storedNow);
            if (loadedView() && m_tabs->selected() != ViewTab)
                m_tabs->populate(m_tabs->selected(), false);
        }
        if (again && written) {
            m_state.storedAgainHere();
            updateStatusPane();
        }
        if (!written) {
            m_shown.setServerID(serverID);  // the stored copy, and its server copy, are as they were
            updateStatusPane();
        }
        return true;
    }
    m_shown.setOwedJournalRemoval(replaced.journalTitle.value_or(QString()));
    // Nothing was written: the text is still owed, whole, and the editor keeps it; the autosave tries
    // again (another program may hold the database for a while).
    m_state.saveFailed();
    m_shown.setServerID(serverID);
    if (page != nullptr)
        page->savedChange = savedBefore;
    m_shown.autosaveLater();
    updateStatusPane();
    return false;
}

void StudyPaneNoteViewEditViewController::displayPreferencesChanged()
{
    saveEditedText(false);
    m_tabs->takeStyleSheet();
    if (loadedView()) {
        // Words the note's deletion elsewhere left unstored stay in the editor drawn anew.
        const StudyPaneNoteEditor::Page* page = m_tabs->selected() == ViewTab ? nullptr : m_tabs->shownEditorPage();
        if ((m_state.deletion() == NoteViewState::Deletion::Elsewhere ||
                m_state.deletion() == NoteViewState::Deletion::StoredAgainElsewhere) &&
            page != nullptr && page->latestChange > page->savedChange) {
            m_shown.setText(page->latest);
            m_shown.setBase(page->base());
        }
        m_editor->retireLivePages();
        m_tabs->populate(m_tabs->selected(), true);
    }
}

void StudyPaneNoteViewEditViewController::clearState()
{
    m_header->setTitles(QStringLiteral("---"), QStringLiteral("No Note to View"));
    setLocation(NoteLocation());
    m_shown.clear();
    m_state.clear();
    m_editor->clearSaveFailure();
    updateStatusPane();
}

void StudyPaneNoteViewEditViewController::updateStatusPane()
{
    StudyPaneNoteHeader::Status status;
    status.hasNote = hasSomethingToDisplay();
    status.isEmpty = m_shown.text().isEmpty();
    status.isEdited = m_state.edited();
    status.saveFailed = m_editor->saveFailed();
    status.failureReason = m_editor->saveFailureReason();
    status.autosavePending = m_shown.autosavePending();
    status.syncsAutomatically = m_env.syncAutomatically && m_env.syncAutomatically();
    status.hasServerCopy = m_shown.serverID() != 0;
    status.deletedElsewhere = m_state.deletion() == NoteViewState::Deletion::Elsewhere;
    status.broughtBack = m_state.deletion() == NoteViewState::Deletion::BroughtBack;
    status.storedAgainElsewhere = m_state.deletion() == NoteViewState::Deletion::StoredAgainElsewhere;
    status.unreadable = m_shown.unreadable();
    status.damaged = m_shown.damaged();
    if (m_shown.damaged())
        status.databasePath = EngineStrings::fromUtf16(cSQLiteDbBase().databasePath());
    // The text as the editor holds it now (pushed as it is typed), else as stored.
    const QString* text = &m_shown.text();
    if (m_tabs->selected() != ViewTab) {
        const StudyPaneNoteEditor::Page* page = m_tabs->shownEditorPage();
        if (page != nullptr && page->latestChange > page->savedChange)
            text = &page->latest;
    }
    status.tooLargeToSync = noteTooLargeToSync(text->size(), [text] { return text->toUtf8().size(); });
    m_header->showStatus(status);
}

void StudyPaneNoteViewEditViewController::onDeleteNoteButton()
{
    const NoteLocation l = location();
    if (!l.hasSomethingToDisplay())
        return;
    const Alert alert {.messageText = QStringLiteral("Are you sure you want to delete this note?"),
        .informativeText = QStringLiteral(
            "If you answer 'Yes', you will permanently delete the note. This operation cannot be undone."),
        .buttons = {QStringLiteral("Yes"), QStringLiteral("No")},
        .style = AlertStyle::Warning,
        .defaultButton = 1};  // Return keeps the note
    if (m_env.ask(alert) != AlertFirstButtonReturn)
        return;
    saveEditedText(false);
    const NoteLocation now = location();  // a journal note may have been renamed by the save
    // The deleted note's editor pages take no more pushes.
    m_editor->forgetPagesOf(now);
    switch (now.kind()) {
    case NoteLocation::Kind::Bible:
        StudyPaneNotesListViewController::deleteNoteForKey(m_env, now.key);
        break;
    case NoteLocation::Kind::Journal:
        StudyPaneNotesListViewController::deleteJournalNoteWithTitle(m_env, now.journalTitle.value_or(QString()));
        break;
    case NoteLocation::Kind::Book:
        StudyPaneNotesListViewController::deleteNoteForSection(m_env, now.section, *now.source);
        break;
    case NoteLocation::Kind::None:
        break;
    }
    // A note with nothing stored (opened empty, or deleted elsewhere already) posts no change: it goes
    // from the pane all the same, as its editor's pages take no more pushes.
    if (hasSomethingToDisplay() && location() == now) {
        const StoredNote stored = NoteStore(m_env.notes).read(now);
        if (!stored.found && !stored.unreadable) {
            m_editor->retireLivePages();
            clearState();
            if (loadedView()) {
                m_tabs->populate(ViewTab, false);
                m_tabs->show(ViewTab, m_tabs->keysHere());
            }
        }
    }
}

void StudyPaneNoteViewEditViewController::exitIsImminent()
{
    finish(true);
}

void StudyPaneNoteViewEditViewController::studyPaneWillClose()
{
    finish(false);
}

void StudyPaneNoteViewEditViewController::finish(bool quitting)
{
    if (m_exiting)
        return;
    m_exiting = true;
    m_recovery->giveUp();
    m_links->hidePreview();
    stopObserving();
    m_editor->registerAsFormatTarget(false);
    // Keys typed just before may still wait in the web engine's input queue: the editor takes what
    // the page holds once it has taken every one of them. A layout not shown took no keys since.
    if (layoutShown() && m_tabs->selected() != ViewTab && m_tabs->shownEditorPage() != nullptr)
        m_editor->takeLastPush(m_tabs->shownView(), kExitWaitMs);
    m_offers->offerLateWords(quitting);
    if (!m_offers->offerWordsTypedBeforeDeletion(quitting) && !saveEditedText(false))
        m_offers->offerRefusedWords();
    m_editor->retireLivePages();
    for (const Tab tab : {ViewTab, RichEditTab, TextEditTab})
        if (NoteWebView* w = m_tabs->view(tab))
            w->hide();
}

bool StudyPaneNoteViewEditViewController::layoutShown() const
{
    return m_env.layoutManager == nullptr || layout() == nullptr || layout() == m_env.layoutManager->currentLayout();
}

// --- tabs and pages ---

StudyPaneNoteViewEditViewController::Tab StudyPaneNoteViewEditViewController::selectedTab() const
{
    return m_tabs->selected();
}

NoteWebView* StudyPaneNoteViewEditViewController::webView(Tab tab) const
{
    return m_tabs->view(tab);
}

QJsonValue StudyPaneNoteViewEditViewController::bridgeCall(
    NoteWebView* view, const QString& name, const QJsonArray& arguments)
{
    return m_tabs->bridgeCall(view, name, arguments);
}
