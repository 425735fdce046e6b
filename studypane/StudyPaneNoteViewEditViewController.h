// The note viewer and editor (tab 4, "Notes", of the study pane): one Bible, book or journal note at
// a time in three tabs, "View" (the note as a read-only page with live links and the notes search's
// words marked), "Rich Edit" (an editable page) and "Text Edit" (the note's HTML source). Which note
// is shown is kept in the study pane's state, so it comes back after a restart.
//
// Saving: an edit schedules an autosave 10 seconds after the first unsaved change; switching tabs,
// notes or sub-panes, a display change, a deletion, a sync and quitting save at once. Every save
// stores the text's final form, stamped with the time of the user's last change, and a save of the
// text the note already holds writes nothing, so a note the user did not change keeps its time (and
// loses no sync to a later edit made elsewhere). A text that shows nothing deletes the note, and the
// pane then shows that there is no note. The pages are asynchronous, so every edit in
// a page is pushed at once, with a change number, to the note editor (StudyPaneNoteEditor), and the
// saves use that copy. A push that arrives after its page's note was left or its tab switched away is
// saved to the note it belongs to; quitting asks the editor page for its content and waits for the
// answer a bounded time. So no keystroke that reached a page is lost. A page whose renderer ended
// is drawn again (PageRendererWatch): an editor's last pushed text is stored and the editor reopens
// with it, its caret where it was, and the keys typed meanwhile are held until it is ready
// (StudyPaneNoteRecovery). A save the database refuses
// (read-only, disk full) keeps the text in the editor, which then stays on its note and tab; the user
// is told once, with the database's reason, and the status line says "Not saved" until a later save
// succeeds. Quitting with such a text keeps it in the profile for the next start (StudyPaneKeptNotes)
// and offers Try Again, saving to a file or copying before the reader ends. The view page's links and
// their previews are StudyPaneNoteLinks'.
// One note may be shown in the note panes of several layouts and windows: it is then one note
// document (userdata/NoteDocument.h) that every editor page of it edits. Every save says what its
// text was made from (the stored text the editor page was filled with, or last stored): when the note
// holds another text now, stored from another pane or program, the words typed here are joined with
// it (NoteMerge) and every pane shows the joined text; a save never stores older text over newer. A
// copy stored elsewhere replaces an editor's content in place when no key was typed since its last
// push, and the save it owed for the text it replaced is owed no more.
// A note deleted elsewhere (another program, a sync) while it is shown is never written back by a
// save the reader did not type for: it is shown as deleted, with its text, until the reader types
// into it, which stores it again and says so; words typed since the last save count as typed into
// it, unless the deletion was posted after them (another layout's Delete, a sync): those stay shown
// and bring the note back only with the next word typed; leaving the editor (another tab or note,
// the pane closed) and quitting offer them (Save Again, a file, the clipboard, or letting them go)
// and keep them nowhere for the next start. A note that is there again (a sync or another layout
// brought it back) is shown as it is, unless this editor holds such words and they are not what it
// holds now: they then stay in the editor and are offered (Save Again stores them over it), at once
// when the reader is in this editor, else as the reader leaves it. Keys that were on their way as
// the reader left an editor, pushed late for a note deleted since, are offered the same way at once.
// Words let go are never stored.
// A note that could not be read (another program holds the database) is never shown as empty nor
// opened in an editor: the status line says so and the note is read again every little while, and
// shown (in the editor, when that was asked for) once it can be. A read that fails never counts as
// a deletion, and a save whose read fails writes nothing and stays owed.
//
// The pane is views only, in parts: the tabs and their pages (StudyPaneNoteTabs), the reading of the
// stored note and the following of changes (StudyPaneStoredNote), the offers of words it cannot store
// unasked (StudyPaneNoteOffers), the title fields and status line (StudyPaneNoteHeader). What is shown
// and how it was read, with the autosave, is its NoteShown; what the editor owes and knows of a deletion
// elsewhere, with the rules that move it, its NoteViewState (both userdata/).
//
// All note HTML passes NoteHtml's filters on its way into a page and into the store: the pages run
// only their own script (by its nonce), load nothing from outside the reader, and pasted HTML is
// filtered with its links made inert until the final save.
//
// Owned by the study pane controller; owns its view, its parts, the note editor and the links. Main
// thread only.
#pragma once

#include "library/SourceTuple.h"
#include "platform/NotificationCenter.h"
#include "studypane/StudyPaneEnvironment.h"
#include "studypane/StudyPaneNoteWebView.h"
#include "studypane/StudyPaneSubpane.h"
#include "studypane/notes/NoteStore.h"
#include "userdata/NoteShown.h"
#include "userdata/NoteViewState.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>

class StudyPaneNoteEditor;
class StudyPaneNoteHeader;
class StudyPaneNoteLinks;
class StudyPaneNoteOffers;
class StudyPaneNoteRecovery;
class StudyPaneNoteTabs;
class StudyPaneStoredNote;

class StudyPaneNoteViewEditViewController : public StudyPaneSubpane {
    Q_OBJECT
public:
    enum Tab { ViewTab = 0, RichEditTab = 1, TextEditTab = 2 };
    static constexpr int kAutosaveSeconds = 10;
    // The longest wait for the editor's last content when the program quits.
    static constexpr int kExitWaitMs = 3000;

    explicit StudyPaneNoteViewEditViewController(StudyPaneEnvironment env, StudyPaneViewController* host = nullptr);
    ~StudyPaneNoteViewEditViewController() override;

    // --- StudyPaneViewControllerProtocol ---
    void studyPaneWillChangeSubview() override;
    void studyPaneDidActivateSubview() override;
    void exitIsImminent() override;
    // The study pane goes (its layout was deleted) while the reader goes on: as at quit, but words
    // that cannot be stored are asked about as on leaving the editor.
    void studyPaneWillClose();

    // --- the shown note ---
    NoteLocation location() const;
    bool hasSomethingToDisplay() const { return location().hasSomethingToDisplay(); }
    const QString& webViewString() const { return m_shown.text(); }
    bool webViewHasBeenEdited() const { return m_state.edited(); }
    bool webViewNeedsFinalSave() const { return m_state.finalSaveOwed(); }
    // Shows the note a "qsUserNoteLinkSelected" user-info map asks for; with "keysStay" the sub-pane
    // shows it without taking the keys.
    void userNoteLinkSelected(const Notification& n);
    // The shown note could not be read yet.
    bool noteUnreadable() const { return m_shown.unreadable(); }
    // intermediate: the autosave's save, which leaves the final save owed. False when the note
    // could not be written: the text stays owed and in the editor, and the user has been told.
    bool saveEditedText(bool intermediate);
    void clearState();
    void updateStatusPane();
    // Asks, then deletes the shown note.
    void onDeleteNoteButton();

    // --- tabs ---
    Tab selectedTab() const;
    bool tabShouldSelect(Tab tab) const;
    // Selects a tab as a click does (nothing when it may not be selected).
    void selectTab(Tab tab);
    NoteWebView* webView(Tab tab) const;

    // The editor: the editor pages' pushes, the format commands and the style buttons (to look at).
    const StudyPaneNoteEditor* noteEditor() const { return m_editor; }

    // The view page's links and their previews.
    StudyPaneNoteLinks* links() const { return m_links; }
    // The editor's return after its renderer ended: the carets it keeps, the keys it holds (to look at).
    const StudyPaneNoteRecovery* recovery() const { return m_recovery; }

    // The page bridge: a call from the page of a view.
    QJsonValue bridgeCall(NoteWebView* view, const QString& name, const QJsonArray& arguments);

signals:
    // A page of the given tab finished loading.
    void pageLoaded(int tab, bool ok);

private:
    // The pane's parts work on its state and its other parts.
    friend class StudyPaneNoteTabs;
    friend class StudyPaneStoredNote;
    friend class StudyPaneNoteOffers;

    void loadView() override;
    void setLocation(const NoteLocation& location);
    // The header's book and note titles for the shown note of that book (null: none known).
    void showTitles(const SourceTuple::Ptr& book);
    void webViewDidChange();
    // This pane's layout is the one on screen (or it belongs to none).
    bool layoutShown() const;
    // The pane's end, at quit or when it closes.
    void finish(bool quitting);
    void displayPreferencesChanged();

    StudyPaneNoteHeader* m_header;      // a child
    StudyPaneNoteEditor* m_editor;      // a child
    StudyPaneNoteLinks* m_links;        // a child
    StudyPaneNoteRecovery* m_recovery;  // a child
    StudyPaneNoteTabs* m_tabs;          // a child
    StudyPaneStoredNote* m_stored;      // a child
    StudyPaneNoteOffers* m_offers;      // a child
    NoteShown m_shown;                  // what is shown, its base, how it was read; the autosave
    NoteViewState m_state;              // what the editor owes, what it knows of a deletion elsewhere
    bool m_exiting = false;
};
