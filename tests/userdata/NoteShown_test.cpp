// The note as one view shows it: how a read, a read that failed and a damaged database decide what
// is shown, when the note is read again and which editor opens once it is read; the base a new editor
// page is made from; and the queue of words pushed late, one entry per page.
#include "userdata/NoteLateWords.h"
#include "userdata/NoteShown.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

// Runs the event loop until every timer of at most `msecs` started before has run.
void runTimersUpTo(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "NoteShown_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

}  // namespace

TEST(NoteShown, AReadThatFailedShowsNothingOpensNoEditorAndIsReadAgainUnlessTheDatabaseIsDamaged)
{
    application();
    int readAgain = 0;
    int autosaves = 0;
    NoteShown shown(
        1, 1, [&autosaves] { ++autosaves; }, [&readAgain] { ++readAgain; });

    // Every way a read answers, with every editor the reader may have asked for as it was read: the
    // editor opens at once only for a read that went through; one asked for while the note could not
    // be read opens at the first read that goes through, once.
    for (const bool found : {false, true})
        for (const bool empty : {false, true})
            for (const bool edit : {false, true})
                for (const bool editIfEmpty : {false, true}) {
                    SCOPED_TRACE(testing::Message() << found << empty << edit << editIfEmpty);
                    const QString text = empty ? QString() : QStringLiteral("<p>a</p>");
                    const bool wantEditor = edit || (editIfEmpty && (!found || empty));

                    shown.clear();
                    ASSERT_TRUE(shown.read(found, text, 7, false, false));
                    EXPECT_EQ(shown.text(), found ? text : QString());
                    EXPECT_EQ(shown.base(), shown.text());
                    EXPECT_EQ(shown.serverID(), found ? 7 : 0);
                    EXPECT_EQ(shown.opensEditor(edit, editIfEmpty), wantEditor);
                    EXPECT_FALSE(shown.editorOwedOnRead());

                    shown.clear();
                    shown.showStored(QStringLiteral("<p>before</p>"));
                    shown.setServerID(9);
                    ASSERT_FALSE(shown.read(false, QString(), 0, true, false));
                    EXPECT_TRUE(shown.unreadable());
                    EXPECT_TRUE(shown.text().isEmpty());  // not the text shown before
                    EXPECT_EQ(shown.serverID(), 0);
                    EXPECT_FALSE(shown.opensEditor(edit, editIfEmpty));
                    ASSERT_TRUE(shown.read(found, text, 7, false, false));
                    EXPECT_FALSE(shown.unreadable());
                    EXPECT_EQ(shown.editorOwedOnRead(), wantEditor);
                    EXPECT_FALSE(shown.editorOwedOnRead());
                }

    // Read again after a failed read; not when the database is damaged, nor once another note is shown.
    shown.clear();
    readAgain = 0;
    shown.read(false, QString(), 0, true, false);
    runTimersUpTo(50);
    EXPECT_EQ(readAgain, 1);
    shown.read(false, QString(), 0, true, true);
    EXPECT_TRUE(shown.damaged());
    runTimersUpTo(50);
    EXPECT_EQ(readAgain, 1);
    shown.read(false, QString(), 0, true, false);
    EXPECT_FALSE(shown.damaged());
    shown.clear();
    runTimersUpTo(50);
    EXPECT_EQ(readAgain, 1);

    // A change that came while the notes could not be read is followed once they can be, once; one
    // that came while the note itself could not be read is not (the note is read anew instead).
    shown.read(true, QStringLiteral("<p>a</p>"), 0, false, false);
    shown.changeUnread();
    runTimersUpTo(50);
    EXPECT_EQ(readAgain, 2);
    EXPECT_TRUE(shown.takeChangeUnread());
    EXPECT_FALSE(shown.takeChangeUnread());
    shown.read(false, QString(), 0, true, false);
    shown.changeUnread();
    EXPECT_FALSE(shown.takeChangeUnread());
    runTimersUpTo(50);
    shown.read(false, QString(), 0, true, true);
    readAgain = 0;
    shown.changeUnread();
    runTimersUpTo(50);
    EXPECT_EQ(readAgain, 0);

    // The autosave: scheduled once, from the first change; a new note owes none.
    shown.scheduleAutosave();
    EXPECT_TRUE(shown.autosavePending());
    runTimersUpTo(50);
    EXPECT_EQ(autosaves, 1);
    shown.setOwedJournalRemoval(QStringLiteral("Old title"));
    shown.scheduleAutosave();
    shown.clear();
    EXPECT_FALSE(shown.autosavePending());
    EXPECT_TRUE(shown.owedJournalRemoval().isEmpty());
    runTimersUpTo(50);
    EXPECT_EQ(autosaves, 1);
}

TEST(NoteShown, ANewEditorPageIsMadeFromWhatThePageBeforeHeldOnlyWhenThatIsTheShownText)
{
    application();
    NoteShown shown(
        1000, 1000, [] {}, [] {});
    const std::vector<QString> texts {QString(), QStringLiteral(""), QStringLiteral("a"), QStringLiteral("b")};
    for (const QString& base : texts)
        for (const QString& held : texts)
            for (const QString& shownStored : texts) {
                shown.setBase(base);
                // Plainly: the held text only when it differs from the base and is what is shown.
                const QString expected = (held != base && held == shownStored) ? held : base;
                EXPECT_EQ(shown.baseOfNewPage(held, shownStored), expected)
                    << base.toStdString() << "|" << held.toStdString() << "|" << shownStored.toStdString();
            }
}

TEST(NoteLateWords, EachPageIsOfferedOnceWithItsNewestPushInTheOrderThePagesFirstPushed)
{
    std::mt19937 random(116);
    for (int round = 0; round < 200; ++round) {
        NoteLateWords<int> words;
        // The plain answer: the pages in order of their first push, each with its newest text.
        std::vector<quint64> order;
        std::map<quint64, std::pair<int, QString>> newest;
        const int pushes = int(random() % 12);
        for (int i = 0; i < pushes; ++i) {
            const quint64 serial = 1 + random() % 4;
            const int location = int(serial) * 10;
            const QString text = QString::number(i);
            const bool first = newest.find(serial) == newest.end();
            if (first)
                order.push_back(serial);
            newest[serial] = {location, text};
            EXPECT_EQ(words.pushed(serial, location, text), first);
            // Taking one now and then, as the pane offers them while pushes still come.
            if (random() % 5 == 0 && !words.isEmpty()) {
                ASSERT_FALSE(order.empty());
                EXPECT_EQ(words.nextSerial(), order.front());
                const auto taken = words.takeNext();
                EXPECT_EQ(taken.serial, order.front());
                EXPECT_EQ(taken.location, newest[order.front()].first);
                EXPECT_EQ(taken.text, newest[order.front()].second);
                newest.erase(order.front());
                order.erase(order.begin());
            }
        }
        for (const quint64 serial : order) {
            ASSERT_FALSE(words.isEmpty());
            const auto taken = words.takeNext();
            EXPECT_EQ(taken.serial, serial);
            EXPECT_EQ(taken.text, newest[serial].second);
        }
        EXPECT_TRUE(words.isEmpty());
    }
}
