// Mapping references between the versifications of translations through the VerseMap,
// DoMapSpecialCasesMap and BibleBooks tables, and collecting the keys under which one verse
// is known in other versifications.
#pragma once

#include "engine/references/cBibleRef.h"

#include <cstdint>

class cBibleRefVersification {
public:
    // Maps one point into a translation (intoBook 0) or into one given book number. false
    // when no row leads there; the point is then unchanged.
    static bool mapPoint(const cBibleRefTables& t, int translation, int intoBook, std::int32_t& book,
        std::int32_t& chapter, std::int32_t& verse);
    // True when a VerseMap row leads from the book to another book number of the translation
    // with the same name number.
    static bool needsRemap(const cBibleRefTables& t, int book, int translation);
    // Maps a range's start and end into a translation; false (range unchanged) on failure.
    static bool mapRange(const cBibleRefTables& t, bibleRefRange& range, int translation);
    // A book that a translation holds as a book number of its own after its other books while it
    // continues another book's chapters (the WEB's Psalm 151, book 88, after the Psalms' 150): a
    // range from the one into the other is split into the rest of the first book and the second
    // book's part, and a whole first book gets the whole second one after it. The reference's
    // ranges are in the translation's numbering.
    static void splitAtContinuingBooks(const cBibleRefTables& t, cBibleRef& reference, int translation);
};
