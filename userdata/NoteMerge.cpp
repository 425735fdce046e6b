#include "userdata/NoteMerge.h"

#include <QChar>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool endsWord(char16_t c)
{
    return QChar::isSpace(c) || c == u'<' || c == u'>';
}

// A place in `base` that lies between words: its start or end, or beside a character that ends one.
bool betweenWords(const std::u16string& base, std::size_t at)
{
    return at == 0 || at >= base.size() || endsWord(base[at - 1]) || endsWord(base[at]);
}

// One writer's change to the common text: the run [start, end) of it became `text`.
struct Change {
    std::size_t start = 0;
    std::size_t end = 0;
    std::u16string text;
};

Change changeFrom(const std::u16string& base, const std::u16string& other)
{
    const std::size_t most = std::min(base.size(), other.size());
    // Whole words: the change starts and ends between words of the common text.
    std::size_t prefix = 0;
    while (prefix < most && base[prefix] == other[prefix])
        ++prefix;
    while (prefix > 0 && !betweenWords(base, prefix))
        --prefix;
    std::size_t suffix = 0;
    while (suffix < most - prefix && base[base.size() - 1 - suffix] == other[other.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && !betweenWords(base, base.size() - suffix))
        --suffix;
    Change c;
    c.start = prefix;
    c.end = base.size() - suffix;
    c.text = other.substr(prefix, other.size() - suffix - prefix);
    return c;
}

std::u16string singleRunMerge(const std::u16string& base, const std::u16string& mine, const std::u16string& theirs)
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
        const std::u16string between = base.substr(first.end, second.start - first.end);
        // Two insertions at one place stay two words.
        const bool join = between.empty() && !first.text.empty() && !second.text.empty() &&
            !endsWord(first.text.back()) && !endsWord(second.text.front());
        return base.substr(0, first.start) + first.text + (join ? u" " : u"") + between + second.text +
            base.substr(second.end);
    }
    // The same words changed by both: both versions of the run they share, the stored one first.
    const std::size_t start = std::min(m.start, t.start);
    const std::size_t end = std::max(m.end, t.end);
    const auto version = [&](const Change& c) {
        return base.substr(start, c.start - start) + c.text + base.substr(c.end, end - c.end);
    };
    const std::u16string stored = version(t);
    const std::u16string typed = version(m);
    return base.substr(0, start) + stored + (stored.empty() || typed.empty() ? u"" : u" ") + typed + base.substr(end);
}

// Words and the characters that end them, each a token of its own.
std::vector<std::u16string_view> tokens(const std::u16string& text)
{
    std::vector<std::u16string_view> out;
    const std::u16string_view all(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!endsWord(all[i]))
            continue;
        if (i > start)
            out.push_back(all.substr(start, i - start));
        out.push_back(all.substr(i, 1));
        start = i + 1;
    }
    if (start < all.size())
        out.push_back(all.substr(start));
    return out;
}

using Tokens = std::vector<std::u16string_view>;
// The largest table of a word-by-word comparison (cells) before the texts are joined as one run each.
constexpr std::size_t kMostCells = 4'000'000;
// A word's weight in the comparison; a blank or bracket weighs 1. The middles compared have at most
// kMostCells cells, so fewer than 4,000,000 tokens a side, and their heaviest subsequence fits 32 bits.
constexpr std::uint32_t kWordWeight = 1024;

// For each token of `base`, the index of the token of `other` it stays as (a longest common
// subsequence), or -1 when it changed. False when the differing middles are too long to compare.
bool matchTokens(const Tokens& base, const Tokens& other, std::vector<std::ptrdiff_t>& match)
{
    match.assign(base.size(), -1);
    std::size_t head = 0;
    while (head < base.size() && head < other.size() && base[head] == other[head]) {
        match[head] = std::ptrdiff_t(head);
        ++head;
    }
    std::size_t tail = 0;
    while (tail < base.size() - head && tail < other.size() - head &&
        base[base.size() - 1 - tail] == other[other.size() - 1 - tail]) {
        match[base.size() - 1 - tail] = std::ptrdiff_t(other.size() - 1 - tail);
        ++tail;
    }
    const std::size_t n = base.size() - head - tail;
    const std::size_t m = other.size() - head - tail;
    if (n == 0 || m == 0)
        return true;
    if ((n + 1) * (m + 1) > kMostCells)
        return false;
    // lengths[i][j]: the heaviest common subsequence of the middles from i and j on, a word weighing
    // more than any number of blanks and brackets (so that blanks never keep a word from its match).
    std::vector<std::uint32_t> lengths((n + 1) * (m + 1), 0);
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    const auto weight = [](std::u16string_view t) { return t.size() == 1 && endsWord(t[0]) ? 1U : kWordWeight; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            lengths[at(i, j)] = base[head + i] == other[head + j]
                ? lengths[at(i + 1, j + 1)] + weight(base[head + i])
                : std::max(lengths[at(i + 1, j)], lengths[at(i, j + 1)]);
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (base[head + i] == other[head + j]) {
            match[head + i] = std::ptrdiff_t(head + j);
            ++i;
            ++j;
        } else if (lengths[at(i + 1, j)] >= lengths[at(i, j + 1)]) {
            ++i;
        } else {
            ++j;
        }
    }
    return true;
}

std::u16string joined(const Tokens& t, std::size_t from, std::size_t to)
{
    std::u16string out;
    for (std::size_t i = from; i < to; ++i)
        out += t[i];
    return out;
}

// Appends a piece, a blank before it where it would run into the last word.
void appendApart(std::u16string& out, std::u16string_view piece)
{
    if (!out.empty() && !piece.empty() && !endsWord(out.back()) && !endsWord(piece.front()))
        out += u' ';
    out += piece;
}

// The words of `typed` that are not words of `was` it kept, in order.
std::u16string addedWords(const std::u16string& was, const std::u16string& typed)
{
    const Tokens w = tokens(was);
    const Tokens t = tokens(typed);
    std::vector<std::ptrdiff_t> kept;
    if (!matchTokens(w, t, kept))
        return typed;
    std::vector<bool> old(t.size(), false);
    for (std::ptrdiff_t at : kept)
        if (at >= 0)
            old[std::size_t(at)] = true;
    std::u16string out;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (!old[i])
            appendApart(out, t[i]);
    return out;
}

}  // namespace

std::u16string NoteMerge::merge(const std::u16string& base, const std::u16string& mine, const std::u16string& theirs)
{
    if (theirs == base || mine == theirs)
        return mine;
    if (mine == base)
        return theirs;
    const Tokens b = tokens(base);
    const Tokens m = tokens(mine);
    const Tokens t = tokens(theirs);
    std::vector<std::ptrdiff_t> toMine;
    std::vector<std::ptrdiff_t> toTheirs;
    if (!matchTokens(b, m, toMine) || !matchTokens(b, t, toTheirs))
        return singleRunMerge(base, mine, theirs);
    std::u16string out;
    std::size_t ib = 0;
    std::size_t im = 0;
    std::size_t it = 0;
    while (ib < b.size() || im < m.size() || it < t.size()) {
        if (ib < b.size() && toMine[ib] == std::ptrdiff_t(im) && toTheirs[ib] == std::ptrdiff_t(it)) {
            appendApart(out, b[ib]);  // a word both kept where it was
            ++ib;
            ++im;
            ++it;
            continue;
        }
        // The next word both kept ends the run the writers changed.
        std::size_t jb = ib;
        while (jb < b.size() && (toMine[jb] < 0 || toTheirs[jb] < 0))
            ++jb;
        const std::size_t jm = jb < b.size() ? std::size_t(toMine[jb]) : m.size();
        const std::size_t jt = jb < b.size() ? std::size_t(toTheirs[jb]) : t.size();
        const std::u16string was = joined(b, ib, jb);
        const std::u16string typed = joined(m, im, jm);
        const std::u16string stored = joined(t, it, jt);
        if (typed == was || typed == stored) {
            appendApart(out, stored);
        } else if (stored == was) {
            appendApart(out, typed);
        } else {
            // Both changed the run: the stored version, then the words the writer added to the run
            // (what it kept of the run the stored text changed is the stored text's to say). Two
            // insertions at one place stay two words; two versions of one run are set a blank apart.
            const std::u16string added = addedWords(was, typed);
            appendApart(out, stored);
            if (!was.empty() && !stored.empty() && !added.empty())
                out += u' ';
            appendApart(out, added);
        }
        ib = jb;
        im = jm;
        it = jt;
    }
    return out;
}
