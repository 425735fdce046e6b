#include "studypane/notes/NoteMerge.h"

#include <algorithm>

namespace {

bool endsWord(QChar c)
{
    return c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>');
}

// A place in `base` that lies between words: its start or end, or beside a character that ends one.
bool betweenWords(const QString& base, qsizetype at)
{
    return at <= 0 || at >= base.size() || endsWord(base[at - 1]) || endsWord(base[at]);
}

// One writer's change to the common text: the run [start, end) of it became `text`.
struct Change {
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;
};

Change changeFrom(const QString& base, const QString& other)
{
    const qsizetype most = std::min(base.size(), other.size());
    // Whole words: the change starts and ends between words of the common text.
    qsizetype prefix = 0;
    while (prefix < most && base[prefix] == other[prefix])
        ++prefix;
    while (prefix > 0 && !betweenWords(base, prefix))
        --prefix;
    qsizetype suffix = 0;
    while (suffix < most - prefix && base[base.size() - 1 - suffix] == other[other.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && !betweenWords(base, base.size() - suffix))
        --suffix;
    Change c;
    c.start = prefix;
    c.end = base.size() - suffix;
    c.text = other.mid(prefix, other.size() - suffix - prefix);
    return c;
}

}  // namespace

QString NoteMerge::merge(const QString& base, const QString& mine, const QString& theirs)
{
    if (theirs == base || mine == theirs)
        return mine;
    if (mine == base)
        return theirs;
    const Change m = changeFrom(base, mine);
    const Change t = changeFrom(base, theirs);
    const bool apart = m.end < t.start || t.end < m.start ||
        // Beside each other, one of them (or both) an insertion: both stand, in order.
        (m.end == t.start && (m.start < m.end || t.start < t.end || m.start == t.start)) ||
        (t.end == m.start && (m.start < m.end || t.start < t.end));
    if (apart) {
        // The stored change first where both insert at one place.
        const bool theirsFirst = t.start < m.start || (t.start == m.start && t.end <= m.end);
        const Change& first = theirsFirst ? t : m;
        const Change& second = theirsFirst ? m : t;
        const QString between = base.mid(first.end, second.start - first.end);
        // Two insertions at one place stay two words.
        const bool join = between.isEmpty() && !first.text.isEmpty() && !second.text.isEmpty() &&
            !endsWord(first.text.back()) && !endsWord(second.text.front());
        return base.left(first.start) + first.text + (join ? QStringLiteral(" ") : QString()) + between + second.text +
            base.mid(second.end);
    }
    // The same words changed by both: both versions of the run they share, the stored one first.
    const qsizetype start = std::min(m.start, t.start);
    const qsizetype end = std::max(m.end, t.end);
    const auto version = [&](const Change& c) {
        return base.mid(start, c.start - start) + c.text + base.mid(c.end, end - c.end);
    };
    const QString stored = version(t);
    const QString typed = version(m);
    return base.left(start) + stored + (stored.isEmpty() || typed.isEmpty() ? QString() : QStringLiteral(" ")) + typed +
        base.mid(end);
}
