#include "userdata/cVerseHighlightDoc.h"

#include <memory>
#include <mutex>

#include "engine/foundation/cLIntArray.h"
#include "engine/references/cBibleRef.h"

namespace {

// Shares of the document not yet given back, under gLifecycle. The lock is never held while a
// statement runs.
std::int32_t gOpenCount = 0;
std::mutex gLifecycle;

// Owns the instance; at exit the last share is given back before the document is destroyed.
struct InstanceHolder {
    std::unique_ptr<cVerseHighlightDoc> doc;
    ~InstanceHolder()
    {
        if (doc)
            doc->closeShared();
    }
};

InstanceHolder& holder()
{
    static InstanceHolder instance;
    return instance;
}

}  // namespace

cVerseHighlightDoc* cVerseHighlightDoc::verseHighlightDocInstance()
{
    static std::once_flag created;
    std::call_once(created, [] {
        holder().doc = std::make_unique<cVerseHighlightDoc>();
        holder().doc->openShared(nullptr);
    });
    return holder().doc.get();
}

cVerseHighlightDoc::~cVerseHighlightDoc()
{
    closeShared();
}

bool cVerseHighlightDoc::openOrCreate(const cLString16&, bool)
{
    return false;
}

void cVerseHighlightDoc::close()
{
    closeShared();
}

std::int64_t cVerseHighlightDoc::highestServerId()
{
    return m_docOpen ? cVerseHighlightStg::highestServerId() : -1;
}

bool cVerseHighlightDoc::openShared(const cLString16* path)
{
    {
        std::lock_guard<std::mutex> guard(gLifecycle);
        const cUserDataLockHeld held("the highlight document's shares");
        ++gOpenCount;
        if (m_docOpen)
            return true;
    }
    // The store opens (and checks its table) without the lock: those statements may wait.
    const bool opened = isOpen() || cVerseHighlightStg::openOrCreate(path ? *path : databasePath(), true);
    std::lock_guard<std::mutex> guard(gLifecycle);
    if (opened) {
        m_docOpen = true;
        return true;
    }
    // A failed open takes no share, so the count stays matched with closeShared calls.
    if (gOpenCount > 0)
        --gOpenCount;
    return false;
}

void cVerseHighlightDoc::closeShared()
{
    std::lock_guard<std::mutex> guard(gLifecycle);
    const cUserDataLockHeld held("the highlight document's shares");
    if (!m_docOpen)
        return;
    if (gOpenCount-- <= 1) {
        m_docOpen = false;
        cVerseHighlightStg::close();  // no statement
        gOpenCount = 0;
        m_verses.clear();
    }
}

bool cVerseHighlightDoc::isDocOpen() const
{
    return m_docOpen;
}

ReadAnswer cVerseHighlightDoc::findHighlightInReference(const cBibleRef& reference, cVerseHighlightRecord& record)
{
    HighlightLock lock;
    if (!m_docOpen)
        return ReadAnswer::none();
    const std::uint32_t key = reference.startKey() & 0xFFFFFF;
    const ReadAnswer own = findHighlightByVerse(key, false, record);
    if (!own.isNone())
        return own;
    cLIntArray starts;
    cLIntArray ends;
    reference.collectEquivalentKeys(starts, ends);
    for (std::int32_t i = 1; i < starts.count(); ++i) {
        const std::uint32_t first = static_cast<std::uint32_t>(starts.getAt(i)) & 0xFFFFFF;
        const std::uint32_t last = static_cast<std::uint32_t>(ends.getAt(i)) & 0xFFFFFF;
        if (first > last)
            continue;
        // A range that could not be read leaves open whether a verse after it has one.
        const ReadAnswer equivalent = findLiveHighlightInRange(first, last, record);
        if (!equivalent.isNone())
            return equivalent;
    }
    return ReadAnswer::none();
}

bool cVerseHighlightDoc::getHighlight(const cBibleRef& reference, std::uint16_t& fore, std::uint16_t& back, bool)
{
    HighlightLock lock;
    fore = 0;
    back = 0;
    if (!m_docOpen)
        return false;
    std::uint32_t colours = 0;
    bool failed = true;
    bool found = false;
    cVerseChapterCache::Lookup lookup;
    if (m_verses.begin(lookup, true))
        found = highlightFromChapters(lookup, reference, colours, failed);
    // Another program holds the database and the chapter is not kept: nothing to draw now, and the
    // page is drawn again once the database answers.
    if (failed && lookup.fromMemory)
        return false;
    if (failed) {
        // Inside a transaction, or a chapter could not be read: the rows themselves answer.
        cVerseHighlightRecord record;
        found = findHighlightInReference(reference, record).isFound();
        colours = std::uint32_t {record.forecolor} << 16 | record.backcolor;
    }
    if (!found)
        return false;
    fore = static_cast<std::uint16_t>(colours >> 16);
    back = static_cast<std::uint16_t>(colours & 0xFFFF);
    return true;
}

bool cVerseHighlightDoc::highlightFromChapters(
    const cVerseChapterCache::Lookup& lookup, const cBibleRef& reference, std::uint32_t& colours, bool& failed)
{
    const auto load = [this](std::uint32_t chapterKey, cVerseChapterCache::Chapter& chapter) {
        return readChapterHighlights(chapterKey, chapter);
    };
    std::uint32_t found = 0;
    failed = false;
    const bool hit = cVerseChapterCache::visitKeyRanges(reference, [&](std::uint32_t first, std::uint32_t last) {
        first &= 0xFFFFFF;
        last &= 0xFFFFFF;
        return first <= last && (m_verses.firstInRange(lookup, first, last, load, found, colours, failed) || failed);
    });
    return hit && !failed;
}

namespace {

// The verse's row could not be read inside a change: nothing is written over what may stand there.
// A failure of the disk or the file is reported now, while SQLite's words for it are at hand.
WriteAnswer unreadVerse(ReadAnswer read)
{
    const WriteAnswer answer = WriteAnswer::ofUnread(read);
    if (answer.failedOtherwise())
        cSQLiteDbBase::reportError(answer.failureCode());
    return answer;
}

}  // namespace

WriteAnswer cVerseHighlightDoc::applyHighlight(const cBibleRef& reference, std::uint16_t fore, std::uint16_t back,
    const cDBTimestamp* timestamp, bool useTimestamp)
{
    HighlightLock lock;
    if (!m_docOpen)
        return WriteAnswer::failed(0);
    // The verse's row is read and written in one transaction: no other write comes between.
    return writeInTransaction(
        [&] {
            cVerseHighlightRecord record;
            const ReadAnswer there = findHighlightInReference(reference, record);
            if (there.couldNotRead())
                return unreadVerse(there);
            if (there.isFound()) {
                record.forecolor = fore;
                record.backcolor = back;
            } else {
                record.setVerse(reference, fore, back);
            }
            record.serverid = 0;
            const bool keepTimestamp = useTimestamp && timestamp != nullptr;
            if (keepTimestamp)
                record.setTimestamp(*timestamp);
            return storeHighlight(record, true, keepTimestamp);
        },
        true);
}

WriteAnswer cVerseHighlightDoc::dropHighlight(const cBibleRef& reference)
{
    HighlightLock lock;
    if (!m_docOpen)
        return WriteAnswer::failed(0);
    return writeInTransaction(
        [&] {
            cVerseHighlightRecord record;
            const ReadAnswer there = findHighlightInReference(reference, record);
            if (there.couldNotRead())
                return unreadVerse(there);
            if (there.isNone())
                return WriteAnswer::written();  // none there: nothing to remove
            record.deleted = 1;
            record.serverid = 0;
            return storeHighlight(record, true, false);
        },
        true);
}

bool cVerseHighlightDoc::firstHighlight(cVerseHighlightRecord& record, const cLIntArray* colours, bool)
{
    lockHighlights();  // the operation ends with endHighlightWalk
    return m_docOpen && firstHighlightOfColors(record, colours);
}

bool cVerseHighlightDoc::nextHighlight(cVerseHighlightRecord& record, const cLIntArray* colours)
{
    return m_docOpen && nextHighlightOfColors(record, colours);
}

void cVerseHighlightDoc::endHighlightWalk(bool)
{
    unlockHighlights();
}

bool cVerseHighlightDoc::liveHighlights(const cLIntArray* colours, std::vector<cVerseHighlightRecord>& records)
{
    records.clear();
    return m_docOpen && liveHighlightsOfColors(colours, records);
}
