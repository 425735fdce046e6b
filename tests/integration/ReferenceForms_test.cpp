// References of every form the reference grammar allows, generated over each sample Bible's own verse
// table, each read by `tvktool verse`'s reader, the custom search limit, the go-to reading of a typed
// place, the Verse report's reading of its passage and Copy Passage, against a plain answer: the module
// export's verses, in the export's order, from the range's first verse to its last. Forms: a verse,
// verses within a chapter, across chapters and across books (both orders), whole chapters and runs of
// chapters, a one-chapter book's lone verse at either end of a range, chapters past a book's end; each
// book by its full name or its abbreviation, in English or Spanish names, whichever the Bible's own
// language.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "documents/cBookDoc.h"
#include "engine/bookfile/cBkBookFile.h"
#include "engine/references/BibleRef.h"
#include "engine/references/cBibleRefTables.h"
#include "engine/references/cBibleRefText.h"
#include "library/SourceTuple.h"
#include "platform/SettingsRegistry.h"
#include "platform/UserDefaults.h"
#include "reports/AutoStudyManager.h"
#include "reports/CopyPassageCopier.h"
#include "search/core/BitVector.h"
#include "tools/tvkbuild/import/TvkModuleImport.h"
#include "tools/tvktool/cTvkToolBook.h"

namespace {

const std::string kBuild = QS_BINARY_DIR;

// The plain answer: the verses of the module, in the module's order, Psalm 151 read after Psalm 150.
struct VerseTable {
    std::vector<std::uint32_t> verses;              // keys in order
    std::map<std::uint32_t, std::size_t> position;  // key -> index in verses
    std::vector<std::uint32_t> books;               // book numbers in order
    std::map<std::uint32_t, std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>>
        chapters;                       // book -> chapter -> first and last verse
    std::vector<std::string> unplaced;  // verses with text that name no verse key
};

bool hasText(const std::string& markup)
{
    bool inTag = false;
    for (const char c : markup) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag && (std::isalnum(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) & 0x80)))
            return true;
    }
    return false;
}

VerseTable readExport(const std::string& path)
{
    VerseTable t;
    std::ifstream in(path);
    std::string line, key, text;
    const auto flush = [&] {
        if (key.empty() || key.rfind("[ ", 0) == 0)
            return;
        const std::size_t colon = key.rfind(':'), space = key.rfind(' ');
        if (colon == std::string::npos || space == std::string::npos || key.substr(colon + 1) == "0" ||
            key.substr(space + 1, colon - space - 1) == "0" || !hasText(text))
            return;
        const std::uint32_t k = tvkVerseKeyFromExportKey(key);
        if (k == 0) {
            t.unplaced.push_back(key);
            return;
        }
        if (t.position.count(k) != 0)
            return;
        t.position[k] = t.verses.size();
        t.verses.push_back(k);
        const std::uint32_t book = k >> 16, chapter = (k >> 8) & 0xFF;
        if (t.books.empty() || t.books.back() != book)
            t.books.push_back(book);
        auto& c = t.chapters[book];
        if (c.count(chapter) == 0)
            c[chapter] = {k & 0xFF, k & 0xFF};
        c[chapter].second = k & 0xFF;
    };
    while (std::getline(in, line)) {
        if (line.rfind("$$$", 0) == 0) {
            flush();
            key = line.substr(3);
            while (!key.empty() && (key.back() == '\r' || key.back() == ' '))
                key.pop_back();
            text.clear();
        } else {
            text += line;
        }
    }
    flush();
    // The reading order: Psalm 151, filed by the source as a book of its own after the Prayer of
    // Manasses, follows Psalm 150.
    std::vector<std::uint32_t> psalm151;
    std::copy_if(
        t.verses.begin(), t.verses.end(), std::back_inserter(psalm151), [](std::uint32_t k) { return k >> 16 == 88; });
    const auto afterPsalms =
        std::find_if(t.verses.rbegin(), t.verses.rend(), [](std::uint32_t k) { return k >> 16 == 19; });
    if (!psalm151.empty() && afterPsalms != t.verses.rend()) {
        std::vector<std::uint32_t> order;
        for (const std::uint32_t k : t.verses) {
            if (k >> 16 == 88)
                continue;
            order.push_back(k);
            if (k == *afterPsalms)
                order.insert(order.end(), psalm151.begin(), psalm151.end());
        }
        t.verses = order;
        t.books.clear();
        for (std::size_t i = 0; i < t.verses.size(); ++i) {
            t.position[t.verses[i]] = i;
            if (t.books.empty() || t.books.back() != t.verses[i] >> 16)
                t.books.push_back(t.verses[i] >> 16);
        }
    }
    return t;
}

// A book's names as a reader types them: the full name and the abbreviation, in either language.
std::vector<std::string> namesOf(std::uint32_t book)
{
    const auto tables = cBibleRefTables::current();
    const int nameNumber = tables->nameNumberOfBook(static_cast<int>(book));
    std::vector<std::string> out;
    for (const int language : {kLanguageEnglish, kLanguageSpanish}) {
        bool full = false, abbreviation = false;
        for (const BookNameRow& row : tables->bookNames(language)) {
            if (row.nameNumber != nameNumber)
                continue;
            std::string text;  // the tables' Latin-1, as UTF-8
            for (const unsigned char c : row.text) {
                if (c < 0x80) {
                    text += static_cast<char>(c);
                } else {
                    text += static_cast<char>(0xC0 | (c >> 6));
                    text += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            if (!full && (row.kinds & kBookNameFull)) {
                out.push_back(text);
                full = true;
            }
            if (!abbreviation && (row.kinds & kBookNameAbbreviationSource) &&
                static_cast<std::size_t>(row.minimumMatch) <= row.text.size()) {
                std::size_t end = 0;  // the first minimum-match characters
                for (int k = 0; k < row.minimumMatch && end < text.size(); ++k)
                    for (++end; end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;)
                        ++end;
                out.push_back(text.substr(0, end));
                abbreviation = true;
            }
        }
    }
    return out;
}

struct Case {
    std::string text;
    bool refused = false;
    std::size_t first = 0, last = 0;  // positions in the verse table
    // Passages of more than one range, each from its first position to its last (first and last unused).
    std::vector<std::pair<std::size_t, std::size_t>> spans;
};

// The references, generated from the grammar's forms over the verse table.
std::vector<Case> generate(const VerseTable& t, unsigned seed, int count)
{
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const auto name = [&](std::uint32_t book) {
        const std::vector<std::string> names = namesOf(book);
        return names.empty() ? std::string("?") : names[pick(names.size())];
    };
    const auto oneChapter = [&](std::uint32_t book) { return cBibleRef::isOneChapterBook(static_cast<int>(book)); };
    const auto key = [](std::uint32_t b, std::uint32_t c, std::uint32_t v) { return b << 16 | c << 8 | v; };
    const auto at = [&](std::uint32_t k) { return t.position.at(k); };
    // A verse named as typed: "Name C:V", or "Name V" in a book of one chapter.
    const auto verse = [&](std::uint32_t k, const std::string& n) {
        const std::uint32_t c = (k >> 8) & 0xFF, v = k & 0xFF;
        return oneChapter(k >> 16) && pick(2) == 0 ? n + " " + std::to_string(v)
                                                   : n + " " + std::to_string(c) + ":" + std::to_string(v);
    };
    const auto randomVerse = [&]() { return t.verses[pick(t.verses.size())]; };
    std::vector<Case> out;
    std::vector<std::uint32_t> oneChapterBooks;
    for (const std::uint32_t b : t.books)
        if (oneChapter(b))
            oneChapterBooks.push_back(b);
    for (int i = 0; static_cast<int>(out.size()) < count; ++i) {
        Case c;
        const int form = i % 9;
        if (form == 0) {  // a verse
            const std::uint32_t k = randomVerse();
            c.text = verse(k, name(k >> 16));
            c.first = c.last = at(k);
        } else if (form == 1) {  // verses within a chapter, either order
            const std::uint32_t k = randomVerse();
            const auto& [lo, hi] = t.chapters.at(k >> 16).at((k >> 8) & 0xFF);
            const std::uint32_t v2 = lo + static_cast<std::uint32_t>(pick(hi - lo + 1));
            if (v2 == (k & 0xFF))
                continue;
            c.text = verse(k, name(k >> 16)) + "-" + std::to_string(v2);
            const std::uint32_t k2 = (k & 0xFFFF00) | v2;
            c.refused = v2 < (k & 0xFF);
            c.first = at(k);
            c.last = at(k2);
        } else if (form == 2 || form == 3) {  // across chapters or books: near neighbours, either order
            const std::size_t p = pick(t.verses.size());
            const std::size_t span = 1 + pick(form == 2 ? 60 : 400);
            if (p + span >= t.verses.size())
                continue;
            std::uint32_t a = t.verses[p], b = t.verses[p + span];
            if ((a >> 8) == (b >> 8) || (form == 3 && (a >> 16) == (b >> 16)) || (form == 2 && (a >> 16) != (b >> 16)))
                continue;
            const bool backward = pick(3) == 0;
            if (backward)
                std::swap(a, b);
            const std::string end = (a >> 16) == (b >> 16)
                ? std::to_string((b >> 8) & 0xFF) + ":" + std::to_string(b & 0xFF)
                : verse(b, name(b >> 16));
            c.text = verse(a, name(a >> 16)) + "-" + end;
            c.refused = backward;
            c.first = at(a);
            c.last = at(b);
        } else if (form == 4) {  // a whole chapter, or a run of chapters in either order
            const std::uint32_t book = t.books[pick(t.books.size())];
            if (oneChapter(book))
                continue;
            const auto& chapters = t.chapters.at(book);
            auto it = chapters.begin();
            std::advance(it, static_cast<long>(pick(chapters.size())));
            const std::uint32_t c1 = it->first;
            const std::uint32_t c2 = pick(2) == 0 ? c1 : c1 + static_cast<std::uint32_t>(pick(3)) - 1;
            if (chapters.count(c2) == 0)
                continue;
            c.text = name(book) + " " + std::to_string(c1) + (c2 == c1 ? "" : "-" + std::to_string(c2));
            c.refused = c2 < c1;
            c.first = at(key(book, std::min(c1, c2), chapters.at(std::min(c1, c2)).first));
            // The one difference, explained: the reference tables start chapter 5 of Esther (Greek) at
            // verse 3 (another versification's), where the WEB's module has verses 1 and 2.
            const std::uint32_t tablesStart =
                cBibleRef(static_cast<packedBibleKey>(key(book, std::min(c1, c2), 0xFF))).startKey();
            if (t.position.count(tablesStart) != 0 && t.position.at(tablesStart) > c.first)
                c.first = t.position.at(tablesStart);
            c.last = at(key(book, std::max(c1, c2), chapters.at(std::max(c1, c2)).second));
        } else if (form == 5 || form == 6) {  // a one-chapter book at the end or the start of a range
            if (oneChapterBooks.empty())
                continue;
            const std::uint32_t book = oneChapterBooks[pick(oneChapterBooks.size())];
            const std::size_t b =
                static_cast<std::size_t>(std::find(t.books.begin(), t.books.end(), book) - t.books.begin());
            const auto& [lo, hi] = t.chapters.at(book).at(1);
            const std::uint32_t v = lo + static_cast<std::uint32_t>(pick(hi - lo + 1));
            const std::uint32_t lone = key(book, 1, v);
            if (form == 5 && b > 0) {  // from the book before: "Amos 9:14-Obadiah 8"
                const std::size_t p = at(key(book, 1, lo));
                const std::uint32_t from = t.verses[p - 1 - pick(std::min<std::size_t>(p, 20))];
                c.text = verse(from, name(from >> 16)) + "-" + name(book) + " " + std::to_string(v);
                c.first = at(from);
                c.last = at(lone);
            } else if (form == 6 && b + 1 < t.books.size()) {  // to the book after: "Jude 21-Revelation 1:3"
                const std::size_t p = at(key(book, 1, hi));
                if (p + 1 >= t.verses.size())
                    continue;
                const std::uint32_t to = t.verses[p + 1 + pick(std::min<std::size_t>(t.verses.size() - p - 1, 20))];
                c.text = name(book) + " " + std::to_string(v) + "-" + verse(to, name(to >> 16));
                c.first = at(lone);
                c.last = at(to);
            } else {
                continue;
            }
        } else if (form == 7) {  // a chapter past its book's end
            const std::uint32_t book = t.books[pick(t.books.size())];
            if (oneChapter(book))
                continue;
            const std::uint32_t past = t.chapters.at(book).rbegin()->first + 1 + static_cast<std::uint32_t>(pick(3));
            if (book == 19 && t.chapters.count(88) != 0)
                continue;  // Psalm 151 is there, as a book of its own
            c.text = name(book) + " " + std::to_string(past) + ":1";
            c.refused = true;
        } else {  // several verses and ranges: "Name C:V, V2; C2:V3"
            const std::uint32_t k = randomVerse();
            const std::uint32_t book = k >> 16, chapter = (k >> 8) & 0xFF;
            if (oneChapter(book))
                continue;
            const auto& [lo, hi] = t.chapters.at(book).at(chapter);
            if (hi <= (k & 0xFF))
                continue;
            c.text =
                name(book) + " " + std::to_string(chapter) + ":" + std::to_string(k & 0xFF) + "-" + std::to_string(hi);
            c.first = at(k);
            c.last = at(key(book, chapter, hi));
            (void)lo;
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Short names readers write, by name number (the tables' own book numbers 1-66 and 79 for the Prayer of
// Manasseh): each must read as that book in either language.
const std::pair<int, const char*> kReaderNames[] = {{43, "Jhn"}, {41, "Mrk"}, {40, "Mtt"}, {19, "Pslm"}, {18, "Jb"},
    {66, "Rv"}, {59, "Jm"}, {7, "Jg"}, {8, "Rth"}, {38, "Zach"}, {50, "Phlp"}, {57, "Phmn"}, {60, "1 Pt"}, {54, "1 Tm"},
    {9, "1 Sm"}, {52, "1 Ths"}, {1, "Gn"}, {1, "Ge"}, {2, "Exo"}, {2, "Ex"}, {3, "Lev"}, {3, "Lv"}, {4, "Nm"},
    {4, "Num"}, {5, "Dt"}, {6, "Jsh"}, {6, "Josh"}, {7, "Jdg"}, {7, "Jdgs"}, {8, "Ru"}, {11, "1 Kgs"}, {11, "1 Ki"},
    {13, "1 Chr"}, {13, "1 Ch"}, {15, "Ezr"}, {16, "Neh"}, {16, "Ne"}, {17, "Est"}, {19, "Ps"}, {19, "Psa"},
    {19, "Psm"}, {20, "Prv"}, {20, "Pr"}, {21, "Ecc"}, {21, "Eccl"}, {22, "Song"}, {22, "SoS"}, {23, "Isa"},
    {24, "Jer"}, {24, "Jr"}, {25, "Lam"}, {26, "Ezk"}, {26, "Eze"}, {27, "Dn"}, {28, "Hos"}, {29, "Jl"}, {30, "Am"},
    {31, "Obad"}, {31, "Ob"}, {32, "Jnh"}, {32, "Jon"}, {33, "Mic"}, {34, "Nah"}, {35, "Hab"}, {36, "Zeph"},
    {36, "Zep"}, {36, "Zp"}, {37, "Hag"}, {37, "Hg"}, {38, "Zec"}, {39, "Mal"}, {39, "Ml"}, {40, "Mt"}, {40, "Matt"},
    {41, "Mk"}, {41, "Mr"}, {42, "Lk"}, {42, "Luk"}, {44, "Ac"}, {44, "Act"}, {45, "Rm"}, {45, "Ro"}, {46, "1 Co"},
    {48, "Ga"}, {49, "Eph"}, {50, "Php"}, {50, "Phil"}, {51, "Col"}, {52, "1 Th"}, {54, "1 Ti"}, {56, "Tit"},
    {57, "Phm"}, {57, "Philem"}, {58, "Heb"}, {59, "Jas"}, {60, "1 Pe"}, {62, "1 Jn"}, {62, "1 Jhn"}, {65, "Jd"},
    {66, "Rev"}, {66, "Revelations"}, {79, "Prayer of Manasseh"},
    // Spanish
    {50, "Flp"}, {56, "Tt"}, {41, "Mc"}, {11, "1 Rs"}, {19, "Sl"}, {33, "Mq"}, {7, "Jc"}, {37, "Ag"}, {2, "\xC3\x89x"},
    {6, "Jos"}, {7, "Jue"}, {8, "Rt"}, {9, "1 S"}, {11, "1 R"}, {13, "1 Cr"}, {15, "Esd"}, {19, "Sal"}, {22, "Cnt"},
    {22, "Cantar de los Cantares"}, {23, "Is"}, {25, "Lm"}, {28, "Os"}, {31, "Abd"}, {33, "Mi"}, {36, "Sof"},
    {38, "Zac"}, {42, "Lc"}, {44, "Hch"}, {44, "Hechos de los Ap\xC3\xB3stoles"}, {48, "G\xC3\xA1"}, {49, "Ef"},
    {50, "Fil"}, {52, "1 Ts"}, {57, "Flm"}, {59, "Stg"}, {59, "Sant"}, {60, "1 P"}, {66, "Ap"}};

// A name with an ordinal in front, in the forms readers write it: "1 John" as "1st John", "First John",
// "I John", "1. John", "1.º John", "1º John", "Primera John" or "1  John" (two blanks).
std::vector<std::string> ordinalForms(const std::string& name)
{
    if (name.size() < 3 || name[0] < '1' || name[0] > '3' || (name[1] != ' ' && !std::isalpha(name[1])))
        return {};
    const int n = name[0] - '1';
    const std::string rest = name.substr(name[1] == ' ' ? 2 : 1);
    static const char* const kSuffix[] = {"st", "nd", "rd"};
    static const char* const kWord[] = {"First", "Second", "Third"};
    static const char* const kRoman[] = {"I", "II", "III"};
    static const char* const kSpanish[] = {"Primera", "Segunda", "Tercera"};
    const std::string digit(1, name[0]);
    return {digit + kSuffix[n] + " " + rest, std::string(kWord[n]) + " " + rest, std::string(kRoman[n]) + " " + rest,
        digit + ". " + rest, digit + ".\xC2\xBA " + rest, digit + "\xC2\xBA " + rest,
        std::string(kSpanish[n]) + " " + rest, digit + "  " + rest};
}

// Every name a reader may write for a book: the tables' names, their ordinal forms, and the short names
// above.
std::vector<std::string> readerNamesOf(std::uint32_t book)
{
    std::vector<std::string> out;
    for (const std::string& name : namesOf(book)) {
        out.push_back(name);
        for (std::string& form : ordinalForms(name))
            out.push_back(std::move(form));
    }
    const int nameNumber = cBibleRefTables::current()->nameNumberOfBook(static_cast<int>(book));
    for (const auto& [number, text] : kReaderNames) {
        if (number != nameNumber)
            continue;
        out.push_back(text);
        for (std::string& form : ordinalForms(text))
            out.push_back(std::move(form));
    }
    return out;
}

// References in the forms readers write beside the grammar's: wrapped in brackets or quotation marks,
// with punctuation or a translation after them; "f", "s", "ff" and "ss"; lists whose items name their
// own chapter or are joined by "and" or "&"; a chapter range that ends at a verse; every reader's name of
// a book; verse 0 and verses past their chapter's end (refused); a Spanish "Juan 3,16" in a Spanish Bible;
// Psalm 151 where a Bible holds it as a book of its own.
std::vector<Case> generateReaderForms(const VerseTable& t, unsigned seed, int count, bool spanish)
{
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const auto key = [](std::uint32_t b, std::uint32_t c, std::uint32_t v) { return b << 16 | c << 8 | v; };
    const auto has = [&](std::uint32_t k) { return t.position.count(k) != 0; };
    const auto at = [&](std::uint32_t k) { return t.position.at(k); };
    const auto name = [&](std::uint32_t book) {
        const std::vector<std::string> names = readerNamesOf(book);
        return names.empty() ? std::string("?") : names[pick(names.size())];
    };
    const auto cv = [](std::uint32_t k) { return std::to_string((k >> 8) & 0xFF) + ":" + std::to_string(k & 0xFF); };
    static const char* const kWrappers[][2] = {{"(", ")"}, {"[", "]"}, {"\xE2\x80\x9C", "\xE2\x80\x9D"}, {"\"", "\""},
        {"", "."}, {"", ","}, {"", ";"}, {"\xC2\xAB", "\xC2\xBB"}, {"", " KJV"}, {"", " (WEB)"}, {"(", ".)"},
        {"\xE2\x80\x98", "\xE2\x80\x99,"}};
    static const char* const kJoins[] = {", ", ",", " and ", " & ", ", and ", " y "};
    std::vector<Case> out;
    for (int i = 0; static_cast<int>(out.size()) < count; ++i) {
        Case c;
        const std::uint32_t k = t.verses[pick(t.verses.size())];
        const std::uint32_t book = k >> 16, chapter = (k >> 8) & 0xFF, v = k & 0xFF;
        const auto& chapters = t.chapters.at(book);
        const auto& [lo, hi] = chapters.at(chapter);
        const std::string n = name(book);
        const int form = i % 11;
        if (form == 0) {  // a verse or a range within a chapter, wrapped or followed by punctuation
            const std::uint32_t v2 = v + static_cast<std::uint32_t>(pick(hi - v + 1));
            if (!has(key(book, chapter, v2)))
                continue;
            const auto& w = kWrappers[pick(std::size(kWrappers))];
            c.text = std::string(w[0]) + n + " " + cv(k) + (v2 == v ? "" : "-" + std::to_string(v2)) + w[1];
            c.first = at(k);
            c.last = at(key(book, chapter, v2));
        } else if (form == 1 || form == 2) {  // "f"/"s", the next verse; "ff"/"ss", to the chapter's end
            const bool toEnd = form == 2;
            if (v >= hi || !has(key(book, chapter, v + 1)))
                continue;
            const std::string letter = pick(2) == 0 ? "f" : "s";
            c.text = n + " " + cv(k) + letter + (toEnd ? letter : "");
            c.first = at(k);
            c.last = at(key(book, chapter, toEnd ? hi : v + 1));
        } else if (form == 3) {  // verse 0, or a verse past the chapter's end, alone or ending a range
            const std::uint32_t past = hi + 1 + static_cast<std::uint32_t>(pick(3));
            const int which = static_cast<int>(pick(3));
            c.text = n + " " + std::to_string(chapter) + ":" +
                (which == 0          ? "0"
                        : which == 1 ? std::to_string(past)
                                     : std::to_string(v) + "-" + std::to_string(past));
            c.refused = true;
        } else if (form == 4 || form == 5) {  // a list: an item with its own chapter, or joined by words
            std::uint32_t k2 = 0;
            if (form == 4) {
                auto it = chapters.upper_bound(chapter);
                if (it == chapters.end())
                    continue;
                std::advance(it, static_cast<long>(pick(static_cast<std::size_t>(std::distance(it, chapters.end())))));
                k2 = key(book, it->first,
                    it->second.first + static_cast<std::uint32_t>(pick(it->second.second - it->second.first + 1)));
            } else {
                if (v + 1 >= hi)
                    continue;
                k2 = key(book, chapter, v + 2 + static_cast<std::uint32_t>(pick(hi - v - 1)));
            }
            if (!has(k2))
                continue;
            const std::string join = kJoins[pick(form == 4 ? 2 : std::size(kJoins))];
            c.text = n + " " + cv(k) + join + (form == 4 ? cv(k2) : std::to_string(k2 & 0xFF));
            c.spans = {{at(k), at(k)}, {at(k2), at(k2)}};
        } else if (form == 6) {  // a run of chapters that ends at a verse: "Gen 1-2:3"
            const auto next = chapters.upper_bound(chapter);
            if (next == chapters.end() || cBibleRef::isOneChapterBook(static_cast<int>(book)) || lo != 1)
                continue;
            const std::uint32_t k2 = key(book, next->first,
                next->second.first + static_cast<std::uint32_t>(pick(next->second.second - next->second.first + 1)));
            if (!has(k2))
                continue;
            c.text = n + " " + std::to_string(chapter) + "-" + cv(k2);
            c.first = at(key(book, chapter, lo));
            c.last = at(k2);
        } else if (form == 7) {  // "Juan 3,16" reads as chapter and verse in a Spanish Bible
            if (!spanish || cBibleRef::isOneChapterBook(static_cast<int>(book)))
                continue;
            c.text = n + " " + std::to_string(chapter) + "," + std::to_string(v);
            c.first = c.last = at(k);
        } else if (form == 8) {  // a range across books, each named in its own way
            const std::size_t p = at(k);
            const std::size_t span = 1 + pick(300);
            if (p + span >= t.verses.size())
                continue;
            const std::uint32_t k2 = t.verses[p + span];
            if ((k2 >> 16) == book || cBibleRef::isOneChapterBook(static_cast<int>(k2 >> 16)) ||
                cBibleRef::isOneChapterBook(static_cast<int>(book)))
                continue;
            c.text = n + " " + cv(k) + "-" + name(k2 >> 16) + " " + cv(k2);
            c.first = p;
            c.last = p + span;
        } else if (form == 9) {  // Psalm 151 after Psalm 150, where the Bible holds it as a book of its own
            if (t.chapters.count(88) == 0 || t.chapters.count(19) == 0)
                continue;
            const auto& psalm150 = t.chapters.at(19).at(150);
            const auto& psalm151 = t.chapters.at(88).at(151);
            const std::uint32_t v150 =
                psalm150.first + static_cast<std::uint32_t>(pick(psalm150.second - psalm150.first + 1));
            const std::uint32_t v151 =
                psalm151.first + static_cast<std::uint32_t>(pick(psalm151.second - psalm151.first + 1));
            const std::string psalms = name(19);
            if (pick(2) == 0) {
                c.text = psalms + " 150-151";
                c.spans = {{at(key(19, 150, psalm150.first)), at(key(19, 150, psalm150.second))},
                    {at(key(88, 151, psalm151.first)), at(key(88, 151, psalm151.second))}};
            } else {
                c.text = psalms + " 150:" + std::to_string(v150) + "-151:" + std::to_string(v151);
                c.spans = {{at(key(19, 150, v150)), at(key(19, 150, psalm150.second))},
                    {at(key(88, 151, psalm151.first)), at(key(88, 151, v151))}};
            }
        } else {  // a one-chapter book's verse by a reader's name ("Prayer of Manasseh 15")
            if (!cBibleRef::isOneChapterBook(static_cast<int>(book)))
                continue;
            c.text = n + " " + std::to_string(v);
            c.first = c.last = at(k);
        }
        out.push_back(std::move(c));
    }
    return out;
}

struct Bible {
    const char* file;
    const char* module;
};

class ReferenceForms : public ::testing::TestWithParam<Bible> {
protected:
    void SetUp() override
    {
#if !QS_LIBRARY_BUILT
        GTEST_SKIP() << "the sample library is not compiled in this build (QS_BUILD_LIBRARY is off)";
#endif
    }
};

std::string keysText(const std::vector<std::uint32_t>& keys)
{
    std::ostringstream s;
    for (std::size_t i = 0; i < keys.size() && i < 6; ++i)
        s << std::hex << keys[i] << " ";
    if (keys.size() > 6)
        s << "... " << std::hex << keys.back() << " (" << std::dec << keys.size() << ")";
    return s.str();
}

TEST_P(ReferenceForms, GeneratedReferencesAgreeWithTheModulesVerses)
{
    const std::string path = kBuild + "/library/" + GetParam().file;
    const VerseTable table = readExport(kBuild + "/library-src/" + GetParam().module + ".imp");
    ASSERT_GT(table.verses.size(), 30000u);
    EXPECT_TRUE(table.unplaced.empty()) << "the module's verses with no place, first: " << table.unplaced.front();

    cTvkToolBook tool;
    ASSERT_EQ(0u, tool.open(path));
    // Every verse of the module is in the book, in the module's order.
    std::vector<std::uint32_t> bookVerses;
    for (std::uint32_t s = 1; s < tool.document()->GetNumSections(); ++s) {
        const std::uint32_t k = tool.document()->bibleKeyForSection(s);
        if ((k & 0xFF) != 0)
            bookVerses.push_back(k);
    }
    EXPECT_EQ(table.verses, bookVerses) << "the book's verses differ from the module's";

    const std::shared_ptr<cSourceDoc> doc = SourceTuple::allocateSourceForFile(QString::fromStdString(path));
    ASSERT_TRUE(doc != nullptr);
    const SourceTuple::Ptr bible = SourceTuple::sourceTupleForSource(doc);
    ASSERT_TRUE(bible != nullptr);
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    SettingsRegistry::registerDefaultsForAllPreferences(defaults);
    defaults.setObject(1, QStringLiteral("cpRefLocation"));  // the reference on a line above the passage

    int failures = 0;
    const unsigned seed = 101 + static_cast<unsigned>(GetParam().file[0]);
    std::vector<Case> cases = generate(table, seed, 450);
    for (Case& c :
        generateReaderForms(table, seed, 440, static_cast<int>(tool.document()->GetLanguage()) == kLanguageSpanish))
        cases.push_back(std::move(c));
    for (std::size_t n = 0; n < cases.size() && failures < 12; ++n) {
        const Case& c = cases[n];
        std::vector<std::uint32_t> expected;
        if (!c.refused) {
            for (const auto& [first, last] :
                c.spans.empty() ? std::vector<std::pair<std::size_t, std::size_t>> {{c.first, c.last}} : c.spans)
                expected.insert(expected.end(), table.verses.begin() + static_cast<long>(first),
                    table.verses.begin() + static_cast<long>(last) + 1);
        }
        const int before = failures;
        // tvktool verse.
        std::vector<cTvkToolBook::Verse> verses;
        const std::uint32_t r = tool.verses(c.text, verses);
        std::vector<std::uint32_t> got;
        for (const cTvkToolBook::Verse& v : verses)
            got.push_back(v.key);
        if (c.refused) {
            if (r == 0 || tool.referenceFault().empty())
                ++failures,
                    ADD_FAILURE() << "tvktool verse '" << c.text << "' is not refused with a reason: " << r << " "
                                  << keysText(got);
        } else if (r != 0 || got != expected) {
            ++failures,
                ADD_FAILURE() << "tvktool verse '" << c.text << "': " << r << " " << keysText(got) << "\n  expected "
                              << keysText(expected);
        }
        // The custom search limit: the same verses, in the Bible's order, or "not understood".
        {
            BitVector limited;
            SourceTupleWords::LimitAnswer answer = SourceTupleWords::LimitAnswer::NotUnderstood;
            bible->words().results(limited, QString::fromStdString(c.text), &answer);
            const bool understood = answer == SourceTupleWords::LimitAnswer::Read;
            std::vector<std::uint32_t> inLimit;
            for (std::uint32_t s = understood && limited.count(true) > 0 ? limited.first(true) : cBitVector::kNone;
                 s != cBitVector::kNone && s < limited.size(); s = limited.nextAfter(s, true))
                if ((bible->locations().keyForSection(s) & 0xFF) != 0)
                    inLimit.push_back(bible->locations().keyForSection(s));
            std::vector<std::uint32_t> inOrder = expected;
            std::sort(inOrder.begin(), inOrder.end(),
                [&](std::uint32_t a, std::uint32_t b) { return table.position.at(a) < table.position.at(b); });
            inOrder.erase(std::unique(inOrder.begin(), inOrder.end()), inOrder.end());
            if (c.refused ? understood : (!understood || inLimit != inOrder))
                ++failures,
                    ADD_FAILURE() << "the limit '" << c.text << "': " << understood << " " << keysText(inLimit)
                                  << "\n  expected " << keysText(inOrder);
        }
        // Go To: the place a typed reference opens, and the passage it marks (its first range).
        quint32 start = 0, end = 0;
        const bool found = bible->locations().sectionRangeForGoTo(QString::fromStdString(c.text), &start, &end);
        BibleRef typed;
        typed.setLanguage(static_cast<int>(bible->record().bookLanguage));
        const bool parsed = typed.parse(QString::fromStdString(c.text), bible->record().abbr) &&
            typed.mapToTranslation(bible->record().abbr);
        // The typed place, as the study pane's Go To finds it: a chapter opens at its heading.
        quint32 typedPlace = parsed ? bible->locations().sectionForBibleKey(typed.bibleKey()) : 0;
        if (parsed && typed.arrayOfRefsFromRanges().value(0).isBookChapterOnly())
            typedPlace = bible->locations().chapterHeadingSectionAbove(typedPlace);
        if (c.refused) {
            if (found || !parsed || bible->locations().referenceFault(typed).isEmpty())
                ++failures, ADD_FAILURE() << "Go To '" << c.text << "' is not refused with a reason";
        } else if (!found || !parsed || expected.empty() ||
            // a chapter named without a verse opens at its heading, above its first verse
            (bible->locations().keyForSection(start) != expected.front() &&
                bible->locations().keyForSection(start) != (expected.front() & 0xFFFF00)) ||
            bible->locations().keyForSection(end) !=
                (c.spans.empty() ? expected.back() : table.verses[c.spans.front().second]) ||
            typedPlace != start) {
            ++failures,
                ADD_FAILURE() << "Go To '" << c.text << "': " << found << " typed " << typedPlace << " vs " << start
                              << " " << std::hex << bible->locations().keyForSection(start) << "-"
                              << bible->locations().keyForSection(end) << " expected " << keysText(expected);
        }
        // The Verse report's reading of the typed passage: the same verses as one range, at most
        // maxVerseSpan sections past its first. It studies one range only: a passage read as more than
        // one (a list, or Psalm 150 into Psalm 151 where the Bible holds Psalm 151 as a book of its
        // own) is refused by that rule, and a longer range as too many verses.
        {
            BibleRef studied;
            const AutoStudyManager::PassageFault fault =
                AutoStudyManager::readVersePassage(QString::fromStdString(c.text), bible, &studied);
            BibleRef read;
            read.setLanguage(static_cast<int>(bible->record().bookLanguage));
            read.parse(QString::fromStdString(c.text), bible->record().abbr);
            const BibleRef& ranged = fault.isEmpty() ? studied : read;
            quint32 s = 0, e = 0;
            std::vector<std::uint32_t> inReport;
            if (bible->locations().sectionRangeForVerse(ranged, &s, &e))
                for (quint32 k = s; k <= e && k != 0; ++k)
                    if ((bible->locations().keyForSection(k) & 0xFF) != 0)
                        inReport.push_back(bible->locations().keyForSection(k));
            const std::string said = fault.description.toStdString();
            bool agrees;
            if (c.refused)
                agrees = !fault.isEmpty() && fault.description == bible->locations().referenceFault(read).description;
            else if (c.spans.size() > 1)
                agrees = said == "Autostudy is limited to one verse or one range of verses.";
            else if (inReport != expected)
                agrees = false;
            else if (e - s > AutoStudyManager::maxVerseSpan)
                agrees = said == c.text + " contains too many verses.";
            else
                agrees = fault.isEmpty();
            if (!agrees)
                ++failures,
                    ADD_FAILURE() << "the Verse report '" << c.text << "': " << (said.empty() ? "read" : said) << " "
                                  << keysText(inReport) << "\n  expected " << keysText(expected);
        }
        // Copy Passage, for every third case (it renders the passage): its verse numbers, and its own
        // heading read back as the same passage.
        if (n % 3 != 0 || failures != before)
            continue;
        CopyPassageText copied;
        CopyPassageError error;
        const bool copiedOk =
            CopyPassageCopier::composeVerse(QString::fromStdString(c.text), bible, defaults, copied, &error);
        if (c.refused) {
            if (copiedOk ||
                !(error.description.contains(QLatin1String("ends before it starts")) ||
                    error.description.contains(QLatin1String("is not in this Bible"))))
                ++failures,
                    ADD_FAILURE() << "Copy Passage '" << c.text
                                  << "' is not refused by name: " << error.description.toStdString();
            continue;
        }
        if (!copiedOk) {
            ++failures, ADD_FAILURE() << "Copy Passage '" << c.text << "': " << error.description.toStdString();
            continue;
        }
        std::vector<std::uint32_t> numbers, wanted;
        static const std::regex marker(R"((?:^|[\r\n ])\[(\d+)\](?=[ \r\n]|$))");
        const std::string plain = copied.plain.toStdString();
        for (auto it = std::sregex_iterator(plain.begin(), plain.end(), marker); it != std::sregex_iterator(); ++it)
            numbers.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1].str())));
        for (const std::uint32_t k : expected)
            wanted.push_back(k & 0xFF);
        if (numbers != wanted)
            ++failures,
                ADD_FAILURE() << "Copy Passage '" << c.text << "' copies verses " << keysText(numbers)
                              << "\n  expected " << keysText(wanted);
        // Each range's heading as it stands, parentheses and all, reads back as that range.
        std::vector<std::string> headings;
        for (std::size_t from = 0; from < plain.size();) {
            const std::size_t to = std::min(plain.find_first_of("\r\n", from), plain.size());
            const std::string line = plain.substr(from, to - from);
            if (line.size() > 2 && line.front() == '(' && line.back() == ')')
                headings.push_back(line);
            from = to + 1;
        }
        std::string readBack;
        for (const std::string& heading : headings) {
            CopyPassageText again;
            if (!CopyPassageCopier::composeVerse(QString::fromStdString(heading), bible, defaults, again, &error)) {
                readBack = "refused: " + error.description.toStdString();
                break;
            }
            readBack += again.plain.toStdString();
        }
        // (The ranges are copied one after another, their line breaks aside.)
        const auto unbroken = [](std::string text) {
            text.erase(
                std::remove_if(text.begin(), text.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), text.end());
            return text;
        };
        if (headings.size() != (c.spans.empty() ? 1u : c.spans.size()) || unbroken(readBack) != unbroken(plain))
            ++failures,
                ADD_FAILURE() << "Copy Passage's headings of '" << c.text << "' do not read back: " << headings.size()
                              << " " << readBack.substr(0, 200) << "\n  copied " << plain.substr(0, 200);
    }
    bible->releaseSourceDoc();
}

// At the edges of books and chapters, by tvktool verse's reader and the custom limit, against the
// module's verses in the reading order: every book's own name, as the book heads it ("Esther (Greek)",
// brackets and all), read whole as a name, as a limit and as the end of a range from the book before
// it; a range from the book before it to a chapter or verse of it ("Genesis-Exodus 2"); a range over
// each book's edge; "f", "s", "ff" and "ss" after every chapter's last verse (Go To too).
TEST_P(ReferenceForms, BookAndChapterEdgesReadInTheReadingOrder)
{
    const std::string path = kBuild + "/library/" + GetParam().file;
    const VerseTable table = readExport(kBuild + "/library-src/" + GetParam().module + ".imp");
    cTvkToolBook tool;
    ASSERT_EQ(0u, tool.open(path));
    const std::shared_ptr<cSourceDoc> doc = SourceTuple::allocateSourceForFile(QString::fromStdString(path));
    ASSERT_TRUE(doc != nullptr);
    const SourceTuple::Ptr bible = SourceTuple::sourceTupleForSource(doc);
    ASSERT_TRUE(bible != nullptr);

    // The books in the book's order, each with the title of its heading.
    std::vector<std::pair<std::uint32_t, std::string>> books;
    for (std::uint32_t s = 1; s < tool.document()->GetNumSections(); ++s) {
        const std::uint32_t k = tool.document()->bibleKeyForSection(s);
        std::uint8_t level = 0;
        std::string title;
        if (k != 0 && (k & 0xFFFF) == 0 && tool.document()->bookFile()->toc().readEntry(s, level, title) == 0)
            books.emplace_back(k >> 16, title);
    }
    ASSERT_GE(books.size(), 66u);
    // A book's verses in the module's order; the Psalms take Psalm 151 (filed as a book of its own) after
    // them where the Bible holds it.
    const auto versesOf = [&](std::uint32_t book) {
        std::vector<std::uint32_t> out;
        for (const std::uint32_t k : table.verses)
            if (k >> 16 == book)
                out.push_back(k);
        if (book == 19)
            for (const std::uint32_t k : table.verses)
                if (k >> 16 == 88)
                    out.push_back(k);
        return out;
    };
    const auto span = [&](std::uint32_t from, std::uint32_t to) {
        return std::vector<std::uint32_t>(table.verses.begin() + static_cast<long>(table.position.at(from)),
            table.verses.begin() + static_cast<long>(table.position.at(to)) + 1);
    };
    const auto inLimit = [&](const std::string& text, bool& understood) {
        BitVector limited;
        SourceTupleWords::LimitAnswer answer = SourceTupleWords::LimitAnswer::NotUnderstood;
        bible->words().results(limited, QString::fromStdString(text), &answer);
        understood = answer == SourceTupleWords::LimitAnswer::Read;
        std::set<std::uint32_t> keys;
        for (std::uint32_t s = understood && limited.count(true) > 0 ? limited.first(true) : cBitVector::kNone;
             s != cBitVector::kNone && s < limited.size(); s = limited.nextAfter(s, true))
            if ((bible->locations().keyForSection(s) & 0xFF) != 0)
                keys.insert(bible->locations().keyForSection(s));
        return keys;
    };
    int failures = 0;
    // (tvktool renders every verse it reads: the ranges over whole books are read by it in a sample.)
    const auto check = [&](const std::string& text, const std::vector<std::uint32_t>& expected, bool asLimit = true,
                           bool asTool = true) {
        std::vector<cTvkToolBook::Verse> verses;
        const std::uint32_t r = asTool ? tool.verses(text, verses) : 0;
        std::vector<std::uint32_t> got;
        for (const cTvkToolBook::Verse& v : verses)
            got.push_back(v.key);
        if (asTool && (r != 0 || got != expected))
            ++failures,
                ADD_FAILURE() << "tvktool verse '" << text << "': " << r << " " << tool.referenceFault() << " "
                              << keysText(got) << "\n  expected " << keysText(expected);
        if (!asLimit)
            return;
        bool understood = false;
        const std::set<std::uint32_t> limited = inLimit(text, understood);
        if (!understood || limited != std::set<std::uint32_t>(expected.begin(), expected.end()))
            ++failures,
                ADD_FAILURE() << "the limit '" << text << "': " << understood << " " << limited.size()
                              << " verses, expected " << expected.size();
    };
    std::mt19937 random(7 + static_cast<unsigned>(GetParam().file[0]));
    for (std::size_t i = 0; i < books.size() && failures < 12; ++i) {
        const auto& [book, name] = books[i];
        if (book == 88 && books[i - 1].first != 19)
            continue;  // Psalm 151 filed apart from the Psalms: its name reads as their chapter
        const std::vector<std::uint32_t> own = versesOf(book);
        ASSERT_FALSE(own.empty()) << name;
        check(name, own);
        if (name.find('(') != std::string::npos)
            check("(" + name + ").", own);  // pasted in brackets of its own
        if (i == 0)
            continue;
        const auto& [before, beforeName] = books[i - 1];
        const std::vector<std::uint32_t> previous = versesOf(before);
        if (previous.empty() || before == 88 || book == 88)
            continue;
        const bool sample = i % 6 == 0;
        check(
            beforeName + "-" + name, span(previous.front(), table.verses[table.position.at(own.back())]), true, sample);
        // To a chapter, or a verse, of the second book.
        const auto& chapters = table.chapters.at(book);
        auto chapter = chapters.begin();
        std::advance(chapter, static_cast<long>(random() % chapters.size()));
        const bool oneChapter = cBibleRef::isOneChapterBook(static_cast<std::int32_t>(book));
        const std::string to = oneChapter ? "" : std::to_string(chapter->first);
        if (!oneChapter)
            check(beforeName + "-" + name + " " + to,
                span(previous.front(), book << 16 | chapter->first << 8 | chapter->second.second), true, sample);
        const std::uint32_t verse =
            chapter->second.first + random() % (chapter->second.second - chapter->second.first + 1);
        check(beforeName + "-" + name + " " + (oneChapter ? "" : to + ":") + std::to_string(verse),
            span(previous.front(), book << 16 | chapter->first << 8 | verse), true, sample);
    }

    // A verse by the tables' name of its book, chapter and verse.
    const auto spell = [](std::uint32_t key) {
        return namesOf(key >> 16).front() + " " + std::to_string((key >> 8) & 0xFF) + ":" + std::to_string(key & 0xFF);
    };
    const auto lastOf = [&](std::uint32_t book) { return versesOf(book).back(); };
    // A range from a book's last verse to the first verse of the next book, and of the one after it, in
    // the reading order (Psalm 151, named as the Psalms' chapter, between the Psalms and the Proverbs).
    for (std::size_t i = 0; i < table.books.size() && failures < 12; ++i) {
        const std::uint32_t from = table.books[i] == 19 ? lastOf(19) : versesOf(table.books[i]).back();
        for (std::size_t j = i + 1; j <= i + 2 && j < table.books.size(); ++j) {
            if (table.books[i] == 88 || table.books[j] == 88)
                continue;
            const std::uint32_t to = versesOf(table.books[j]).front();
            check(spell(from) + "-" + spell(to), span(from, to));
        }
    }
    // "f" or "s" after a chapter's last verse: the next verse where its book goes on (Psalm 151 after
    // Psalm 150), the verse alone at a book's end; "ff" or "ss": the verse alone. Every chapter, its
    // form in turn; every book's last verse in all four.
    std::size_t turn = 0;
    for (std::size_t p = 0; p < table.verses.size() && failures < 12; ++p) {
        const std::uint32_t key = table.verses[p];
        const bool chapterEnd = p + 1 == table.verses.size() || (table.verses[p + 1] >> 8) != (key >> 8);
        if (!chapterEnd)
            continue;
        const std::uint32_t next = p + 1 < table.verses.size() ? table.verses[p + 1] : 0;
        const bool goesOn = next != 0 && (next >> 16 == key >> 16 || (key >> 16 == 19 && next >> 16 == 88));
        const bool bookEnd = next == 0 || next >> 16 != key >> 16;
        std::vector<std::string> forms {"f", "s", "ff", "ss"};
        if (!bookEnd)
            forms = {forms[turn++ % forms.size()]};
        for (const std::string& form : forms) {
            const bool one = form.size() == 1;
            const std::vector<std::uint32_t> expected =
                one && goesOn ? std::vector<std::uint32_t> {key, next} : std::vector<std::uint32_t> {key};
            const std::string text = spell(key) + form;
            check(text, expected, bookEnd || turn % 8 == 0);  // the limit reads as tvktool: a sample
            quint32 start = 0, end = 0;
            if (!bible->locations().sectionRangeForGoTo(QString::fromStdString(text), &start, &end) ||
                bible->locations().keyForSection(start) != key ||
                bible->locations().keyForSection(end) != expected.back())
                ++failures,
                    ADD_FAILURE() << "Go To '" << text << "': " << std::hex << bible->locations().keyForSection(start)
                                  << "-" << bible->locations().keyForSection(end);
        }
    }
    bible->releaseSourceDoc();
}

// A short name or ordinal form readers write names its own book and no other, read in either language
// (an English reference and a Spanish one), as does every name of the tables at its shortest.
TEST(ReferenceNames, ReaderNamesNameTheirOwnBookInEitherLanguage)
{
    const auto tables = cBibleRefTables::current();
    std::vector<std::pair<int, std::string>> names;
    for (const auto& [number, text] : kReaderNames) {
        names.emplace_back(number, text);
        for (std::string& form : ordinalForms(text))
            names.emplace_back(number, std::move(form));
    }
    for (const int language : {kLanguageEnglish, kLanguageSpanish})
        for (const BookNameRow& row : tables->bookNames(language))
            if (tables->bookForName(row.nameNumber, 0) != 0 && row.text.rfind("Levi", 0) != 0 &&
                row.text.rfind("Wisdom of", 0) != 0)  // "Levi" is a man, "Wisdom of" two books
                names.emplace_back(row.nameNumber,
                    cBibleRefText::toUTF8(cBibleRefText::firstChars(row.text, std::max(1, int(row.minimumMatch)))));
    for (const auto& [number, text] : names) {
        for (const int language : {kLanguageEnglish, kLanguageSpanish}) {
            cBibleRef ref;
            ref.setLanguage(language);
            std::string unread;
            const std::string typed = text + " 1:1";
            ASSERT_EQ(ref.parseTyped(typed.c_str(), &unread), 0) << typed << " (" << language << "): " << unread;
            EXPECT_EQ(tables->nameNumberOfBook(ref.firstRange()->startBook), number)
                << typed << " (" << language << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SampleLibrary, ReferenceForms,
    ::testing::Values(
        Bible {"KJV.tvk", "engKJV2006eb"}, Bible {"WEB.tvk", "engWEB2015eb"}, Bible {"RV1909.tvk", "spaRV1909eb"}),
    [](const auto& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

}  // namespace
