// The walks over a reader's highlights, bookmarks, Bible notes and book notes: the one-statement reads answer the
// rows of the step-by-step walks, in their order, and every statement either walk runs is served by
// the table or an index without a sort of its own (so that ten years of data cost no more per row
// than a fresh profile).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/foundation/cLIntArray.h"
#include "tests/userdata/UserDataTestSupport.h"
#include "userdata/cBibleNoteStg.h"
#include "userdata/cBookNoteStg.h"
#include "userdata/cBookmarkStg.h"
#include "userdata/cVerseHighlightStg.h"

namespace {

using namespace qs::userdata::testsupport;

class Walks : public UserDataTest {
protected:
    Walks() : UserDataTest("walks") { }
    void SetUp() override
    {
        UserDataTest::SetUp();
        ASSERT_TRUE(m_highlights.openOrCreate(m_highlights.databasePath(), true));
        ASSERT_TRUE(m_bookmarks.openOrCreate(m_bookmarks.databasePath(), true));
        ASSERT_TRUE(m_notes.openOrCreate(m_notes.databasePath(), true));
        ASSERT_TRUE(m_bookNotes.openOrCreate(m_bookNotes.databasePath(), true));
        openRaw(true);
    }
    void TearDown() override
    {
        cSQLiteDbBase::setLockFaultForTests({});
        m_bookNotes.close();
        m_notes.close();
        m_bookmarks.close();
        m_highlights.close();
        UserDataTest::TearDown();
    }

    // Rows as a reader's years leave them: several colours, tombstones, rows of one verse in several
    // categories, rows whose recids do not follow their places.
    void fill(unsigned seed)
    {
        std::mt19937 random(seed);
        auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        ASSERT_TRUE(run("BEGIN"));
        for (int i = 0; i < 900; ++i) {
            const int bcv = (1 + pick(3)) << 16 | (1 + pick(4)) << 8 | (1 + pick(9));
            ASSERT_TRUE(m_raw.exec("INSERT INTO VerseHighlights (timestamp, bcv, forecolor, backcolor, serverid, "
                                   "deleted) VALUES ('2020-01-01 00:00:00', ?, 0, ?, ?, ?)",
                {bcv, 80 + pick(4), pick(3), pick(4) == 0 ? 1 : 0}));
            ASSERT_TRUE(m_raw.exec("INSERT INTO BibleBookmarks (timestamp, book, chapter, verse, catid, serverid, "
                                   "deleted) VALUES ('2020-01-01 00:00:00', ?, ?, ?, ?, 0, ?)",
                {pick(3), 1 + pick(3), 1 + pick(4), pick(4), pick(5) == 0 ? 1 : 0}));
            ASSERT_TRUE(m_raw.exec("INSERT INTO BookBookmarks (timestamp, pubid, bookid, edition, section, catid, "
                                   "serverid, deleted) VALUES ('2020-01-01 00:00:00', ?, ?, ?, ?, ?, 0, ?)",
                {1 + pick(2), 1 + pick(2), 1 + pick(2), pick(6), pick(3), pick(5) == 0 ? 1 : 0}));
            ASSERT_TRUE(m_raw.exec("INSERT INTO BibleNotes (timestamp, booknum, chapter, verse, note, serverid, "
                                   "deleted) VALUES ('2020-01-01 00:00:00', ?, ?, ?, 'x', 0, ?)",
                {1 + pick(5), 1 + pick(9), 1 + pick(9), pick(4) == 0 ? 1 : 0}));
            ASSERT_TRUE(m_raw.exec("INSERT INTO BookNotes (timestamp, pubid, bookid, edition, section, formname, "
                                   "fieldname, note, serverid, deleted) VALUES ('2020-01-01 00:00:00', ?, ?, 1, ?, ?, "
                                   "'Note', 'x', 0, ?)",
                {1 + pick(2), 1 + pick(2), pick(9), ("Entry " + std::to_string(pick(50))).c_str(),
                    pick(4) == 0 ? 1 : 0}));
        }
        ASSERT_TRUE(run("COMMIT"));
    }

    // A plain second answer: the raw rows, filtered and ordered here.
    std::vector<std::vector<std::int64_t>> rawRows(const char* sql)
    {
        std::vector<std::vector<std::int64_t>> out;
        for (const cSQLRow& row : query(sql)) {
            out.emplace_back();
            for (const cLString8& cell : row)
                out.back().push_back(cell.toInt64());
        }
        return out;
    }

    // Every statement the call runs, through the shared connection's statement hook.
    std::vector<std::string> statementsOf(const std::function<void()>& call)
    {
        auto seen = std::make_shared<std::vector<std::string>>();
        cSQLiteDbBase::setLockFaultForTests([seen](const char* sql) {
            seen->emplace_back(sql);
            return false;
        });
        call();
        cSQLiteDbBase::setLockFaultForTests({});
        return *seen;
    }

    std::string planOf(const std::string& sql)
    {
        std::string plan;
        for (const cSQLRow& row : query(("EXPLAIN QUERY PLAN " + sql).c_str()))
            plan += text(row.back()) + "\n";
        return plan;
    }

    cVerseHighlightStg m_highlights;
    cBookmarkStg m_bookmarks;
    cBibleNoteStg m_notes;
    cBookNoteStg m_bookNotes;
};

TEST_F(Walks, TheOneStatementReadsAnswerTheRowsOfTheStepByStepWalksInTheirOrder)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        ASSERT_TRUE(run("DELETE FROM VerseHighlights; DELETE FROM BibleBookmarks; DELETE FROM BookBookmarks; "
                        "DELETE FROM BibleNotes; DELETE FROM BookNotes"));
        fill(seed);

        // Highlights: live rows by recid, any colour or some.
        cLIntArray someColours;
        someColours.add(81);
        someColours.add(83);
        for (const cLIntArray* colours : std::vector<const cLIntArray*> {nullptr, &someColours}) {
            std::vector<std::int64_t> expected;
            for (const auto& row : rawRows("SELECT recid, backcolor, deleted FROM VerseHighlights ORDER BY recid")) {
                if (row[2] == 0 && (colours == nullptr || row[1] == 81 || row[1] == 83))
                    expected.push_back(row[0]);
            }
            std::vector<std::int64_t> stepped;
            cVerseHighlightRecord record;
            for (bool more = m_highlights.firstHighlightOfColors(record, colours); more;
                 more = m_highlights.nextHighlightOfColors(record, colours))
                stepped.push_back(record.recid);
            std::vector<cVerseHighlightRecord> all;
            ASSERT_TRUE(m_highlights.liveHighlightsOfColors(colours, all));
            std::vector<std::int64_t> read;
            for (const cVerseHighlightRecord& r : all)
                read.push_back(r.recid);
            EXPECT_EQ(stepped, expected) << "seed " << seed;
            EXPECT_EQ(read, expected) << "seed " << seed;
        }

        // Bible bookmarks: live rows in place order, then category, then recid; all categories or one.
        for (int catid : {-1, 2}) {
            std::vector<std::vector<std::int64_t>> rows =
                rawRows("SELECT book, chapter, verse, catid, recid, deleted FROM BibleBookmarks WHERE book > 0");
            std::sort(rows.begin(), rows.end());
            std::vector<std::int64_t> expected;
            for (const auto& row : rows) {
                if (row[5] == 0 && (catid < 0 || row[3] == catid))
                    expected.push_back(row[4]);
            }
            cBookmarkSearch search;
            search.hasCatid = catid >= 0;
            search.catid = static_cast<std::uint16_t>(std::max(catid, 0));
            std::vector<std::int64_t> stepped;
            cBookmark bookmark;
            for (bool more = m_bookmarks.findFirstBibleBookmark(search, bookmark); more;
                 more = m_bookmarks.findNextBookmark(search, bookmark))
                stepped.push_back(bookmark.recid);
            std::vector<cBookmark> all;
            ASSERT_TRUE(m_bookmarks.bookmarksInOrder(search, all));
            std::vector<std::int64_t> read;
            for (const cBookmark& b : all)
                read.push_back(b.recid);
            EXPECT_EQ(stepped, expected) << "seed " << seed << " catid " << catid;
            EXPECT_EQ(read, expected) << "seed " << seed << " catid " << catid;
        }

        // Book bookmarks of one book (any edition): section, category, recid.
        {
            std::vector<std::vector<std::int64_t>> rows =
                rawRows("SELECT section, catid, recid, deleted FROM BookBookmarks WHERE pubid = 1 AND bookid = 2");
            std::sort(rows.begin(), rows.end());
            std::vector<std::int64_t> expected;
            for (const auto& row : rows) {
                if (row[3] == 0)
                    expected.push_back(row[2]);
            }
            cBookmarkSearch search;
            search.hasBook = true;
            search.pubid = 1;
            search.bookid = 2;
            std::vector<std::int64_t> stepped;
            cBookmark bookmark;
            for (bool more = m_bookmarks.findFirstBookBookmark(search, bookmark); more;
                 more = m_bookmarks.findNextBookmark(search, bookmark))
                stepped.push_back(bookmark.recid);
            std::vector<cBookmark> all;
            ASSERT_TRUE(m_bookmarks.bookmarksInOrder(search, all));
            std::vector<std::int64_t> read;
            for (const cBookmark& b : all)
                read.push_back(b.recid);
            EXPECT_EQ(stepped, expected) << "seed " << seed;
            EXPECT_EQ(read, expected) << "seed " << seed;
        }

        // Book notes of one book: live rows by recid.
        {
            std::vector<std::int64_t> expected;
            for (const auto& row :
                rawRows("SELECT recid FROM BookNotes WHERE deleted = 0 AND pubid = 2 AND bookid = 1 ORDER BY recid"))
                expected.push_back(row[0]);
            std::vector<std::int64_t> stepped;
            cBookNote note;
            note.pubid = 2;
            note.bookid = 1;
            note.edition = 1;
            for (bool more = m_bookNotes.firstBookNote(note, false); more; more = m_bookNotes.nextBookNote(note, false))
                stepped.push_back(note.recid);
            EXPECT_EQ(stepped, expected) << "seed " << seed;
        }

        // Bible notes: live rows by recid, both ways, and their verses read at once.
        {
            std::vector<std::int64_t> expected;
            std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>> places;
            for (const auto& row :
                rawRows("SELECT recid, booknum, chapter, verse FROM BibleNotes WHERE deleted = 0 ORDER BY recid")) {
                expected.push_back(row[0]);
                places.emplace_back(row[0], row[1], row[2], row[3]);
            }
            std::vector<std::int64_t> forward, backward;
            cBibleNote note;
            for (bool more = m_notes.firstBibleNote(note, false); more; more = m_notes.nextBibleNote(note, false))
                forward.push_back(note.recid);
            for (bool more = m_notes.lastBibleNote(note, false); more; more = m_notes.previousBibleNote(note, false))
                backward.insert(backward.begin(), note.recid);
            std::vector<cBibleNote> verses;
            ASSERT_TRUE(m_notes.liveBibleNoteVerses(verses));
            std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>> read;
            for (const cBibleNote& n : verses)
                read.emplace_back(n.recid, n.booknum, n.chapter, n.verse);
            EXPECT_EQ(forward, expected) << "seed " << seed;
            EXPECT_EQ(backward, expected) << "seed " << seed;
            EXPECT_EQ(read, places) << "seed " << seed;
        }
    }
}

// Every statement of the walks, as SQLite plans it over the stores' own indexes: none sorts its rows
// in a temporary b-tree, and every step of a step-by-step walk starts where the last one ended (a
// range on the rowid or the index), instead of reading from the start again.
TEST_F(Walks, EveryWalkIsServedByTheTableOrAnIndexWithoutASortOfItsOwn)
{
    fill(7);
    // No ANALYZE: a reader's database has no planner figures, and SQLite plans by the indexes alone.
    cLIntArray colours;
    colours.add(82);
    struct Walk {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Walk> walks = {
        {"highlights, one statement",
            [&] {
                std::vector<cVerseHighlightRecord> all;
                m_highlights.liveHighlightsOfColors(nullptr, all);
                m_highlights.liveHighlightsOfColors(&colours, all);
            }},
        {"highlights, step by step",
            [&] {
                cVerseHighlightRecord record;
                for (int i = 0; i < 3 &&
                     (i == 0 ? m_highlights.firstHighlightOfColors(record, &colours)
                             : m_highlights.nextHighlightOfColors(record, &colours));
                     ++i) { }
            }},
        {"Bible bookmarks, one statement",
            [&] {
                std::vector<cBookmark> all;
                cBookmarkSearch search;
                search.state = cBookmarkSearch::kBibleSearch;
                m_bookmarks.bookmarksInOrder(search, all);
                search.hasCatid = true;
                search.catid = 1;
                m_bookmarks.bookmarksInOrder(search, all);
            }},
        {"Bible bookmarks, step by step",
            [&] {
                cBookmarkSearch search;
                cBookmark bookmark;
                for (int i = 0; i < 3 &&
                     (i == 0 ? m_bookmarks.findFirstBibleBookmark(search, bookmark)
                             : m_bookmarks.findNextBookmark(search, bookmark));
                     ++i) { }
            }},
        {"book bookmarks, one statement",
            [&] {
                std::vector<cBookmark> all;
                cBookmarkSearch search;
                search.state = cBookmarkSearch::kBookSearch;
                search.hasBook = true;
                search.pubid = 1;
                search.bookid = 1;
                m_bookmarks.bookmarksInOrder(search, all);
            }},
        {"Bible notes, one statement",
            [&] {
                std::vector<cBibleNote> verses;
                m_notes.liveBibleNoteVerses(verses);
            }},
        {"Bible notes, step by step",
            [&] {
                cBibleNote note;
                for (int i = 0;
                     i < 3 && (i == 0 ? m_notes.firstBibleNote(note, false) : m_notes.nextBibleNote(note, false));
                     ++i) { }
                for (int i = 0;
                     i < 3 && (i == 0 ? m_notes.lastBibleNote(note, false) : m_notes.previousBibleNote(note, false));
                     ++i) { }
            }},
        {"book notes, step by step",
            [&] {
                for (const std::uint16_t pubid : {std::uint16_t {0}, std::uint16_t {2}}) {
                    cBookNote note;
                    note.pubid = pubid;
                    note.bookid = pubid;
                    note.edition = pubid != 0 ? 1 : 0;
                    for (int i = 0; i < 3 &&
                         (i == 0 ? m_bookNotes.firstBookNote(note, false) : m_bookNotes.nextBookNote(note, false));
                         ++i) { }
                    for (int i = 0; i < 3 &&
                         (i == 0 ? m_bookNotes.lastBookNote(note, false) : m_bookNotes.previousBookNote(note, false));
                         ++i) { }
                }
            }},
    };
    for (const Walk& walk : walks) {
        const std::vector<std::string> statements = statementsOf(walk.call);
        ASSERT_FALSE(statements.empty()) << walk.name;
        for (const std::string& sql : statements) {
            const std::string plan = planOf(sql);
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << walk.name << "\n" << sql << "\n" << plan;
            // A step from the current row: the plan starts at it.
            const bool step = sql.find("recid > ?") != std::string::npos ||
                sql.find("recid < ?") != std::string::npos || sql.find(") > (") != std::string::npos;
            if (step) {
                EXPECT_NE(plan.find("SEARCH"), std::string::npos) << walk.name << "\n" << sql << "\n" << plan;
                EXPECT_TRUE(plan.find(">") != std::string::npos || plan.find("<") != std::string::npos)
                    << walk.name << "\n"
                    << sql << "\n"
                    << plan;
            }
        }
    }
}

}  // namespace
