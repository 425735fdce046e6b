// The running reader beside another program that writes its user-data database: a highlight and a
// note that program adds show on the open page, in place, without a go-to or any use of the window,
// and go again when it removes them; the page keeps its place all along.

#include "render/cHTMLColor.h"
#include "userdata/cSQLiteDbBase.h"

#include "ReaderTestProgram.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using reader_test::evaluate;
using TestSupport::waitFor;

// What "soon" is for a change another program made: the reader notices within about a second; a
// loaded machine gets ample room on top.
constexpr int kSoonMs = 15000;

class OtherProgramsWrites : public reader_test::ReaderWindow {
protected:
    static void SetUpTestSuite() { startProgram("other-programs-writes"); }

    // Runs the statements through a connection of its own, as another program does.
    static ::testing::AssertionResult otherProgram(const QString& sql)
    {
        sqlite3* other = nullptr;
        QByteArray path;
        cSQLiteDbBase::withHandle([&](sqlite3* reader) { path = sqlite3_db_filename(reader, "main"); });
        if (sqlite3_open(path.constData(), &other) != SQLITE_OK) {
            sqlite3_close(other);
            return ::testing::AssertionFailure() << "the database could not be opened beside the reader";
        }
        sqlite3_busy_timeout(other, 5000);
        char* message = nullptr;
        const int rc = sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, &message);
        const std::string said = message != nullptr ? message : "";
        sqlite3_free(message);
        sqlite3_close(other);
        if (rc != SQLITE_OK)
            return ::testing::AssertionFailure() << sql.toStdString() << ": " << said;
        return ::testing::AssertionSuccess();
    }

    static QString verseAnchor(quint32 key)
    {
        return QStringLiteral("_s%1.%2.%3").arg(key >> 16).arg((key >> 8) & 0xFFu).arg(key & 0xFFu);
    }

    // Whether the page shows the verse's words in the class (a highlight's colour).
    static QString verseHasClass(quint32 key, const QString& cls)
    {
        return QStringLiteral("Array.prototype.some.call(document.querySelectorAll('[data-verse-span=\"sel%1\"]'),"
                              "function(e){return e.classList.contains('%2');})")
            .arg(verseAnchor(key), cls);
    }

    // Whether the page shows the link to the verse's note.
    static QString verseHasNoteLink(quint32 key)
    {
        return QStringLiteral("document.querySelector('a[href*=\"note:_%1%2%3000\"]') !== null")
            .arg(key >> 16, 3, 10, QLatin1Char('0'))
            .arg((key >> 8) & 0xFFu, 3, 10, QLatin1Char('0'))
            .arg(key & 0xFFu, 3, 10, QLatin1Char('0'));
    }
};

TEST_F(OtherProgramsWrites, AHighlightAndANoteAnotherProgramWritesComeAndGoOnTheOpenPage)
{
    const AtKjv at = launchAtKjv();
    ASSERT_TRUE(at.kjv) << "the King James pane did not become current";
    BookPageView* page = kjvPage();
    ASSERT_NE(page, nullptr);
    quint32 top = 0;
    ASSERT_TRUE(waitFor([&] { return (top = reader_test::keyAtTopOf(page)) != 0; })) << "the page shows no verse";
    // A verse a little below the top, on screen.
    const quint32 key = top + 2;
    ASSERT_TRUE(TestSupport::waitForScript(
        page->page(), QStringLiteral("!!document.getElementById('%1')").arg(verseAnchor(key)), true));
    const QString colour = QString::fromStdString(highlightStyleClassName(3));
    ASSERT_FALSE(colour.isEmpty());
    ASSERT_EQ(evaluate(page, verseHasClass(key, colour)), QVariant(false));
    ASSERT_EQ(evaluate(page, verseHasNoteLink(key)), QVariant(false));
    // The page stays the document it is: no page is loaded for another program's change.
    ASSERT_EQ(evaluate(page, QStringLiteral("window.qsSameDocument = true")), QVariant(true));

    ASSERT_TRUE(
        otherProgram(QStringLiteral("INSERT INTO VerseHighlights (timestamp, bcv, forecolor, backcolor, "
                                    "serverid, deleted) VALUES ('2026:01:01:00:00:00:000:00', %1, 0, 3, 0, 0);"
                                    "INSERT INTO BibleNotes (timestamp, booknum, chapter, verse, note, serverid, "
                                    "deleted) VALUES ('2026:01:01:00:00:00:000:00', %2, %3, %4, "
                                    "'Written by another program', 0, 0)")
                         .arg(key)
                         .arg(key >> 16)
                         .arg((key >> 8) & 0xFFu)
                         .arg(key & 0xFFu)));
    EXPECT_TRUE(TestSupport::waitForScript(page->page(), verseHasClass(key, colour), true, kSoonMs))
        << "the highlight another program wrote does not show";
    EXPECT_TRUE(TestSupport::waitForScript(page->page(), verseHasNoteLink(key), true, kSoonMs))
        << "the note another program wrote shows no link";
    EXPECT_EQ(evaluate(page, QStringLiteral("window.qsSameDocument === true")), QVariant(true))
        << "the page was loaded again";
    EXPECT_EQ(reader_test::keyAtTopOf(page), top) << "the page moved";

    // Another program removes both, the one row and the other marked deleted (as a sync marks them).
    ASSERT_TRUE(otherProgram(QStringLiteral("DELETE FROM VerseHighlights WHERE bcv = %1;"
                                            "UPDATE BibleNotes SET deleted = 1 WHERE booknum = %2 AND chapter = %3 "
                                            "AND verse = %4")
                                 .arg(key)
                                 .arg(key >> 16)
                                 .arg((key >> 8) & 0xFFu)
                                 .arg(key & 0xFFu)));
    EXPECT_TRUE(TestSupport::waitForScript(page->page(), verseHasClass(key, colour), false, kSoonMs))
        << "the highlight another program removed still shows";
    EXPECT_TRUE(TestSupport::waitForScript(page->page(), verseHasNoteLink(key), false, kSoonMs))
        << "the note another program removed still shows its link";
    EXPECT_EQ(evaluate(page, QStringLiteral("window.qsSameDocument === true")), QVariant(true))
        << "the page was loaded again";
    EXPECT_EQ(reader_test::keyAtTopOf(page), top) << "the page moved";
}

}  // namespace
