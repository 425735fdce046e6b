// cVerseHighlightDoc: the one process-wide highlight store that the renderer, the documents and the
// study pane share, fronted by a cache of the highlights of the chapters read lately.
//
// Any thread may use it. No lock is held while a statement runs: a look-up answers from the chapter
// cache (thread-safe, cVerseChapterCache) or from the rows; a change reads and writes its verse in one
// transaction. A walk over the highlights (firstHighlight, any number of nextHighlight,
// endHighlightWalk) goes by recid and holds nothing between its steps, so writes made meanwhile are
// seen or not by where they land; it is one highlight operation (cVerseHighlightStg.h) of its thread,
// from its start to its end. The `lockHeld` arguments only document the caller's situation: a walk's
// firstHighlight and endHighlightWalk must still be paired.
//
// The sync engine uses the store operations of the same instance directly.
#pragma once

#include <atomic>
#include <cstdint>

#include "userdata/cVerseHighlightStg.h"

class cBibleRef;

class cVerseHighlightDoc : public cVerseHighlightStg {
public:
    cVerseHighlightDoc() { keepChaptersIn(&m_verses); }
    ~cVerseHighlightDoc() override;

    // The process-wide document; the first call creates it and opens it at the default path.
    static cVerseHighlightDoc* verseHighlightDocInstance();

    // Opening goes through openShared; this answers false and does nothing.
    bool openOrCreate(const cLString16& path, bool report) override;
    // closeShared.
    void close() override;
    // The store's value while the document is open, else -1.
    std::int64_t highestServerId() override;

    // Takes one share of the document (the default path when `path` is null), opening the store with
    // the first. Every successful call is matched by one closeShared.
    virtual bool openShared(const cLString16* path);
    // Gives one share back; the store closes with the last.
    void closeShared();
    bool isDocOpen() const;

    // The colours of the reference's first verse, or of an equivalent verse under another
    // versification (0 and 0 when none). False when there is no live highlight, the document is
    // closed, or the rows could not be read (a page drawn then is drawn again once the database
    // answers: the change serial moves). Answered from the highlights of the chapters read lately (cVerseChapterCache, kept under
    // the cache's own lock), one statement per chapter; while another program holds the database,
    // from those chapters as last read, for the page.
    bool getHighlight(const cBibleRef& reference, std::uint16_t& fore, std::uint16_t& back, bool lockHeld = false);
    // The live row of the reference's first verse, else of the first equivalent verse that has one;
    // none while the document is closed, could not read when a statement failed before a row was found.
    ReadAnswer findHighlightInReference(const cBibleRef& reference, cVerseHighlightRecord& record);
    // Colours the reference's first verse (or the equivalent verse whose row it finds). With
    // useTimestamp the row takes `timestamp` instead of the current time. Written, or why not (the
    // verse's row could not be read, or the write was refused), with nothing written then. A failure
    // other than another program's lock is reported where it happens (SQLite's words are at hand
    // only there); that another program holds the database is left to the caller to say.
    WriteAnswer applyHighlight(const cBibleRef& reference, std::uint16_t fore, std::uint16_t back,
        const cDBTimestamp* timestamp = nullptr, bool useTimestamp = false);
    bool setHighlight(const cBibleRef& reference, std::uint16_t fore, std::uint16_t back,
        const cDBTimestamp* timestamp = nullptr, bool useTimestamp = false)
    {
        return applyHighlight(reference, fore, back, timestamp, useTimestamp).isWritten();
    }
    // Soft-deletes the verse's live highlight; written also when it has none; otherwise as
    // applyHighlight.
    WriteAnswer dropHighlight(const cBibleRef& reference);
    bool removeHighlight(const cBibleRef& reference) { return dropHighlight(reference).isWritten(); }

    // A walk over the live highlights by recid (only back colours in `colours`, when given). The walk
    // is one highlight operation from firstHighlight (also when it answers false) to endHighlightWalk.
    bool firstHighlight(cVerseHighlightRecord& record, const cLIntArray* colours, bool lockHeld = false);
    bool nextHighlight(cVerseHighlightRecord& record, const cLIntArray* colours);
    void endHighlightWalk(bool lockHeld = false);
    // The rows of that walk, read a page per statement (liveHighlightsOfColors). The highlight lock is
    // not taken: each page sees the table between two writes, as every statement on the shared
    // connection does; a row written meanwhile is listed or not, as in the walk. False when the
    // document is closed or a statement fails.
    bool liveHighlights(const cLIntArray* colours, std::vector<cVerseHighlightRecord>& records);

private:
    // getHighlight from the chapter cache; false with `failed` set when a chapter could not be read.
    bool highlightFromChapters(
        const cVerseChapterCache::Lookup& lookup, const cBibleRef& reference, std::uint32_t& colours, bool& failed);

    std::atomic<bool> m_docOpen {false};
    cVerseChapterCache m_verses;
};
