#include "studypane/StudyPaneNoteViewEditViewController.h"

#include "engine/foundation/cMsgBox.h"
#include "engine/references/BibleRef.h"
#include "library/EngineStrings.h"
#include "library/GoToRequest.h"
#include "library/JournalSourceTuple.h"
#include "library/LibraryNotifications.h"
#include "library/SourceManager.h"
#include "library/SourceTupleArray.h"
#include "panes/layout/Layout.h"
#include "panes/layout/LayoutManager.h"
#include "panes/layout/PaneNotifications.h"
#include "panes/page/BookPageHtml.h"
#include "panes/page/PageRendererWatch.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "render/CSSManager.h"
#include "search/execution/SearchResultsAggregator.h"
#include "studypane/StudyPaneKeptNotes.h"
#include "studypane/StudyPaneNoteEditor.h"
#include "studypane/StudyPaneNoteEditorKeys.h"
#include "studypane/StudyPaneNoteHeader.h"
#include "studypane/StudyPaneNoteLinks.h"
#include "studypane/StudyPaneNoteRecovery.h"
#include "studypane/StudyPaneNotesListViewController.h"
#include "studypane/StudyPaneNotifications.h"
#include "studypane/StudyPaneRegionContentItemState.h"
#include "studypane/StudyPaneViewController.h"
#include "userdata/NoteText.h"
#include "userdata/SyncLineLimit.h"
#include "userdata/cSQLiteDbBase.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The viewer's and editor's style sheet from the display settings (none without defaults).
QString noteStyleSheet(const StudyPaneEnvironment& env)
{
    return env.defaults != nullptr ? CSSManager(*env.defaults).cssForNoteViewEdit() : QString();
}
const char* const kTabTitles[] = {"View", "Rich Edit", "Text Edit"};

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
      m_recovery(new StudyPaneNoteRecovery(this))
{
    connect(m_editor, &StudyPaneNoteEditor::liveContentChanged, this, [this] { webViewDidChange(); });
    connect(m_editor, &StudyPaneNoteEditor::storeFinished, this, [this] { updateStatusPane(); });
    connect(m_editor, &StudyPaneNoteEditor::lateWordsForDeletedNote, this,
        [this](quint64 serial, const NoteLocation& l, const QString& text) {
            // A page pushes at each key: its newest push holds the words of the ones before.
            const auto same = std::find_if(
                m_lateWords.begin(), m_lateWords.end(), [serial](const LateWords& w) { return w.serial == serial; });
            if (same != m_lateWords.end()) {
                same->text = text;
                return;
            }
            m_lateWords.append({serial, l, text});
            // Asked once the push has been taken, outside the page's call.
            QTimer::singleShot(0, this, [this] { offerLateWords(false); });
        });
    m_cssString = noteStyleSheet(m_env);
    m_script = BookPageHtml::scriptWithBridge(QStringLiteral(":/notes/NoteEditor.js"));
    m_autosaveTimer.setSingleShot(true);
    m_autosaveTimer.setInterval(kAutosaveSeconds * 1000);
    connect(&m_autosaveTimer, &QTimer::timeout, this, [this] { saveEditedText(true); });
    // Longer than the window's spell of not waiting for the database after a wait failed.
    m_readAgainTimer.setSingleShot(true);
    m_readAgainTimer.setInterval(700);
    connect(&m_readAgainTimer, &QTimer::timeout, this, [this] { readAgain(); });
    observe(PaneNotifications::DisplayPreferencesChangedNotification,
        [this](Notification&) { displayPreferencesChanged(); });
    observe(LibraryNotifications::qsUserNoteLinkSelected, [this](Notification& n) { userNoteLinkSelected(n); });
    observe(PaneNotifications::qsNotesHaveChangedNotification, [this](Notification& n) { notesHaveChanged(n); });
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
    m_autosaveTimer.stop();
    m_links->hidePreview();
    // The web views are children of the view: alive exactly while it is.
    if (loadedView()) {
        for (NoteWebView* v : m_webViews)
            if (v != nullptr)
                v->disconnect(this);
    }
}

// --- view ---

void StudyPaneNoteViewEditViewController::loadView()
{
    auto* v = createView(QStringLiteral("StudyPaneNoteViewEditView"));

    QLayout* titles = m_header->makeTitles(v);

    m_tabBar = new QTabBar(v);
    m_tabBar->setObjectName(QStringLiteral("tabView"));
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(false);
    for (const char* title : kTabTitles)
        m_tabBar->addTab(QString::fromUtf8(title));
    QLayout* styleRow = m_editor->makeStyleButtons(v);

    m_stack = new QStackedWidget(v);
    m_links->setPlace(v, m_stack);
    for (int t = 0; t < 3; ++t) {
        auto* w = new NoteWebView(this, t == ViewTab, m_stack);
        m_webViews[t] = w;
        m_stack->addWidget(w);
        connect(w, &QWebEngineView::loadFinished, this, [this, t](bool ok) { emit pageLoaded(t, ok); });
        auto* watch = new PageRendererWatch(w->page(), m_env.center, [this, t] { restoreTab(static_cast<Tab>(t)); });
        // The alert about the end speaks of note text only when an editor with a note was shown.
        watch->setDescription([this, t] {
            return QVariantMap {{QStringLiteral("noteText"),
                t != ViewTab && t == m_selectedTab && hasSomethingToDisplay() && loadedView() != nullptr &&
                    loadedView()->isVisible()}};
        });
        connect(watch, &PageRendererWatch::rendererEnded, w, [w] { w->rendererEnded(); });
        if (t != ViewTab) {
            connect(watch, &PageRendererWatch::rendererEnded, this, [this, w, t](bool restoring) {
                // Keys typed while the shown editor comes back are held for it.
                if (restoring && t == m_selectedTab && !m_exiting && loadedView() != nullptr &&
                    loadedView()->isVisible())
                    m_recovery->rendererEnded(w);
            });
        }
    }
    m_editor->setViews(m_webViews[RichEditTab], m_webViews[TextEditTab]);
    m_recovery->setEditors(m_webViews[RichEditTab], m_webViews[TextEditTab], v);
    // The window's pane keys, Escape back to the page and Ctrl+Tab lead out of the editors and the
    // viewer.
    new StudyPaneNoteEditorKeys(
        {m_webViews[ViewTab], m_webViews[RichEditTab], m_webViews[TextEditTab]},
        [manager = m_env.layoutManager] { return StudyPaneNoteEditorKeys::focusCurrentBookPage(manager); }, this);
    QLayout* statusRow = m_header->makeStatusLine(v);

    auto* column = new QVBoxLayout(v);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    column->addLayout(titles);
    column->addWidget(m_tabBar);
    column->addLayout(styleRow);
    column->addWidget(m_stack, 1);
    column->addLayout(statusRow);

    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) { selectTab(static_cast<Tab>(index)); });
    connect(m_header, &StudyPaneNoteHeader::deleteClicked, this, [this] { onDeleteNoteButton(); });
    connect(m_header, &StudyPaneNoteHeader::noteTitleEdited, this, [this] {
        if (!m_autosaveTimer.isActive())
            m_autosaveTimer.start();
        updateStatusPane();
    });

    // The note the study pane remembers comes back.
    const NoteLocation remembered = location();
    if (remembered.hasSomethingToDisplay())
        loadNote(remembered);
    if (remembered.hasSomethingToDisplay() && (!m_webViewString.isEmpty() || m_unreadable)) {
        // Under the titles it had: which book, which verse or section.
        const std::optional<SourceTupleID> id = location().source;
        SourceTuple::Ptr book;
        if (id && id->isFakeJournalDoc())
            book = JournalSourceTuple::journalSourceTuple();
        else if (id && m_env.library != nullptr)
            book = m_env.library->allSources()->tupleForSourceTupleID(*id);
        showTitles(book);
        populateViewWebView();
        showTab(ViewTab, keysHere());
    } else {
        clearState();
        if (remembered.hasJournalNote()) {
            // A new journal note keeps its place and title.
            setLocation(remembered);
            m_header->setNoteTitle(remembered.journalTitle.value_or(QString()));
        }
        populateViewWebView();
        showTab(ViewTab, keysHere());
    }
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
    offerWordsTypedBeforeDeletion(false);
    // A note that could not be saved stays in the editor rather than being replaced.
    if (!saveEditedText(false))
        return;
    m_editor->retireLivePages();
    clearState();
    // "keysStay": the note is shown beside what the reader is doing (a question about it), and the
    // keys stay where they are.
    const bool takeKeys = !info.value(QStringLiteral("keysStay")).toBool();
    emit showRequested(takeKeys);
    loadNote(l);
    const bool askedEdit = info.value(QStringLiteral("edit")).toBool();
    const bool askedEditIfEmpty = info.value(QStringLiteral("editIfEmpty")).toBool();
    // A note that could not be read opens in no editor until it has been read.
    m_editWhenRead = m_unreadable && askedEdit;
    m_editIfEmptyWhenRead = m_unreadable && askedEditIfEmpty;
    const bool edit = !m_unreadable && (askedEdit || (askedEditIfEmpty && m_webViewString.isEmpty()));

    showTitles(book);
    if (edit) {
        m_selectedTab = RichEditTab;
        populateRichEditWebView(true);
        showTab(RichEditTab, takeKeys);
    } else {
        populateViewWebView();
        showTab(ViewTab, takeKeys);
    }
    updateStatusPane();
}

void StudyPaneNoteViewEditViewController::showTitles(const SourceTuple::Ptr& book)
{
    const NoteLocation shown = location();
    QString bookTitle;
    if (book != nullptr)
        bookTitle = book->isFakeJournalDoc() ? book->record().name
                                             : QStringLiteral("%1 (%2)").arg(book->record().name, book->record().abbr);
    m_header->setTitles(bookTitle, titleOf(shown, book));
}

// --- tabs ---

bool StudyPaneNoteViewEditViewController::tabShouldSelect(Tab tab) const
{
    return tab == ViewTab || (hasSomethingToDisplay() && !m_unreadable);
}

void StudyPaneNoteViewEditViewController::selectTab(Tab tab)
{
    view();
    if (tab == m_selectedTab) {
        showTab(tab);
        return;
    }
    if (!tabShouldSelect(tab)) {
        showTab(m_selectedTab);
        return;
    }
    offerWordsTypedBeforeDeletion(false);
    // A note that could not be saved keeps its editor, and the text in it.
    if (!saveEditedText(false)) {
        showTab(m_selectedTab);
        return;
    }
    // A save that emptied the note cleared the pane, which now offers only View.
    if (!tabShouldSelect(tab)) {
        showTab(m_selectedTab);
        return;
    }
    m_editor->retireLivePages();
    m_selectedTab = tab;
    populateTab(tab, true);
    showTab(tab);
    updateStatusPane();
}

void StudyPaneNoteViewEditViewController::showTab(Tab tab, bool takeFocus)
{
    m_selectedTab = tab;
    m_editor->setRichEditorShown(tab == RichEditTab);
    if (m_tabBar != nullptr && m_tabBar->currentIndex() != tab) {
        const QSignalBlocker quiet(m_tabBar);
        m_tabBar->setCurrentIndex(tab);
    }
    if (m_stack != nullptr)
        m_stack->setCurrentIndex(tab);
    tabDidSelect(takeFocus);
}

bool StudyPaneNoteViewEditViewController::keysHere() const
{
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* root = loadedView();
    return focus != nullptr && root != nullptr && (focus == root || root->isAncestorOf(focus));
}

void StudyPaneNoteViewEditViewController::tabDidSelect(bool takeFocus)
{
    const bool editing = m_selectedTab == RichEditTab || m_selectedTab == TextEditTab;
    m_header->setNoteTitleEditable(location().hasJournalNote() && editing);
    m_editor->enableStyleButtons(m_selectedTab == RichEditTab);
    if (!takeFocus)
        return;
    if (m_selectedTab == RichEditTab)
        focusOnRichEditor();
    else if (m_webViews[m_selectedTab] != nullptr && loadedView() && loadedView()->isVisible())
        m_webViews[m_selectedTab]->setFocus(Qt::OtherFocusReason);
}

void StudyPaneNoteViewEditViewController::populateTab(Tab tab, bool reloadEditor)
{
    switch (tab) {
    case ViewTab:
        populateViewWebView();
        break;
    case RichEditTab:
        populateRichEditWebView(reloadEditor);
        break;
    case TextEditTab:
        populateTextEditWebView(reloadEditor);
        break;
    }
}

void StudyPaneNoteViewEditViewController::focusOnRichEditor()
{
    QPointer<StudyPaneNoteViewEditViewController> self(this);
    // The keys the editor takes are the ones that were here, or where they were when it was asked
    // for (the page whose command opened it): keys the reader moved on meanwhile stay where they went.
    const QPointer<QWidget> keysBefore = QApplication::focusWidget();
    QTimer::singleShot(200, this, [self, keysBefore] {
        if (!self || self->m_selectedTab != RichEditTab || self->m_webViews[RichEditTab] == nullptr)
            return;
        if (!self->keysHere() && QApplication::focusWidget() != keysBefore.data())
            return;
        self->m_links->hidePreview();
        if (self->loadedView() && self->loadedView()->isVisible())
            self->m_webViews[RichEditTab]->setFocus(Qt::OtherFocusReason);
        if (self->m_webViews[RichEditTab]->isPageReady())
            self->m_webViews[RichEditTab]->page()->runJavaScript(QStringLiteral("qsFocusEditor()"));
    });
}

void StudyPaneNoteViewEditViewController::studyPaneWillChangeSubview()
{
    m_links->hidePreview();
    saveEditedText(true);
}

void StudyPaneNoteViewEditViewController::studyPaneDidActivateSubview()
{
    noticeDeletionElsewhere();
    askAboutStoredAgainNowOrLater();
    if (m_selectedTab == RichEditTab)
        focusOnRichEditor();
    else if (m_webViews[m_selectedTab] != nullptr)
        m_webViews[m_selectedTab]->setFocus(Qt::OtherFocusReason);
}

// --- pages ---

QList<NoteHtml::SearchItem> StudyPaneNoteViewEditViewController::searchWordsForShownNote() const
{
    QList<NoteHtml::SearchItem> out;
    const NoteLocation l = location();
    if (host() == nullptr || !l.source)
        return out;
    const SearchResultsAggregator* agg = host()->notesSearchResultsAggregatorForTupleID(*l.source);
    const SearchWordListRef* words = agg != nullptr ? searchResultsSearchWordsForSection(agg, l.section) : nullptr;
    if (words == nullptr)
        return out;
    for (uint32_t i = 0; i < words->list.count(); ++i) {
        NoteHtml::SearchItem item;
        for (uint32_t j = 0; j < words->list.formCount(i); ++j) {
            const AnItem& form = words->list.itemForm(i, j);
            if (form.hasWord && form.attribute.empty() && !form.word.empty())
                item.forms.append(QString::fromStdU16String(form.word));
        }
        if (!item.forms.isEmpty())
            out.append(item);
    }
    return out;
}

void StudyPaneNoteViewEditViewController::populateViewWebView()
{
    if (m_webViews[ViewTab] == nullptr)
        return;
    const quint64 serial = ++m_nextSerial;
    // A note that could not be read is not shown as empty.
    const QString shown = m_damaged
        ? QStringLiteral("<p><i>This note cannot be read: the notes database is damaged. The status line below "
                         "says what to do.</i></p>")
        : m_unreadable
        ? QStringLiteral("<p><i>This note could not be read yet: another program holds the notes database. It is "
                         "shown as soon as the database can be read again.</i></p>")
        : m_webViewString;
    const QString page = NoteHtml::viewPage(shown, m_cssString, QString(), searchWordsForShownNote());
    m_webViews[ViewTab]->loadPage(serial, page, m_script);
}

void StudyPaneNoteViewEditViewController::populateRichEditWebView(bool reload)
{
    NoteWebView* v = m_webViews[RichEditTab];
    if (v == nullptr)
        return;
    if (reload) {
        const quint64 serial = ++m_nextSerial;
        m_editor->addPage(serial, location(), NoteHtml::Source::RichEdit, m_selectedTab == RichEditTab,
            baseOfNewPage(v, NoteHtml::Source::RichEdit));
        v->loadPage(serial, NoteHtml::richEditorPage(m_webViewString, m_cssString), m_script);
    } else if (!v->isPageReady()) {
        populateRichEditWebView(true);
        return;
    } else {
        // The stored form replaces the editor's content, keeping the caret, unless the user typed
        // since the copy that was stored.
        replaceEditorContent(v, NoteHtml::richEditorContent(m_webViewString));
    }
    m_state.editorFilled();
}

void StudyPaneNoteViewEditViewController::populateTextEditWebView(bool reload)
{
    NoteWebView* v = m_webViews[TextEditTab];
    if (v == nullptr)
        return;
    const StudyPaneNoteEditor::Page* shown = m_editor->pageShownBy(v);
    if (!reload && v->isPageReady() && shown != nullptr && shown->live && shown->location == location()) {
        // A copy from elsewhere replaces the source in place, keeping the caret, unless the user typed
        // since the reader's copy: keys still on their way to a page being replaced would be lost,
        // and typing wins over a copy from elsewhere until it is saved.
        replaceEditorContent(v, m_webViewString);
        m_state.editorFilled();
        return;
    }
    const quint64 serial = ++m_nextSerial;
    m_editor->addPage(serial, location(), NoteHtml::Source::TextEdit, m_selectedTab == TextEditTab,
        baseOfNewPage(v, NoteHtml::Source::TextEdit));
    v->loadPage(serial, NoteHtml::textEditorPage(m_webViewString), m_script);
    m_state.editorFilled();
}

QString StudyPaneNoteViewEditViewController::baseOfNewPage(const NoteWebView* v, NoteHtml::Source source) const
{
    // Otherwise the new page's words would be taken into the document a second time at its first save.
    const StudyPaneNoteEditor::Page* before = m_editor->pageShownBy(v);
    if (before != nullptr && before->document != nullptr && before->location == location()) {
        const QString held = before->base();
        if (held != m_base && held == NoteHtml::savedText(m_webViewString, source, NoteHtml::SaveKind::Final))
            return held;
    }
    return m_base;
}

void StudyPaneNoteViewEditViewController::replaceEditorContent(NoteWebView* v, const QString& content)
{
    const StudyPaneNoteEditor::Page* shown = m_editor->pageShownBy(v);
    const quint64 expected = shown != nullptr ? shown->latestChange : 0;
    const quint64 serial = v->serial();
    // Once the page holds the new text, its pushes change that text, not the one it was made from:
    // the page's copy and its base follow (a later push is made from the new text too).
    const auto replaced = [self = QPointer(this), serial, expected, content, base = m_webViewString](
                              const QVariant& done) {
        if (self == nullptr || !done.toBool())
            return;
        StudyPaneNoteEditor::Page* page = self->m_editor->page(serial);
        if (page == nullptr)
            return;
        // The note's document takes the stored text the page was given before the page's pushes change it.
        self->m_editor->lookAtStored(*page);
        page->shows(base);
        if (page->latestChange == expected)
            page->latest = content;
    };
    v->page()->runJavaScript(
        QStringLiteral("qsReplaceEditorContent(%1, %2)").arg(StudyPaneNoteEditor::scriptString(content)).arg(expected),
        replaced);
}

void StudyPaneNoteViewEditViewController::restoreTab(Tab tab)
{
    // Only the shown tab is drawn again now: the others load anew when they are selected.
    NoteWebView* v = m_webViews[tab];
    if (tab != m_selectedTab || m_exiting || v == nullptr || !loadedView()) {
        if (tab == m_selectedTab)
            m_recovery->giveUp();
        return;
    }
    if (tab == ViewTab) {
        populateViewWebView();
        return;
    }
    // The editor comes back with the newest text the reader holds: what its page pushed last is
    // stored, as an autosave stores it, and a new page shows it and takes the typing from there,
    // with its caret where it was and the keys typed meanwhile.
    // The new page starts from exactly what the old one had confirmed, not from the stored form of
    // it: storing trims the blank typed last, and the words typed next would run into the last one.
    const StudyPaneNoteEditor::Page* ended = m_editor->livePage(v);
    const std::optional<QString> confirmed =
        ended != nullptr && ended->latestChange > 0 ? std::optional<QString>(ended->latest) : std::nullopt;
    const bool saved = saveEditedText(true);
    if (tab != m_selectedTab) {
        // What the editor held was empty: the note is gone and the pane shows that.
        m_recovery->giveUp();
        return;
    }
    m_editor->retireLivePages();
    const quint64 endedPage = v->serial();
    if (confirmed) {
        m_webViewString = *confirmed;
        // The new page changes what the ended one was made from, or last stored.
        if (const StudyPaneNoteEditor::Page* p = m_editor->page(endedPage))
            m_base = p->base();
    }
    populateTab(tab, true);
    m_recovery->restoring(v, endedPage);
    if (!saved) {
        // Refused by the database: the text is still owed, and the new page holds it.
        m_state.saveFailed();
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(v, &QWebEngineView::loadFinished, this, [this, once, tab](bool) {
        disconnect(*once);
        // The focus is the recovery's to give back: not when the user went elsewhere meanwhile.
        if (m_selectedTab == tab)
            tabDidSelect(false);
    });
    updateStatusPane();
}

// --- edits and saves ---

void StudyPaneNoteViewEditViewController::webViewDidChange()
{
    if (!m_state.typed()) {
        // The reader types on in words not stored over the note that came back: asked about now.
        askAboutStoredAgainNowOrLater();
        updateStatusPane();
        return;
    }
    if (!m_autosaveTimer.isActive())
        m_autosaveTimer.start();
    updateStatusPane();
}

bool StudyPaneNoteViewEditViewController::saveEditedText(bool intermediate)
{
    m_autosaveTimer.stop();
    NoteLocation l = location();
    if (!l.hasSomethingToDisplay() || m_selectedTab == ViewTab)
        return true;
    StudyPaneNoteEditor::Page* page =
        m_editor->livePage(m_selectedTab == ViewTab ? nullptr : m_webViews[m_selectedTab].data());
    // Words typed before a deletion elsewhere are not stored over the note stored again since unless
    // the reader chooses it.
    // A note deleted elsewhere is written back only by what the reader types into it from then on.
    if (m_state.deletion() == NoteViewState::Deletion::StoredAgainElsewhere ||
        ((m_state.edited() || m_state.finalSaveOwed()) && noticeDeletionElsewhere() && !m_state.typedSinceDeletion())) {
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
                m_autosaveTimer.start();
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
        m_webViewString = page->latest;
        page->savedChange = page->latestChange;
        if (!titleRetyped)
            changedAt = page->latestAt;
    }
    // Every save stores the text's final form: a later save of the same text then writes nothing, so
    // neither the final save owed after an autosave nor a quit re-dates a note the user did not change.
    const NoteHtml::Source source =
        m_selectedTab == RichEditTab ? NoteHtml::Source::RichEdit : NoteHtml::Source::TextEdit;
    const QString stored = NoteHtml::savedText(m_webViewString, source, NoteHtml::SaveKind::Final);
    // What the text was made from: a save never stores over a text stored since (by another view or
    // program) without the words in it. Typing into a note deleted elsewhere stores it again whole;
    // a renamed journal note is stored under its new title as it is.
    const bool again = m_state.deletion() == NoteViewState::Deletion::Elsewhere;
    const QString base = again ? QString() : (page != nullptr ? page->base() : m_base);
    const bool checked = !titleRetyped && !replaced.hasSomethingToDisplay();
    // A rename whose save failed still owes the removal of the former title.
    if (!replaced.hasSomethingToDisplay() && m_owedJournalRemoval.hasSomethingToDisplay() &&
        !(m_owedJournalRemoval == l))
        replaced = m_owedJournalRemoval;
    m_owedJournalRemoval = NoteLocation();
    const qint64 serverID = m_currentServerID;
    m_currentServerID = 0;
    bool written = false;
    QString storedNow = stored;
    if (m_editor->store(
            l, stored, nullptr, replaced, changedAt, &written, checked ? &base : nullptr, &storedNow, page, again)) {
        if (checked && storedNow.isEmpty() && !stored.isEmpty()) {
            // Deleted elsewhere, with nothing typed into it since it was stored: it stays deleted.
            noticeDeletionElsewhere();
            return true;
        }
        m_state.setStored(!NoteText::showsNothing(storedNow.toStdU16String()));
        // The editor's pushes from here on change the text it sent (its note's document holds it as
        // this page's; a save under a new title is taken into it).
        m_base = stored;
        if (page != nullptr && !checked) {
            m_editor->lookAtStored(*page);
            page->shows(stored);
        }
        if (checked && storedNow != stored) {
            // Words stored elsewhere since were joined with these: every view shows them.
            m_webViewString = storedNow;
            m_base = storedNow;
            if (loadedView() && m_selectedTab != ViewTab)
                populateTab(m_selectedTab, false);
        }
        if (again && written) {
            m_state.storedAgainHere();
            updateStatusPane();
        }
        if (!written) {
            m_currentServerID = serverID;  // the stored copy, and its server copy, are as they were
            updateStatusPane();
        }
        return true;
    }
    m_owedJournalRemoval = replaced;
    // Nothing was written: the text is still owed, whole, and the editor keeps it; the autosave tries
    // again (another program may hold the database for a while).
    m_state.saveFailed();
    m_currentServerID = serverID;
    if (page != nullptr)
        page->savedChange = savedBefore;
    m_autosaveTimer.start();
    updateStatusPane();
    return false;
}

void StudyPaneNoteViewEditViewController::displayPreferencesChanged()
{
    saveEditedText(false);
    m_cssString = noteStyleSheet(m_env);
    if (loadedView()) {
        // Words the note's deletion elsewhere left unstored stay in the editor drawn anew.
        const StudyPaneNoteEditor::Page* page =
            m_selectedTab == ViewTab ? nullptr : m_editor->livePage(m_webViews[m_selectedTab].data());
        if ((m_state.deletion() == NoteViewState::Deletion::Elsewhere ||
                m_state.deletion() == NoteViewState::Deletion::StoredAgainElsewhere) &&
            page != nullptr && page->latestChange > page->savedChange) {
            m_webViewString = page->latest;
            m_base = page->base();
        }
        m_editor->retireLivePages();
        populateTab(m_selectedTab, true);
    }
}

void StudyPaneNoteViewEditViewController::clearState()
{
    m_header->setTitles(QStringLiteral("---"), QStringLiteral("No Note to View"));
    setLocation(NoteLocation());
    m_webViewString.clear();
    m_base.clear();
    m_state.clear();
    m_currentServerID = 0;
    m_unreadable = false;
    m_damaged = false;
    m_editWhenRead = m_editIfEmptyWhenRead = m_refreshOwed = false;
    m_readAgainTimer.stop();
    m_editor->clearSaveFailure();
    m_owedJournalRemoval = NoteLocation();
    m_autosaveTimer.stop();
    updateStatusPane();
}

void StudyPaneNoteViewEditViewController::updateStatusPane()
{
    StudyPaneNoteHeader::Status status;
    status.hasNote = hasSomethingToDisplay();
    status.isEmpty = m_webViewString.isEmpty();
    status.isEdited = m_state.edited();
    status.saveFailed = m_editor->saveFailed();
    status.failureReason = m_editor->saveFailureReason();
    status.autosavePending = m_autosaveTimer.isActive();
    status.syncsAutomatically = m_env.syncAutomatically && m_env.syncAutomatically();
    status.hasServerCopy = m_currentServerID != 0;
    status.deletedElsewhere = m_state.deletion() == NoteViewState::Deletion::Elsewhere;
    status.broughtBack = m_state.deletion() == NoteViewState::Deletion::BroughtBack;
    status.storedAgainElsewhere = m_state.deletion() == NoteViewState::Deletion::StoredAgainElsewhere;
    status.unreadable = m_unreadable;
    status.damaged = m_damaged;
    if (m_damaged)
        status.databasePath = EngineStrings::fromUtf16(cSQLiteDbBase().databasePath());
    // The text as the editor holds it now (pushed as it is typed), else as stored.
    const QString* text = &m_webViewString;
    if (m_selectedTab != ViewTab) {
        const StudyPaneNoteEditor::Page* page = m_editor->livePage(m_webViews[m_selectedTab].data());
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
                populateViewWebView();
                showTab(ViewTab, keysHere());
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

QString StudyPaneNoteViewEditViewController::shownTitle() const
{
    const QString typed = m_header->typedNoteTitle().trimmed();
    return typed.isEmpty() ? m_header->noteTitle() : typed;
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
    if (layoutShown() && m_selectedTab != ViewTab && m_editor->livePage(m_webViews[m_selectedTab].data()) != nullptr)
        m_editor->takeLastPush(m_webViews[m_selectedTab], kExitWaitMs);
    offerLateWords(quitting);
    if (!offerWordsTypedBeforeDeletion(quitting) && !saveEditedText(false)) {
        const QString title = shownTitle();
        // The words are kept for the next start whatever the user chooses now; a choice that keeps
        // them elsewhere (a file, the clipboard) only adds a copy.
        const StudyPaneNoteEditor::Page* page = m_editor->livePage(m_webViews[m_selectedTab].data());
        StudyPaneKeptNotes::Entry kept;
        kept.location = location();
        kept.title = title;
        const bool deletedElsewhere = m_state.deletion() == NoteViewState::Deletion::Elsewhere;
        const NoteHtml::Source source =
            m_selectedTab == TextEditTab ? NoteHtml::Source::TextEdit : NoteHtml::Source::RichEdit;
        if (!deletedElsewhere && page != nullptr && page->document != nullptr) {
            // The page's words are an edit of the note's document (the failed save made it, unless it
            // failed before that): the document's text holds them joined with every other view's,
            // over the stored text it is based on. The page's content itself may have been made from
            // an older stored text than that one, and its words may be in it already.
            page->document->edit(page->view,
                NoteHtml::savedText(
                    page->latestChange > 0 ? page->latest : m_webViewString, source, NoteHtml::SaveKind::Final)
                    .toStdU16String());
            kept.text = QString::fromStdU16String(page->document->text());
            kept.base = QString::fromStdU16String(page->document->base());
        } else {
            kept.text = NoteHtml::savedText(m_webViewString, source, NoteHtml::SaveKind::Final);
            kept.base = deletedElsewhere ? QString() : (page != nullptr ? page->storedBase() : m_base);
        }
        kept.changedAt = page != nullptr && page->latestChange > 0 ? page->latestAt : QDateTime();
        const bool keptForNextStart = StudyPaneKeptNotes::keep(kept);
        if (m_editor->offerUnsavedText(m_webViewString, title,
                keptForNextStart ? StudyPaneKeptNotes::filePath() : QString(),
                [this] { return saveEditedText(false); }))
            StudyPaneKeptNotes::forget(kept);
    }
    m_editor->retireLivePages();
    for (NoteWebView* w : m_webViews)
        if (w != nullptr)
            w->hide();
}

QString StudyPaneNoteViewEditViewController::wordsNeverStored() const
{
    if (m_selectedTab == ViewTab)
        return {};
    const StudyPaneNoteEditor::Page* page = m_editor->livePage(m_webViews[m_selectedTab].data());
    if (page == nullptr)
        return {};
    // A page that pushed nothing yet holds what it was filled with (drawn again after its renderer
    // ended, or its style changed, with the words of the page before it).
    const NoteHtml::Source source =
        m_selectedTab == RichEditTab ? NoteHtml::Source::RichEdit : NoteHtml::Source::TextEdit;
    const QString text =
        NoteHtml::savedText(page->latestChange > 0 ? page->latest : m_webViewString, source, NoteHtml::SaveKind::Final);
    if (text == NoteHtml::savedText(page->storedBase(), source, NoteHtml::SaveKind::Final))
        return {};
    return text;
}

bool StudyPaneNoteViewEditViewController::offerWordsTypedBeforeDeletion(bool quitting)
{
    if (!m_state.offersWords())
        return false;
    const bool storedAgain = m_state.deletion() == NoteViewState::Deletion::StoredAgainElsewhere;
    const QString text = wordsNeverStored();
    if (text.isEmpty()) {
        if (storedAgain) {
            // Nothing left to offer: the editor shows the note as it is stored now.
            m_webViewString = m_base = QString::fromStdU16String(m_state.offerEnded());
            m_editor->retireLivePages();
            updateStatusPane();
        }
        return false;
    }
    const QScopedValueRollback asking(m_asking, true);
    // Not kept for the next start either: that would store them, and bring the note back, unasked.
    // Over a note stored again elsewhere, they are stored as a change to it, so a text stored
    // meanwhile still keeps its own words.
    const bool savedAgain = m_editor->offerUnsavedText(
        text, shownTitle(), QString(),
        [this, storedAgain] {
            StudyPaneNoteEditor::Page* page =
                storedAgain ? m_editor->livePage(m_webViews[m_selectedTab].data()) : nullptr;
            const QString before = page != nullptr ? page->base() : QString();
            const QString over = QString::fromStdU16String(m_state.storedAgain());
            if (storedAgain &&
                (page == nullptr || m_state.deletion() != NoteViewState::Deletion::StoredAgainElsewhere ||
                    !m_editor->takeStored(*page, over)))
                return false;
            if (storedAgain)
                m_base = over;
            const NoteViewState::Deletion was = m_state.chooseToStoreAgain();
            if (saveEditedText(false)) {
                if (storedAgain)
                    m_state.storedAgainHere();
                updateStatusPane();
                return true;
            }
            // Not stored: the words stay unsaved, and the note as it is (or stays deleted).
            m_state.storeAgainFailed(was);
            if (page != nullptr) {
                page->shows(before);
                m_base = before;
            }
            m_autosaveTimer.stop();
            return false;
        },
        storedAgain ? (quitting ? StudyPaneNoteEditor::Unsaved::StoredAgainElsewhere
                                : StudyPaneNoteEditor::Unsaved::StoredAgainElsewhereLeaving)
                    : (quitting ? StudyPaneNoteEditor::Unsaved::DeletedElsewhere
                                : StudyPaneNoteEditor::Unsaved::DeletedElsewhereLeaving));
    if (!storedAgain && m_state.deletion() == NoteViewState::Deletion::Elsewhere) {
        // Not saved again: what the pane shows from now on is the note as it was before its deletion.
        m_webViewString = m_base;
    } else if (storedAgain && !savedAgain && m_state.deletion() == NoteViewState::Deletion::StoredAgainElsewhere) {
        // Kept aside or let go: the pane shows the stored note, and the editor's pages, holding the
        // words, take no more pushes.
        m_webViewString = m_base = QString::fromStdU16String(m_state.offerEnded());
        m_editor->forgetPagesOf(location());
        updateStatusPane();
    }
    return true;
}

bool StudyPaneNoteViewEditViewController::layoutShown() const
{
    return m_env.layoutManager == nullptr || layout() == nullptr || layout() == m_env.layoutManager->currentLayout();
}

SourceTuple::Ptr StudyPaneNoteViewEditViewController::libraryBookOf(const NoteLocation& l) const
{
    return l.source && m_env.library != nullptr ? m_env.library->allSources()->tupleForSourceTupleID(*l.source)
                                                : nullptr;
}

bool StudyPaneNoteViewEditViewController::readerIsInEditor() const
{
    return layoutShown() && m_selectedTab != ViewTab && loadedView() != nullptr && loadedView()->isVisible();
}

void StudyPaneNoteViewEditViewController::askAboutStoredAgainNowOrLater()
{
    if (m_state.deletion() != NoteViewState::Deletion::StoredAgainElsewhere)
        return;
    // After the change being posted has reached every pane, and outside a page's call.
    QTimer::singleShot(0, this, [this] {
        if (m_state.deletion() != NoteViewState::Deletion::StoredAgainElsewhere || m_asking || m_exiting ||
            !readerIsInEditor())
            return;
        const bool keys = keysHere();
        offerWordsTypedBeforeDeletion(false);
        if (m_state.deletion() == NoteViewState::Deletion::None &&
            m_editor->livePage(m_webViews[m_selectedTab].data()) == nullptr) {
            // The words were kept aside or let go: the editor shows the note as stored, anew.
            populateTab(m_selectedTab, true);
            showTab(m_selectedTab, keys);
        }
        updateStatusPane();
    });
}

QString StudyPaneNoteViewEditViewController::titleOf(const NoteLocation& l, const SourceTuple::Ptr& book)
{
    if (l.hasJournalNote())
        return l.journalTitle.value_or(QString());
    if (l.key != 0) {
        BibleRef ref;
        ref.setBibleKey(l.key);
        return ref.fullSpelling();
    }
    return book != nullptr ? book->words().plainTextSearchResultTitleForSection(l.section) : QString();
}

void StudyPaneNoteViewEditViewController::offerLateWords(bool quitting)
{
    if (m_askingLate)
        return;
    const QScopedValueRollback asking(m_askingLate, true);
    while (!m_lateWords.isEmpty()) {
        // The rest of the keys on their way to the page are taken first (they come behind the flush
        // key), so the words are asked about whole, once.
        const quint64 serial = m_lateWords.first().serial;
        for (const Tab tab : {RichEditTab, TextEditTab}) {
            NoteWebView* v = m_webViews[tab];
            if (v != nullptr && v->serial() == serial)
                m_editor->takeLastPush(v, 1000);
        }
        const LateWords words = m_lateWords.takeFirst();
        // Only the reader's choice stores them, as typed into the deleted note.
        m_editor->offerUnsavedText(
            words.text, titleOf(words.location, libraryBookOf(words.location)), QString(),
            [this, words] {
                const QString none;
                return m_editor->store(words.location, words.text, nullptr, NoteLocation(), QDateTime(), nullptr, &none,
                    nullptr, nullptr, true);
            },
            quitting ? StudyPaneNoteEditor::Unsaved::DeletedElsewhere
                     : StudyPaneNoteEditor::Unsaved::DeletedElsewhereLeaving);
    }
}

// --- bridge ---

QJsonValue StudyPaneNoteViewEditViewController::bridgeCall(
    NoteWebView* view, const QString& name, const QJsonArray& args)
{
    QS_ASSERT_MAIN_THREAD();
    const bool fromView = view == m_webViews[ViewTab];
    const bool fromRich = view == m_webViews[RichEditTab];
    if (name == QLatin1String("contentChanged")) {
        if (!fromView) {
            m_editor->contentChanged(view, args);
            m_recovery->contentPushed(view, args);
        }
        return {};
    }
    if (name == QLatin1String("caret")) {
        if (!fromView)
            m_recovery->caretMoved(view, args);
        return {};
    }
    if (name == QLatin1String("flushed")) {
        if (!fromView && args.size() == 2 && NoteWebView::isWholeNumber(args[0]))
            m_editor->flushed(quint64(args[0].toDouble()));
        return {};
    }
    if (name == QLatin1String("href")) {
        if (fromView && args.size() == 1 && args[0].isString())
            m_links->follow(args[0].toString(), layoutUuid());
        return {};
    }
    if (name == QLatin1String("showHrefTargetInTooltip")) {
        if (fromView && args.size() == 5 && args[0].isString())
            m_links->showPreview(
                args[0].toString(), args[1].toInt(), args[2].toInt(), args[3].toInt(), args[4].toInt());
        return {};
    }
    if (name == QLatin1String("hideHrefTargetTooltip")) {
        m_links->hidePreview();
        return {};
    }
    if (name == QLatin1String("writeToLog")) {
        if (args.size() == 1 && args[0].isString())
            qCInfo(lcNoteEditor).noquote() << args[0].toString().left(1000);
        return {};
    }
    if (name == QLatin1String("stylesChanged")) {
        if (fromRich && m_selectedTab == RichEditTab && args.size() == 1 && args[0].isArray())
            m_editor->updateTagButtonState(args[0].toArray());
        return {};
    }
    if (name == QLatin1String("pastedHtml"))
        return fromRich ? m_editor->pastedHtml(args) : QJsonValue();
    if (name == QLatin1String("linkClickedInEditor"))
        m_links->clickedInEditor();
    return {};
}
