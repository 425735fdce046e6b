// One note in the study panes of two layouts, in live web views, checked against a plain model in the
// manner of a database's random-operation tests: random runs of what a user does in either pane
// (types words, the autosave, the View tab and back, Delete, another program holding the database for
// a while, a sync bringing a deleted note back from another device, quitting under its lock or
// without it, or with words owed on a new note) and of what happens to the database beside the reader
// (another program adding words while the data watch looks, or after holding the file longer than the
// watch's quick retries; the file moved away, replaced by a copy, put back) on the real note panes,
// stores and data watch; words a pane offers instead of storing them are copied to the clipboard.
// After each step, no word once stored has gone without a deletion since (no save stores older text
// over newer), no word is stored twice, a deleted note is not there again until words are typed into
// it after the deletion, no pane says a note nobody deleted was deleted elsewhere, and a pane that
// owed nothing shows another program's words once the watch has looked. After the quit and the next
// start, every word typed since the last deletion (and since the file last changed) is stored or was
// offered, and words kept at the quit are stored with a time no later than the quit. QS_NOTE_SEED
// replays one run. Also: the quit under a lock keeps the words in the profile, whatever the user
// chose, and the next start stores them.

#include <gtest/gtest.h>

#include "support/ReaderConnection.h"

#include "StudyPaneSampleLibrary.h"
#include "StudyPaneTestSupport.h"
#include "library/GoToRequest.h"
#include "library/LibraryNotifications.h"
#include "library/SourceManager.h"
#include "panes/layout/Layout.h"
#include "panes/layout/PaneNotifications.h"
#include "platform/SaveFailureAlerts.h"
#include "platform/ui/ContentTextDocument.h"
#include "search/execution/SearchExecutor.h"
#include "studypane/StudyPaneKeptNotes.h"
#include "studypane/StudyPaneNoteEditor.h"
#include "studypane/StudyPaneNoteViewEditViewController.h"
#include "studypane/StudyPaneNotesListViewController.h"
#include "studypane/StudyPaneNotifications.h"
#include "studypane/StudyPaneViewController.h"
#include "studypane/notes/NoteStore.h"
#include "support/RecordingAlerts.h"
#include "support/TestSupport.h"
#include "userdata/UserDataWatch.h"
#include "userdata/cBibleNote.h"
#include "userdata/cNoteDoc.h"
#include "userdata/cSQLiteDbBase.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

using namespace StudyPaneTest;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kWebEngineUsable = false;
#else
constexpr bool kWebEngineUsable = true;
#endif

const quint32 kJohn326 = makeBibleKey(43, 3, 26);
const NoteLocation kNote = NoteLocation::bible(kJohn326);

using Editor = StudyPaneNoteViewEditViewController;

QVariant js(QWebEngineView* view, const QString& script)
{
    return TestSupport::runScript(view->page(), script, 10000).value_or(QVariant());
}

// The words "w<n>" of a text.
QSet<QString> typedWordsOf(const QString& text)
{
    QSet<QString> out;
    const QRegularExpression word(QStringLiteral("\\bw\\d+\\b"));
    for (auto it = word.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured());
    return out;
}

// Each word "w<n>" of a text that it holds more than once.
QStringList doubledWordsOf(const QString& text)
{
    QMap<QString, int> counts;
    const QRegularExpression word(QStringLiteral("\\bw\\d+\\b"));
    for (auto it = word.globalMatch(text); it.hasNext();)
        ++counts[it.next().captured()];
    QStringList out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > 1)
            out << it.key();
    return out;
}

// The user-data database file, as the reader names it.
QString databaseFile()
{
    cSQLiteDbBase::setWindowThread();
    return QString::fromStdString(reader_connection::fileName());
}

// Another program's statements on the database file (a second reader, a script, sqlite3).
int otherProgramRuns(sqlite3* other, const QString& sql)
{
    return sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

// Another program adds `word` to the note at `key` (a paragraph of its own), if the note is there.
QString otherProgramAdds(quint32 key, const QString& word)
{
    return QStringLiteral("UPDATE BibleNotes SET note = note || '<p>other %1</p>' WHERE deleted = 0 AND booknum = %2 "
                          "AND chapter = %3 AND verse = %4")
        .arg(word)
        .arg(bibleKeyBook(key))
        .arg(bibleKeyChapter(key))
        .arg(bibleKeyVerse(key));
}

// Another program's connection holding the notes database (BEGIN EXCLUSIVE) while it lives.
struct OtherProgramsLock {
    sqlite3* other = nullptr;
    OtherProgramsLock()
    {
        cSQLiteDbBase::setWindowThread();
        EXPECT_EQ(sqlite3_open(reader_connection::fileName().c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 10000);  // waits out the reader's look for damage
        EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~OtherProgramsLock()
    {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
};

// A layout with a study pane, on the screen's layout manager.
struct Side {
    Layout* layout = nullptr;
    StudyPaneViewController* pane = nullptr;
    Editor* editor = nullptr;
};

class NoteViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_library = openSampleLibrary({"KJV.tvk"}); }
    static void TearDownTestSuite()
    {
        SearchExecutor::shared().waitForDone();
        delete s_library;
        s_library = nullptr;
    }

    void SetUp() override
    {
        if (!kWebEngineUsable)
            GTEST_SKIP() << "no live web view under the sanitizers";
        if (s_library == nullptr)
            GTEST_SKIP() << "the sample library is not built";
        deleteAllNotes();
        QFile::remove(StudyPaneKeptNotes::filePath());
        SaveFailureAlerts::reset();
        SaveFailureAlerts::setSayer([](const QList<SaveFailureAlerts::Failure>&) {});
        m_screen = std::make_unique<Screen>();
        kjv = kjvAndScofield(*s_library).first;
        ASSERT_TRUE(kjv);
        for (int i = 0; i < 2; ++i) {
            Side& side = sides[i];
            if (i == 0) {
                side.layout = m_screen->layout;
            } else {
                side.layout = m_screen->manager.addLayoutWithDescriptor(
                    QStringLiteral("H2"), LayoutRect {0, 0, 1000, 700}, QString());
                side.layout->addRegionWithDimension(290, 1, LayoutRegionContents::kStudyKind, false);
            }
            StudyPaneEnvironment env = m_screen->environment(s_library);
            env.notes = noteDocInstance();
            env.activeBook = [this] { return kjv; };
            env.alerts = &m_alerts;
            env.chooseSaveFile = [this](const QString& suggested) {
                m_suggestedNames << suggested;
                return m_saveFilePath;
            };
            LayoutRegionContents* contents =
                side.layout->contentsAt(side.layout->firstRegionIndexWithKind(LayoutRegionContents::kStudyKind));
            auto controller = StudyPaneViewController::factory(std::move(env));
            side.pane = controller.get();
            contents->setViewController(std::move(controller));
            side.pane->paneView()->resize(360, 500);
            side.pane->paneView()->show();
            side.pane->makeSubpaneTabCurrent(StudyPaneSubpaneSlots::kNoteViewEditSubpane);
            side.editor = side.pane->studyPaneNoteViewEditViewController();
            ASSERT_NE(side.editor, nullptr);
        }
    }
    void TearDown() override
    {
        if (m_screen)
            for (Side& side : sides)
                if (side.pane != nullptr)
                    side.pane->exitIsImminent();
        m_screen.reset();
        QCoreApplication::processEvents();
        SaveFailureAlerts::setSayer({});
        SaveFailureAlerts::reset();
        QFile::remove(StudyPaneKeptNotes::filePath());
    }

    static bool waitForPage(Editor* editor, int tab)
    {
        NoteWebView* v = editor->webView(Editor::Tab(tab));
        const bool ok = waitFor([v] { return v->isPageReady(); }, 20000);
        return ok && waitFor([v] { return js(v, QStringLiteral("typeof qsPageSerial")).toString() == "number"; });
    }
    // Opens the note in the side's editor, as the book pane's Note command does in its layout.
    void openInEditor(Side& side, quint32 key = kJohn326)
    {
        m_screen->manager.setCurrentLayout(side.layout);
        m_screen->center.postNotificationName(LibraryNotifications::qsUserNoteLinkSelected, nullptr,
            {{QStringLiteral("source"), bookVariant(kjv)}, {QStringLiteral("key"), key},
                {QStringLiteral("section"), kjv->locations().sectionForBibleKey(key)}, {QStringLiteral("edit"), true}});
        ASSERT_TRUE(waitForPage(side.editor, side.editor->selectedTab()));
    }
    // Types as the keyboard does at the end of the side's editor; waits until the page has pushed it,
    // unless told not to (the keys are then still on their way when the caller goes on).
    void type(Side& side, const QString& text, bool waitForPush = true)
    {
        Editor* editor = side.editor;
        NoteWebView* v = editor->webView(editor->selectedTab());
        ASSERT_TRUE(waitForPage(editor, editor->selectedTab()));
        v->window()->activateWindow();
        v->setFocus();
        js(v,
            QStringLiteral("qsFocusEditor(); var e = qsEditorElement(); if (e.id === 'editor') { var r = "
                           "document.createRange(); r.selectNodeContents(e); r.collapse(false); var s = "
                           "getSelection(); s.removeAllRanges(); s.addRange(r); }"));
        ASSERT_TRUE(waitFor([v] { return js(v, QStringLiteral("document.hasFocus()")).toBool(); }));
        QWidget* target = v->focusProxy() != nullptr ? v->focusProxy() : v;
        QTest::keyClicks(target, text);
        if (!waitForPush)
            return;
        ASSERT_TRUE(waitFor([&] {
            const StudyPaneNoteEditor::Page* p = editor->noteEditor()->livePage(v);
            return p != nullptr && p->latest.contains(text.trimmed());
        })) << "the editor did not push "
            << text.toStdString();
    }
    // Types a letter and takes it back: the editor's text is again what was stored.
    void typeAndTakeBack(Side& side)
    {
        type(side, QStringLiteral("x"));
        NoteWebView* v = side.editor->webView(side.editor->selectedTab());
        QTest::keyClick(v->focusProxy() != nullptr ? v->focusProxy() : v, Qt::Key_Backspace);
        ASSERT_TRUE(waitFor([&] {
            const StudyPaneNoteEditor::Page* p = side.editor->noteEditor()->livePage(v);
            return p != nullptr && !p->latest.contains(QLatin1Char('x'));
        }));
    }
    void clickTab(Side& side, Editor::Tab tab)
    {
        side.editor->selectTab(tab);
        ASSERT_TRUE(waitForPage(side.editor, side.editor->selectedTab()));
    }

    // A sync: the panes save what they owe as it starts, then it stores another device's text.
    void syncStores(const QString& text)
    {
        m_screen->center.postNotificationName(StudyPaneNotifications::qsBibleNoteSynchronizationWillStartNotification);
        ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, text));
        m_screen->center.postNotificationName(
            PaneNotifications::qsNotesHaveChangedNotification, nullptr, {{QStringLiteral("changed"), true}});
    }

    // What is stored now, read again while a lock just let go still refuses the window's reads.
    static StoredNote storedNote()
    {
        StoredNote now;
        waitFor([&now] {
            now = StudyPaneTest::userNotes().read(kNote);
            return !now.unreadable;
        });
        return now;
    }

    // What the answer to the offer of `words` (an HTML note) did: Save Again stored them; Save to File
    // wrote them to the file; Copy put them on the clipboard; each choice but the first left the row
    // as `kept` (none: no row).
    void expectOfferAnswered(int answer, const std::string& words, const std::optional<QString>& kept)
    {
        if (answer == AlertFirstButtonReturn) {
            EXPECT_EQ(storedNote().text.toStdString(), words);
            return;
        }
        if (answer == AlertSecondButtonReturn) {
            QFile saved(m_saveFilePath);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_EQ(saved.readAll().toStdString(), "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n" + words);
        } else if (answer == AlertThirdButtonReturn) {
            EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->html().toStdString(), words);
        }
        const StoredNote now = storedNote();
        EXPECT_EQ(now.found, kept.has_value());
        if (kept) {
            EXPECT_EQ(now.text, *kept);
        }
    }

    static inline SourceManager* s_library = nullptr;
    RecordingAlerts m_alerts;
    std::unique_ptr<Screen> m_screen;
    SourceTuple::Ptr kjv;
    std::array<Side, 2> sides;
    QString m_saveFilePath;  // what the save dialog answers
    QStringList m_suggestedNames;
};

QString statusOf(const Side& side)
{
    const auto* status = side.editor->view()->findChild<QLabel*>(QStringLiteral("localStorageStatusTextField"));
    return status != nullptr ? status->text() : QString();
}

// The plain model: the words typed since the note was last deleted; the words the note has held since;
// and whether it was deleted with no word typed since.
struct Model {
    QSet<QString> typed;
    QSet<QString> offered;  // words the reader was offered (and copied)
    QSet<QString> all;      // every word typed
    QSet<QString> gone;     // words the reader deleted: stored, or in the deleting pane's editor
    QSet<QString> storedOnce;
    bool deleted = false;
    bool everDeleted = false;
    // Words typed before the database file last changed under the reader (moved, put back): stored
    // only in a file set aside since, they may be missing from the one the reader now uses.
    QSet<QString> beforeTheFileChanged;
    // The file moved away: the words stored in it, and whether the note was deleted in it.
    std::optional<std::pair<QSet<QString>, bool>> aside;
};

// What the side's pane shows of the note now (the text of its current tab's page).
QString shownText(const Side& side)
{
    if (!side.editor->hasSomethingToDisplay())
        return {};
    return js(side.editor->webView(side.editor->selectedTab()), QStringLiteral("document.body.innerText")).toString();
}

// The times a note's stored row may say for changes made from `from` to `to` (whole seconds).
QStringList stampsBetween(qint64 from, qint64 to)
{
    QStringList out;
    for (qint64 t = from; t <= to; ++t) {
        cBibleNote r;
        r.stampAt(std::time_t(t));
        const cLString8 text = r.timestampText();
        out << QString::fromUtf8(text.chars(), text.length());
    }
    return out;
}

}  // namespace

TEST_F(NoteViews, TwoPanesOnOneNoteLoseNoWordAndBringNothingDeletedBack)
{
    ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>The note</p>")));
    const NoteLocation newNote327 = NoteLocation::bible(makeBibleKey(43, 3, 27));
    const QList<quint32> seeds = qEnvironmentVariableIsSet("QS_NOTE_SEED")
        ? QList<quint32> {quint32(qEnvironmentVariableIntValue("QS_NOTE_SEED"))}
        : QList<quint32> {11u, 23u, 47u, 5u, 90u, 101u, 4u, 24u, 9u, 14u, 17u, 21u};
    for (const quint32 seed : seeds) {
        SCOPED_TRACE(::testing::Message() << "QS_NOTE_SEED=" << seed);
        deleteAllNotes();
        QFile::remove(StudyPaneKeptNotes::filePath());
        QRandomGenerator random(seed);
        // The database file and the names it is moved to; the data watch, with no watch on the file
        // (as on some network folders): it looks when asked, as when the reader is made active.
        const QString file = databaseFile();
        const QString aside = file + QStringLiteral(".aside");
        const QString made = file + QStringLiteral(".made");
        const QString copy = file + QStringLiteral(".copy");
        for (const QString& path : {aside, made, copy})
            QFile::remove(path);
        auto watchOwner = std::make_unique<UserDataWatch>(QString());
        UserDataWatch& watch = *watchOwner;
        ASSERT_TRUE(waitFor([&] { return watch.looksAnswered() >= 1; }));
        const auto lookAgain = [&watch] {
            const int looks = watch.looksAnswered();
            watch.lookSoon();
            return waitFor([&] { return watch.looksAnswered() > looks; });
        };
        bool longLockDone = false;
        // Half the runs start on a stored note, half on a new one.
        const bool newNote = random.bounded(2) == 1;
        if (!newNote) {
            ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>The note</p>")));
        }
        for (Side& side : sides)
            openInEditor(side);
        Model model;
        int words = 0;
        QStringList steps {newNote ? QStringLiteral("new note") : QStringLiteral("stored note")};
        // Words offered (on leaving an editor, in it, at the quit) are copied.
        m_alerts.setWhileShown([&](const Alert& alert) {
            model.offered |= typedWordsOf(QGuiApplication::clipboard()->text());
            QGuiApplication::clipboard()->clear();
            if (alert.buttons.value(2) == QStringLiteral("Copy"))
                m_alerts.queueAnswer(AlertThirdButtonReturn);
        });
        // The file moved away put back over whatever is at the path now (kept aside as `made`).
        const auto putBack = [&] {
            steps << QStringLiteral("the database put back");
            QFile::remove(made);
            if (QFile::exists(file)) {
                ASSERT_TRUE(QFile::rename(file, made));
            }
            ASSERT_TRUE(QFile::rename(aside, file));
            model.storedOnce = model.aside->first;
            model.deleted = model.deleted && model.aside->second;
            model.aside.reset();
        };
        QGuiApplication::clipboard()->clear();
        const auto check = [&] {
            model.offered |= typedWordsOf(QGuiApplication::clipboard()->text());
            QGuiApplication::clipboard()->clear();
            const StoredNote now = storedNote();
            ASSERT_FALSE(now.unreadable);
            const QSet<QString> held = typedWordsOf(now.text);
            EXPECT_TRUE(doubledWordsOf(now.text).isEmpty())
                << "stored twice: " << doubledWordsOf(now.text).join(' ').toStdString()
                << "; steps: " << steps.join(QStringLiteral(", ")).toStdString() << "\n"
                << now.text.toStdString();
            if (model.deleted) {
                EXPECT_FALSE(now.found) << "a deleted note came back with no word typed since; steps: "
                                        << steps.join(QStringLiteral(", ")).toStdString() << "\n"
                                        << now.text.toStdString();
            }
            for (const QString& w : model.storedOnce)
                EXPECT_TRUE(held.contains(w))
                    << w.toStdString()
                    << " was stored and is gone; steps: " << steps.join(QStringLiteral(", ")).toStdString() << "\n"
                    << now.text.toStdString();
            model.storedOnce |= held;
            // What the panes say: a note nobody deleted is not said to be deleted (a lock is no deletion).
            for (const Side& side : sides) {
                const auto* status =
                    side.editor->view()->findChild<QLabel*>(QStringLiteral("localStorageStatusTextField"));
                ASSERT_NE(status, nullptr);
                if (!model.everDeleted) {
                    EXPECT_FALSE(status->text() == QStringLiteral("Local Storage: Deleted elsewhere") ||
                        status->text() == QStringLiteral("Local Storage: Saved again"))
                        << status->text().toStdString()
                        << "; steps: " << steps.join(QStringLiteral(", ")).toStdString();
                }
            }
        };
        for (int step = 0; step < 24 && !HasFailure(); ++step) {
            const int who = int(random.bounded(2));
            Side& side = sides[who];
            Editor* editor = side.editor;
            const int action = int(random.bounded(15));
            const QString name = QStringLiteral("%1%2").arg(QLatin1Char(who == 0 ? 'A' : 'B'));
            if (!editor->hasSomethingToDisplay()) {
                // The note pane shows no note (deleted): the reader opens it again to write into it.
                steps << name.arg(QStringLiteral(":open"));
                openInEditor(side);
            } else if (action < 4) {
                if (editor->selectedTab() == Editor::ViewTab)
                    clickTab(side, Editor::RichEditTab);
                const QString w = QStringLiteral("w%1").arg(++words);
                steps << name.arg(QStringLiteral(":type ") + w);
                m_screen->manager.setCurrentLayout(side.layout);
                type(side, QStringLiteral(" ") + w);
                model.typed.insert(w);
                model.all.insert(w);
                model.deleted = false;
            } else if (action == 10) {
                // A sync: the panes save what they owe; then another device's text brings a note
                // still deleted back, else the sync brings nothing.
                m_screen->center.postNotificationName(
                    StudyPaneNotifications::qsBibleNoteSynchronizationWillStartNotification);
                if (!storedNote().found) {
                    const QString w = QStringLiteral("w%1").arg(++words);
                    steps << QStringLiteral("sync brings it back with ") + w;
                    syncStores(QStringLiteral("<p>From another device %1</p>\n").arg(w));
                    model.deleted = false;
                } else {
                    steps << QStringLiteral("sync");
                }
            } else if (action == 11 || (action == 14 && (longLockDone || model.aside))) {
                // Another program adds a word to the stored note while the watch looks (asked, as
                // when the reader is made active, just before the commit and again after it). The
                // panes store what they owe first: each then shows the word once the watch has
                // looked.
                const bool saved = std::all_of(sides.begin(), sides.end(),
                    [](Side& s) { return !s.editor->hasSomethingToDisplay() || s.editor->saveEditedText(true); });
                QCoreApplication::processEvents();
                if (!storedNote().found) {
                    steps << QStringLiteral("another program finds no note");
                } else {
                    const QString w = QStringLiteral("w%1").arg(++words);
                    steps << QStringLiteral("another program adds %1 during a look").arg(w);
                    sqlite3* other = nullptr;
                    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
                    sqlite3_busy_timeout(other, 10000);
                    const int looks = watch.looksAnswered();
                    watch.lookSoon();
                    std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(3000)));
                    EXPECT_EQ(otherProgramRuns(other, otherProgramAdds(kJohn326, w)), SQLITE_OK);
                    sqlite3_close(other);
                    watch.lookSoon();
                    ASSERT_TRUE(waitFor([&] { return watch.looksAnswered() >= looks + 2; }));
                    model.typed.insert(w);
                    model.all.insert(w);
                    for (const Side& s : sides) {
                        if (saved && s.editor->hasSomethingToDisplay()) {
                            EXPECT_TRUE(waitFor([&] { return shownText(s).contains(w); }, 5000))
                                << "the pane does not show " << w.toStdString()
                                << " another program stored; steps: " << steps.join(QStringLiteral(", ")).toStdString()
                                << "\n"
                                << shownText(s).toStdString();
                        }
                    }
                }
            } else if (action == 14) {
                // Another program holds the database for longer than the watch's quick retries, adds
                // a word, and at once holds it again while the reader is made active; then lets go.
                // Nothing asks the watch to look after that: it must still tell the panes.
                longLockDone = true;
                const bool saved = std::all_of(sides.begin(), sides.end(),
                    [](Side& s) { return !s.editor->hasSomethingToDisplay() || s.editor->saveEditedText(true); });
                QCoreApplication::processEvents();
                const bool found = storedNote().found;
                const QString w = QStringLiteral("w%1").arg(++words);
                steps << QStringLiteral("another program holds the database long, adds %1, holds it again").arg(w);
                {
                    OtherProgramsLock lock;
                    const int looks = watch.looksAnswered();
                    watch.lookSoon();
                    ASSERT_TRUE(
                        waitFor([&] { return watch.looksAnswered() >= looks + UserDataWatch::kRetries + 1; }, 20000));
                    ASSERT_EQ(otherProgramRuns(lock.other, otherProgramAdds(kJohn326, w)), SQLITE_OK);
                    ASSERT_EQ(otherProgramRuns(lock.other, QStringLiteral("COMMIT; BEGIN EXCLUSIVE")), SQLITE_OK);
                    ASSERT_TRUE(lookAgain());
                }
                if (found) {
                    model.typed.insert(w);
                    model.all.insert(w);
                    for (const Side& s : sides) {
                        if (saved && s.editor->hasSomethingToDisplay()) {
                            EXPECT_TRUE(waitFor([&] { return shownText(s).contains(w); }, 8000))
                                << "the pane does not show " << w.toStdString()
                                << " another program stored after its long lock; steps: "
                                << steps.join(QStringLiteral(", ")).toStdString() << "\n"
                                << shownText(s).toStdString();
                        }
                    }
                }
            } else if (action == 12) {
                // The database file moved away (the reader makes a new one in its place when it next
                // writes), or the one moved away put back over whatever is there now; the reader is
                // made active and its watch looks.
                if (!model.aside) {
                    steps << QStringLiteral("the database moved away");
                    ASSERT_TRUE(QFile::rename(file, aside));
                    model.aside.emplace(model.storedOnce, model.deleted);
                    model.storedOnce.clear();
                } else {
                    ASSERT_NO_FATAL_FAILURE(putBack());
                }
                model.beforeTheFileChanged |= model.typed;
                ASSERT_TRUE(lookAgain());
            } else if (action == 13) {
                // The file replaced by a copy of itself (as a backup tool or a file sync does).
                if (QFile::exists(file)) {
                    steps << QStringLiteral("the database replaced by a copy");
                    QFile::remove(copy);
                    ASSERT_TRUE(QFile::copy(file, copy));
                    ASSERT_TRUE(QFile::remove(file));
                    ASSERT_TRUE(QFile::rename(copy, file));
                    ASSERT_TRUE(lookAgain());
                } else {
                    steps << QStringLiteral("no database to replace");
                }
            } else if (action < 6) {
                steps << name.arg(QStringLiteral(":autosave"));
                editor->saveEditedText(true);
            } else if (action < 8) {
                steps << name.arg(QStringLiteral(":view and back"));
                clickTab(side, Editor::ViewTab);
                clickTab(side, Editor::RichEditTab);
            } else if (action == 8) {
                steps << name.arg(QStringLiteral(":delete"));
                m_alerts.queueAnswer(AlertFirstButtonReturn);  // Yes
                // What the Delete deletes: the stored note, and the words of this pane's editor it
                // saves first. A Delete with neither deletes nothing (another pane's unsaved words stay).
                const StoredNote before = storedNote();
                QSet<QString> deleting = typedWordsOf(before.text);
                bool paneWords = false;
                if (const StudyPaneNoteEditor::Page* page = editor->selectedTab() == Editor::ViewTab
                        ? nullptr
                        : editor->noteEditor()->livePage(editor->webView(editor->selectedTab()))) {
                    paneWords = !typedWordsOf(page->latest).isEmpty();
                    deleting |= typedWordsOf(page->latest);
                    // This pane's save before the deletion stores the note's document, which holds the
                    // words the other pane's failed saves gave it too: the Delete deletes them with the
                    // note. (Words only on the other pane's page stay there.)
                    if (page->document != nullptr && page->latestChange > page->savedChange)
                        deleting |= typedWordsOf(QString::fromStdU16String(page->document->text()));
                }
                editor->onDeleteNoteButton();
                if ((before.found || paneWords) && !storedNote().found) {
                    model.gone |= deleting;
                    model.deleted = model.everDeleted = true;
                    model.typed.clear();
                    model.storedOnce.clear();
                }
            } else {
                // Another program holds the database while the reader types and the autosave runs.
                const QString w = QStringLiteral("w%1").arg(++words);
                steps << name.arg(QStringLiteral(":type under a lock ") + w);
                if (editor->selectedTab() == Editor::ViewTab)
                    clickTab(side, Editor::RichEditTab);
                {
                    OtherProgramsLock lock;
                    type(side, QStringLiteral(" ") + w);
                    EXPECT_FALSE(editor->saveEditedText(true));
                }
                model.typed.insert(w);
                model.all.insert(w);
                model.deleted = false;
            }
            QCoreApplication::processEvents();
            check();
        }
        // The file moved away is put back before the quit.
        if (model.aside) {
            ASSERT_NO_FATAL_FAILURE(putBack());
            model.beforeTheFileChanged |= model.typed;
            ASSERT_TRUE(lookAgain());
            check();
        }
        // The quit: plain, under another program's lock, or under its lock with words owed on a new
        // note (the second pane opens John 3:27, never stored, and types into it under the lock,
        // maybe shows its View tab; the text size changes), the user choosing Copy at every question; then the next start.
        const int ending = int(random.bounded(3));
        QString newWord;
        if (ending == 2) {
            openInEditor(sides[1], makeBibleKey(43, 3, 27));
            QCoreApplication::processEvents();
            check();
        }
        steps << QStringList {QStringLiteral("quit"), QStringLiteral("quit under a lock"),
            QStringLiteral("quit under a lock with words owed on a new note")}
                     .at(ending);
        {
            std::optional<OtherProgramsLock> lock;
            if (ending > 0)
                lock.emplace();
            if (ending == 2) {
                newWord = QStringLiteral("w%1").arg(++words);
                if (sides[1].editor->selectedTab() == Editor::ViewTab)
                    clickTab(sides[1], Editor::RichEditTab);
                type(sides[1], QStringLiteral(" ") + newWord);
                EXPECT_FALSE(sides[1].editor->saveEditedText(true));
                if (random.bounded(2) == 1)
                    clickTab(sides[1], Editor::ViewTab);
                // Meanwhile the notes' text size changed in the preferences: the panes draw their
                // pages anew, the words still owed.
                m_screen->center.postNotificationName(PaneNotifications::DisplayPreferencesChangedNotification);
                ASSERT_TRUE(waitForPage(sides[1].editor, sides[1].editor->selectedTab()));
            }
            for (Side& side : sides)
                side.pane->exitIsImminent();
        }
        const qint64 quitAt = QDateTime::currentSecsSinceEpoch();
        // The next start comes later than the quit when words were kept for it.
        if (!StudyPaneKeptNotes::kept().isEmpty()) {
            ASSERT_TRUE(waitFor([quitAt] { return QDateTime::currentSecsSinceEpoch() >= quitAt + 2; }, 5000));
        }
        // The next start stores what was kept, and again while the database cannot be written yet, as
        // the reader does, until nothing waits.
        ASSERT_TRUE(waitFor([] { return StudyPaneKeptNotes::storeKept(noteDocInstance()).waiting.isEmpty(); }))
            << "kept words still wait to be stored; steps: " << steps.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(StudyPaneKeptNotes::kept().isEmpty());
        check();
        // Nothing the next start stored is dated by it: kept words carry the time of their typing, or
        // at the latest the quit's.
        {
            const QStringList allowed = stampsBetween(quitAt - 3600, quitAt + 1);
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
            sqlite3_busy_timeout(other, 10000);
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(
                          other, "SELECT verse, timestamp, note FROM BibleNotes WHERE deleted = 0", -1, &st, nullptr),
                SQLITE_OK);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString stamp = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
                EXPECT_TRUE(allowed.contains(stamp))
                    << "John 3:" << sqlite3_column_int(st, 0) << " is stamped " << stamp.toStdString()
                    << ", after the quit; steps: " << steps.join(QStringLiteral(", ")).toStdString();
            }
            sqlite3_finalize(st);
            sqlite3_close(other);
        }
        if (ending == 2) {
            const StoredNote kept = StudyPaneTest::userNotes().read(newNote327);
            EXPECT_TRUE(typedWordsOf(kept.text).contains(newWord) || model.offered.contains(newWord))
                << newWord.toStdString() << " typed into a new note at the quit is neither stored nor offered; steps: "
                << steps.join(QStringLiteral(", ")).toStdString() << "\n"
                << kept.text.toStdString();
        }
        const QSet<QString> held = typedWordsOf(storedNote().text);
        for (const QString& w : model.typed)
            EXPECT_TRUE(held.contains(w) || model.offered.contains(w) || model.beforeTheFileChanged.contains(w))
                << w.toStdString() << " was typed and is neither stored nor offered; steps: "
                << steps.join(QStringLiteral(", ")).toStdString() << "\n"
                << storedNote().text.toStdString();
        // Nor is any word typed before a deletion lost unsaid: it was deleted with the note by the
        // reader, or is stored, or was offered.
        for (const QString& w : model.all)
            EXPECT_TRUE(held.contains(w) || model.offered.contains(w) || model.gone.contains(w) ||
                model.beforeTheFileChanged.contains(w))
                << w.toStdString()
                << " was typed, not deleted by the reader, and is neither stored nor offered; steps: "
                << steps.join(QStringLiteral(", ")).toStdString() << "\n"
                << storedNote().text.toStdString();
        if (HasFailure())
            return;
        for (const QString& path : {aside, made, copy})
            QFile::remove(path);
        // The next seed starts with fresh panes.
        watchOwner.reset();
        m_screen.reset();
        QCoreApplication::processEvents();
        m_alerts.clear();
        SetUp();
    }
}

// The quit while another program holds the database: the words that could not be stored are kept in
// the profile whatever the user chooses (here Copy, with no clipboard manager to keep the clipboard),
// the question offers Try Again and says what each choice does, Try Again once the lock has gone
// saves the words at once, and otherwise the next start stores them.
TEST_F(NoteViews, AQuitUnderALockKeepsTheWordsForTheNextStartWhateverIsChosen)
{
    Side& side = sides[0];
    ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>The note</p>")));
    openInEditor(side);
    type(side, QStringLiteral(" saved"));
    ASSERT_TRUE(side.editor->saveEditedText(true));
    {
        OtherProgramsLock lock;
        type(side, QStringLiteral(" held"));
        m_alerts.queueAnswer(AlertThirdButtonReturn);  // Copy
        side.pane->exitIsImminent();
    }
    ASSERT_EQ(m_alerts.shown().size(), 1);
    const Alert asked = m_alerts.shown()[0];
    EXPECT_EQ(asked.buttons,
        (QStringList {QStringLiteral("Try Again"), QStringLiteral("Save to File..."), QStringLiteral("Copy"),
            QStringLiteral("Quit")}));
    EXPECT_TRUE(asked.informativeText.contains(StudyPaneKeptNotes::filePath())) << asked.informativeText.toStdString();
    EXPECT_FALSE(asked.informativeText.contains(QStringLiteral("once the database is free")));
    EXPECT_EQ(storedNote().text, QStringLiteral("<p>The note saved</p>\n"));
    const QList<StudyPaneKeptNotes::Entry> kept = StudyPaneKeptNotes::kept();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].text.contains(QStringLiteral("The note saved held"))) << kept[0].text.toStdString();

    // Meanwhile another program adds to the note; the next start stores the kept words into it.
    ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>Before The note saved</p>\n")));
    const StudyPaneKeptNotes::Outcome outcome = StudyPaneKeptNotes::storeKept(noteDocInstance());
    EXPECT_EQ(outcome.stored, QStringList {QStringLiteral("John 3:26")});
    EXPECT_EQ(storedNote().text, QStringLiteral("<p>Before The note saved held</p>\n"));
    EXPECT_TRUE(StudyPaneKeptNotes::kept().isEmpty());
    EXPECT_TRUE(StudyPaneKeptNotes::report(outcome).contains(QStringLiteral("John 3:26")));
}

// A new note typed and never stored, the reader quitting under another program's lock: the next start
// stores its words into the note, with the time they were typed; while the notes cannot be read the
// words stay kept (the note is not taken for none), and no file aside is written for them.
TEST_F(NoteViews, TheWordsOfANewNoteKeptAtAQuitAreStoredWithTheirTimeOnceTheNotesCanBeRead)
{
    Side& side = sides[0];
    openInEditor(side);
    const qint64 typedAt = QDateTime::currentSecsSinceEpoch();
    {
        OtherProgramsLock lock;
        type(side, QStringLiteral("new words"));
        EXPECT_FALSE(side.editor->saveEditedText(true));
        m_alerts.queueAnswer(AlertThirdButtonReturn);  // Copy
        side.pane->exitIsImminent();
    }
    const QList<StudyPaneKeptNotes::Entry> kept = StudyPaneKeptNotes::kept();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].base.isEmpty());
    // Words kept with no time of their own (the editor's page had ended) are dated by the quit.
    StudyPaneKeptNotes::Entry undated = kept[0];
    undated.location = NoteLocation::bible(makeBibleKey(43, 3, 27));
    undated.changedAt = QDateTime();
    ASSERT_TRUE(StudyPaneKeptNotes::keep(undated));
    EXPECT_LE(std::abs(StudyPaneKeptNotes::kept().value(1).changedAt.toSecsSinceEpoch() - typedAt), 3);
    StudyPaneKeptNotes::forget(undated);
    // The next start comes later than the typing.
    ASSERT_TRUE(waitFor([typedAt] { return QDateTime::currentSecsSinceEpoch() >= typedAt + 2; }, 5000));
    {
        OtherProgramsLock lock;
        const StudyPaneKeptNotes::Outcome held = StudyPaneKeptNotes::storeKept(noteDocInstance());
        EXPECT_EQ(held.waiting, QStringList {QStringLiteral("John 3:26")});
        EXPECT_TRUE(held.files.isEmpty());
    }
    EXPECT_EQ(StudyPaneKeptNotes::kept().size(), 1);
    // Meanwhile another device's note arrives; the notes then fail to be read: the words stay kept,
    // and the other note is not taken for none.
    ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>From another device</p>\n")));
    cSQLiteDbBase::setStatementFaultForTests(
        [](const char* sql) { return std::strstr(sql, "BibleNotes") != nullptr ? SQLITE_IOERR : SQLITE_OK; });
    const StudyPaneKeptNotes::Outcome failed = StudyPaneKeptNotes::storeKept(noteDocInstance());
    cSQLiteDbBase::setStatementFaultForTests(nullptr);
    EXPECT_EQ(failed.waiting, QStringList {QStringLiteral("John 3:26")});
    EXPECT_EQ(storedNote().text, QStringLiteral("<p>From another device</p>\n"));
    EXPECT_EQ(StudyPaneKeptNotes::kept().size(), 1);
    const StudyPaneKeptNotes::Outcome outcome = StudyPaneKeptNotes::storeKept(noteDocInstance());
    EXPECT_EQ(outcome.stored, QStringList {QStringLiteral("John 3:26")});
    EXPECT_TRUE(outcome.files.isEmpty()) << outcome.files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(outcome.waiting.isEmpty());
    EXPECT_TRUE(storedNote().text.contains(QStringLiteral("From another device"))) << storedNote().text.toStdString();
    EXPECT_TRUE(storedNote().text.contains(QStringLiteral("new words"))) << storedNote().text.toStdString();
    EXPECT_TRUE(StudyPaneKeptNotes::kept().isEmpty());
    EXPECT_TRUE(QDir(QFileInfo(StudyPaneKeptNotes::filePath()).dir())
                    .entryList({QStringLiteral("Unsaved note*")}, QDir::Files)
                    .isEmpty());
    // Stamped with the second of the typing (or the next, the keys' push), not the start's.
    cSQLiteDbBase::setWindowThread();
    std::string stamped;
    int stepped = SQLITE_MISUSE;
    cSQLiteDbBase::withHandle([&](sqlite3* handle) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(handle,
                "SELECT timestamp FROM BibleNotes WHERE deleted = 0 AND booknum = 43 AND chapter = 3 AND verse = 26",
                -1, &st, nullptr) == SQLITE_OK)
            stepped = sqlite3_step(st);
        if (stepped == SQLITE_ROW)
            stamped = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    });
    ASSERT_EQ(stepped, SQLITE_ROW);
    QStringList allowed;
    for (qint64 t = typedAt; t <= typedAt + 1; ++t) {
        cBibleNote r;
        r.stampAt(std::time_t(t));
        const cLString8 text = r.timestampText();
        allowed << QString::fromUtf8(text.chars(), text.length());
    }
    EXPECT_TRUE(allowed.contains(QString::fromStdString(stamped)))
        << stamped << " is not the time of the typing: " << allowed.join(QLatin1Char(' ')).toStdString();
}

// The notes database moved away while a note is being typed (the reader makes a new, empty one in
// its place), the words saved there, then the old file put back and more typed: each word is stored
// at most once, the words typed last go into the note the file holds, and the pane never takes the
// file's change for a deletion. Each move is looked at and told as the data watch does; without that
// look the saves meet the move themselves.
TEST_F(NoteViews, ADatabaseMovedAwayAndPutBackHoldsEachTypedWordOnce)
{
    for (const bool looked : {true, false}) {
        SCOPED_TRACE(looked ? "looked at" : "met by the saves");
        Side& side = sides[0];
        deleteAllNotes();
        ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("alpha")));
        openInEditor(side);
        cSQLiteDbBase::setWindowThread();
        const QString file = QString::fromUtf8(reader_connection::fileName().c_str());
        const QString aside = file + QStringLiteral(".aside");
        const QString made = file + QStringLiteral(".made");
        QFile::remove(aside);
        QFile::remove(made);
        const auto lookAndTell = [&] {
            if (!looked)
                return;
            EXPECT_TRUE(cSQLiteDbBase::databaseAnswers());
            m_screen->center.postNotificationName(PaneNotifications::qsNotesHaveChangedNotification);
            QCoreApplication::processEvents();
        };
        type(side, QStringLiteral(" beta"));
        ASSERT_TRUE(QFile::rename(file, aside));
        lookAndTell();
        // The first save may meet the file moved; the next goes into the new file made in its place.
        ASSERT_TRUE(waitFor([&] { return side.editor->saveEditedText(true) && QFile::exists(file); }));
        EXPECT_NE(statusOf(side), QStringLiteral("Local Storage: Deleted elsewhere"));
        EXPECT_TRUE(storedNote().text.contains(QStringLiteral("beta"))) << storedNote().text.toStdString();
        ASSERT_TRUE(QFile::rename(file, made));
        ASSERT_TRUE(QFile::rename(aside, file));
        lookAndTell();
        type(side, QStringLiteral(" gamma"));
        ASSERT_TRUE(waitFor([&] { return side.editor->saveEditedText(true) && storedNote().text.contains("gamma"); }))
            << storedNote().text.toStdString();
        const QString held = storedNote().text;
        for (const char* word : {"alpha", "gamma"})
            EXPECT_EQ(held.count(QLatin1String(word)), 1) << word << " in " << held.toStdString();
        EXPECT_LE(held.count(QLatin1String("beta")), 1) << held.toStdString();
        EXPECT_NE(statusOf(side), QStringLiteral("Local Storage: Deleted elsewhere"));
        EXPECT_NE(statusOf(side), QStringLiteral("Local Storage: Stored again elsewhere"));
        EXPECT_TRUE(m_alerts.shown().isEmpty());
        QFile::remove(made);
        if (HasFailure())
            return;
    }
    // Both panes typing when the file is replaced by a copy of itself: each pane's words go into the
    // note, neither stored over the other's.
    for (Side& side : sides)
        openInEditor(side);
    type(sides[0], QStringLiteral(" delta"));
    type(sides[1], QStringLiteral(" epsilon"));
    const QString file = QString::fromUtf8(reader_connection::fileName().c_str());
    const QString copy = file + QStringLiteral(".copy");
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(file, copy));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(copy, file));
    EXPECT_TRUE(cSQLiteDbBase::databaseAnswers());
    m_screen->center.postNotificationName(PaneNotifications::qsNotesHaveChangedNotification);
    for (Side& side : sides)
        ASSERT_TRUE(waitFor([&] { return side.editor->saveEditedText(true); }));
    const QString held = storedNote().text;
    for (const char* word : {"alpha", "gamma", "delta", "epsilon"})
        EXPECT_EQ(held.count(QLatin1String(word)), 1) << word << " in " << held.toStdString();
}

// Notes changed elsewhere while words are owed and the database cannot be read: the note is not taken
// for deleted elsewhere, and the owed words are stored once the lock goes.
TEST_F(NoteViews, ANoteThatCannotBeReadIsNotTakenForDeletedElsewhere)
{
    Side& side = sides[0];
    ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>The note</p>")));
    openInEditor(side);
    const auto* status = side.editor->view()->findChild<QLabel*>(QStringLiteral("localStorageStatusTextField"));
    ASSERT_NE(status, nullptr);
    {
        OtherProgramsLock lock;
        type(side, QStringLiteral(" held"));
        // Another layout's save or a sync, told while the lock holds.
        m_screen->center.postNotificationName(PaneNotifications::qsNotesHaveChangedNotification);
        QCoreApplication::processEvents();
        EXPECT_NE(status->text().toStdString(), "Local Storage: Deleted elsewhere");
        EXPECT_FALSE(side.editor->saveEditedText(true));
    }
    ASSERT_TRUE(waitFor([&] { return side.editor->saveEditedText(true); }));
    EXPECT_EQ(storedNote().text.toStdString(), "<p>The note held</p>\n");
    EXPECT_NE(status->text().toStdString(), "Local Storage: Saved again");
}

TEST_F(NoteViews, TryAgainAtTheQuitSavesTheWordsOnceTheLockHasGone)
{
    Side& side = sides[0];
    openInEditor(side);
    auto lock = std::make_unique<OtherProgramsLock>();
    type(side, QStringLiteral("typed under a lock"));
    m_alerts.queueAnswer(AlertFirstButtonReturn);  // Try Again, the lock still there
    m_alerts.queueAnswer(AlertFirstButtonReturn);  // Try Again, the lock gone
    int asked = 0;
    m_alerts.setWhileShown([&](const Alert&) {
        if (++asked == 2)
            lock.reset();
    });
    side.pane->exitIsImminent();
    EXPECT_EQ(m_alerts.shown().size(), 2);
    EXPECT_EQ(storedNote().text, QStringLiteral("typed under a lock"));
    EXPECT_TRUE(StudyPaneKeptNotes::kept().isEmpty());
}

// Words typed in one layout and not yet stored when another layout deleted the note: the deletion
// wins, so they are not stored, nor kept for the next start (which would bring the note back), but the
// quit offers them, naming the note, and writes them to the file the reader chooses.
TEST_F(NoteViews, WordsTypedBeforeAnotherLayoutsDeletionAreOfferedAtTheQuitAndTheNoteStaysDeleted)
{
    ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>The note</p>")));
    for (Side& side : sides)
        openInEditor(side);
    type(sides[0], QStringLiteral(" owed"));
    m_alerts.queueAnswer(AlertFirstButtonReturn);  // Yes, delete
    sides[1].editor->onDeleteNoteButton();
    ASSERT_FALSE(storedNote().found);
    ASSERT_TRUE(waitFor([&] { return statusOf(sides[0]) == QStringLiteral("Local Storage: Deleted elsewhere"); }))
        << statusOf(sides[0]).toStdString();

    const QTemporaryDir dir;
    m_saveFilePath = dir.filePath(QStringLiteral("kept.html"));
    m_alerts.queueAnswer(AlertSecondButtonReturn);  // Save to File...
    for (Side& side : sides)
        side.pane->exitIsImminent();
    ASSERT_EQ(m_alerts.shown().size(), 2);  // the Delete's question, then the quit's
    const Alert asked = m_alerts.shown()[1];
    EXPECT_EQ(asked.messageText.toStdString(),
        "The note \"John 3:26\" was deleted elsewhere, and what you typed in it here was not saved.");
    EXPECT_EQ(asked.buttons,
        (QStringList {QStringLiteral("Save Again"), QStringLiteral("Save to File..."), QStringLiteral("Copy"),
            QStringLiteral("Quit")}));
    EXPECT_EQ(asked.defaultButton, 1);
    EXPECT_EQ(m_suggestedNames, QStringList {QStringLiteral("John 3_26.html")});
    QFile saved(m_saveFilePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n<p>The note owed</p>\n");
    EXPECT_FALSE(storedNote().found);
    EXPECT_FALSE(QFile::exists(StudyPaneKeptNotes::filePath()));
}

// A deletion posted from elsewhere (the notes list, a sync) after typing in both panes: the pane whose
// text is what was stored before (typed and taken back) asks nothing at the quit; the pane with words
// owed stores the note again only because the reader chose Save Again, once the database can be written.
TEST_F(NoteViews, AtTheQuitADeletedNoteIsSavedAgainOnlyByChoiceAndAPaneOwingNothingAsksNothing)
{
    ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>The note</p>")));
    for (Side& side : sides)
        openInEditor(side);
    type(sides[0], QStringLiteral(" owed"));
    typeAndTakeBack(sides[1]);
    StudyPaneEnvironment elsewhere = m_screen->environment(s_library);
    elsewhere.notes = noteDocInstance();
    StudyPaneNotesListViewController::deleteNoteForKey(elsewhere, kJohn326);
    for (const Side& side : sides)
        ASSERT_TRUE(waitFor([&] { return statusOf(side) == QStringLiteral("Local Storage: Deleted elsewhere"); }))
            << statusOf(side).toStdString();

    sides[1].pane->exitIsImminent();
    EXPECT_TRUE(m_alerts.shown().isEmpty());
    EXPECT_FALSE(storedNote().found);
    // Save Again while another program holds the database, then again once it has let go.
    auto lock = std::make_unique<OtherProgramsLock>();
    m_alerts.queueAnswer(AlertFirstButtonReturn);
    m_alerts.queueAnswer(AlertFirstButtonReturn);
    m_alerts.setWhileShown([&](const Alert&) {
        if (m_alerts.shown().size() == 2)
            lock.reset();
    });
    sides[0].pane->exitIsImminent();
    ASSERT_EQ(m_alerts.shown().size(), 2);
    EXPECT_TRUE(m_alerts.shown()[1].informativeText.startsWith(
        QStringLiteral("It could not be saved again: Another program holds the notes database")))
        << m_alerts.shown()[1].informativeText.toStdString();
    EXPECT_EQ(storedNote().text.toStdString(), "<p>The note owed</p>\n");
    EXPECT_EQ(statusOf(sides[0]).toStdString(), "Local Storage: Saved again");
    EXPECT_FALSE(QFile::exists(StudyPaneKeptNotes::filePath()));
}

// Words typed in one layout and not yet stored when another layout deleted the note, then the reader
// leaves that editor (its View tab, another verse's note): the deletion still wins, but the words are
// asked about as the editor goes, with the quit's choices, Discard for Quit, and each choice does what
// it says with exactly the words typed. A pane whose text is what was stored asks nothing.
TEST_F(NoteViews, WordsTypedBeforeAnotherLayoutsDeletionAreOfferedOnLeavingTheEditor)
{
    Side& typing = sides[0];
    const QTemporaryDir dir;
    const QStringList choices {QStringLiteral("Save Again"), QStringLiteral("Save to File..."), QStringLiteral("Copy"),
        QStringLiteral("Discard")};
    // Another verse's note, as the book pane's Note command opens it.
    const auto goToAnotherNote = [&] {
        const quint32 other = makeBibleKey(43, 3, 27);
        m_screen->center.postNotificationName(LibraryNotifications::qsUserNoteLinkSelected, nullptr,
            {{QStringLiteral("source"), bookVariant(kjv)}, {QStringLiteral("key"), other},
                {QStringLiteral("section"), kjv->locations().sectionForBibleKey(other)}});
        QCoreApplication::processEvents();
    };
    struct Round {
        int answer;
        bool byViewTab;  // else by going to another note
        bool takenBack;  // what was typed was taken back: the text is what was stored
    };
    const Round rounds[] = {{AlertThirdButtonReturn, true, false}, {AlertSecondButtonReturn, false, false},
        {AlertFirstButtonReturn, true, false}, {AlertFirstButtonReturn, false, true},
        {AlertFirstButtonReturn + 3, false, false}};
    for (int i = 0; i < int(std::size(rounds)); ++i) {
        const Round& round = rounds[i];
        SCOPED_TRACE(::testing::Message() << "round " << i);
        ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>The note</p>\n")));
        for (Side& side : sides)
            openInEditor(side);
        const QString typed = QStringLiteral(" owed%1").arg(i);
        if (round.takenBack)
            typeAndTakeBack(typing);
        else
            type(typing, typed);
        m_alerts.clear();
        m_alerts.queueAnswer(AlertFirstButtonReturn);  // Yes, delete
        sides[1].editor->onDeleteNoteButton();
        ASSERT_FALSE(storedNote().found);
        ASSERT_TRUE(waitFor([&] { return statusOf(typing) == QStringLiteral("Local Storage: Deleted elsewhere"); }))
            << statusOf(typing).toStdString();

        m_saveFilePath = dir.filePath(QStringLiteral("owed%1.html").arg(i));
        QGuiApplication::clipboard()->clear();
        m_alerts.queueAnswer(round.answer);
        m_screen->manager.setCurrentLayout(typing.layout);
        if (round.byViewTab)
            clickTab(typing, Editor::ViewTab);
        else
            goToAnotherNote();
        if (round.takenBack) {
            EXPECT_EQ(m_alerts.shown().size(), 1) << "a pane owing nothing asked";
            EXPECT_FALSE(storedNote().found);
            continue;
        }
        ASSERT_EQ(m_alerts.shown().size(), 2);  // the Delete's question, then the leaving's
        const Alert asked = m_alerts.shown()[1];
        EXPECT_EQ(asked.messageText.toStdString(),
            "The note \"John 3:26\" was deleted elsewhere, and what you typed in it here was not saved.");
        EXPECT_EQ(asked.buttons, choices);
        EXPECT_EQ(asked.defaultButton, 1);
        EXPECT_TRUE(asked.informativeText.contains(QStringLiteral("Discard lets what you typed go")))
            << asked.informativeText.toStdString();
        EXPECT_FALSE(asked.informativeText.contains(QStringLiteral("Quit")));
        const std::string words = QStringLiteral("<p>The note%1</p>\n").arg(typed).toStdString();
        expectOfferAnswered(round.answer, words, std::nullopt);
        if (round.answer == AlertThirdButtonReturn) {
            EXPECT_EQ(QGuiApplication::clipboard()->text().trimmed(), QStringLiteral("The note") + typed);
        }
        // The editor is left: the View tab, or the other note.
        EXPECT_EQ(typing.editor->selectedTab(), Editor::ViewTab);
        EXPECT_EQ(typing.editor->location().key, round.byViewTab ? kJohn326 : makeBibleKey(43, 3, 27));
    }
    // What was let go is not asked about again at the quit, nor kept, nor stored.
    m_alerts.clear();
    for (Side& side : sides)
        side.pane->exitIsImminent();
    EXPECT_TRUE(m_alerts.shown().isEmpty());
    EXPECT_FALSE(storedNote().found);
    EXPECT_FALSE(QFile::exists(StudyPaneKeptNotes::filePath()));
}

// The same words when the layout whose pane holds them is deleted: asked about as a leaving (the reader
// goes on), and Save Again stores exactly them.
TEST_F(NoteViews, WordsTypedBeforeAnotherLayoutsDeletionAreOfferedWhenTheirLayoutIsDeleted)
{
    ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>The note</p>\n")));
    for (Side& side : sides)
        openInEditor(side);
    type(sides[1], QStringLiteral(" owed"));
    m_alerts.queueAnswer(AlertFirstButtonReturn);  // Yes, delete
    sides[0].editor->onDeleteNoteButton();
    ASSERT_FALSE(storedNote().found);
    ASSERT_TRUE(waitFor([&] { return statusOf(sides[1]) == QStringLiteral("Local Storage: Deleted elsewhere"); }));
    m_alerts.queueAnswer(AlertFirstButtonReturn);  // Save Again
    m_screen->manager.deleteLayoutAtIndex(m_screen->manager.findLayoutIndex(sides[1].layout));
    sides[1] = Side {};
    ASSERT_EQ(m_alerts.shown().size(), 2);
    EXPECT_EQ(m_alerts.shown()[1].buttons.value(3), QStringLiteral("Discard"));
    EXPECT_EQ(storedNote().text.toStdString(), "<p>The note owed</p>\n");
}

// Words typed in one layout and not yet stored when another layout deleted the note, then the note is
// stored again elsewhere: by a sync (another device's text) while the reader is in that editor, or by
// the other layout's typing while the reader is there. The words are not replaced by the note that
// came back: they are asked about at once in the editor the reader is in, else as the reader leaves
// it, and each choice does what it says: Save Again stores exactly them over the note, Save to File...
// and Copy keep exactly them aside and the stored note stays, Discard keeps the stored note and the
// editor shows it. Words equal to what came back, or taken back, ask nothing.
TEST_F(NoteViews, WordsTypedBeforeADeletionAreOfferedWhenTheNoteIsStoredAgainElsewhere)
{
    Side& typing = sides[0];
    Side& other = sides[1];
    const QTemporaryDir dir;
    struct Round {
        int answer;   // 0: nothing is asked
        bool bySync;  // else by the other layout's typing, while the reader is there
        enum { Words, TakenBack, SameAsStored } typed;
    };
    const Round rounds[] = {{AlertFirstButtonReturn, true, Round::Words},
        {AlertSecondButtonReturn, false, Round::Words}, {AlertThirdButtonReturn, true, Round::Words},
        {AlertFirstButtonReturn + 3, true, Round::Words}, {AlertFirstButtonReturn, false, Round::Words},
        {0, true, Round::TakenBack}, {0, true, Round::SameAsStored}};
    for (int i = 0; i < int(std::size(rounds)); ++i) {
        const Round& round = rounds[i];
        SCOPED_TRACE(::testing::Message() << "round " << i);
        deleteAllNotes();
        ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>The note</p>\n")));
        for (Side& side : sides)
            openInEditor(side);
        const QString typed = QStringLiteral(" owed%1").arg(i);
        if (round.typed == Round::TakenBack)
            typeAndTakeBack(typing);
        else
            type(typing, typed);
        const QString words = QStringLiteral("<p>The note%1</p>\n").arg(typed);
        m_alerts.clear();
        m_alerts.queueAnswer(AlertFirstButtonReturn);  // Yes, delete
        other.editor->onDeleteNoteButton();
        ASSERT_FALSE(storedNote().found);
        ASSERT_TRUE(waitFor([&] { return statusOf(typing) == QStringLiteral("Local Storage: Deleted elsewhere"); }))
            << statusOf(typing).toStdString();

        m_saveFilePath = dir.filePath(QStringLiteral("owed%1.html").arg(i));
        QGuiApplication::clipboard()->clear();
        if (round.answer != 0)
            m_alerts.queueAnswer(round.answer);
        QString cameBack;
        if (round.bySync) {
            m_screen->manager.setCurrentLayout(typing.layout);
            syncStores(round.typed == Round::SameAsStored ? words : QStringLiteral("<p>From the other device</p>\n"));
            cameBack = storedNote().text;
        } else {
            // The other layout opens the note it deleted and writes in it; the reader is there.
            openInEditor(other);
            type(other, QStringLiteral("Written again"));
            ASSERT_TRUE(other.editor->saveEditedText(true));
            cameBack = storedNote().text;
            QTest::qWait(0);
            EXPECT_EQ(m_alerts.shown().size(), 1) << "asked in a layout the reader is not in";
            EXPECT_EQ(statusOf(typing).toStdString(), "Local Storage: Stored again elsewhere");
            m_screen->manager.setCurrentLayout(typing.layout);
            clickTab(typing, Editor::ViewTab);
        }
        ASSERT_FALSE(cameBack.isEmpty());
        if (round.answer == 0) {
            QTest::qWait(0);
            EXPECT_EQ(m_alerts.shown().size(), 1) << "asked about words that are stored or were taken back";
            NoteWebView* v = typing.editor->webView(Editor::RichEditTab);
            const QString shown = ContentTextDocument::plainText(cameBack).trimmed();
            EXPECT_TRUE(waitFor([&] { return js(v, QStringLiteral("qsContent()")).toString().contains(shown); }))
                << js(v, QStringLiteral("qsContent()")).toString().toStdString();
            EXPECT_EQ(statusOf(typing).toStdString(), "Local Storage: Saved");
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return m_alerts.shown().size() == 2; }));  // the Delete's, then this
        const Alert asked = m_alerts.shown()[1];
        EXPECT_EQ(asked.messageText.toStdString(),
            "The note \"John 3:26\" was deleted elsewhere and has been stored again since, without what you typed "
            "in it here.");
        EXPECT_EQ(asked.buttons,
            (QStringList {QStringLiteral("Save Again"), QStringLiteral("Save to File..."), QStringLiteral("Copy"),
                QStringLiteral("Discard")}));
        EXPECT_EQ(asked.defaultButton, 1);
        EXPECT_TRUE(
            asked.informativeText.contains(QStringLiteral("Save Again saves what you typed over the stored note.")))
            << asked.informativeText.toStdString();
        EXPECT_TRUE(asked.informativeText.contains(
            QStringLiteral("Discard lets what you typed go and keeps the stored note.")));
        expectOfferAnswered(round.answer, words.toStdString(), cameBack);
        if (round.bySync) {
            // Asked in the editor: it stays, with what was chosen.
            EXPECT_EQ(typing.editor->selectedTab(), Editor::RichEditTab);
            ASSERT_TRUE(waitForPage(typing.editor, Editor::RichEditTab));
            NoteWebView* v = typing.editor->webView(Editor::RichEditTab);
            const QString expected = round.answer == AlertFirstButtonReturn ? QStringLiteral("The note") + typed
                                                                            : QStringLiteral("From the other device");
            EXPECT_TRUE(waitFor([&] {
                return ContentTextDocument::plainText(js(v, QStringLiteral("qsContent()")).toString()).trimmed() ==
                    expected;
            })) << js(v, QStringLiteral("qsContent()")).toString().toStdString();
            // Typed on: stored into what the editor shows.
            type(typing, QStringLiteral(" more"));
            ASSERT_TRUE(typing.editor->saveEditedText(false));
            EXPECT_EQ(ContentTextDocument::plainText(storedNote().text).trimmed(), expected + QStringLiteral(" more"));
        }
        EXPECT_EQ(m_alerts.shown().size(), 2);
    }
    // Nothing let go comes back at the quit, nor is kept.
    m_alerts.clear();
    for (Side& side : sides)
        side.pane->exitIsImminent();
    EXPECT_TRUE(m_alerts.shown().isEmpty());
    EXPECT_FALSE(QFile::exists(StudyPaneKeptNotes::filePath()));
}

// Keys still on their way from one layout's editor when another layout deletes the note: the page's
// push comes after the deletion, for a page its pane has left. It does not bring the note back: the
// words are offered at once, and only Save Again stores them.
TEST_F(NoteViews, KeysOnTheirWayWhenAnotherLayoutDeletesTheNoteAreOfferedNotStored)
{
    Side& typing = sides[0];
    const QTemporaryDir dir;
    const int answers[] = {
        AlertFirstButtonReturn + 3, AlertThirdButtonReturn, AlertSecondButtonReturn, AlertFirstButtonReturn};
    for (int i = 0; i < int(std::size(answers)); ++i) {
        SCOPED_TRACE(::testing::Message() << "round " << i);
        deleteAllNotes();
        ASSERT_TRUE(StudyPaneTest::userNotes().save(kNote, QStringLiteral("<p>The note</p>\n")));
        for (Side& side : sides)
            openInEditor(side);
        m_screen->manager.setCurrentLayout(typing.layout);
        m_alerts.clear();
        m_saveFilePath = dir.filePath(QStringLiteral("late%1.html").arg(i));
        QGuiApplication::clipboard()->clear();
        const QString typed = QStringLiteral(" late%1").arg(i);
        type(typing, typed, false);
        // Deleted in the other layout before the page has told its pane of the keys.
        m_alerts.queueAnswer(AlertFirstButtonReturn);  // Yes, delete
        m_alerts.queueAnswer(answers[i]);
        sides[1].editor->onDeleteNoteButton();
        ASSERT_FALSE(StudyPaneTest::userNotes().read(kNote).found);
        ASSERT_TRUE(waitFor([&] { return m_alerts.shown().size() == 2; }))
            << "the late push was not offered; stored: " << storedNote().text.toStdString();
        const Alert asked = m_alerts.shown()[1];
        EXPECT_EQ(asked.messageText.toStdString(),
            "The note \"John 3:26\" was deleted elsewhere, and what you typed in it here was not saved.");
        EXPECT_EQ(asked.buttons,
            (QStringList {QStringLiteral("Save Again"), QStringLiteral("Save to File..."), QStringLiteral("Copy"),
                QStringLiteral("Discard")}));
        EXPECT_EQ(asked.defaultButton, 1);
        const std::string words = QStringLiteral("<p>The note%1</p>\n").arg(typed).toStdString();
        expectOfferAnswered(answers[i], words, std::nullopt);
        QTest::qWait(0);
        EXPECT_EQ(m_alerts.shown().size(), 2);
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestSupport::startApplication("note-views-test");
    TestSupport::usePrivateEngineData();
    cNoteDocProvider::install(std::make_shared<cFixedNoteDocProvider>(noteDocInstance()));
    return RUN_ALL_TESTS();
}
