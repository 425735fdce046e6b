#include "studypane/StudyPaneNoteTabs.h"

#include "panes/page/BookPageHtml.h"
#include "panes/page/PageRendererWatch.h"
#include "platform/MainThread.h"
#include "render/CSSManager.h"
#include "search/execution/SearchResultsAggregator.h"
#include "studypane/StudyPaneNoteEditor.h"
#include "studypane/StudyPaneNoteEditorKeys.h"
#include "studypane/StudyPaneNoteHeader.h"
#include "studypane/StudyPaneNoteLinks.h"
#include "studypane/StudyPaneNoteRecovery.h"
#include "studypane/StudyPaneViewController.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QWebEnginePage>

#include <memory>
#include <optional>

namespace {

using Pane = StudyPaneNoteViewEditViewController;

// The viewer's and editor's style sheet from the display settings (none without defaults).
QString noteStyleSheet(const StudyPaneEnvironment& env)
{
    return env.defaults != nullptr ? CSSManager(*env.defaults).cssForNoteViewEdit() : QString();
}
const char* const kTabTitles[] = {"View", "Rich Edit", "Text Edit"};

}  // namespace

StudyPaneNoteTabs::StudyPaneNoteTabs(StudyPaneNoteViewEditViewController& pane) : QObject(&pane), m_pane(pane)
{
    m_cssString = noteStyleSheet(m_pane.m_env);
    m_script = BookPageHtml::scriptWithBridge(QStringLiteral(":/notes/NoteEditor.js"));
}

QTabBar* StudyPaneNoteTabs::makeTabBar(QWidget* root)
{
    m_tabBar = new QTabBar(root);
    m_tabBar->setObjectName(QStringLiteral("tabView"));
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(false);
    for (const char* title : kTabTitles)
        m_tabBar->addTab(QString::fromUtf8(title));
    connect(
        m_tabBar, &QTabBar::currentChanged, &m_pane, [this](int index) { m_pane.selectTab(static_cast<Tab>(index)); });
    return m_tabBar;
}

QStackedWidget* StudyPaneNoteTabs::makePages(QWidget* root)
{
    Pane* pane = &m_pane;
    m_stack = new QStackedWidget(root);
    m_pane.m_links->setPlace(root, m_stack);
    for (int t = 0; t < 3; ++t) {
        auto* w = new NoteWebView(pane, t == Pane::ViewTab, m_stack);
        m_views[t] = w;
        m_stack->addWidget(w);
        connect(w, &QWebEngineView::loadFinished, pane, [pane, t](bool ok) { emit pane->pageLoaded(t, ok); });
        auto* watch =
            new PageRendererWatch(w->page(), m_pane.m_env.center, [this, t] { restore(static_cast<Tab>(t)); });
        // The alert about the end speaks of note text only when an editor with a note was shown.
        watch->setDescription([this, t] {
            return QVariantMap {{QStringLiteral("noteText"),
                t != Pane::ViewTab && t == m_selected && m_pane.hasSomethingToDisplay() &&
                    m_pane.loadedView() != nullptr && m_pane.loadedView()->isVisible()}};
        });
        connect(watch, &PageRendererWatch::rendererEnded, w, [w] { w->rendererEnded(); });
        if (t != Pane::ViewTab) {
            connect(watch, &PageRendererWatch::rendererEnded, pane, [this, w, t](bool restoring) {
                // Keys typed while the shown editor comes back are held for it.
                if (restoring && t == m_selected && !m_pane.m_exiting && m_pane.loadedView() != nullptr &&
                    m_pane.loadedView()->isVisible())
                    m_pane.m_recovery->rendererEnded(w);
            });
        }
    }
    m_pane.m_editor->setViews(m_views[Pane::RichEditTab], m_views[Pane::TextEditTab]);
    m_pane.m_recovery->setEditors(m_views[Pane::RichEditTab], m_views[Pane::TextEditTab], root);
    // The window's pane keys, Escape back to the page and Ctrl+Tab lead out of the editors and the
    // viewer.
    new StudyPaneNoteEditorKeys(
        {m_views[Pane::ViewTab], m_views[Pane::RichEditTab], m_views[Pane::TextEditTab]},
        [manager = m_pane.m_env.layoutManager] { return StudyPaneNoteEditorKeys::focusCurrentBookPage(manager); },
        pane);
    return m_stack;
}

StudyPaneNoteEditor::Page* StudyPaneNoteTabs::shownEditorPage() const
{
    return m_pane.m_editor->livePage(m_views[m_selected].data());
}

// --- showing ---

void StudyPaneNoteTabs::show(Tab tab, bool takeFocus)
{
    m_selected = tab;
    m_pane.m_editor->setRichEditorShown(tab == Pane::RichEditTab);
    if (m_tabBar != nullptr && m_tabBar->currentIndex() != tab) {
        const QSignalBlocker quiet(m_tabBar);
        m_tabBar->setCurrentIndex(tab);
    }
    if (m_stack != nullptr)
        m_stack->setCurrentIndex(tab);
    didSelect(takeFocus);
}

bool StudyPaneNoteTabs::keysHere() const
{
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* root = m_pane.loadedView();
    return focus != nullptr && root != nullptr && (focus == root || root->isAncestorOf(focus));
}

void StudyPaneNoteTabs::didSelect(bool takeFocus)
{
    const bool editing = m_selected == Pane::RichEditTab || m_selected == Pane::TextEditTab;
    m_pane.m_header->setNoteTitleEditable(m_pane.location().hasJournalNote() && editing);
    m_pane.m_editor->enableStyleButtons(m_selected == Pane::RichEditTab);
    if (!takeFocus)
        return;
    if (m_selected == Pane::RichEditTab)
        focusOnRichEditor();
    else if (m_views[m_selected] != nullptr && m_pane.loadedView() && m_pane.loadedView()->isVisible())
        m_views[m_selected]->setFocus(Qt::OtherFocusReason);
}

void StudyPaneNoteTabs::focusShownPage()
{
    if (m_selected == Pane::RichEditTab)
        focusOnRichEditor();
    else if (m_views[m_selected] != nullptr)
        m_views[m_selected]->setFocus(Qt::OtherFocusReason);
}

void StudyPaneNoteTabs::focusOnRichEditor()
{
    QPointer<StudyPaneNoteTabs> self(this);
    // The keys the editor takes are the ones that were here, or where they were when it was asked
    // for (the page whose command opened it): keys the reader moved on meanwhile stay where they went.
    const QPointer<QWidget> keysBefore = QApplication::focusWidget();
    QTimer::singleShot(200, &m_pane, [self, keysBefore] {
        if (!self || self->m_selected != Pane::RichEditTab || self->m_views[Pane::RichEditTab] == nullptr)
            return;
        if (!self->keysHere() && QApplication::focusWidget() != keysBefore.data())
            return;
        self->m_pane.m_links->hidePreview();
        NoteWebView* editor = self->m_views[Pane::RichEditTab];
        if (self->m_pane.loadedView() && self->m_pane.loadedView()->isVisible())
            editor->setFocus(Qt::OtherFocusReason);
        if (editor->isPageReady())
            editor->page()->runJavaScript(QStringLiteral("qsFocusEditor()"));
    });
}

// --- pages ---

void StudyPaneNoteTabs::populate(Tab tab, bool reloadEditor)
{
    switch (tab) {
    case Pane::ViewTab:
        populateView();
        break;
    case Pane::RichEditTab:
        populateRichEdit(reloadEditor);
        break;
    case Pane::TextEditTab:
        populateTextEdit(reloadEditor);
        break;
    }
}

void StudyPaneNoteTabs::takeStyleSheet()
{
    m_cssString = noteStyleSheet(m_pane.m_env);
}

QList<NoteHtml::SearchItem> StudyPaneNoteTabs::searchWordsForShownNote() const
{
    QList<NoteHtml::SearchItem> out;
    const NoteLocation l = m_pane.location();
    if (m_pane.host() == nullptr || !l.source)
        return out;
    const SearchResultsAggregator* agg = m_pane.host()->notesSearchResultsAggregatorForTupleID(*l.source);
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

void StudyPaneNoteTabs::populateView()
{
    if (m_views[Pane::ViewTab] == nullptr)
        return;
    const quint64 serial = ++m_nextSerial;
    // A note that could not be read is not shown as empty.
    const QString shown = m_pane.m_shown.damaged()
        ? QStringLiteral("<p><i>This note cannot be read: the notes database is damaged. The status line below "
                         "says what to do.</i></p>")
        : m_pane.m_shown.unreadable()
        ? QStringLiteral("<p><i>This note could not be read yet: another program holds the notes database. It is "
                         "shown as soon as the database can be read again.</i></p>")
        : m_pane.m_shown.text();
    const QString page = NoteHtml::viewPage(shown, m_cssString, QString(), searchWordsForShownNote());
    m_views[Pane::ViewTab]->loadPage(serial, page, m_script);
}

void StudyPaneNoteTabs::populateRichEdit(bool reload)
{
    NoteWebView* v = m_views[Pane::RichEditTab];
    if (v == nullptr)
        return;
    if (reload) {
        const quint64 serial = ++m_nextSerial;
        m_pane.m_editor->addPage(serial, m_pane.location(), NoteHtml::Source::RichEdit, m_selected == Pane::RichEditTab,
            baseOfNewPage(v, NoteHtml::Source::RichEdit));
        v->loadPage(serial, NoteHtml::richEditorPage(m_pane.m_shown.text(), m_cssString), m_script);
    } else if (!v->isPageReady()) {
        populateRichEdit(true);
        return;
    } else {
        // The stored form replaces the editor's content, keeping the caret, unless the user typed
        // since the copy that was stored.
        replaceEditorContent(v, NoteHtml::richEditorContent(m_pane.m_shown.text()));
    }
    m_pane.m_state.editorFilled();
}

void StudyPaneNoteTabs::populateTextEdit(bool reload)
{
    NoteWebView* v = m_views[Pane::TextEditTab];
    if (v == nullptr)
        return;
    const StudyPaneNoteEditor::Page* shown = m_pane.m_editor->pageShownBy(v);
    if (!reload && v->isPageReady() && shown != nullptr && shown->live && shown->location == m_pane.location()) {
        // A copy from elsewhere replaces the source in place, keeping the caret, unless the user typed
        // since the reader's copy: keys still on their way to a page being replaced would be lost,
        // and typing wins over a copy from elsewhere until it is saved.
        replaceEditorContent(v, m_pane.m_shown.text());
        m_pane.m_state.editorFilled();
        return;
    }
    const quint64 serial = ++m_nextSerial;
    m_pane.m_editor->addPage(serial, m_pane.location(), NoteHtml::Source::TextEdit, m_selected == Pane::TextEditTab,
        baseOfNewPage(v, NoteHtml::Source::TextEdit));
    v->loadPage(serial, NoteHtml::textEditorPage(m_pane.m_shown.text()), m_script);
    m_pane.m_state.editorFilled();
}

QString StudyPaneNoteTabs::baseOfNewPage(const NoteWebView* v, NoteHtml::Source source) const
{
    const StudyPaneNoteEditor::Page* before = m_pane.m_editor->pageShownBy(v);
    if (before == nullptr || before->document == nullptr || !(before->location == m_pane.location()))
        return m_pane.m_shown.base();
    return m_pane.m_shown.baseOfNewPage(
        before->base(), NoteHtml::savedText(m_pane.m_shown.text(), source, NoteHtml::SaveKind::Final));
}

void StudyPaneNoteTabs::replaceEditorContent(NoteWebView* v, const QString& content)
{
    const StudyPaneNoteEditor::Page* shown = m_pane.m_editor->pageShownBy(v);
    const quint64 expected = shown != nullptr ? shown->latestChange : 0;
    const quint64 serial = v->serial();
    // Once the page holds the new text, its pushes change that text, not the one it was made from:
    // the page's copy and its base follow (a later push is made from the new text too).
    const auto replaced = [self = QPointer(this), serial, expected, content, base = m_pane.m_shown.text()](
                              const QVariant& done) {
        if (self == nullptr || !done.toBool())
            return;
        StudyPaneNoteEditor::Page* page = self->m_pane.m_editor->page(serial);
        if (page == nullptr)
            return;
        // The note's document takes the stored text the page was given before the page's pushes change it.
        self->m_pane.m_editor->lookAtStored(*page);
        page->shows(base);
        if (page->latestChange == expected)
            page->latest = content;
    };
    v->page()->runJavaScript(
        QStringLiteral("qsReplaceEditorContent(%1, %2)").arg(StudyPaneNoteEditor::scriptString(content)).arg(expected),
        replaced);
}

void StudyPaneNoteTabs::restore(Tab tab)
{
    // Only the shown tab is drawn again now: the others load anew when they are selected.
    NoteWebView* v = m_views[tab];
    if (tab != m_selected || m_pane.m_exiting || v == nullptr || !m_pane.loadedView()) {
        if (tab == m_selected)
            m_pane.m_recovery->giveUp();
        return;
    }
    if (tab == Pane::ViewTab) {
        populateView();
        return;
    }
    // The editor comes back with the newest text the reader holds: what its page pushed last is
    // stored, as an autosave stores it, and a new page shows it and takes the typing from there,
    // with its caret where it was and the keys typed meanwhile.
    // The new page starts from exactly what the old one had confirmed, not from the stored form of
    // it: storing trims the blank typed last, and the words typed next would run into the last one.
    StudyPaneNoteEditor* editor = m_pane.m_editor;
    const StudyPaneNoteEditor::Page* ended = editor->livePage(v);
    const std::optional<QString> confirmed =
        ended != nullptr && ended->latestChange > 0 ? std::optional<QString>(ended->latest) : std::nullopt;
    const bool saved = m_pane.saveEditedText(true);
    if (tab != m_selected) {
        // What the editor held was empty: the note is gone and the pane shows that.
        m_pane.m_recovery->giveUp();
        return;
    }
    editor->retireLivePages();
    const quint64 endedPage = v->serial();
    if (confirmed) {
        m_pane.m_shown.setText(*confirmed);
        // The new page changes what the ended one was made from, or last stored.
        if (const StudyPaneNoteEditor::Page* p = editor->page(endedPage))
            m_pane.m_shown.setBase(p->base());
    }
    populate(tab, true);
    m_pane.m_recovery->restoring(v, endedPage);
    if (!saved) {
        // Refused by the database: the text is still owed, and the new page holds it.
        m_pane.m_state.saveFailed();
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(v, &QWebEngineView::loadFinished, &m_pane, [this, once, tab](bool) {
        disconnect(*once);
        // The focus is the recovery's to give back: not when the user went elsewhere meanwhile.
        if (m_selected == tab)
            didSelect(false);
    });
    m_pane.updateStatusPane();
}

// --- bridge ---

QJsonValue StudyPaneNoteTabs::bridgeCall(NoteWebView* view, const QString& name, const QJsonArray& args)
{
    QS_ASSERT_MAIN_THREAD();
    const bool fromView = view == m_views[Pane::ViewTab];
    const bool fromRich = view == m_views[Pane::RichEditTab];
    StudyPaneNoteEditor* editor = m_pane.m_editor;
    StudyPaneNoteLinks* links = m_pane.m_links;
    if (name == QLatin1String("contentChanged")) {
        if (!fromView) {
            editor->contentChanged(view, args);
            m_pane.m_recovery->contentPushed(view, args);
        }
        return {};
    }
    if (name == QLatin1String("caret")) {
        if (!fromView)
            m_pane.m_recovery->caretMoved(view, args);
        return {};
    }
    if (name == QLatin1String("flushed")) {
        if (!fromView && args.size() == 2 && NoteWebView::isWholeNumber(args[0]))
            editor->flushed(quint64(args[0].toDouble()));
        return {};
    }
    if (name == QLatin1String("href")) {
        if (fromView && args.size() == 1 && args[0].isString())
            links->follow(args[0].toString(), m_pane.layoutUuid());
        return {};
    }
    if (name == QLatin1String("showHrefTargetInTooltip")) {
        if (fromView && args.size() == 5 && args[0].isString())
            links->showPreview(args[0].toString(), args[1].toInt(), args[2].toInt(), args[3].toInt(), args[4].toInt());
        return {};
    }
    if (name == QLatin1String("hideHrefTargetTooltip")) {
        links->hidePreview();
        return {};
    }
    if (name == QLatin1String("writeToLog")) {
        if (args.size() == 1 && args[0].isString())
            qCInfo(lcNoteEditor).noquote() << args[0].toString().left(1000);
        return {};
    }
    if (name == QLatin1String("stylesChanged")) {
        if (fromRich && m_selected == Pane::RichEditTab && args.size() == 1 && args[0].isArray())
            editor->updateTagButtonState(args[0].toArray());
        return {};
    }
    if (name == QLatin1String("pastedHtml"))
        return fromRich ? editor->pastedHtml(args) : QJsonValue();
    if (name == QLatin1String("linkClickedInEditor"))
        links->clickedInEditor();
    return {};
}
