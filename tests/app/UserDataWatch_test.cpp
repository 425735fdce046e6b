// What another program commits to the user-data database is told once, as the reader's own changes
// are told; the reader's own commits (which write the same file) are never taken for another's, so
// the pages are not rendered again for them; a commit made under a lock the look met is told once the
// lock goes, also when the lock outlasted the look's quick retries and the file's change after it
// met another lock; and against a plain count, random runs of the reader's own commits, another
// program's commits and asks, a commit landing while a look runs, tell each commit of another once.
#include "userdata/UserDataWatch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QMap>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "panes/layout/PaneNotifications.h"
#include "platform/NotificationCenter.h"
#include "studypane/StudyPaneNotifications.h"
#include "studypane/UserDataChangeNotices.h"
#include "support/TestSupport.h"
#include "userdata/cSQLiteDbBase.h"

namespace {

using TestSupport::waitFor;

TEST(UserDataWatch, AnotherProgramsCommitsAreToldOnceAndTheReadersOwnNever)
{
    int argc = 1;
    char name[] = "UserDataWatch_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    char pattern[] = "/tmp/qs-watch-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    cSQLiteDbBase::setEngineDataFolder(cLString16(folder.c_str()));
    cSQLiteDbBase::setWindowThread();
    cSQLiteDbBase own;
    ASSERT_TRUE(own.open(own.databasePath()));
    ASSERT_TRUE(own.exec("CREATE TABLE T (x INTEGER)"));
    const std::string file = folder + "/" + cSQLiteDbBase::kDatabaseFileName;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Another program waits for a moment's lock as programs sharing a database do: the reader's own
    // look at every page a few seconds after the opening holds a read lock while it runs.
    sqlite3_busy_timeout(other, 10000);
    const auto run = [other](const char* sql) { return sqlite3_exec(other, sql, nullptr, nullptr, nullptr); };

    NotificationCenter center;
    // The reader's one subscriber of the change journal that turns changes into notifications.
    UserDataChangeNotices notices(center);
    QMap<QString, int> told;
    for (const QString& name :
        {PaneNotifications::qsHighlightsHaveChangedNotification, PaneNotifications::qsNotesHaveChangedNotification,
            StudyPaneNotifications::qsBookmarksHaveChangedNotification,
            StudyPaneNotifications::qsCategoriesHaveChangedNotification,
            StudyPaneNotifications::qsHighlightColorNamesHaveChangedNotification})
        center.addObserver(&told, name, [&told, name](Notification&) { ++told[name]; });
    const auto toldEach = [&told](int times) {
        for (auto it = told.cbegin(); it != told.cend(); ++it)
            if (it.value() != times)
                return false;
        return told.size() == 5;
    };

    UserDataWatch watch(QString::fromStdString(file));
    ASSERT_TRUE(waitFor([&] { return watch.looksAnswered() >= 1; })) << "the first look did not come back";

    // The reader's own commits write the file (the watch looks) but tell nothing.
    for (int i = 0; i < 3; ++i) {
        const int looks = watch.looksAnswered();
        ASSERT_TRUE(own.exec("INSERT INTO T VALUES (1)"));
        ASSERT_TRUE(waitFor([&] { return watch.looksAnswered() > looks; })) << "the file's change was not seen";
    }
    EXPECT_EQ(watch.changesPosted(), 0);
    EXPECT_TRUE(told.isEmpty());

    // Another program's commit is told, each notification once.
    ASSERT_EQ(run("INSERT INTO T VALUES (2)"), SQLITE_OK);
    EXPECT_TRUE(waitFor([&] { return watch.changesPosted() == 1; }));
    EXPECT_TRUE(toldEach(1));

    // A look while another program holds the file fails and is tried again; the commit is told once.
    ASSERT_EQ(run("BEGIN EXCLUSIVE; INSERT INTO T VALUES (3)"), SQLITE_OK);
    const int looks = watch.looksAnswered();
    watch.lookSoon();
    ASSERT_TRUE(waitFor([&] { return watch.looksAnswered() > looks; }));
    EXPECT_EQ(watch.changesPosted(), 1) << "told before the commit";
    ASSERT_EQ(run("COMMIT"), SQLITE_OK);
    EXPECT_TRUE(waitFor([&] { return watch.changesPosted() == 2; }));
    EXPECT_TRUE(toldEach(2));

    // A look with nothing new tells nothing (the reader made active again, say).
    const int before = watch.looksAnswered();
    watch.lookSoon();
    ASSERT_TRUE(waitFor([&] { return watch.looksAnswered() > before; }));
    EXPECT_EQ(watch.changesPosted(), 2);

    // Another program holds the file for longer than the look's quick retries, then commits and at
    // once takes its lock again a while: the look the file's change asks for fails, and is tried
    // again until the lock goes.
    ASSERT_EQ(run("BEGIN EXCLUSIVE; INSERT INTO T VALUES (4)"), SQLITE_OK);
    const int beforeLock = watch.looksAnswered();
    watch.lookSoon();
    ASSERT_TRUE(waitFor([&] { return watch.looksAnswered() > beforeLock + UserDataWatch::kRetries + 1; }, 20000));
    EXPECT_EQ(watch.changesPosted(), 2);
    const int beforeCommit = watch.looksAnswered();
    ASSERT_EQ(run("COMMIT; BEGIN EXCLUSIVE"), SQLITE_OK);
    ASSERT_TRUE(waitFor([&] { return watch.looksAnswered() > beforeCommit; })) << "the commit was not looked at";
    EXPECT_EQ(watch.changesPosted(), 2) << "told under the lock";
    ASSERT_EQ(run("ROLLBACK"), SQLITE_OK);
    EXPECT_TRUE(waitFor([&] { return watch.changesPosted() == 3; })) << "the commit after a long lock went untold";
    EXPECT_TRUE(toldEach(3));

    // The file moved away and another put in its place, then the first put back: each time the pages
    // are told, and the reader reads the file now at the path.
    const auto rowsOfT = [&own] {
        cSQLRows rows;
        return own.exec("SELECT count(*) FROM T", {}, &rows) && rows.size() == 1 ? std::string(rows[0][0].chars())
                                                                                 : std::string("unread");
    };
    const std::string rowsBefore = rowsOfT();
    const std::string aside = file + ".aside";
    int posted = watch.changesPosted();
    ASSERT_EQ(std::rename(file.c_str(), aside.c_str()), 0);
    sqlite3* made = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &made), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(made, "CREATE TABLE IF NOT EXISTS T (x INTEGER); INSERT INTO T VALUES (9)", nullptr, nullptr,
                  nullptr),
        SQLITE_OK);
    sqlite3_close(made);
    EXPECT_TRUE(waitFor([&] { return watch.changesPosted() > posted && rowsOfT() == "1"; }))
        << "the file in the old one's place went untold; the reader counts " << rowsOfT();
    posted = watch.changesPosted();
    ASSERT_EQ(std::rename(aside.c_str(), file.c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return watch.changesPosted() > posted && rowsOfT() == rowsBefore; }))
        << "the file put back went untold; the reader counts " << rowsOfT() << ", not " << rowsBefore;

    // With no watch on the file (as on some network folders) only the asks look. Each round asks,
    // lets the worker's look begin, then another program or the reader commits, or neither, and asks
    // again: the second ask comes while the first look may still run, and it is that one's business
    // to see a commit the first look read before.
    UserDataWatch blind((QString()));
    ASSERT_TRUE(waitFor([&] { return blind.looksAnswered() >= 1; }));
    QRandomGenerator random(7);
    int othersCommits = 0;
    for (int round = 0; round < 60 && !::testing::Test::HasFailure(); ++round) {
        const int kind = int(random.bounded(3));
        const int looks = blind.looksAnswered();
        blind.lookSoon();
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(3000)));
        if (kind == 0) {
            ASSERT_EQ(run("INSERT INTO T VALUES (5)"), SQLITE_OK);
            ++othersCommits;
        } else if (kind == 1) {
            ASSERT_TRUE(own.exec("INSERT INTO T VALUES (6)"));
        }
        blind.lookSoon();
        ASSERT_TRUE(waitFor([&] { return blind.looksAnswered() >= looks + 2; }));
        ASSERT_EQ(blind.changesPosted(), othersCommits) << "round " << round << ", kind " << kind;
    }

    sqlite3_close(other);
    own.close();
    cSQLiteDbBase::setWindowThread(std::thread::id());
}

}  // namespace
