// The note pane's three tabs and their pages: the tab bar, the stack of the three web views ("View",
// "Rich Edit", "Text Edit"), which tab is shown and where the keys go, the pages drawn from the
// pane's shown text (the view page with the notes search's words marked; an editor page registered
// with the note editor, made from the base the pane's NoteShown gives), a stored copy put into a
// ready editor page in place (keeping its caret), a page drawn again after its renderer ended, and
// the pages' calls through the bridge.
//
// A part of the note pane (StudyPaneNoteViewEditViewController), which owns it and whose state it
// draws. Main thread only.
#pragma once

#include "studypane/StudyPaneNoteEditor.h"
#include "studypane/StudyPaneNoteViewEditViewController.h"
#include "studypane/notes/NoteHtml.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

class QStackedWidget;
class QTabBar;
class QWidget;

class StudyPaneNoteTabs : public QObject {
    Q_OBJECT
public:
    using Tab = StudyPaneNoteViewEditViewController::Tab;

    explicit StudyPaneNoteTabs(StudyPaneNoteViewEditViewController& pane);

    // The tab bar, then the pages under it, made under the pane's view.
    QTabBar* makeTabBar(QWidget* root);
    QStackedWidget* makePages(QWidget* root);

    Tab selected() const { return m_selected; }
    // The tab the next page is drawn for (before it is drawn and shown).
    void select(Tab tab) { m_selected = tab; }
    NoteWebView* view(Tab tab) const { return m_views[tab].data(); }
    NoteWebView* shownView() const { return m_views[m_selected].data(); }
    // The note editor's live page of the shown tab (none in the view tab).
    StudyPaneNoteEditor::Page* shownEditorPage() const;

    // Draws the tab's page with the pane's text. reloadEditor: a new editor page; otherwise a ready
    // editor's content is replaced in place.
    void populate(Tab tab, bool reloadEditor);
    // takeFocus: the tab's page takes the keys (a tab the reader chose, a note the reader opened).
    void show(Tab tab, bool takeFocus = true);
    // The title field and style buttons follow the shown tab; the page takes the focus unless told not to.
    void didSelect(bool takeFocus = true);
    void focusShownPage();
    // Whether the keys are in the pane: what changes there without the reader asking (a note changed
    // or deleted elsewhere, read at last after a lock) leaves the keys where they are.
    bool keysHere() const;
    // The display settings' style sheet is taken again.
    void takeStyleSheet();
    // Draws the tab's page again after its renderer ended, an editor with the text the reader holds.
    void restore(Tab tab);

    QJsonValue bridgeCall(NoteWebView* view, const QString& name, const QJsonArray& arguments);

private:
    void populateView();
    void populateRichEdit(bool reload);
    // reload: a new page; otherwise the shown source is replaced in place when its page is ready.
    void populateTextEdit(bool reload);
    // What a page drawn anew in the editor view with the pane's text is made from.
    QString baseOfNewPage(const NoteWebView* v, NoteHtml::Source source) const;
    // Replaces the content of the editor page the view shows, keeping its caret, unless the page took
    // a key since its last push (its pushes would then be made from the older text).
    void replaceEditorContent(NoteWebView* v, const QString& content);
    void focusOnRichEditor();
    QList<NoteHtml::SearchItem> searchWordsForShownNote() const;

    StudyPaneNoteViewEditViewController& m_pane;
    std::array<QPointer<NoteWebView>, 3> m_views {};  // children of the pane's view
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    Tab m_selected = StudyPaneNoteViewEditViewController::ViewTab;
    QString m_cssString;
    QString m_script;
    quint64 m_nextSerial = 0;
};
