// cVerseChapterCache: one value per verse for the chapters read lately, so that a page of verses asks
// the database once per chapter rather than once per verse (a go-to renders a few chapters, and the
// renderer asks for each verse's highlight and note).
//
// A chapter is named by its key without the verse (book << 8 | chapter); it holds which of its 256
// verse numbers have a value, and the values. The owner reads a chapter with its own query (one
// statement, at most one row per verse number).
//
// The cache never answers around a write: every lookup starts with begin(), which takes the
// connection's change mark (kept in the lookup) and empties the cache when it differs from the mark
// the kept chapters were read under. A chapter read for a lookup is kept only while the cache's mark
// is still the lookup's: one read before a later write never stands for the rows after it. The mark moves with every row this connection changes and every commit to the
// file by another connection or process, and with every new opening of the connection; a lookup
// inside a transaction is answered by the owner without the cache. At most kChapters chapters are
// kept; the one used longest ago goes first.
//
// What was read of a chapter is kept as the last word on it after the mark moves on, for pages only:
// when another program's lock keeps the database from answering, a lookup for a page (begin with
// `forPage`) is answered from the chapters kept as the store thread last read them, and a chapter
// the database cannot give again answers as last read; the page shows its marks at once and is
// drawn again once the database answers (the lock failure moves the change serial). A chapter never
// read is not read then: the owner answers it could not be read. A chapter the reader itself writes
// is forgotten (forgetChapter, by its stores), a whole table's write forgets all, and another opening
// of the connection (another file) drops everything. Other lookups (a note opened for editing)
// never take memory for the database: they read the tables, and fail.
//
// Lookups made together on one thread (the verses of one rendered block) may form a batch
// (beginBatch/endBatch): the first lookup of the batch reads the file's data version, the others only
// compare this connection's own changes and openings, so a commit by another connection or process
// while a batch runs is seen from the next batch on.
//
// Thread-safe. Its own lock is held only while it looks at or changes what it keeps, never while the
// owner's query runs, so a thread whose query waits for another program's lock keeps no other thread
// (the window's) waiting.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "userdata/cSQLiteDbBase.h"

class cBibleRef;

class cVerseChapterCache {
public:
    // Calls `visit(first, last)` with the key ranges a lookup of the reference looks through, in
    // order: its own first key (a range of one; none for key 0, which names no verse), then each
    // range of its equivalent keys in the other versifications (empty ranges left out), until
    // `visit` answers true. Answers whether it did.
    static bool visitKeyRanges(
        const cBibleRef& reference, const std::function<bool(std::uint32_t first, std::uint32_t last)>& visit);

    static constexpr std::size_t kChapters = 64;
    // A range of keys over more chapters than this (from a broken mapping table) is not read through
    // the cache: the owner answers it from the tables with one query, and the page's chapters stay.
    static constexpr std::uint64_t kChaptersPerRange = 4;

    struct Chapter {
        std::bitset<256> present;
        std::array<std::uint32_t, 256> values {};
        void set(std::uint32_t verse, std::uint32_t value)
        {
            if (verse < 256 && !present.test(verse)) {  // the first row of a verse stands
                present.set(verse);
                values[verse] = value;
            }
        }
    };
    // Reads the chapter's verses into the (empty) chapter; false when the statement fails.
    using Loader = std::function<bool(std::uint32_t chapterKey, Chapter& chapter)>;

    // One lookup: the change mark taken at its start.
    struct Lookup {
        cSQLiteChangeMark mark;
        // The database could not answer: only the chapters kept answer, and none is read.
        bool fromMemory = false;
        // For a page: a chapter that cannot be read again answers as last read.
        bool forPage = false;
    };
    // Starts a lookup: false when the database gives no change mark (closed, inside a transaction,
    // or held by another program while the lookup is no page's or nothing kept can stand for the
    // tables), and the owner answers from the tables. The kept chapters are dropped when a change
    // mark shows them outdated, never for want of an answer.
    bool begin(Lookup& lookup, bool forPage = false);
    // The first key from `first` to `last` (both taken as book << 16 | chapter << 8 | verse; the
    // book's bits above 8 are ignored) that has a value in the cache's chapters, read with `load`
    // where missing. False when none does, or with `failed` set when a read failed or the range spans
    // more than kChaptersPerRange chapters (the owner's tables answer then).
    bool firstInRange(const Lookup& lookup, std::uint32_t first, std::uint32_t last, const Loader& load,
        std::uint32_t& key, std::uint32_t& value, bool& failed);
    void clear();
    // The reader's own write of a row of the chapter (book << 8 | chapter): what was kept of it no
    // longer stands.
    void forgetChapter(std::uint32_t chapterKey);
    std::size_t keptChapters() const;

    // A batch of lookups on this thread; batches may nest (the outermost one counts).
    static void beginBatch();
    static void endBatch();

private:
    struct Entry {
        std::uint32_t chapterKey = 0;
        std::uint64_t used = 0;
        // Read under the cache's mark; otherwise the last word on the chapter, for pages only.
        bool current = true;
        Chapter chapter;
    };
    // The first verse from `from` to `to` of the chapter that has a value, looked up in the kept
    // chapters or read with `load` (kept when the lookup's mark is still the cache's). False with
    // `failed` set when the read failed.
    bool firstInChapter(const Lookup& lookup, std::uint32_t chapterKey, std::uint32_t from, std::uint32_t to,
        const Loader& load, std::uint32_t& verse, std::uint32_t& value, bool& failed);
    void clearHeld();
    // Answers the lookup from the chapters kept, when they were read from the file open now (`known`:
    // the connection's opening as the store thread last knew it).
    bool answerFromMemory(Lookup& lookup, cSQLiteChangeMark known);
    // The kept chapters are no longer current (held).
    void outdateHeld();

    mutable std::mutex m_lock;  // guards what follows
    std::vector<Entry> m_entries;
    std::uint64_t m_tick = 0;
    cSQLiteChangeMark m_mark;
    bool m_marked = false;
};
