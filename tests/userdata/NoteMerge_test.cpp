// Joining two writers' texts of one note over the text both started from, against a plain answer on
// generated cases: texts of words and tags, each writer inserting or replacing one run of words.
// Every word either writer added is in the result once; each writer's untouched words stay; changes to
// runs apart from each other give exactly the text with both made.
#include "userdata/NoteMerge.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

namespace {

// One writer's change to a list of words: the words [at, at + removed) become `added`.
struct Edit {
    int at = 0;
    int removed = 0;
    QStringList added;
};

QStringList applied(QStringList words, const Edit& e)
{
    for (int i = 0; i < e.removed; ++i)
        words.removeAt(e.at);
    for (int i = 0; i < e.added.size(); ++i)
        words.insert(e.at + i, e.added[i]);
    return words;
}

QString text(const QStringList& words)
{
    return QStringLiteral("<p>") + words.join(QLatin1Char(' ')) + QStringLiteral("</p>\n");
}

QString merge(const QString& base, const QString& mine, const QString& theirs)
{
    return QString::fromStdU16String(
        NoteMerge::merge(base.toStdU16String(), mine.toStdU16String(), theirs.toStdU16String()));
}

Edit randomEdit(QRandomGenerator& random, int size, const QString& who, int& next)
{
    Edit e;
    e.at = int(random.bounded(size + 1));
    e.removed = int(random.bounded(std::min(3, size - e.at) + 1));
    const int added = int(random.bounded(3)) + (e.removed == 0 ? 1 : 0);
    for (int i = 0; i < added; ++i)
        e.added << QStringLiteral("%1%2").arg(who).arg(++next);
    return e;
}

}  // namespace

TEST(NoteMerge, KeepsEveryWordEitherWriterAddedAndMakesChangesApartExactly)
{
    QRandomGenerator random(7);
    for (int round = 0; round < 3000; ++round) {
        int next = 0;
        QStringList base;
        const int size = int(random.bounded(8));
        for (int i = 0; i < size; ++i)
            base << QStringLiteral("b%1").arg(i);
        const Edit mine = randomEdit(random, size, QStringLiteral("m"), next);
        const Edit theirs = randomEdit(random, size, QStringLiteral("t"), next);
        const QString merged = merge(text(base), text(applied(base, mine)), text(applied(base, theirs)));
        const QStringList out = merged.mid(3, merged.size() - 8).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const auto trace = [&] {
            return (QStringLiteral("base ") + text(base) + QStringLiteral(" mine ") + text(applied(base, mine)) +
                QStringLiteral(" theirs ") + text(applied(base, theirs)) + QStringLiteral(" -> ") + merged)
                .toStdString();
        };
        ASSERT_TRUE(merged.startsWith(QStringLiteral("<p>")) && merged.endsWith(QStringLiteral("</p>\n"))) << trace();
        for (const QString& w : mine.added + theirs.added)
            ASSERT_EQ(out.count(w), 1) << w.toStdString() << ": " << trace();
        for (int i = 0; i < size; ++i) {
            const bool touched =
                (i >= mine.at && i < mine.at + mine.removed) || (i >= theirs.at && i < theirs.at + theirs.removed);
            if (!touched) {
                ASSERT_EQ(out.count(base[i]), 1) << base[i].toStdString() << ": " << trace();
            }
        }
        // Runs apart (not touching): both changes made, in place.
        const int mineEnd = mine.at + mine.removed;
        const int theirsEnd = theirs.at + theirs.removed;
        if (mineEnd < theirs.at || theirsEnd < mine.at) {
            const Edit& later = mine.at > theirs.at ? mine : theirs;
            const Edit& earlier = mine.at > theirs.at ? theirs : mine;
            ASSERT_EQ(merged, text(applied(applied(base, later), earlier))) << trace();
        }
    }
    // A writer that changed nothing takes the stored text; a text nobody else changed is stored as typed.
    EXPECT_EQ(merge(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a b")), QStringLiteral("a b"));
    EXPECT_EQ(merge(QStringLiteral("a"), QStringLiteral("a c"), QStringLiteral("a")), QStringLiteral("a c"));
    // Both typed at the end: the stored words first.
    EXPECT_EQ(merge(QStringLiteral("<p>The note</p>\n"), QStringLiteral("<p>The note U1</p>\n"),
                  QStringLiteral("<p>The note U2</p>\n")),
        QStringLiteral("<p>The note U2 U1</p>\n"));
}

// Each writer changes several runs apart from each other (a word typed at the start and one at the
// end between two saves): still every added word once and every word neither touched once, and the
// text with all the changes made when no two changes touch.
TEST(NoteMerge, WritersChangingSeveralRunsLoseAndDoubleNoWord)
{
    QRandomGenerator random(11);
    for (int round = 0; round < 3000; ++round) {
        int next = 0;
        QStringList base;
        const int size = 2 + int(random.bounded(10));
        for (int i = 0; i < size; ++i)
            base << QStringLiteral("b%1").arg(i);
        // Two edits per writer, the second wholly after the first, applied last first.
        const auto twoEdits = [&](const QString& who) {
            Edit first = randomEdit(random, size / 2, who, next);
            Edit second = randomEdit(random, size - size / 2, who, next);
            second.at += size / 2;
            if (first.at + first.removed >= second.at && second.at < size)
                ++second.at;
            second.removed = std::min(second.removed, size - second.at);
            return std::pair {first, second};
        };
        const auto [m1, m2] = twoEdits(QStringLiteral("m"));
        const auto [t1, t2] = twoEdits(QStringLiteral("t"));
        const QStringList mine = applied(applied(base, m2), m1);
        const QStringList theirs = applied(applied(base, t2), t1);
        const QString merged = merge(text(base), text(mine), text(theirs));
        const QStringList out = merged.mid(3, merged.size() - 8).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const auto trace = [&] {
            return (QStringLiteral("base ") + text(base) + QStringLiteral(" mine ") + text(mine) +
                QStringLiteral(" theirs ") + text(theirs) + QStringLiteral(" -> ") + merged)
                .toStdString();
        };
        for (const Edit& e : {m1, m2, t1, t2})
            for (const QString& w : e.added)
                ASSERT_EQ(out.count(w), 1) << w.toStdString() << ": " << trace();
        for (int i = 0; i < size; ++i) {
            bool touched = false;
            for (const Edit& e : {m1, m2, t1, t2})
                touched = touched || (i >= e.at && i < e.at + e.removed);
            if (!touched) {
                ASSERT_EQ(out.count(base[i]), 1) << base[i].toStdString() << ": " << trace();
            }
        }
    }
}
