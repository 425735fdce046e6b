#include "engine/references/cBibleRefParser.h"

#include "engine/references/ReferenceTestSupport.h"
#include "engine/references/bibleRefRecord.h"
#include "engine/references/cBibleRefDefaults.h"
#include "engine/references/cBibleRefText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class BibleRefParsing : public ::testing::Test {
protected:
    void SetUp() override { resetAllReferenceTables(); }
    void TearDown() override { resetAllReferenceTables(); }
};

struct R {
    int sb, sc, sv;
    char sp;
    int eb, ec, ev;
    char ep;
};

std::vector<R> rangesOf(const cBibleRef& ref)
{
    std::vector<R> out;
    for (const bibleRefRange* r = ref.firstRange(); r; r = r->next)
        out.push_back({r->startBook, r->startChapter, r->startVerse, static_cast<char>(r->startPart), r->endBook,
            r->endChapter, r->endVerse, static_cast<char>(r->endPart)});
    return out;
}

bool operator==(const R& a, const R& b)
{
    return a.sb == b.sb && a.sc == b.sc && a.sv == b.sv && a.sp == b.sp && a.eb == b.eb && a.ec == b.ec &&
        a.ev == b.ev && a.ep == b.ep;
}

std::ostream& operator<<(std::ostream& os, const R& r)
{
    return os << r.sb << ":" << r.sc << ":" << r.sv << (r.sp ? r.sp : ' ') << "-" << r.eb << ":" << r.ec << ":" << r.ev
              << (r.ep ? r.ep : ' ');
}

struct ParseCase {
    const char* text;
    int result;
    int position;
    std::vector<R> ranges;
};

TEST_F(BibleRefParsing, GrammarExamples)
{
    const std::vector<ParseCase> cases = {
        {"Gen 1:1-3", 0, 9, {{1, 1, 1, 0, 1, 1, 3, 0}}}, {"Gen 1:1-2:3", 0, 11, {{1, 1, 1, 0, 1, 2, 3, 0}}},
        {"Gen 1-3", 0, 7, {{1, 1, -1, 0, 1, 3, -2, 0}}}, {"Gen-Ex", 0, 6, {{1, -1, -1, 0, 2, -2, -2, 0}}},
        {"Gen, Ex", 0, 7, {{1, -1, -1, 0, 1, -2, -2, 0}, {2, -1, -1, 0, 2, -2, -2, 0}}},
        {"Jn 3:16, 18; 4", 0, 14,
            {{43, 3, 16, 0, 43, 3, 16, 0}, {43, 3, 18, 0, 43, 3, 18, 0}, {43, 4, -1, 0, 43, 4, -2, 0}}},
        {"1 Jn 1", 0, 6, {{62, 1, -1, 0, 62, 1, -2, 0}}}, {"1Jn 1", 0, 5, {{62, 1, -1, 0, 62, 1, -2, 0}}},
        {"Levi", 1, 0, {}}, {"Levi 1", 1, 0, {}}, {"Jude 3", 0, 6, {{65, 1, 3, 0, 65, 1, 3, 0}}},
        {"Jude", 0, 4, {{65, 1, -1, 0, 65, 1, -2, 0}}}, {"Jude 2:3", 1, 0, {}},
        {"Gen 1; Jude 2:3", 1, 5, {{1, 1, -1, 0, 1, 1, -2, 0}}}, {"Ps 151A:3", 0, 9, {{19, 152, 3, 0, 19, 152, 3, 0}}},
        {"Esth A:1", 0, 8, {{17, 12, 1, 0, 17, 12, 1, 0}}}, {"Ps 151", 0, 6, {{19, 151, -1, 0, 19, 151, -2, 0}}},
        {"Gen 1:5a", 0, 8, {{1, 1, 5, 'a', 1, 1, 5, 'a'}}}, {"Gen 1:5ff", 0, 9, {{1, 1, 5, 0, 1, 1, -2, 0}}},
        {"Gen 5a", 1, 5, {{1, 5, -1, 0, 1, 5, -2, 0}}}, {"Gen 1:1 xyz", 1, 8, {{1, 1, 1, 0, 1, 1, 1, 0}}},
        {"", 1, 0, {}}, {"   ", 1, 0, {}},
        {"Gen 1:1; 3:5", 0, 12, {{1, 1, 1, 0, 1, 1, 1, 0}, {1, 3, 5, 0, 1, 3, 5, 0}}},
        {"Gen 1:1, 2:5", 0, 12, {{1, 1, 1, 0, 1, 1, 1, 0}, {1, 2, 5, 0, 1, 2, 5, 0}}},
        {"Gen 1:1, 3, 5-7", 0, 15, {{1, 1, 1, 0, 1, 1, 1, 0}, {1, 1, 3, 0, 1, 1, 3, 0}, {1, 1, 5, 0, 1, 1, 7, 0}}},
        {"Gen 1:1, x", 1, 7, {{1, 1, 1, 0, 1, 1, 1, 0}}}, {"Gen 1:1-Ex 2:3b", 0, 15, {{1, 1, 1, 0, 2, 2, 3, 'b'}}},
        {"Gen 1-Ex 2", 0, 10, {{1, 1, -1, 0, 2, 2, -2, 0}}}, {"Gen 1 5", 0, 7, {{1, 1, 5, 0, 1, 1, 5, 0}}},
        {"Gen 1.5", 0, 7, {{1, 1, 5, 0, 1, 1, 5, 0}}}, {"Gen. 1:5", 0, 8, {{1, 1, 5, 0, 1, 1, 5, 0}}},
        {"Gen 1:1 - 2 : 3", 0, 15, {{1, 1, 1, 0, 1, 2, 3, 0}}},
        {"Gen 1\xE2\x80\x93"
         "3",
            0, 9, {{1, 1, -1, 0, 1, 3, -2, 0}}},
        {"Gen 1:1\xEF\xBC\x8D"
         "4",
            0, 11, {{1, 1, 1, 0, 1, 1, 4, 0}}},
        {"Gen 1;", 1, 5, {{1, 1, -1, 0, 1, 1, -2, 0}}}, {"Gen 999", 1, 4, {{1, -1, -1, 0, 1, -2, -2, 0}}},
        {"Gen 1:300", 1, 5, {{1, 1, -1, 0, 1, 1, -2, 0}}}, {"Song of 5", 0, 9, {{22, 5, -1, 0, 22, 5, -2, 0}}},
        {"Wisdom of 5", 1, 0, {}}, {"1 Chronicles 1:1", 0, 16, {{13, 1, 1, 0, 13, 1, 1, 0}}},
        {"Obadiah 3-5", 0, 11, {{31, 1, 3, 0, 31, 1, 5, 0}}},
        {"3 Jn 2; Rev 1", 0, 13, {{64, 1, 2, 0, 64, 1, 2, 0}, {66, 1, -1, 0, 66, 1, -2, 0}}},
        {"Tobit 1", 1, 0, {}},  // not in a translation-less reference? book 95 exists
    };
    for (const ParseCase& c : cases) {
        int result = -1;
        std::int32_t position = -1;
        const cBibleRef ref = parsed(c.text, &result, &position);
        if (std::string(c.text) == "Tobit 1") {
            // Book 95 carries Tobit's name; translation 0 takes any book number.
            EXPECT_EQ(result, 0);
            EXPECT_EQ(rangesOf(ref), (std::vector<R> {{95, 1, -1, 0, 95, 1, -2, 0}}));
            continue;
        }
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        EXPECT_EQ(rangesOf(ref), c.ranges) << c.text;
    }
}

// The forms readers write, read as a whole typed text: each with the ranges it names, or refused with
// the part that was not understood.
TEST_F(BibleRefParsing, TypedReaderForms)
{
    struct Typed {
        const char* text;
        int language;
        std::vector<R> ranges;
        const char* unread;
    };
    const R john316 {43, 3, 16, 0, 43, 3, 16, 0};
    const std::vector<Typed> cases = {
        {"Rom 8:28f", 1033, {{45, 8, 28, 0, 45, 8, 29, 0}}, ""},
        {"Rom 8:28s", 1033, {{45, 8, 28, 0, 45, 8, 29, 0}}, ""},
        {"Rom 8:28ff.", 1033, {{45, 8, 28, 0, 45, 8, -2, 0}}, ""},
        {"Juan 3:16ss", 10, {{43, 3, 16, 0, 43, 3, -2, 0}}, ""},
        {"Obad 19ff", 1033, {{31, 1, 19, 0, 31, 1, -2, 0}}, ""},
        {"Jude 3f", 1033, {{65, 1, 3, 0, 65, 1, 4, 0}}, ""},
        {"Rom 8:28fa", 1033, {{45, 8, 28, 0, 45, 8, 28, 0}}, "fa"},
        {"Gen 1-2:3", 1033, {{1, 1, 1, 0, 1, 2, 3, 0}}, ""},
        {"Gen 50-Ex 1:3", 1033, {{1, 50, 1, 0, 2, 1, 3, 0}}, ""},
        {"Rom 3:23, 6:23", 1033, {{45, 3, 23, 0, 45, 3, 23, 0}, {45, 6, 23, 0, 45, 6, 23, 0}}, ""},
        {"Jn 3:16 and 18", 1033, {john316, {43, 3, 18, 0, 43, 3, 18, 0}}, ""},
        {"Jn 3:16 & 4:2", 1033, {john316, {43, 4, 2, 0, 43, 4, 2, 0}}, ""},
        {"Jn 3:16, and 18", 1033, {john316, {43, 3, 18, 0, 43, 3, 18, 0}}, ""},
        {"Juan 3:16 y 18", 10, {john316, {43, 3, 18, 0, 43, 3, 18, 0}}, ""},
        {"Jn 3:16 and Rom 8:28", 1033, {john316, {45, 8, 28, 0, 45, 8, 28, 0}}, ""},
        {"Rom 3:23, Gen 1:1", 1033, {{45, 3, 23, 0, 45, 3, 23, 0}, {1, 1, 1, 0, 1, 1, 1, 0}}, ""},
        {"Gen and Ex", 1033, {{1, -1, -1, 0, 1, -2, -2, 0}}, "and Ex"},
        {"(Jn 3:16)", 1033, {john316}, ""},
        {"Romans 3:8.", 1033, {{45, 3, 8, 0, 45, 3, 8, 0}}, ""},
        {"John 3:16;", 1033, {john316}, ""},
        {"\xE2\x80\x9CJn 3:16\xE2\x80\x9D", 1033, {john316}, ""},
        {"[Gal 2:3]", 1033, {{48, 2, 3, 0, 48, 2, 3, 0}}, ""},
        {"Jn 3:16 KJV", 1033, {john316}, ""},
        {"(Jn 3:16 NIV).", 1033, {john316}, ""},
        {"Jn 3:16 xyz", 1033, {john316}, "xyz"},
        {"Hezekiah 3:1", 1033, {}, "Hezekiah 3:1"},
        {"1st John 1:1", 1033, {{62, 1, 1, 0, 62, 1, 1, 0}}, ""},
        {"First Jn 1:1", 1033, {{62, 1, 1, 0, 62, 1, 1, 0}}, ""},
        {"III John 2", 1033, {{64, 1, 2, 0, 64, 1, 2, 0}}, ""},
        {"I Cron 1:1", 1033, {{13, 1, 1, 0, 13, 1, 1, 0}}, ""},
        {"1. Chronicles 1:1", 1033, {{13, 1, 1, 0, 13, 1, 1, 0}}, ""},
        {"1.\xC2\xBA Juan 1:1", 10, {{62, 1, 1, 0, 62, 1, 1, 0}}, ""},
        {"2\xC2\xBA Juan 1", 10, {{63, 1, 1, 0, 63, 1, 1, 0}}, ""},
        {"Primera Juan 1:1", 10, {{62, 1, 1, 0, 62, 1, 1, 0}}, ""},
        {"1  Thess 5:26", 1033, {{52, 5, 26, 0, 52, 5, 26, 0}}, ""},
        {"1Pt 1:1", 1033, {{60, 1, 1, 0, 60, 1, 1, 0}}, ""},
        {"Cantar de los Cantares 1:1", 10, {{22, 1, 1, 0, 22, 1, 1, 0}}, ""},
        {"Hechos de los Ap\xC3\xB3stoles 2:1", 10, {{44, 2, 1, 0, 44, 2, 1, 0}}, ""},
        {"Revelations 1:1", 1033, {{66, 1, 1, 0, 66, 1, 1, 0}}, ""},
        {"Juan 3,16", 10, {john316}, ""},
        {"Juan 3,16-18", 10, {{43, 3, 16, 0, 43, 3, 18, 0}}, ""},
        {"Salmos 1, 2", 10, {{19, 1, -1, 0, 19, 1, -2, 0}, {19, 2, -1, 0, 19, 2, -2, 0}}, ""},
        {"John 3,16", 1033, {{43, 3, -1, 0, 43, 3, -2, 0}, {43, 16, -1, 0, 43, 16, -2, 0}}, ""},
        {"mark and luke", 1033, {{41, -1, -1, 0, 41, -2, -2, 0}}, "and luke"},
        {"I am", 1033, {}, "I am"},
    };
    for (const Typed& c : cases) {
        cBibleRef ref;
        ref.setLanguage(c.language);
        std::string unread = "?";
        const int result = ref.parseTyped(c.text, &unread);
        EXPECT_EQ(result, c.unread[0] == 0 ? 0 : 1) << c.text;
        EXPECT_EQ(unread, c.unread) << c.text;
        EXPECT_EQ(rangesOf(ref), c.ranges) << c.text;
    }
}

TEST_F(BibleRefParsing, NullAndOffsetInput)
{
    cBibleRef ref;
    std::int32_t pos = 0;
    EXPECT_EQ(ref.parse(nullptr, pos), 1);
    EXPECT_FALSE(ref.hasRanges());
    pos = 4;
    EXPECT_EQ(ref.parse("see Gen 2", pos), 0);
    EXPECT_EQ(ref.startKey(), makeBibleKey(1, 2, 1));
    pos = 50;
    EXPECT_EQ(ref.parse("Gen 2", pos), 1);
    EXPECT_FALSE(ref.hasRanges());
}

TEST_F(BibleRefParsing, TypedAndFollowingTexts)
{
    const cBibleRef ref = parsed("Gen 1:1-3 , 5;  Ex 2");
    const bibleRefRange* a = ref.firstRange();
    ASSERT_EQ(ref.rangeCount(), 3);
    EXPECT_EQ(a->textStart, 0);
    EXPECT_EQ(a->textEnd, 9);
    EXPECT_EQ(*a->typedText, "Gen 1:1-3");
    EXPECT_EQ(*a->followingText, " , ");
    EXPECT_EQ(*a->next->typedText, "5");
    EXPECT_EQ(*a->next->followingText, ";  ");
    EXPECT_EQ(*a->next->next->typedText, "Ex 2");
    EXPECT_FALSE(a->next->next->followingText.has_value());
    cBibleRef copy(ref);
    EXPECT_NE(
        spell(copy, 0x100000 | 3).find("\">Gen 1:1-3</a> , <a href=\"bible:#00010105\">5</a>;  <a"), std::string::npos);
}

TEST_F(BibleRefParsing, BookNamesMatchLatin1Utf8AndEntities)
{
    for (const char* text : {"1 Cr\xC3\xB3nicas 2:3", "1 Cr\xF3nicas 2:3", "1 Cr&oacute;nicas 2:3", "1 cronicas 2:3",
             "1 CR\xC3\x93NICAS 2:3"}) {
        int result = -1;
        const cBibleRef ref = parsed(text, &result, nullptr, 10);
        EXPECT_EQ(result, 0) << text;
        EXPECT_EQ(ref.startKey(), makeBibleKey(13, 2, 3)) << text;
    }
    int result = -1;
    parsed("1 Cr&bogus;nicas 2:3", &result, nullptr, 10);
    EXPECT_EQ(result, 1);
    // English names are not used for Spanish references and the other way round.
    EXPECT_FALSE(parsed("Exodus 1", nullptr, nullptr, 10).hasRanges());
    EXPECT_FALSE(parsed("Apocalipsis 1").hasRanges());
}

TEST_F(BibleRefParsing, EveryBookNameParses)
{
    const auto t = cBibleRefTables::current();
    for (int language : {kLanguageEnglish, kLanguageSpanish}) {
        for (const BookNameRow& row : t->bookNames(language)) {
            if (t->bookForName(row.nameNumber, 0) == 0)
                continue;  // no book carries the name
            const std::string text = row.text + " 1:1";
            int result = -1;
            std::int32_t pos = 0;
            cBibleRef ref;
            ref.setLanguage(language);
            result = ref.parse(text.c_str(), pos);
            ASSERT_EQ(result, 0) << text;
            EXPECT_EQ(t->nameNumberOfBook(ref.firstRange()->startBook), row.nameNumber) << text;
            // The UTF-8 spelling of the name parses too.
            const std::string utf8 = cBibleRefText::toUTF8(row.text) + " 2";
            pos = 0;
            EXPECT_EQ(ref.parse(utf8.c_str(), pos), 0) << utf8;
        }
    }
}

TEST_F(BibleRefParsing, EveryKingJamesVerseSpellsAndParsesBack)
{
    long verses = 0;
    cBibleRef ref;
    for (int book = 1; book <= 66; ++book) {
        const std::vector<std::uint8_t>& counts = cBibleRefDefaults::kjvVerseCounts(book);
        for (std::size_t c = 0; c < counts.size(); ++c) {
            const int chapter = static_cast<int>(c) + 1;
            for (int verse = 1; verse <= counts[c]; ++verse) {
                const packedBibleKey key = makeBibleKey(book, chapter, verse);
                for (std::uint32_t flags : {3u, 2u, 1u, 0u}) {
                    cBibleRef spelled(key);
                    spelled.formatSpelling(flags);
                    std::int32_t pos = 0;
                    ASSERT_EQ(ref.parse(spelled.spellingText(), pos), 0) << spelled.spellingText();
                    ASSERT_EQ(ref.rangeCount(), 1);
                    ASSERT_EQ(ref.startKey(), key) << spelled.spellingText();
                    ASSERT_FALSE(cBibleRef::isSpan(ref.firstRange())) << spelled.spellingText();
                }
                ++verses;
            }
            cBibleRef whole(makeBibleKey(book, chapter, 255));
            whole.formatSpelling(3);
            std::int32_t pos = 0;
            ASSERT_EQ(ref.parse(whole.spellingText(), pos), 0);
            if (!cBibleRef::isOneChapterBook(book)) {
                ASSERT_EQ(ref.endKey(), makeBibleKey(book, chapter, 254)) << whole.spellingText();
            }
        }
    }
    EXPECT_EQ(verses, 31102);
}

TEST_F(BibleRefParsing, SpanishSpellingsParseBack)
{
    for (int book = 1; book <= 66; ++book) {
        for (std::uint32_t flags : {3u, 2u, 1u}) {
            cBibleRef spelled(makeBibleKey(book, 1, 1));
            spelled.setLanguage(10);
            spelled.formatSpelling(flags);
            cBibleRef ref;
            ref.setLanguage(10);
            std::int32_t pos = 0;
            ASSERT_EQ(ref.parse(spelled.spellingText(), pos), 0) << spelled.spellingText();
            EXPECT_EQ(ref.startKey(), makeBibleKey(book, 1, 1)) << spelled.spellingText();
        }
    }
}

TEST_F(BibleRefParsing, SpellingsOfListsParseBack)
{
    for (const char* text : {"Gen 1:1-3, 5; Ex 2", "Jn 3:16, 18; 4", "Gen 1:1-2:3; 5-7; Lev", "Gen-Deut; Mt 5:3-Mk 1:1",
             "Ps 151A:3; Esth A:1-B:2", "Jude 3-5; Phlm 2, 4", "Rom 1:1a-3b, 5c; 2", "2 Jn; 3 Jn 4"}) {
        const cBibleRef first = parsed(text);
        ASSERT_TRUE(first.hasRanges()) << text;
        for (std::uint32_t flags : {0u, 1u, 2u, 3u, 0x83u, 0x103u}) {
            cBibleRef spelled(first);
            spelled.formatSpelling(flags);
            int result = -1;
            const cBibleRef again = parsed(spelled.spellingText(), &result);
            EXPECT_EQ(result, 0) << spelled.spellingText();
            EXPECT_EQ(rangesOf(again), rangesOf(first)) << text << " -> " << spelled.spellingText();
        }
    }
}

TEST_F(BibleRefParsing, TranslationAbbreviations)
{
    std::int32_t pos = 0;
    int translation = -1;
    EXPECT_TRUE(cBibleRef::matchTranslationAbbreviation("nasb1995 text", pos, translation));
    EXPECT_EQ(translation, 45);
    EXPECT_EQ(pos, 8);
    pos = 0;
    EXPECT_TRUE(cBibleRef::matchTranslationAbbreviation("NASB", pos, translation));
    EXPECT_EQ(translation, 2);
    pos = 2;
    EXPECT_TRUE(cBibleRef::matchTranslationAbbreviation("x KJVEC", pos, translation));
    EXPECT_EQ(translation, 1);
    pos = 0;
    EXPECT_FALSE(cBibleRef::matchTranslationAbbreviation("ZZZ", pos, translation));
    EXPECT_EQ(translation, 0);
    EXPECT_EQ(pos, 0);
    EXPECT_FALSE(cBibleRef::matchTranslationAbbreviation(nullptr, pos, translation));
    cBibleRef ref(makeBibleKey(1, 1, 1));
    EXPECT_FALSE(ref.mapToTranslationNamed(""));
    EXPECT_TRUE(ref.mapToTranslationNamed("ESV"));
    EXPECT_EQ(ref.translation(), 9u);
}

TEST_F(BibleRefParsing, LinkStrings)
{
    cBibleRef ref;
    EXPECT_TRUE(ref.parseLinkString("bible:#01010101", ""));
    EXPECT_EQ(ref.translation(), 1u);
    EXPECT_EQ(rangesOf(ref), (std::vector<R> {{1, 1, 1, 0, 1, 1, 1, 0}}));
    EXPECT_TRUE(ref.parseLinkString("bible:-010101FF0103FE", nullptr));
    EXPECT_EQ(rangesOf(ref), (std::vector<R> {{1, 1, -1, 0, 1, 3, -2, 0}}));
    EXPECT_EQ(spell(ref, 3), "Genesis 1-3");
    EXPECT_TRUE(ref.parseLinkString("javascript:href('bible:#01010101');", ""));
    EXPECT_EQ(rangesOf(ref), (std::vector<R> {{1, 1, 1, 0, 1, 1, 1, 0}}));
    EXPECT_TRUE(ref.parseLinkString("bible:#0B7F0203", "KJV"));
    EXPECT_EQ(ref.translation(), 1u);
    EXPECT_EQ(rangesOf(ref), (std::vector<R> {{127, 2, 3, 0, 127, 2, 3, 0}}));
    EXPECT_TRUE(ref.parseLinkString("bible:#01C80AFD", "nope"));
    EXPECT_EQ(ref.translation(), 1u);
    EXPECT_EQ(rangesOf(ref), (std::vector<R> {{200, 10, 253, 0, 200, 10, 253, 0}}));
    EXPECT_TRUE(ref.parseLinkString("bible:Gen 1:1-3", "ESV"));
    EXPECT_EQ(ref.translation(), 9u);
    EXPECT_EQ(rangesOf(ref), (std::vector<R> {{1, 1, 1, 0, 1, 1, 3, 0}}));
    EXPECT_FALSE(ref.parseLinkString("bible:#0101", ""));
    EXPECT_FALSE(ref.parseLinkString("bible:#0101010G", ""));
    EXPECT_FALSE(ref.parseLinkString(nullptr, ""));
    EXPECT_FALSE(ref.hasRanges());
}

TEST_F(BibleRefParsing, KeyLinksRoundTrip)
{
    std::vector<cBibleRef> refs;
    refs.emplace_back(makeBibleKey(1, 1, 1));
    refs.emplace_back(makeBibleKey(127, 3, 4));
    refs.emplace_back(makeBibleKey(128, 3, 253));
    refs.emplace_back(makeBibleKey(255, 255, 255));
    refs.emplace_back(makeBibleKey(19, 119, 255));
    cBibleRef span;
    std::int32_t pos = 0;
    ASSERT_EQ(span.parse("Gen 1:1-Ex 2:3; Matt 5-7; Jn 3:16, 18", pos), 0);
    refs.push_back(span);
    for (cBibleRef& ref : refs) {
        ref.setTranslation(1);
        ref.formatSpelling(0x200);
        std::string text = ref.spellingText();
        cBibleRef back;
        std::vector<R> got;
        for (std::size_t at = 0; (at = text.find("href=\"", at)) != std::string::npos;) {
            at += 6;
            const std::string link = text.substr(at, text.find('"', at) - at);
            ASSERT_TRUE(back.parseLinkString(link.c_str(), "")) << link;
            EXPECT_EQ(back.translation(), 1u);
            const std::vector<R> one = rangesOf(back);
            got.insert(got.end(), one.begin(), one.end());
        }
        std::vector<R> want = rangesOf(ref);
        for (R& r : want) {  // point links write whole markers as 1
            if (r.sb == r.eb && r.sc == r.ec && r.sv == r.ev && r.sp == r.ep) {
                if (r.sc == -1)
                    r.sc = r.ec = 1;
                if (r.sv == -1)
                    r.sv = r.ev = 1;
            }
        }
        EXPECT_EQ(got, want) << text;
    }
}

TEST_F(BibleRefParsing, CompactRecordsDecode)
{
    cBibleRef ref;
    // Translation 1; Gen 1:1; Exodus 2:3a to 2:5; book 200 whole; a cut-short range.
    const std::uint8_t bytes[] = {17, 0x01, 1, 1, 1, 0x80 | 2, 2, 253, 3, 'a', 2, 2, 5, 127, 200, 255, 255, 3};
    ref.decodeRecord(bytes, sizeof bytes);
    EXPECT_EQ(ref.translation(), 1u);
    EXPECT_EQ(ref.hints(), 0u);
    EXPECT_EQ(rangesOf(ref),
        (std::vector<R> {{1, 1, 1, 0, 1, 1, 1, 0}, {2, 2, 3, 'a', 2, 2, 5, 0}, {200, -1, -1, 0, 200, -1, -1, 0}}));
    // Every prefix decodes without reading past its end.
    for (std::size_t n = 0; n <= sizeof bytes; ++n) {
        std::vector<std::uint8_t> prefix(bytes, bytes + n);
        ref.decodeRecord(prefix.empty() ? nullptr : prefix.data(), prefix.size());
        EXPECT_LE(ref.rangeCount(), 3);
    }
    const std::uint8_t hinted[] = {4, 0x80 | 5, 1, 1, 1};
    ref.decodeRecord(hinted, sizeof hinted);
    EXPECT_EQ(ref.translation(), 5u);
    EXPECT_EQ(ref.hints(), kBibleRefHintNoBook);
    const std::uint8_t verseOnly[] = {4, 0xC0 | 2, 1, 1, 1};
    ref.decodeRecord(verseOnly, sizeof verseOnly);
    EXPECT_EQ(ref.hints(), kBibleRefHintVerseOnly);
    cBibleRef copy(ref);
    EXPECT_EQ(copy.hints(), kBibleRefHintVerseOnly);
    ref.setFromKey(makeBibleKey(1, 1, 1));
    EXPECT_EQ(ref.hints(), 0u);

    const std::uint8_t empty[] = {3, 1, 1, 1};
    ref.decodeRecord(empty, sizeof empty);
    EXPECT_FALSE(ref.hasRanges());
    const std::uint8_t longForm[] = {0, 0, 0, 0, 4, 0x01, 1, 2, 3};
    ref.decodeRecord(longForm, sizeof longForm);
    EXPECT_EQ(ref.startKey(), makeBibleKey(1, 2, 3));
    const std::uint8_t lies[] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 1, 2, 3, 1, 2};
    ref.decodeRecord(lies, sizeof lies);  // the length is clipped to the bytes held
    EXPECT_EQ(ref.rangeCount(), 1);
}

TEST_F(BibleRefParsing, CompactRecordsRoundTrip)
{
    cBibleRef ref;
    std::int32_t pos = 0;
    ASSERT_EQ(ref.parse("Gen 1:1-Ex 2:3b; Matt 5-7; Jn 3:16a, 18; Rev", pos), 0);
    bibleRefRange* high = ref.appendRange();
    high->startBook = high->endBook = 150;
    high->startChapter = high->endChapter = 2;
    high->startVerse = high->endVerse = 253;
    ref.setTranslation(3);
    std::vector<std::uint8_t> bytes;
    bibleRefRecord::encode(ref, bytes);
    EXPECT_EQ(bytes[0], bytes.size() - 1);
    EXPECT_EQ(bytes[1], 3);
    cBibleRef back;
    back.decodeRecord(bytes.data(), bytes.size());
    EXPECT_TRUE(back == ref);

    // Bodies beyond 255 bytes use the long length.
    cBibleRef many;
    for (int i = 0; i < 100; ++i) {
        bibleRefRange* r = many.appendRange();
        r->startBook = r->endBook = 1;
        r->startChapter = r->endChapter = 1 + i % 50;
        r->startVerse = r->endVerse = 1;
    }
    bytes.clear();
    bibleRefRecord::encode(many, bytes);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[3] * 256 + bytes[4], 1 + 300);
    back.decodeRecord(bytes.data(), bytes.size());
    EXPECT_EQ(back.rangeCount(), 100);
}

TEST_F(BibleRefParsing, UntrustedTextNeverBreaksTheParser)
{
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const char alphabet[] = "Gen Jn 1:2-3,;.ab ff\xE2\x80\x93&oacute;\xC3\xB3\xFF 0123456789";
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const int length = static_cast<int>(next() % 60);
        for (int k = 0; k < length; ++k)
            text += alphabet[next() % (sizeof alphabet - 1)];
        cBibleRef ref;
        std::int32_t pos = 0;
        const int result = ref.parse(text.c_str(), pos);
        ASSERT_TRUE(result == 0 || result == 1);
        ASSERT_GE(pos, 0);
        ASSERT_LE(pos, static_cast<std::int32_t>(text.size()));
        ref.formatSpelling(0x100203);
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        ref.decodeRecord(bytes.data(), bytes.size());
        ref.parseLinkString(text.c_str(), "KJV");
    }
    // Many groups stay linear.
    std::string longText = "Gen 1";
    for (int i = 0; i < 20000; ++i)
        longText += "; 2, 3";
    cBibleRef ref;
    std::int32_t pos = 0;
    EXPECT_EQ(ref.parse(longText.c_str(), pos), 0);
    EXPECT_EQ(ref.rangeCount(), 40001);
}

// A small versification: book 3 is Genesis numbered one verse higher in chapter 1, and
// chapter 1 from verse 11 on is its chapter 2; book 5 takes verses 1-3 of book 4 as one.
class Versification : public BibleRefParsing {
protected:
    void SetUp() override
    {
        BibleRefParsing::SetUp();
        auto names = tableFile(tableText(10, 7, "1,1\n2,2\n3,1\n4,19\n5,19\n6,27\n7,40"));
        ASSERT_EQ(cBibleRefTables::loadBookNumToNameNum(names.get()), 0);
        auto books = tableFile(tableText(20, 5, "1,0,1\n1,1,2\n2,0,3\n2,1,2\n3,0,5\n4,0,1\n4,1,3\n5,0,6\n5,1,7"));
        ASSERT_EQ(cBibleRefTables::loadBibleBooks(books.get()), 0);
        auto map = tableFile(tableText(20, 6,
            "1,1,1,10,3,1,2,1\n1,1,11,250,3,2,1,1\n2,1,1,5,6,1,1,1\n"
            "3,1,2,11,1,1,1,1\n3,2,1,250,1,1,11,1\n4,5,1,3,5,5,1,0"));
        ASSERT_EQ(cBibleRefTables::loadVerseMap(map.get()), 0);
        auto special = tableFile(tableText(20, 2, "6,2,1,5,-4,-4,7\n6,2,6,9,-4,-4,0"));
        ASSERT_EQ(cBibleRefTables::loadDoMapSpecialCasesMap(special.get()), 0);
    }

    static std::vector<R> mapped(int book, int chapter, int verse, int translation, bool* ok = nullptr)
    {
        cBibleRef ref(makeBibleKey(book, chapter, verse));
        const bool result = ref.setTranslation(translation);
        if (ok)
            *ok = result;
        return rangesOf(ref);
    }
};

TEST_F(Versification, PointsMapThroughTheVerseMap)
{
    EXPECT_EQ(mapped(1, 1, 5, 2), (std::vector<R> {{3, 1, 6, 0, 3, 1, 6, 0}}));
    EXPECT_EQ(mapped(1, 1, 12, 2), (std::vector<R> {{3, 2, 2, 0, 3, 2, 2, 0}}));
    EXPECT_EQ(mapped(3, 2, 2, 1), (std::vector<R> {{1, 1, 12, 0, 1, 1, 12, 0}}));
    EXPECT_EQ(mapped(1, 1, 255, 2), (std::vector<R> {{3, 1, -1, 0, 3, 1, -2, 0}}));
    // No row holds the chapter: the book comes from the first applying row.
    EXPECT_EQ(mapped(1, 4, 7, 2), (std::vector<R> {{3, 4, 7, 0, 3, 4, 7, 0}}));
    EXPECT_EQ(mapped(1, 255, 255, 2), (std::vector<R> {{3, -1, -1, 0, 3, -2, -2, 0}}));
    // A book in the translation whose same-named book is also there is remapped.
    EXPECT_EQ(mapped(1, 1, 5, 4), (std::vector<R> {{3, 1, 6, 0, 3, 1, 6, 0}}));
    EXPECT_EQ(mapped(2, 1, 5, 4), (std::vector<R> {{2, 1, 5, 0, 2, 1, 5, 0}}));
    // Step 0 maps a span onto one verse.
    EXPECT_EQ(mapped(4, 5, 3, 3), (std::vector<R> {{5, 5, 1, 0, 5, 5, 1, 0}}));
    bool ok = true;
    EXPECT_EQ(mapped(4, 6, 3, 1, &ok), (std::vector<R> {{4, 6, 3, 0, 4, 6, 3, 0}}));
    EXPECT_FALSE(ok);  // nothing leads from book 4 into translation 1
}

TEST_F(Versification, SpecialCasesReplaceTheChosenBook)
{
    bool ok = false;
    EXPECT_EQ(mapped(2, 1, 3, 5, &ok), (std::vector<R> {{6, 1, 3, 0, 6, 1, 3, 0}}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(mapped(2, 3, 9, 5, &ok), (std::vector<R> {{7, 3, 9, 0, 7, 3, 9, 0}}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(mapped(2, 7, 9, 5, &ok), (std::vector<R> {{2, 7, 9, 0, 2, 7, 9, 0}}));
    EXPECT_FALSE(ok);  // replacement book 0
    EXPECT_EQ(mapped(2, 12, 9, 5, &ok), (std::vector<R> {{6, 12, 9, 0, 6, 12, 9, 0}}));
    EXPECT_TRUE(ok);
}

TEST_F(Versification, SpansMapBothEnds)
{
    cBibleRef ref;
    bibleRefRange* r = ref.appendRange();
    r->startBook = r->endBook = 1;
    r->startChapter = r->endChapter = 1;
    r->startVerse = 9;
    r->endVerse = 12;
    EXPECT_TRUE(ref.setTranslation(2));
    EXPECT_EQ(rangesOf(ref), (std::vector<R> {{3, 1, 10, 0, 3, 2, 2, 0}}));
}

TEST_F(Versification, ParsingUsesTheTranslationsBooks)
{
    cBibleRef ref;
    ASSERT_TRUE(ref.setTranslation(2));
    std::int32_t pos = 0;
    EXPECT_EQ(ref.parse("Gen 1:5", pos), 0);
    EXPECT_EQ(rangesOf(ref), (std::vector<R> {{3, 1, 5, 0, 3, 1, 5, 0}}));
    pos = 0;
    EXPECT_EQ(ref.parse("Ps 1", pos), 1);  // no Psalms book in translation 2
    EXPECT_FALSE(ref.hasRanges());
}

TEST_F(Versification, EquivalentKeys)
{
    cLIntArray starts, ends;
    cBibleRef ref(makeBibleKey(3, 1, 6));
    ref.collectEquivalentKeys(starts, ends);
    ASSERT_EQ(starts.count(), 2);
    EXPECT_EQ(static_cast<packedBibleKey>(starts.getAt(0)), makeBibleKey(3, 1, 6));
    EXPECT_EQ(static_cast<packedBibleKey>(starts.getAt(1)), makeBibleKey(1, 1, 5));
    EXPECT_EQ(static_cast<packedBibleKey>(ends.getAt(1)), makeBibleKey(1, 1, 5));

    cBibleRef merged(makeBibleKey(5, 5, 1));
    merged.collectEquivalentKeys(starts, ends);
    ASSERT_EQ(starts.count(), 3);
    EXPECT_EQ(static_cast<packedBibleKey>(starts.getAt(1)), makeBibleKey(4, 5, 1));
    EXPECT_EQ(static_cast<packedBibleKey>(ends.getAt(1)), makeBibleKey(4, 5, 1));
    EXPECT_EQ(static_cast<packedBibleKey>(starts.getAt(2)), makeBibleKey(4, 5, 1));
    EXPECT_EQ(static_cast<packedBibleKey>(ends.getAt(2)), makeBibleKey(4, 5, 3));

    cBibleRef none;
    none.collectEquivalentKeys(starts, ends);
    EXPECT_EQ(starts.count(), 0);
}

TEST_F(BibleRefParsing, EquivalentKeysWithDefaultTables)
{
    cLIntArray starts, ends;
    cBibleRef ref(makeBibleKey(43, 3, 16));
    ref.collectEquivalentKeys(starts, ends);
    ASSERT_EQ(starts.count(), 1);  // the identity map adds nothing new
    EXPECT_EQ(static_cast<packedBibleKey>(starts.getAt(0)), makeBibleKey(43, 3, 16));
}

TEST_F(BibleRefParsing, FixUpsApplyWhenParsingAndReverseWhenSpelling)
{
    auto fixups = tableFile(tableText(5, 2, "1,1,5,98,0,1,1,6,0\n1,1,10,255,1,1,1,1,255"));
    ASSERT_EQ(cBibleRefTables::loadFixUpRefMap(fixups.get()), 0);
    cBibleRef ref = parsed("Gen 1:5b");
    EXPECT_EQ(rangesOf(ref), (std::vector<R> {{1, 1, 6, 0, 1, 1, 6, 0}}));
    EXPECT_EQ(spell(ref, 3), "Genesis 1:5b");
    ref = parsed("Gen 1:12-14a");
    EXPECT_EQ(rangesOf(ref), (std::vector<R> {{1, 1, 13, 0, 1, 1, 15, 'a'}}));
    EXPECT_EQ(spell(ref, 3), "Genesis 1:12-14a");
    ref = parsed("Gen 1:4");
    EXPECT_EQ(ref.startKey(), makeBibleKey(1, 1, 4));
}

}  // namespace
