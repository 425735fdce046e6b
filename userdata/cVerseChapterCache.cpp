#include "userdata/cVerseChapterCache.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "engine/foundation/cLIntArray.h"
#include "engine/references/cBibleRef.h"

namespace {

// This thread's batch: how deep, whether a lookup in it has read the file's data version, and
// whether one found the database held by another program (the batch's other lookups for a page then
// answer from memory without asking again).
thread_local int tBatchDepth = 0;
thread_local bool tBatchLookedAtFile = false;
thread_local bool tBatchUnanswered = false;
thread_local cSQLiteChangeMark tBatchKnown;

}  // namespace

bool cVerseChapterCache::visitKeyRanges(
    const cBibleRef& reference, const std::function<bool(std::uint32_t first, std::uint32_t last)>& visit)
{
    const auto key = static_cast<std::uint32_t>(reference.startKey());
    if (key != 0 && visit(key, key))
        return true;
    cLIntArray starts;
    cLIntArray ends;
    reference.collectEquivalentKeys(starts, ends);  // the first entry is the reference's own key
    for (std::int32_t i = 1; i < starts.count(); ++i) {
        const auto first = static_cast<std::uint32_t>(starts.at(i));
        const auto last = static_cast<std::uint32_t>(ends.at(i));
        if (first <= last && visit(first, last))
            return true;
    }
    return false;
}

void cVerseChapterCache::beginBatch()
{
    if (tBatchDepth++ == 0) {
        tBatchLookedAtFile = false;
        tBatchUnanswered = false;
    }
}

void cVerseChapterCache::endBatch()
{
    if (tBatchDepth > 0)
        --tBatchDepth;
}

bool cVerseChapterCache::begin(Lookup& lookup, bool forPage)
{
    lookup.fromMemory = false;
    lookup.forPage = forPage;
    if (forPage && tBatchDepth > 0 && tBatchUnanswered)
        return answerFromMemory(lookup, tBatchKnown);
    const bool lookAtFile = tBatchDepth == 0 || !tBatchLookedAtFile;
    // The mark is taken without the cache's lock: it is a statement, which may wait.
    bool unanswered = false;
    const bool marked = cSQLiteDbBase::changeMark(lookup.mark, lookAtFile, &unanswered);
    if (!marked && unanswered) {
        if (tBatchDepth > 0) {
            tBatchUnanswered = true;
            tBatchKnown = lookup.mark;
        }
        return forPage && answerFromMemory(lookup, lookup.mark);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    const cUserDataLockHeld held("the verse chapter cache");
    if (!marked) {
        // Inside a transaction, or closed: the owner answers from the tables; what is kept is read
        // again before it answers for the tables.
        outdateHeld();
        return false;
    }
    if (tBatchDepth > 0)
        tBatchLookedAtFile = true;
    if (!m_marked || !(lookup.mark == m_mark)) {
        if (m_marked && lookup.mark.opening == m_mark.opening)
            outdateHeld();
        else
            clearHeld();  // read from another file: nothing kept stands
        m_mark = lookup.mark;
        m_marked = true;
    }
    return true;
}

void cVerseChapterCache::outdateHeld()
{
    for (Entry& entry : m_entries)
        entry.current = false;
}

void cVerseChapterCache::forgetChapter(std::uint32_t chapterKey)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                        [chapterKey](const Entry& entry) { return entry.chapterKey == chapterKey; }),
        m_entries.end());
}

bool cVerseChapterCache::answerFromMemory(Lookup& lookup, const cSQLiteChangeMark known)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Another program's commits meanwhile are seen once the database answers.
    if (!m_marked || m_entries.empty() || known.opening != m_mark.opening)
        return false;
    lookup.mark = m_mark;
    lookup.fromMemory = true;
    return true;
}

void cVerseChapterCache::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    clearHeld();
}

void cVerseChapterCache::clearHeld()
{
    m_entries.clear();
    m_marked = false;
}

std::size_t cVerseChapterCache::keptChapters() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}

namespace {

bool firstPresent(const cVerseChapterCache::Chapter& verses, std::uint32_t from, std::uint32_t to, std::uint32_t& verse,
    std::uint32_t& value)
{
    for (std::uint32_t v = from; v <= to; ++v) {
        if (verses.present.test(v)) {
            verse = v;
            value = verses.values[v];
            return true;
        }
    }
    return false;
}

}  // namespace

bool cVerseChapterCache::firstInChapter(const Lookup& lookup, std::uint32_t chapterKey, std::uint32_t from,
    std::uint32_t to, const Loader& load, std::uint32_t& verse, std::uint32_t& value, bool& failed)
{
    // The chapter as last read, for a page whose read of it fails.
    std::unique_ptr<Chapter> lastWord;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_marked && lookup.mark == m_mark) {
            for (Entry& entry : m_entries) {
                if (entry.chapterKey != chapterKey)
                    continue;
                if (entry.current || lookup.fromMemory) {
                    entry.used = ++m_tick;
                    return firstPresent(entry.chapter, from, to, verse, value);
                }
                if (lookup.forPage)
                    lastWord = std::make_unique<Chapter>(entry.chapter);
                break;
            }
        }
    }
    if (lookup.fromMemory) {
        failed = true;
        return false;
    }
    // The chapter is read without the cache's lock.
    auto read = std::make_unique<Chapter>();
    if (!load(chapterKey, *read)) {
        if (lastWord != nullptr)
            return firstPresent(*lastWord, from, to, verse, value);
        failed = true;
        return false;
    }
    const bool found = firstPresent(*read, from, to, verse, value);
    std::lock_guard<std::mutex> guard(m_lock);
    const cUserDataLockHeld held("the verse chapter cache");
    // Read under the lookup's mark: kept only while that is still the cache's, and once.
    if (!m_marked || !(lookup.mark == m_mark))
        return found;
    for (Entry& entry : m_entries) {
        if (entry.chapterKey == chapterKey) {
            if (!entry.current) {
                entry.chapter = *read;
                entry.current = true;
                entry.used = ++m_tick;
            }
            return found;
        }
    }
    if (m_entries.size() < kChapters) {
        if (m_entries.capacity() == 0)
            m_entries.reserve(kChapters);
        m_entries.emplace_back();
    } else {
        Entry* oldest = &m_entries.front();
        for (Entry& entry : m_entries) {
            if (entry.used < oldest->used)
                oldest = &entry;
        }
        std::swap(*oldest, m_entries.back());
    }
    Entry& entry = m_entries.back();
    entry.chapterKey = chapterKey;
    entry.used = ++m_tick;
    entry.current = true;
    entry.chapter = *read;
    return found;
}

bool cVerseChapterCache::firstInRange(const Lookup& lookup, std::uint32_t first, std::uint32_t last, const Loader& load,
    std::uint32_t& key, std::uint32_t& value, bool& failed)
{
    failed = false;
    if (last < first)
        return false;
    const std::uint64_t firstChapter = first >> 8;
    const std::uint64_t lastChapter = last >> 8;
    if (lastChapter - firstChapter >= kChaptersPerRange) {
        failed = true;  // the owner's own range query answers
        return false;
    }
    for (std::uint64_t c = firstChapter; c <= lastChapter; ++c) {
        const std::uint32_t from = c == firstChapter ? (first & 0xFF) : 0;
        const std::uint32_t to = c == lastChapter ? (last & 0xFF) : 255;
        std::uint32_t verse = 0;
        if (firstInChapter(lookup, static_cast<std::uint32_t>(c & 0xFFFF), from, to, load, verse, value, failed)) {
            key = static_cast<std::uint32_t>(c << 8) | verse;
            return true;
        }
        if (failed)
            return false;
    }
    return false;
}
