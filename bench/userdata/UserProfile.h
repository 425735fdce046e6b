#pragma once
// A reader's own data at the size of years of daily use, written into the user-data database of the
// engine data folder (cSQLiteDbBase::setEngineDataFolder, or the running reader's) in the rows the
// reader itself writes: highlights in every colour and style of the highlight menu, Bible notes (a
// few of them long), bookmarks in categories, journal notes. What the tables held before goes.
//
//   UserProfile::Size size = UserProfile::Size::tenYearsScaled(7500);   // notes and bookmarks in proportion
//   UserProfile::build(size, UserProfile::verseKeysOf(kjvDoc));          // or any list of verse keys
//
// The ten-year profile (Size::tenYears): 30,000 highlights, 8,000 Bible notes (160 of them about
// 20 KB), 3,000 bookmarks in 60 categories, 500 journal notes. Rows are spread over the verses given
// (one highlight per verse at most, as the reader keeps them), stamped over ten years, unsynced
// (serverid 0), live. The same size always writes the same rows.
//
// Any thread, with no other writer on the database meanwhile. One transaction: a failure leaves the
// tables as they were.

#include "documents/cBookDoc.h"
#include "engine/foundation/cLStringTmpl.h"
#include "userdata/cBibleNoteStg.h"
#include "userdata/cBookNoteStg.h"
#include "userdata/cBookmarkStg.h"
#include "userdata/cCategoryStg.h"
#include "userdata/cDBRecord.h"
#include "userdata/cSQLiteDbBase.h"
#include "userdata/cVerseHighlightStg.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace UserProfile {

struct Size {
    int highlights = 0;
    int notes = 0;      // Bible notes
    int longNotes = 0;  // of those, about 20 KB each
    int bookmarks = 0;
    int categories = 0;
    int journalNotes = 0;

    static Size tenYears() { return {30000, 8000, 160, 3000, 60, 500}; }
    // The ten-year profile scaled to that many highlights (the rest in proportion, at least one
    // category when there are bookmarks).
    static Size tenYearsScaled(int highlights)
    {
        const Size full = tenYears();
        auto part = [&](int n) { return static_cast<int>(static_cast<long long>(n) * highlights / full.highlights); };
        Size s {highlights, part(full.notes), part(full.longNotes), part(full.bookmarks), part(full.categories),
            part(full.journalNotes)};
        if (s.bookmarks > 0 && s.categories == 0)
            s.categories = 1;
        return s;
    }
};

// The colours and styles of the reader's highlight menu (back colour; the fore colour stays 0).
inline const std::array<std::uint16_t, 19>& menuColours()
{
    static const std::array<std::uint16_t, 19> values {
        84, 89, 7, 3, 34, 44, 51, 69, 67, 90, 92, 103, 4, 14, 120, 135, 0x8002, 0x8010, 0x8020};
    return values;
}

// Every verse key of a Bible document (book << 16 | chapter << 8 | verse), in its order; headings
// (verse 0) left out.
inline std::vector<std::uint32_t> verseKeysOf(cBookDoc* bible)
{
    std::vector<std::uint32_t> keys;
    if (bible == nullptr)
        return keys;
    const std::uint32_t n = bible->GetNumSections();
    for (std::uint32_t s = 0; s < n; ++s) {
        const std::uint32_t key = bible->bibleKeyForSection(s);
        if (key != 0 && (key & 0xFF) != 0)
            keys.push_back(key);
    }
    return keys;
}

namespace detail {

inline cLString8 stampFor(std::mt19937& random)
{
    // Ten years back from the start of 2026.
    const std::time_t end = 1767225600;
    const std::time_t when = end - static_cast<std::time_t>(random() % (10u * 365u * 86400u));
    cDBRecord record;
    record.stampAt(when);
    return record.timestampText();
}

// A note as the note editor stores it: HTML paragraphs, `bytes` long or a little more.
inline cLString8 noteText(std::mt19937& random, std::size_t bytes)
{
    static const char* const words[] = {"grace", "faith", "covenant", "light", "shepherd", "mercy", "word", "spirit",
        "promise", "kingdom", "righteousness", "peace", "wilderness", "temple", "bread", "water"};
    std::string html = "<p>";
    std::size_t sinceBreak = 0;
    while (html.size() < bytes) {
        html += words[random() % (sizeof(words) / sizeof(words[0]))];
        html += ' ';
        if (++sinceBreak == 60) {
            html += "</p><p>";
            sinceBreak = 0;
        }
    }
    html += "</p>";
    return cLString8(html.c_str());
}

}  // namespace detail

// Writes the profile; false (with `error` set when given) when a table could not be made or a row
// not written.
inline bool build(const Size& size, const std::vector<std::uint32_t>& verses, std::string* error = nullptr)
{
    auto fail = [&](const char* what) {
        if (error != nullptr)
            *error = what;
        return false;
    };
    if (verses.empty() && (size.highlights > 0 || size.notes > 0 || size.bookmarks > 0))
        return fail("no verses to put the rows on");
    // The stores make their tables (and indexes) as the reader does.
    cVerseHighlightStg highlights;
    cBookmarkStg bookmarks;
    cBibleNoteStg notes;
    cBookNoteStg bookNotes;
    cCategoryStg categories;
    const cLString16 path = highlights.databasePath();
    if (!highlights.openOrCreate(path, false) || !bookmarks.openOrCreate(path, false) ||
        !notes.openOrCreate(path, false) || !bookNotes.openOrCreate(path, false) ||
        !categories.openOrCreate(path, false))
        return fail("the user-data tables could not be opened");
    std::mt19937 random(20260101u + static_cast<unsigned>(size.highlights));
    // Verses spread evenly over the Bible, each used once per table, in a shuffled order (a reader
    // highlights as they read, not in book order).
    auto spread = [&](int count) {
        std::vector<std::uint32_t> chosen;
        chosen.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            chosen.push_back(verses[static_cast<std::size_t>(i) * verses.size() / static_cast<std::size_t>(count)]);
        std::shuffle(chosen.begin(), chosen.end(), random);
        return chosen;
    };
    const bool ok = highlights.runInTransaction([&] {
        if (!highlights.exec("DELETE FROM VerseHighlights; DELETE FROM BibleBookmarks; DELETE FROM BookBookmarks; "
                             "DELETE FROM BibleNotes; DELETE FROM BookNotes; DELETE FROM Categories"))
            return false;
        const auto& colours = menuColours();
        const std::vector<std::uint32_t> highlighted = spread(std::min<int>(size.highlights, int(verses.size())));
        for (std::size_t i = 0; i < highlighted.size(); ++i) {
            if (!highlights.exec("INSERT INTO VerseHighlights ( timestamp, bcv, forecolor, backcolor, serverid, "
                                 "deleted ) VALUES ( ?, ?, 0, ?, 0, 0 )",
                    {detail::stampFor(random), highlighted[i], std::int32_t {colours[i % colours.size()]}}))
                return false;
        }
        const std::vector<std::uint32_t> noted = spread(std::min<int>(size.notes, int(verses.size())));
        const int longEvery = size.longNotes > 0 ? std::max(1, size.notes / size.longNotes) : 0;
        for (std::size_t i = 0; i < noted.size(); ++i) {
            const bool isLong = longEvery > 0 && static_cast<int>(i) % longEvery == 0 &&
                static_cast<int>(i) / longEvery < size.longNotes;
            const std::uint32_t key = noted[i];
            if (!highlights.exec(
                    "INSERT INTO BibleNotes ( timestamp, booknum, chapter, verse, note, serverid, deleted ) "
                    "VALUES ( ?, ?, ?, ?, ?, 0, 0 )",
                    {detail::stampFor(random), key >> 16, (key >> 8) & 0xFF, key & 0xFF,
                        detail::noteText(random, isLong ? 20000 : 120 + random() % 400)}))
                return false;
        }
        for (int c = 1; c <= size.categories; ++c) {
            const std::string name = "Topic " + std::to_string(c);
            if (!highlights.exec("INSERT INTO Categories ( timestamp, catid, category, deleted ) VALUES ( ?, ?, ?, 0 )",
                    {detail::stampFor(random), c, name.c_str()}))
                return false;
        }
        const std::vector<std::uint32_t> marked = spread(std::min<int>(size.bookmarks, int(verses.size())));
        for (std::size_t i = 0; i < marked.size(); ++i) {
            const std::uint32_t key = marked[i];
            const std::int32_t catid = size.categories > 0 ? 1 + static_cast<std::int32_t>(i) % size.categories : 0;
            if (!highlights.exec("INSERT INTO BibleBookmarks ( timestamp, book, chapter, verse, catid, serverid, "
                                 "deleted ) VALUES ( ?, ?, ?, ?, ?, 0, 0 )",
                    {detail::stampFor(random), key >> 16, (key >> 8) & 0xFF, key & 0xFF, catid}))
                return false;
        }
        // Journal notes: the journal's book identity, section 1, the title as form name, "Note".
        for (int j = 0; j < size.journalNotes; ++j) {
            const std::string title = "Journal " + std::to_string(j + 1);
            if (!highlights.exec(
                    "INSERT INTO BookNotes ( timestamp, pubid, bookid, edition, section, formname, "
                    "fieldname, note, serverid, deleted ) VALUES ( ?, 24326, 15184, 1, 1, ?, 'Note', ?, 0, 0 )",
                    {detail::stampFor(random), title.c_str(), detail::noteText(random, 600)}))
                return false;
        }
        return true;
    });
    if (!ok)
        return fail("the rows could not be written");
    return true;
}

}  // namespace UserProfile
