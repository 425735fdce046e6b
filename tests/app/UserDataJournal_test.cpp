// The user data's change journal, as the reader's parts follow it: every commit, the reader's own on
// the window thread and on a worker, another program's seen by the watch, a file put in the
// database's place, a sync's, reaches each subscriber once, in the order committed, on the window
// thread, and the pages' and sub-panes' notifications come once per commit from the one subscriber
// that posts them; nothing comes of a write that was rolled back or failed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QMap>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cloud/protocol/SyncCommand.h"
#include "cloud/sync/SyncEntryPoints.h"
#include "engine/references/cBibleRef.h"
#include "library/LibraryNotifications.h"
#include "panes/layout/PaneNotifications.h"
#include "platform/NotificationCenter.h"
#include "studypane/BookmarkStore.h"
#include "studypane/HighlightStore.h"
#include "studypane/StudyPaneNotifications.h"
#include "studypane/UserDataChangeNotices.h"
#include "studypane/notes/NoteStore.h"
#include "support/TestSupport.h"
#include "userdata/UserDataJournal.h"
#include "userdata/UserDataWatch.h"
#include "userdata/cNoteDoc.h"
#include "userdata/cSQLiteDbBase.h"
#include "userdata/cVerseHighlightDoc.h"
#include "userdata/cVerseHighlightStg.h"

namespace {

using TestSupport::waitFor;
using C = UserDataChange;

// What one subscriber was told, in order, and on which thread.
struct Heard {
    std::vector<C> changes;
    bool offTheWindowThread = false;
    UserDataJournal::Subscription subscription;

    Heard()
    {
        subscription = UserDataJournal::subscribe([this](const C& change) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offTheWindowThread = true;
            changes.push_back(change);
        });
    }
};

quint32 key(int book, int chapter, int verse)
{
    return quint32(book) << 16 | quint32(chapter) << 8 | quint32(verse);
}

TEST(UserDataJournal, EveryCommitReachesEachSubscriberOnceInOrder)
{
    int argc = 1;
    char name[] = "UserDataJournal_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    char pattern[] = "/tmp/qs-journal-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    cSQLiteDbBase::setEngineDataFolder(cLString16(folder.c_str()));
    cSQLiteDbBase::setWindowThread();
    const std::string file = folder + "/" + cSQLiteDbBase::kDatabaseFileName;

    // Two subscribers besides the one that posts the notifications the views observe.
    Heard first;
    NotificationCenter center;
    UserDataChangeNotices notices(center);
    Heard second;
    QMap<QString, int> posted;
    QList<const void*> senders;
    for (const QString& n :
        {PaneNotifications::qsHighlightsHaveChangedNotification, PaneNotifications::qsNotesHaveChangedNotification,
            StudyPaneNotifications::qsBookmarksHaveChangedNotification,
            StudyPaneNotifications::qsCategoriesHaveChangedNotification,
            StudyPaneNotifications::qsHighlightColorNamesHaveChangedNotification,
            LibraryNotifications::DevotionalProgressHasChangedNotification,
            PaneNotifications::qsDevotionalStartDateHasChangedNotification})
        center.addObserver(&posted, n, [&posted, &senders, n](Notification& note) {
            ++posted[n];
            senders.append(note.object);
        });
    const auto takePosts = [&posted, &senders] {
        QMap<QString, int> was;
        std::swap(was, posted);
        senders.clear();
        return was;
    };
    const auto one = [](const QString& n) { return QMap<QString, int> {{n, 1}}; };
    // Both subscribers heard exactly `count` more changes since `from`, alike.
    const auto heard = [&](std::size_t from, std::size_t count) {
        EXPECT_EQ(first.changes.size(), from + count);
        EXPECT_EQ(second.changes.size(), first.changes.size());
        return first.changes.size() == from + count && second.changes.size() == first.changes.size();
    };

    cVerseHighlightDoc* highlights = cVerseHighlightDoc::verseHighlightDocInstance();
    ASSERT_NE(highlights, nullptr);
    ASSERT_TRUE(highlights->isOpen());
    HighlightStore highlightStore(&center, highlights);
    BookmarkStore bookmarkStore(&center);

    // The reader's highlighting of two verses on the window thread: one commit, one change naming both
    // verses, told before the call returns, and one notification, from the store.
    std::size_t seen = first.changes.size();
    takePosts();
    ASSERT_TRUE(highlightStore.highlightVerses({key(43, 3, 16), key(43, 3, 17)}, 84).isWritten());
    ASSERT_TRUE(heard(seen, 1));
    const C& both = first.changes.back();
    EXPECT_EQ(both.kinds, std::uint32_t(C::kHighlights));
    EXPECT_EQ(both.whose, C::Whose::Reader);
    EXPECT_EQ(both.verseKeys, (std::vector<std::uint32_t> {key(43, 3, 16), key(43, 3, 17)}));
    EXPECT_EQ(both.source, &highlightStore);
    EXPECT_EQ(takePosts(), one(PaneNotifications::qsHighlightsHaveChangedNotification));

    // A bookmark: its category and its verse, and the category for the sub-pane to show.
    seen = first.changes.size();
    ASSERT_TRUE(bookmarkStore.bookmarkVerse(key(1, 1, 1), QString(), 0).isWritten());
    ASSERT_TRUE(heard(seen, 1));
    EXPECT_EQ(first.changes.back().kinds, std::uint32_t(C::kBookmarks));
    EXPECT_EQ(first.changes.back().verseKeys, (std::vector<std::uint32_t> {key(1, 1, 1)}));
    EXPECT_EQ(takePosts(), one(StudyPaneNotifications::qsBookmarksHaveChangedNotification));

    // A category made and renamed: one change each; the rename moves the bookmarks too, in the
    // same commit, so one change of both kinds.
    seen = first.changes.size();
    ASSERT_TRUE(bookmarkStore.addOrRenameCategory(QStringLiteral("Promises"), std::nullopt, nullptr).isWritten());
    ASSERT_TRUE(
        bookmarkStore.addOrRenameCategory(QStringLiteral("Psalms"), QStringLiteral("Promises"), nullptr).isWritten());
    ASSERT_TRUE(heard(seen, 2));
    EXPECT_EQ(first.changes[seen].kinds, std::uint32_t(C::kCategories));
    EXPECT_EQ(first.changes[seen + 1].kinds, std::uint32_t(C::kCategories | C::kBookmarks));
    EXPECT_EQ(takePosts(),
        (QMap<QString, int> {{StudyPaneNotifications::qsCategoriesHaveChangedNotification, 2},
            {StudyPaneNotifications::qsBookmarksHaveChangedNotification, 1}}));

    // A colour's name.
    seen = first.changes.size();
    highlightStore.renameColor(84, QStringLiteral("Yellow"), QStringLiteral("Promises"));
    ASSERT_TRUE(heard(seen, 1));
    EXPECT_EQ(takePosts(), one(StudyPaneNotifications::qsHighlightColorNamesHaveChangedNotification));

    // Nothing of a write that was rolled back, of one that failed, or of one that stored nothing.
    seen = first.changes.size();
    cSQLiteDbBase base;
    ASSERT_TRUE(base.open(base.databasePath()));
    EXPECT_FALSE(base.writeInTransaction([&] {
                         EXPECT_TRUE(bookmarkStore.bookmarkVerse(key(1, 1, 2), QString(), 0).isWritten());
                         return WriteAnswer::failed(SQLITE_ERROR);  // the outer transaction is undone
                     })
                     .isWritten());
    cSQLiteDbBase::setStatementFaultForTests(
        [](const char* sql) { return std::strncmp(sql, "INSERT", 6) == 0 ? SQLITE_IOERR : SQLITE_OK; });
    EXPECT_FALSE(bookmarkStore.bookmarkVerse(key(1, 1, 3), QString(), 0).isWritten());
    EXPECT_FALSE(highlightStore.highlightVerses({key(1, 1, 3)}, 84).isWritten());
    cSQLiteDbBase::setStatementFaultForTests({});
    (void)bookmarkStore.removeFromVerse(key(2, 2, 2), QString(), BookmarkStore::kNoCategory);  // none there
    QCoreApplication::processEvents();
    ASSERT_TRUE(heard(seen, 0));
    EXPECT_TRUE(takePosts().isEmpty());

    // A nested write kept by its outer transaction is one change at the outer commit.
    EXPECT_TRUE(base.writeInTransaction([&] {
                        EXPECT_TRUE(bookmarkStore.bookmarkVerse(key(1, 1, 4), QString(), 0).isWritten());
                        EXPECT_TRUE(heard(seen, 0)) << "told before its commit";
                        return highlightStore.highlightVerses({key(1, 1, 4)}, 84);
                    })
                    .isWritten());
    ASSERT_TRUE(heard(seen, 1));
    EXPECT_EQ(first.changes.back().kinds, std::uint32_t(C::kBookmarks | C::kHighlights));
    takePosts();

    // One action of the window's: what its writes change waits for the end of its level and is told as
    // one change, as the level says (over the stores' own attribution), and a level said inside it is
    // told on its own, first. A note's change is posted to the views only as its writer said it: a
    // step of an action that says nothing (a renamed note's former title removed) posts nothing.
    seen = first.changes.size();
    takePosts();
    NoteStore notes(noteDocInstance());
    const int sayer = 0;
    const QVariantMap said = NoteLocation::bible(key(43, 3, 16)).notice(false, true);
    {
        UserDataJournal::Transaction action;
        action.committed();
        action.sayAs(&sayer, said);
        ASSERT_TRUE(bookmarkStore.bookmarkVerse(key(1, 1, 5), QString(), 0).isWritten());
        {
            UserDataJournal::Transaction inner;
            inner.committed();
            inner.sayAs(nullptr, NoteLocation::bible(key(43, 3, 17)).notice(true));
            ASSERT_TRUE(notes.save(NoteLocation::bible(key(43, 3, 17)), QStringLiteral("inner")));
        }
        ASSERT_TRUE(heard(seen, 1)) << "a said level inside another is told as it ends";
        ASSERT_TRUE(notes.save(NoteLocation::bible(key(43, 3, 16)), QStringLiteral("saved")));
        ASSERT_TRUE(heard(seen, 1)) << "told before the action's end";
    }
    ASSERT_TRUE(heard(seen, 2));
    EXPECT_EQ(first.changes[seen].kinds, std::uint32_t(C::kBibleNotes));
    EXPECT_EQ(first.changes[seen].source, nullptr);
    const C& action = first.changes.back();
    EXPECT_EQ(action.kinds, std::uint32_t(C::kBookmarks | C::kBibleNotes));
    EXPECT_EQ(action.verseKeys, (std::vector<std::uint32_t> {key(1, 1, 5), key(43, 3, 16)}));
    EXPECT_EQ(action.source, &sayer);
    EXPECT_EQ(takePosts(),
        (QMap<QString, int> {{PaneNotifications::qsNotesHaveChangedNotification, 2},
            {StudyPaneNotifications::qsBookmarksHaveChangedNotification, 1}}));
    QVariantMap toldNotes;
    const Observation noted(center,
        center.addObserver(&toldNotes, PaneNotifications::qsNotesHaveChangedNotification,
            [&toldNotes](Notification& n) { toldNotes = n.userInfo; }));
    UserDataChangeNotices::post(center, action);
    EXPECT_EQ(toldNotes, said);
    takePosts();
    seen = first.changes.size();
    ASSERT_TRUE(notes.save(NoteLocation::bible(key(43, 3, 16)), QStringLiteral("saved again")));
    ASSERT_TRUE(heard(seen, 1));
    EXPECT_TRUE(takePosts().isEmpty()) << "a note's change that nobody said was posted";
    // Another program's commit seen while the window's action runs is not held by it.
    seen = first.changes.size();
    {
        UserDataJournal::Transaction action;
        action.committed();
        UserDataJournal::append(C::everything(C::Whose::AnotherProgram, C::kHighlights));
        ASSERT_TRUE(heard(seen, 1));
    }
    ASSERT_TRUE(heard(seen, 1));
    EXPECT_EQ(first.changes.back().whose, C::Whose::AnotherProgram);
    takePosts();

    // The reader's commits on a worker: told on the window thread, in the order they were made,
    // after what the window thread committed before them.
    seen = first.changes.size();
    std::thread worker([] {
        for (int verse = 1; verse <= 3; ++verse) {
            cVerseHighlightRecord record;
            record.setVerse(cBibleRef(key(19, 23, verse)), 0, 84);
            cVerseHighlightStg store;
            EXPECT_TRUE(store.openOrCreate(store.databasePath(), false));
            EXPECT_TRUE(store.addHighlight(record, false, false, false));
        }
    });
    worker.join();
    EXPECT_TRUE(heard(seen, 0)) << "a worker's change was told on the worker";
    ASSERT_TRUE(waitFor([&] { return first.changes.size() >= seen + 3; }));
    ASSERT_TRUE(heard(seen, 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first.changes[seen + i].verseKeys, (std::vector<std::uint32_t> {key(19, 23, i + 1)}));
    EXPECT_FALSE(first.offTheWindowThread);
    EXPECT_EQ(takePosts(), (QMap<QString, int> {{PaneNotifications::qsHighlightsHaveChangedNotification, 3}}));

    // Another program's commit, seen by the watch: one change of every kind (the file is the same),
    // each notification once.
    UserDataWatch watch(QString::fromStdString(file));
    ASSERT_TRUE(waitFor([&] { return watch.looksAnswered() >= 1; }));
    // A look begun now and answered: whatever the watch owed is told by then.
    const auto lookOnceMore = [&watch] {
        const int looks = watch.looksAnswered();
        watch.lookSoon();
        ASSERT_TRUE(waitFor([&] { return watch.looksAnswered() > looks; }));
    };
    seen = first.changes.size();
    takePosts();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE VerseHighlights SET backcolor = 86", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    watch.lookSoon();
    ASSERT_TRUE(waitFor([&] { return first.changes.size() > seen; })) << "another program's commit was not told";
    lookOnceMore();
    ASSERT_TRUE(heard(seen, 1));
    const C& others = first.changes.back();
    EXPECT_EQ(others.whose, C::Whose::AnotherProgram);
    EXPECT_FALSE(others.rowsKnown);
    EXPECT_EQ(others.kinds, std::uint32_t(C::kEverything & ~C::kFileIdentity));
    const QMap<QString, int> eachOnce = takePosts();
    EXPECT_EQ(eachOnce.size(), 7);
    for (auto it = eachOnce.cbegin(); it != eachOnce.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();

    // Another file put in the database's place (a copy, as a sync service or a restore writes it):
    // the watch opens the file there and tells one change of every kind, the file's identity with them.
    seen = first.changes.size();
    const std::string aside = file + ".aside";
    ASSERT_EQ(std::rename(file.c_str(), aside.c_str()), 0);
    ASSERT_EQ(std::system(("cp '" + aside + "' '" + file + "'").c_str()), 0);
    watch.lookSoon();
    ASSERT_TRUE(waitFor([&] { return first.changes.size() > seen; })) << "the file put in its place was not told";
    lookOnceMore();
    ASSERT_TRUE(heard(seen, 1));
    EXPECT_EQ(first.changes.back().kinds, std::uint32_t(C::kEverything));
    EXPECT_EQ(first.changes.back().whose, C::Whose::AnotherProgram);
    takePosts();

    // A sync's stored records: one change of the record type's kinds, the sync's.
    seen = first.changes.size();
    qs::cloud::journalSyncStored(qs::cloud::SyncCommand::BookBookmarks);
    qs::cloud::journalSyncStored(qs::cloud::SyncCommand::ProgramSettings);  // no user data: nothing
    ASSERT_TRUE(heard(seen, 1));
    EXPECT_EQ(first.changes.back().whose, C::Whose::SyncReceived);
    EXPECT_EQ(first.changes.back().kinds, std::uint32_t(C::kBookmarks | C::kCategories));
    EXPECT_EQ(takePosts(),
        (QMap<QString, int> {{StudyPaneNotifications::qsCategoriesHaveChangedNotification, 1},
            {StudyPaneNotifications::qsBookmarksHaveChangedNotification, 1}}));

    // In order, each once: the serials rise by one through everything told, alike for both.
    for (std::size_t i = 0; i < first.changes.size(); ++i) {
        EXPECT_EQ(first.changes[i].serial, second.changes[i].serial);
        if (i > 0) {
            EXPECT_EQ(first.changes[i].serial, first.changes[i - 1].serial + 1) << "at " << i;
        }
    }
    EXPECT_FALSE(first.offTheWindowThread || second.offTheWindowThread);
    std::remove(aside.c_str());
}

}  // namespace
