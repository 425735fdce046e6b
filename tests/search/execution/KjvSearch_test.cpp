// Searches of the compiled KJV against counts this test computes itself from the exported source
// text: which verses hold a word, both of two words, either, one without the other, a phrase, words
// matching a pattern, and words tagged with a Strong's number.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "documents/cBookDoc.h"
#include "engine/bookfile/cBkBookFile.h"
#include "search/core/TextFolding.h"
#include "search/core/WildcardPattern.h"
#include "search/execution/SearchRun.h"
#include "search/execution/SourceTupleSearchBook.h"
#include "search/execution/cSearchExpressionResult.h"
#include "tools/tvkbuild/import/TvkModuleImport.h"

namespace {

const std::string kBuild = QS_BINARY_DIR;

struct Verse {
    std::vector<std::string> words;  // lower-cased, outside notes
    std::set<std::string> strongs;   // "G26", "H430"
    // (word of a tagged element, number), once per word of the element and number
    std::multiset<std::pair<std::string, std::string>> tagged;
    // The numbers of elements tagged with more than one, each with a word of the element.
    std::vector<std::pair<std::string, std::string>> sharedNumbers;
    // Words written across an element's edge ("<w>in</w>asmuch"), with their part before the edge.
    std::vector<std::pair<std::string, std::string>> joined;
    // The numbers each word carries, parallel to words.
    std::vector<std::set<std::string>> numbersAt;
    // The parts of the words written across elements' edges ("dios", "sea" and "honor" of
    // "<w>Dios</w><transChange>sea</transChange><w>honor</w>"): a verse holds them for a word search,
    // not in its phrases. An edge beside an apostrophe parts nothing ("day" and "’s").
    std::vector<std::string> parts;
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate();
}

// Words as the reader cuts them: letters, digits and marks, with an apostrophe inside a word; each
// with where it starts and ends in the text.
struct WordAt {
    QString word;
    qsizetype start, end;
};
std::vector<WordAt> wordsAt(const QString& q)
{
    std::vector<WordAt> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= q.size(); ++i) {
        const bool inWord = i < q.size() &&
            (isWordChar(q[i]) ||
                ((q[i] == u'\'' || q[i] == QChar(0x2019)) && start >= 0 && i + 1 < q.size() &&
                    (q[i + 1].isLetter() || q[i + 1].isMark())));
        if (inWord && start < 0)
            start = i;
        if (!inWord && start >= 0) {
            words.push_back({q.mid(start, i - start).toLower(), start, i});
            start = -1;
        }
    }
    return words;
}

std::string normalStrongs(const std::string& n)
{
    std::string digits = n.substr(1);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])))) + digits;
}

// Every Strong's number of a lemma attribute: "strong:G2424 G5547" names two.
std::vector<std::string> lemmaNumbers(const std::string& tag)
{
    std::vector<std::string> numbers;
    const size_t at = tag.find("lemma=\"");
    if (at == std::string::npos)
        return numbers;
    std::istringstream lemma(tag.substr(at + 7, tag.find('"', at + 7) - at - 7));
    bool strong = false;
    for (std::string token; lemma >> token;) {
        if (const size_t colon = token.find(':'); colon != std::string::npos) {
            strong = token.substr(0, colon) == "strong";
            token.erase(0, colon + 1);
        }
        if (strong && token.size() > 1)
            numbers.push_back(normalStrongs(token));
    }
    return numbers;
}

std::string decodeEntities(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            const size_t semi = text.find(';', i);
            const std::string e = semi == std::string::npos ? "" : text.substr(i + 1, semi - i - 1);
            if (e == "amp" || e == "lt" || e == "gt" || e == "quot" || e == "apos") {
                decoded += e == "amp" ? '&' : e == "lt" ? '<' : e == "gt" ? '>' : e == "quot" ? '"' : '\'';
                i = semi;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

// The main text of one verse as it reads: notes left out, every other element but the inline ones
// (words, added words, quotations, highlighting) standing between words as a blank, so that text runs
// written against each other ("<w>in</w>asmuch") are one word. A tagged element's numbers go to
// every word that has a letter inside it.
Verse readVerse(const std::string& markup)
{
    static const std::set<std::string> kInline {
        "w", "transChange", "q", "hi", "divineName", "seg", "foreign", "name", "catchWord"};
    Verse v;
    QString plain;
    int noteDepth = 0;
    std::vector<std::pair<qsizetype, std::vector<std::string>>> open;  // <w> elements: text start, numbers
    std::vector<std::tuple<qsizetype, qsizetype, std::vector<std::string>>> spans;
    std::vector<qsizetype> edges;  // where an inline element starts or ends
    for (size_t i = 0; i < markup.size();) {
        if (markup[i] != '<') {
            const size_t end = std::min(markup.find('<', i), markup.size());
            if (noteDepth == 0)
                plain += QString::fromUtf8(decodeEntities(markup.substr(i, end - i)).c_str());
            i = end;
            continue;
        }
        const size_t end = markup.find('>', i);
        const std::string tag = markup.substr(i + 1, end - i - 1);
        i = end + 1;
        const bool closing = tag[0] == '/';
        const bool empty = tag.back() == '/';
        const std::string name =
            tag.substr(closing ? 1 : 0, tag.find_first_of(" /", closing ? 1 : 0) - (closing ? 1 : 0));
        if (name == "div" && tag.find("type=\"book\"") != std::string::npos && tag.find("eID=") != std::string::npos)
            break;
        if (name == "note" && !empty)
            noteDepth += closing ? -1 : 1;
        if (name == "w" && noteDepth == 0 && !empty) {
            if (!closing) {
                open.emplace_back(plain.size(), lemmaNumbers(tag));
            } else if (!open.empty()) {
                spans.emplace_back(open.back().first, plain.size(), std::move(open.back().second));
                open.pop_back();
            }
        }
        if (noteDepth == 0 && kInline.count(name) == 0)
            plain += u' ';
        else if (noteDepth == 0)
            edges.push_back(plain.size());
    }
    const std::vector<WordAt> words = wordsAt(plain);
    auto apostrophe = [](QChar c) { return c == u'\'' || c == QChar(0x2019); };
    for (const WordAt& w : words) {
        v.words.push_back(w.word.toStdString());
        for (const qsizetype edge : edges)
            if (edge > w.start && edge < w.end) {
                v.joined.emplace_back(w.word.toStdString(), w.word.left(edge - w.start).toStdString());
                break;
            }
        std::set<qsizetype> cuts;
        for (const qsizetype edge : edges)
            if (edge > w.start && edge < w.end && !apostrophe(plain[edge - 1]) && !apostrophe(plain[edge]))
                cuts.insert(edge - w.start);
        qsizetype from = 0;
        if (!cuts.empty()) {
            cuts.insert(w.word.size());
            for (const qsizetype cut : cuts) {
                v.parts.push_back(w.word.mid(from, cut - from).toStdString());
                from = cut;
            }
        }
    }
    v.numbersAt.resize(words.size());
    for (const auto& [start, end, numbers] : spans) {
        for (const std::string& n : numbers)
            v.strongs.insert(n);
        for (size_t i = 0; i < words.size(); ++i) {
            const WordAt& w = words[i];
            if (w.end <= start || w.start >= end)
                continue;
            v.numbersAt[i].insert(numbers.begin(), numbers.end());
            for (const std::string& n : numbers)
                v.tagged.insert({w.word.toStdString(), n});
            if (numbers.size() > 1)
                for (const std::string& n : numbers)
                    v.sharedNumbers.emplace_back(w.word.toStdString(), n);
        }
    }
    return v;
}

// The verses of an exported module, by verse key.
std::map<uint32_t, Verse> readExport(const std::string& path)
{
    std::map<uint32_t, Verse> verses;
    std::ifstream in(path, std::ios::binary);
    std::string line, key, text;
    auto flush = [&] {
        const uint32_t k = key.empty() ? 0 : tvkVerseKeyFromExportKey(key);
        if (k != 0 && (k & 0xFF) != 0)
            verses[k] = readVerse(text);
    };
    while (std::getline(in, line)) {
        if (line.rfind("$$$", 0) == 0) {
            flush();
            key = line.substr(3);
            text.clear();
        } else {
            text += (text.empty() ? "" : "\n") + line;
        }
    }
    flush();
    return verses;
}

// A word as it reads once its accents are gone: decomposed, marks dropped, lower case, the Greek final
// sigma a sigma. Remembered, since the comparisons ask for the same words over and over.
std::string plainLetters(const std::string& word)
{
    static std::unordered_map<std::string, std::string> known;
    if (const auto it = known.find(word); it != known.end())
        return it->second;
    const QString decomposed = QString::fromUtf8(word.c_str()).normalized(QString::NormalizationForm_D);
    QString plain;
    for (const QChar c : decomposed)
        if (!c.isMark())
            plain += c == QChar(0x3C2) ? QChar(0x3C3) : c == QChar(0x2019) ? QChar(u'\'') : c.toLower();
    return known[word] = plain.toStdString();
}

// A module's verses read once per process, with an index of their words in plain letters: the
// verses of each word, of each Strong's number and of each word tagged with a number.
struct SourceText {
    std::map<uint32_t, Verse> verses;
    std::unordered_map<std::string, int> idOf;                                       // plain letters -> word id
    std::vector<std::string> vocabulary;                                             // word id -> plain letters
    std::vector<std::vector<uint32_t>> versesOf;                                     // word id -> verse keys, ascending
    std::unordered_map<uint32_t, std::vector<int>> ids;                              // verse key -> its words' ids
    std::map<std::string, std::set<uint32_t>> numbered;                              // "G26" -> verse keys
    std::map<std::pair<std::string, std::string>, std::set<uint32_t>> taggedVerses;  // (plain word, number)

    int id(const std::string& plain) const
    {
        const auto it = idOf.find(plain);
        return it == idOf.end() ? -1 : it->second;
    }
};

const SourceText* sourceText(const std::string& exportFile)
{
    static std::map<std::string, std::unique_ptr<SourceText>> read;
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    auto& slot = read[exportFile];
    if (slot != nullptr || !std::filesystem::exists(exportFile))
        return slot.get();
    slot = std::make_unique<SourceText>();
    SourceText& t = *slot;
    t.verses = readExport(exportFile);
    for (const auto& [k, v] : t.verses) {
        std::vector<int>& own = t.ids[k];
        for (const std::string& w : v.words) {
            const std::string plain = plainLetters(w);
            auto [it, added] = t.idOf.emplace(plain, static_cast<int>(t.vocabulary.size()));
            if (added) {
                t.vocabulary.push_back(plain);
                t.versesOf.emplace_back();
            }
            own.push_back(it->second);
            std::vector<uint32_t>& keys = t.versesOf[static_cast<size_t>(it->second)];
            if (keys.empty() || keys.back() != k)
                keys.push_back(k);
        }
        // A word search finds the parts of a word written across elements' edges as well.
        for (const std::string& w : v.parts) {
            const std::string plain = plainLetters(w);
            auto [it, added] = t.idOf.emplace(plain, static_cast<int>(t.vocabulary.size()));
            if (added) {
                t.vocabulary.push_back(plain);
                t.versesOf.emplace_back();
            }
            std::vector<uint32_t>& keys = t.versesOf[static_cast<size_t>(it->second)];
            if (keys.empty() || keys.back() != k)
                keys.push_back(k);
        }
        for (const std::string& n : v.strongs)
            t.numbered[n].insert(k);
        for (const auto& [w, n] : v.tagged)
            t.taggedVerses[{plainLetters(w), n}].insert(k);
    }
    return slot.get();
}

class KjvSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { openBook("KJV.tvk", "engKJV2006eb.imp"); }
    static void openBook(const std::string& name, const std::string& source)
    {
        if (!std::filesystem::exists(kBuild + "/library/" + name) ||
            !std::filesystem::exists(kBuild + "/library-src/" + source))
            return;
        s_book = SourceTupleSearchBook::openFile(kBuild + "/library/" + name);
        s_text = sourceText(kBuild + "/library-src/" + source);
        auto* doc = static_cast<cBookDoc*>(s_book->document());
        for (uint32_t s = 1; s < s_book->numSections(); ++s) {
            const uint32_t k = doc->bibleKeyForSection(s);
            if ((k & 0xFF) != 0)
                s_keyOf[s] = k;
        }
    }
    static void TearDownTestSuite()
    {
        s_book.reset();
        s_text = nullptr;
        s_keyOf.clear();
    }
    void SetUp() override
    {
        if (s_book == nullptr)
            GTEST_SKIP() << "the sample library has not been compiled (scripts/build-library.sh)";
    }

    // The verse keys a run finds.
    static std::set<uint32_t> found(const std::string& query, const char* interpretation = "all",
        const char* wordform = "exact", const char16_t* limits = u"")
    {
        SearchSpecification parsed(TextFolding::utf8ToUtf16(query));
        SearchOptions options;
        options.interpretation = interpretation;
        options.wordform = wordform;
        options.searchlimits = limits;
        std::set<uint32_t> keys;
        const std::unique_ptr<BitVector> hits = searchrun::searchResults(parsed, *s_book, options, 1);
        if (hits == nullptr)
            return keys;
        for (uint32_t s = hits->first(true); s != cBitVector::kNone; s = hits->nextAfter(s, true)) {
            const auto it = s_keyOf.find(s);
            if (it != s_keyOf.end())
                keys.insert(it->second);
        }
        return keys;
    }
    static std::set<uint32_t> expected(const std::function<bool(const Verse&)>& holds)
    {
        std::set<uint32_t> keys;
        for (const auto& [k, v] : s_text->verses)
            if (holds(v))
                keys.insert(k);
        return keys;
    }
    static bool has(const Verse& v, const std::string& w)
    {
        return std::find(v.words.begin(), v.words.end(), w) != v.words.end();
    }
    static bool hasPhrase(const Verse& v, const std::vector<std::string>& phrase)
    {
        return std::search(v.words.begin(), v.words.end(), phrase.begin(), phrase.end()) != v.words.end();
    }
    static bool hasMatch(const Verse& v, const std::string& pattern)
    {
        const std::u16string p = TextFolding::utf8ToUtf16(pattern);
        for (const std::string& w : v.words)
            if (wildcardMatch(p, TextFolding::utf8ToUtf16(w), false))
                return true;
        return false;
    }

    static void compareGeneratedQueries(uint64_t seed, int count);
    static void compareTouchingRuns(bool sourceHasThem);

    static std::shared_ptr<SourceTupleSearchBook> s_book;
    static const SourceText* s_text;
    static std::map<uint32_t, uint32_t> s_keyOf;
};

std::shared_ptr<SourceTupleSearchBook> KjvSearch::s_book;
const SourceText* KjvSearch::s_text = nullptr;
std::map<uint32_t, uint32_t> KjvSearch::s_keyOf;

std::string describe(const std::set<uint32_t>& a, const std::set<uint32_t>& b)
{
    std::ostringstream out;
    out << a.size() << " found, " << b.size() << " expected; only found:" << std::hex;
    int n = 0;
    for (uint32_t k : a)
        if (!b.count(k) && n++ < 6)
            out << " " << k;
    out << "; only expected:";
    n = 0;
    for (uint32_t k : b)
        if (!a.count(k) && n++ < 6)
            out << " " << k;
    return out.str();
}

#define EXPECT_SAME(found, expected)                                                                                   \
    do {                                                                                                               \
        const auto f_ = (found);                                                                                       \
        const auto e_ = (expected);                                                                                    \
        EXPECT_FALSE(e_.empty());                                                                                      \
        EXPECT_TRUE(f_ == e_) << describe(f_, e_);                                                                     \
    } while (0)

}  // namespace

TEST_F(KjvSearch, SingleWordsFindTheVersesThatHoldThem)
{
    for (const char* w : {"love", "jerusalem", "shepherd", "selah", "charity"})
        EXPECT_SAME(found(w), expected([&](const Verse& v) { return has(v, w); }));
    // Letter case of the query does not matter.
    EXPECT_SAME(found("LoVe"), expected([](const Verse& v) { return has(v, "love"); }));
    // A word the book lacks finds nothing.
    EXPECT_TRUE(found("xyzzy").empty());
}

TEST_F(KjvSearch, AndOrAndNot)
{
    // Two words: every verse holding both, in any order.
    EXPECT_SAME(found("love faith"), expected([](const Verse& v) { return has(v, "love") && has(v, "faith"); }));
    EXPECT_SAME(found("faith love"), found("love faith"));
    // A word the book lacks empties the conjunction wherever it stands.
    EXPECT_TRUE(found("xyzzy love").empty());
    EXPECT_TRUE(found("love xyzzy").empty());
    // OR inside a position, between phrases, and the "any" interpretation.
    const auto either = expected([](const Verse& v) { return has(v, "love") || has(v, "charity"); });
    EXPECT_SAME(found("love OR charity"), either);
    EXPECT_SAME(found("love|charity"), either);
    EXPECT_SAME(found("love charity", "any"), either);
    EXPECT_SAME(found("\"love\" OR \"charity\""), either);
    // A hyphenated name is its parts side by side, wherever it stands (60 verses: "Beth-el" 59 and
    // one "Beth el").
    const auto bethel = expected([](const Verse& v) { return hasPhrase(v, {"beth", "el"}); });
    EXPECT_EQ(bethel.size(), 60u);
    for (const char* interpretation : {"all", "exact", "any"})
        for (const char* typed : {"Beth-el", "BETH-EL", "beth-EL"})
            EXPECT_SAME(found(typed, interpretation), bethel);
    EXPECT_SAME(found("love -BETH-EL"), expected([](const Verse& v) {
        return has(v, "love") && !hasPhrase(v, {"beth", "el"});
    }));
    EXPECT_SAME(found("\"Beth-el\""), bethel);
    EXPECT_SAME(found("Beth-el OR Bethel"), expected([](const Verse& v) {
        return hasPhrase(v, {"beth", "el"}) || has(v, "bethel");
    }));
    EXPECT_SAME(found("Jacob -Beth-el"), expected([](const Verse& v) {
        return has(v, "jacob") && !hasPhrase(v, {"beth", "el"});
    }));
    EXPECT_SAME(found("\"up to Beth-el\""), expected([](const Verse& v) {
        return hasPhrase(v, {"up", "to", "beth", "el"});
    }));
    // A word OR a phrase, in either order and under every interpretation (472 verses).
    const auto wordOrPhrase = expected([](const Verse& v) {
        return has(v, "love") || hasPhrase(v, {"son", "of", "man"});
    });
    EXPECT_EQ(wordOrPhrase.size(), 472u);
    for (const char* interpretation : {"all", "exact", "any"}) {
        EXPECT_SAME(found("love OR \"son of man\"", interpretation), wordOrPhrase);
        EXPECT_SAME(found("\"son of man\" OR love", interpretation), wordOrPhrase);
    }
    // Exclusions: every word after a minus excludes a verse, and every minus adds its own: "love -hate
    // -fear" leaves out 1 John 4:18, which holds "love" and "fear" and no "hate".
    const auto loveNoHateNoFear = found("love -hate -fear");
    EXPECT_SAME(loveNoHateNoFear,
        expected([](const Verse& v) { return has(v, "love") && !has(v, "hate") && !has(v, "fear"); }));
    EXPECT_EQ(loveNoHateNoFear.count((62u << 16) | (4 << 8) | 18), 0u) << "1 John 4:18";
    EXPECT_SAME(found("love -fear -hate"), loveNoHateNoFear);
    EXPECT_SAME(found("love -hate"), expected([](const Verse& v) { return has(v, "love") && !has(v, "hate"); }));
    EXPECT_SAME(found("lord -god israel"),
        expected([](const Verse& v) { return has(v, "lord") && !has(v, "god") && !has(v, "israel"); }));
    // A quoted exclusion takes out only the verses with the phrase.
    EXPECT_SAME(found("man -\"son of man\""), expected([](const Verse& v) {
        return has(v, "man") && !hasPhrase(v, {"son", "of", "man"});
    }));
    // A word the book lacks beside a quoted phrase or an OR group finds nothing either; "any" still
    // takes every member that finds something.
    for (const char* query : {"\"in the beginning\" qqqzz", "qqqzz \"in the beginning\"", "\"son of man\" gloryfied",
             "love OR charity qqqzz", "\"son of man\" love|charity qqqzz"}) {
        EXPECT_TRUE(found(query).empty()) << query;
        EXPECT_TRUE(found(query, "exact").empty()) << query;
    }
    EXPECT_SAME(found("\"son of man\" gloryfied", "any"), expected([](const Verse& v) {
        return hasPhrase(v, {"son", "of", "man"});
    }));
}

TEST_F(KjvSearch, APhraseIsFoundInTheMainTextAloneUnderEveryInterpretation)
{
    // 2 Samuel 20:18 holds "in the beginning" only in its translators' note: no interpretation finds
    // it there, and an exclusion of the phrase keeps the verse.
    const auto phrase = expected([](const Verse& v) { return hasPhrase(v, {"in", "the", "beginning"}); });
    EXPECT_EQ(phrase.size(), 17u);
    const uint32_t samuel = (10u << 16) | (20 << 8) | 18;
    EXPECT_EQ(phrase.count(samuel), 0u);
    for (const char* interpretation : {"any", "all", "exact"})
        EXPECT_SAME(found("\"in the beginning\"", interpretation), phrase);
    const auto saying = found("saying -\"in the beginning\"");
    EXPECT_EQ(saying.count(samuel), 1u);
    EXPECT_SAME(saying, expected([](const Verse& v) {
        return has(v, "saying") && !hasPhrase(v, {"in", "the", "beginning"});
    }));
}

TEST_F(KjvSearch, PhrasesKeepTheirWordOrder)
{
    for (const std::vector<std::string>& phrase : {std::vector<std::string> {"the", "lord", "is", "my", "shepherd"},
             {"son", "of", "man"}, {"the", "lord", "said"}, {"verily", "verily"}}) {
        std::string text;
        for (const std::string& w : phrase)
            text += (text.empty() ? "" : " ") + w;
        const auto want = expected([&](const Verse& v) { return hasPhrase(v, phrase); });
        EXPECT_SAME(found("\"" + text + "\""), want);
        // "exact" checks the order of an unquoted phrase too.
        EXPECT_SAME(found(text, "exact"), want);
    }
    // Unquoted under "all": the words in any order.
    EXPECT_SAME(
        found("man of son"), expected([](const Verse& v) { return has(v, "son") && has(v, "of") && has(v, "man"); }));
    // An unclosed quote drops its phrase; a phrase in quotes beside a word.
    EXPECT_TRUE(found("\"son of man").empty());
    EXPECT_SAME(found("jesus \"son of man\""), expected([](const Verse& v) {
        return has(v, "jesus") && hasPhrase(v, {"son", "of", "man"});
    }));
}

TEST_F(KjvSearch, WildcardsMatchWholeWords)
{
    // A bracket holds a set or a range of letters: "[a-c]ast" 474 verses, as "[abc]ast".
    const auto ast = expected([&](const Verse& v) { return hasMatch(v, "[abc]ast"); });
    EXPECT_EQ(ast.size(), 474u);
    EXPECT_SAME(found("[a-c]ast"), ast);
    EXPECT_SAME(found("[abc]ast"), ast);
    EXPECT_SAME(found("l[a-z]ve"), expected([&](const Verse& v) { return hasMatch(v, "l[a-z]ve"); }));
    for (const char* p : {"lov*", "?ove", "be*ed", "[lh]ove", "sh?ph*d", "*ness"})
        EXPECT_SAME(found(p), expected([&](const Verse& v) { return hasMatch(v, p); }));
    // A pattern and a word.
    EXPECT_SAME(found("lov* god"), expected([](const Verse& v) { return hasMatch(v, "lov*") && has(v, "god"); }));
    // "*" alone is every verse of the Bible, never a book or chapter heading: 31,102 in the whole
    // book, and the 34 verses of Genesis 1:1-2:3 without the heading "Genesis 2".
    const std::unique_ptr<BitVector> all =
        searchrun::searchResults(SearchSpecification(u"*"), *s_book, SearchOptions {}, 1);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->count(true), s_keyOf.size());
    EXPECT_EQ(s_text->verses.size(), 31102u);
    EXPECT_EQ(found("*").size(), 31102u);
    SearchOptions limited;
    limited.searchlimits = u"Genesis 1:1-2:3";
    const std::unique_ptr<BitVector> creation =
        searchrun::searchResults(SearchSpecification(u"*"), *s_book, limited, 1);
    ASSERT_NE(creation, nullptr);
    EXPECT_EQ(creation->count(true), 34u);
}

namespace {

// A wildcard pattern read the plain way, over words in plain letters: "*" any letters, "?" one, and
// "[...]" one of the letters or ranges inside.
bool patternMatches(const std::u16string& p, size_t pi, const std::u16string& w, size_t wi)
{
    while (pi < p.size()) {
        const char16_t c = p[pi];
        if (c == u'*') {
            for (size_t k = wi; k <= w.size(); ++k)
                if (patternMatches(p, pi + 1, w, k))
                    return true;
            return false;
        }
        if (wi >= w.size())
            return false;
        if (c == u'[') {
            const size_t close = p.find(u']', pi);
            bool in = false;
            for (size_t k = pi + 1; k < close; ++k) {
                if (k + 2 < close && p[k + 1] == u'-') {
                    in = in || (w[wi] >= p[k] && w[wi] <= p[k + 2]);
                    k += 2;
                } else {
                    in = in || w[wi] == p[k];
                }
            }
            if (!in)
                return false;
            pi = close + 1;
        } else if (c != u'?' && c != w[wi]) {
            return false;
        } else {
            ++pi;
        }
        ++wi;
    }
    return wi == w.size();
}

// One alternative of the grammar (a term, a hyphenated word, a quoted phrase), as typed, with what the
// plain reading gives it: the verses that hold it (a word also where it is a part of a word written
// across elements' edges), and for a single term whether the word at a place of a verse is it.
struct Piece {
    std::string text;
    std::set<uint32_t> verses;
    bool bare = true;                          // a single term, which the terms beside it join into one phrase
    bool tied = false;                         // a word tied to a number ("love:G26")
    bool numbered = false;                     // tied, or a number alone ("G26")
    std::function<bool(uint32_t, size_t)> at;  // a bare term at (verse key, word index)
};

// A member of an included or excluded list: alternatives joined by OR.
struct Member {
    std::vector<Piece> alternatives;
    std::string text;
    bool bareOnly() const
    {
        return std::all_of(alternatives.begin(), alternatives.end(), [](const Piece& p) { return p.bare; });
    }
};

std::set<uint32_t> unite(const std::set<uint32_t>& a, const std::set<uint32_t>& b)
{
    std::set<uint32_t> out = a;
    out.insert(b.begin(), b.end());
    return out;
}

std::set<uint32_t> intersect(const std::set<uint32_t>& a, const std::set<uint32_t>& b)
{
    std::set<uint32_t> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

enum class Reading { All, Any, Exact };

// The plain reading of a parsed list under an interpretation. Terms side by side form one phrase, each
// term (with its alternatives after OR) a place of it. Under "all" a verse holds every place of a
// phrase, under "any" one of them, under "exact" all of them side by side in order; a quoted phrase or a
// hyphenated word is its words side by side under each. A place tied to a number is read at its place
// in the verse (the word and the number together), and so is every place of a phrase under "any" once
// one of them is tied; a word alone is found also as a part of a word written across elements' edges.
class PlainReading {
public:
    explicit PlainReading(const SourceText& text) : m_text(text) { }

    std::set<uint32_t> list(const std::vector<Member>& members, Reading r) const
    {
        std::vector<std::set<uint32_t>> sets;
        for (size_t i = 0; i < members.size();) {
            if (members[i].bareOnly()) {
                std::vector<std::vector<const Piece*>> places;
                for (; i < members.size() && members[i].bareOnly(); ++i) {
                    places.emplace_back();
                    for (const Piece& p : members[i].alternatives)
                        places.back().push_back(&p);
                }
                sets.push_back(phrase(places, r));
                continue;
            }
            // Alternatives side by side that are single terms are one place of a phrase of their own.
            std::set<uint32_t> either;
            std::vector<const Piece*> place;
            auto flush = [&] {
                if (!place.empty())
                    either = unite(either, phrase({place}, r));
                place.clear();
            };
            for (const Piece& p : members[i].alternatives) {
                if (p.bare) {
                    place.push_back(&p);
                } else {
                    flush();
                    either = unite(either, p.verses);
                }
            }
            flush();
            sets.push_back(std::move(either));
            ++i;
        }
        std::set<uint32_t> out;
        for (size_t i = 0; i < sets.size(); ++i)
            out = i == 0 ? sets[i] : r == Reading::Any ? unite(out, sets[i]) : intersect(out, sets[i]);
        return out;
    }

private:
    static std::set<uint32_t> verses(const std::vector<const Piece*>& place)
    {
        std::set<uint32_t> out;
        for (const Piece* p : place)
            out = unite(out, p->verses);
        return out;
    }

    bool placeAt(const std::vector<const Piece*>& place, uint32_t k, size_t i) const
    {
        return std::any_of(place.begin(), place.end(), [&](const Piece* p) { return p->at(k, i); });
    }

    std::set<uint32_t> atSomePlace(const std::vector<const Piece*>& place) const
    {
        std::set<uint32_t> out;
        for (const uint32_t k : verses(place)) {
            const size_t n = m_text.ids.at(k).size();
            for (size_t i = 0; i < n; ++i)
                if (placeAt(place, k, i)) {
                    out.insert(k);
                    break;
                }
        }
        return out;
    }

    std::set<uint32_t> phrase(const std::vector<std::vector<const Piece*>>& places, Reading r) const
    {
        bool tied = false;
        for (const auto& place : places)
            for (const Piece* p : place)
                tied = tied || p->tied;
        auto numbered = [](const std::vector<const Piece*>& place) {
            return std::any_of(place.begin(), place.end(), [](const Piece* p) { return p->numbered; });
        };
        std::set<uint32_t> out;
        if (r == Reading::All) {
            for (size_t i = 0; i < places.size(); ++i) {
                const std::set<uint32_t> own = tied && numbered(places[i]) ? atSomePlace(places[i]) : verses(places[i]);
                out = i == 0 ? own : intersect(out, own);
            }
            return out;
        }
        if (r == Reading::Any) {
            for (const auto& place : places)
                out = unite(out, tied ? atSomePlace(place) : verses(place));
            return out;
        }
        if (places.size() == 1 && !tied)
            return verses(places[0]);
        std::set<uint32_t> candidates;
        for (size_t i = 0; i < places.size(); ++i)
            candidates = i == 0 ? verses(places[i]) : intersect(candidates, verses(places[i]));
        for (const uint32_t k : candidates) {
            const size_t n = m_text.ids.at(k).size();
            for (size_t j = 0; j + places.size() <= n; ++j) {
                size_t i = 0;
                while (i < places.size() && placeAt(places[i], k, j + i))
                    ++i;
                if (i == places.size()) {
                    out.insert(k);
                    break;
                }
            }
        }
        return out;
    }

    const SourceText& m_text;
};

// A generated query: its text, its lists, and the verse keys its limit admits.
struct Query {
    std::string text;
    std::vector<Member> included;
    std::vector<std::vector<Member>> excluded;  // one list after each minus
    std::u16string limit;
    std::function<bool(uint32_t)> admits;
};

// The English names of the 66 books, by book number, as a limit names them.
constexpr const char* kBookNames[] = {"Genesis", "Exodus", "Leviticus", "Numbers", "Deuteronomy", "Joshua", "Judges",
    "Ruth", "1 Samuel", "2 Samuel", "1 Kings", "2 Kings", "1 Chronicles", "2 Chronicles", "Ezra", "Nehemiah", "Esther",
    "Job", "Psalms", "Proverbs", "Ecclesiastes", "Song of Solomon", "Isaiah", "Jeremiah", "Lamentations", "Ezekiel",
    "Daniel", "Hosea", "Joel", "Amos", "Obadiah", "Jonah", "Micah", "Nahum", "Habakkuk", "Zephaniah", "Haggai",
    "Zechariah", "Malachi", "Matthew", "Mark", "Luke", "John", "Acts", "Romans", "1 Corinthians", "2 Corinthians",
    "Galatians", "Ephesians", "Philippians", "Colossians", "1 Thessalonians", "2 Thessalonians", "1 Timothy",
    "2 Timothy", "Titus", "Philemon", "Hebrews", "James", "1 Peter", "2 Peter", "1 John", "2 John", "3 John", "Jude",
    "Revelation"};

// Queries made from a Bible's own words, numbers and verses by the grammar of the query language:
//   query       := list { "-" list }            (the lists after a minus are excluded)
//   list        := member { member }            (terms side by side make one phrase)
//   member      := alternative { OR alternative }
//   OR          := "OR" | "|" | a doubled operator ("||", "OR OR", "| OR")
//   alternative := word | pattern | number | word:number | number:word | hyphenated | hyphenated:number
//                | quoted phrase, whose places may hold alternatives, hyphenated or not, joined by OR
// with every term in a random letter case, with or without its accents, apostrophes straight or
// typographic, quotes straight or curly, patterns of "*", "?", sets and ranges with the word's own
// accents inside, every Strong's number a word carries, words the source's markup writes across an
// element's edge whole and in parts, and a limit of passages made from the Bible's own books, chapters
// and verses. Lists nest: a member may follow or precede any other, an OR list hold any alternative.
class QueryMaker {
public:
    QueryMaker(const SourceText& text, uint64_t seed) : m_text(text), m_seed(seed)
    {
        for (const auto& [k, v] : text.verses) {
            if (v.words.size() >= 4)
                m_verses.push_back(&v);
            if (!v.tagged.empty())
                m_tagged.push_back(&v);
            for (const auto& shared : v.sharedNumbers)
                m_shared.push_back(shared);
            for (const auto& joined : v.joined)
                m_joined.push_back(joined.first);
            for (const std::string& part : v.parts)
                if (usable(part))
                    m_parts.push_back(part);
            for (size_t i = 0; i + 1 < v.words.size(); ++i)
                if (!intersect(v.numbersAt[i], v.numbersAt[i + 1]).empty() && plainWord(v.words[i]) &&
                    plainWord(v.words[i + 1]))
                    m_tiedPairs.emplace_back(k, i);
            const uint32_t book = k >> 16;
            if (book >= 1 && book <= 66 && book != 19)
                m_books[book].push_back(k);
        }
    }

    Query query()
    {
        for (;;) {
            Query q;
            const bool excludedFirst = pick(25) == 0;
            if (!excludedFirst)
                q.included = list(1 + pick(3));
            if (!excludedFirst && q.included.empty())
                continue;
            for (const Member& m : q.included)
                q.text += (q.text.empty() ? "" : " ") + m.text;
            const size_t groups = excludedFirst ? 1 + pick(2) : pick(3);
            for (size_t g = 0; g < groups; ++g) {
                std::vector<Member> members = list(1 + pick(2));
                if (members.empty())
                    continue;
                q.text += std::string(q.text.empty() ? "" : " ") + "-";
                for (const Member& m : members)
                    q.text += (&m == &members.front() ? "" : " ") + m.text;
                q.excluded.push_back(std::move(members));
            }
            q.admits = [](uint32_t) { return true; };
            if (pick(6) == 0)
                limit(q);
            return q;
        }
    }

    size_t pick(size_t n)
    {
        m_seed = m_seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>((m_seed >> 33) % n);
    }

private:
    // A limit of one or two passages of the Bible's own books: a book, a chapter, chapters, verses
    // across chapters, or books; Psalms is left out (its last psalm is a book of its own in some Bibles).
    void limit(Query& q)
    {
        std::u16string text;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        for (size_t n = 1 + pick(2), i = 0; i < n; ++i) {
            auto it = m_books.begin();
            std::advance(it, long(pick(m_books.size())));
            const uint32_t book = it->first;
            const std::vector<uint32_t>& keys = it->second;
            uint32_t a = keys[pick(keys.size())], b = keys[pick(keys.size())];
            if (a > b)
                std::swap(a, b);
            const std::string name = kBookNames[book - 1];
            // A book of one chapter names its verses alone ("Jude 3"): it is limited as a whole.
            const bool oneChapter = ((keys.front() ^ keys.back()) & 0xFF00) == 0;
            std::string passage;
            switch (oneChapter ? 0 : pick(5)) {
            case 0:
                passage = name;
                ranges.emplace_back(book << 16, (book << 16) | 0xFFFF);
                break;
            case 1:
                passage = name + " " + std::to_string((a >> 8) & 0xFF);
                ranges.emplace_back(a & ~0xFFu, a | 0xFF);
                break;
            case 2:
                passage = name + " " + std::to_string((a >> 8) & 0xFF) + "-" + std::to_string((b >> 8) & 0xFF);
                ranges.emplace_back(a & ~0xFFu, b | 0xFF);
                break;
            case 3:
                passage = name + " " + std::to_string((a >> 8) & 0xFF) + ":" + std::to_string(a & 0xFF) + "-" +
                    std::to_string((b >> 8) & 0xFF) + ":" + std::to_string(b & 0xFF);
                ranges.emplace_back(a, b);
                break;
            default: {
                // To a later book of the same testament, not across Psalms.
                uint32_t last = book;
                for (const auto& [other, unused] : m_books)
                    if (other > book && (other <= 39) == (book <= 39) && (book > 19 || other < 19) && pick(3) == 0) {
                        last = other;
                        break;
                    }
                passage = last == book ? name : name + "-" + kBookNames[last - 1];
                ranges.emplace_back(book << 16, (last << 16) | 0xFFFF);
                break;
            }
            }
            text += (text.empty() ? u"" : u"; ") + TextFolding::utf8ToUtf16(passage);
        }
        q.limit = text;
        q.admits = [ranges](uint32_t k) {
            return std::any_of(
                ranges.begin(), ranges.end(), [k](const auto& r) { return k >= r.first && k <= r.second; });
        };
    }

    // Members in an order the grammar reads back as made: a plain term after another plain term
    // joins its phrase, so an OR list must not start or end with one beside another.
    std::vector<Member> list(size_t n)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::vector<Member> members;
            for (size_t i = 0; i < n; ++i)
                members.push_back(member());
            bool readable = true;
            for (size_t i = 1; i < members.size(); ++i) {
                const Member& x = members[i - 1];
                const Member& y = members[i];
                if ((!x.bareOnly() && x.alternatives.back().bare && y.alternatives.front().bare) ||
                    (!y.bareOnly() && y.alternatives.front().bare && x.alternatives.back().bare))
                    readable = false;
            }
            if (readable)
                return members;
        }
        return {};
    }

    std::string orOperator()
    {
        static const char* const kOr[] = {" OR ", "|", " | ", " OR ", " || ", "||", " OR OR ", " | OR "};
        return kOr[pick(std::size(kOr))];
    }

    Member member()
    {
        Member m;
        const size_t n = pick(4) == 0 ? 2 + pick(2) : 1;
        for (size_t i = 0; i < n; ++i)
            m.alternatives.push_back(alternative());
        for (const Piece& p : m.alternatives)
            m.text += (m.text.empty() ? "" : orOperator()) + p.text;
        return m;
    }

    Piece alternative()
    {
        switch (pick(m_tagged.empty() ? 8 : 12)) {
        case 0:
        case 1:
            return word();
        case 2:
        case 3:
            return pattern();
        case 4:
            return hyphenated();
        case 5:
            return quoted();
        case 6:
            return quotedChoice();
        case 7:
            return joinedWord();
        case 8:
            return number();
        case 9:
            return hyphenatedNumber();
        default:
            return taggedWord();
        }
    }

    static bool apostrophe(const std::string& w)
    {
        return w.find('\'') != std::string::npos || w.find("\u2019") != std::string::npos;
    }

    static bool plainWord(const std::string& w)
    {
        return w != "or" && !std::any_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    // A word of three letters or more that is no stop word.
    static bool usable(const std::string& w)
    {
        return plainWord(w) && QString::fromUtf8(w.c_str()).size() >= 3 &&
            !SearchSpecification::isStopWord(TextFolding::utf8ToUtf16(w));
    }

    std::string anyWord()
    {
        for (;;) {
            const Verse& v = *m_verses[pick(m_verses.size())];
            const std::string& w = v.words[pick(v.words.size())];
            if (usable(w))
                return w;
        }
    }

    // The word as typed: as written, in lower case, in capitals, with a capital first, in mixed
    // case, or without its accents; an apostrophe straight or typographic.
    std::string typed(const std::string& w)
    {
        QString q = QString::fromUtf8(w.c_str());
        if (apostrophe(w)) {
            const QChar a = pick(2) == 0 ? QChar(u'\'') : QChar(0x2019);
            for (QChar& c : q)
                if (c == u'\'' || c == QChar(0x2019))
                    c = a;
        }
        switch (pick(6)) {
        case 0:
            return q.toStdString();
        case 1:
            return q.toUpper().toStdString();
        case 2:
            return (q.left(1).toUpper() + q.mid(1)).toStdString();
        case 3: {
            QString mixed = q;
            for (qsizetype i = 0; i < mixed.size(); ++i)
                if (pick(2) == 0)
                    mixed[i] = mixed[i].toUpper();
            return mixed.toStdString();
        }
        case 4:
            return plainLetters(q.toStdString());
        default:
            return QString::fromUtf8(plainLetters(q.toStdString()).c_str()).toUpper().toStdString();
        }
    }

    std::set<uint32_t> wordVerses(const std::string& w) const
    {
        const int id = m_text.id(plainLetters(w));
        if (id < 0)
            return {};
        const auto& keys = m_text.versesOf[static_cast<size_t>(id)];
        return {keys.begin(), keys.end()};
    }

    std::function<bool(uint32_t, size_t)> wordAt(const std::string& w) const
    {
        const int id = m_text.id(plainLetters(w));
        const SourceText* t = &m_text;
        return [t, id](uint32_t k, size_t i) { return t->ids.at(k)[i] == id; };
    }

    // The verses with the words side by side, each carrying the number when one is given.
    std::set<uint32_t> phraseVerses(const std::vector<std::string>& words, const std::string& number = "") const
    {
        // A quoted word alone is the word, found as a part of a word too.
        if (words.size() == 1 && number.empty())
            return wordVerses(words[0]);
        std::vector<int> ids;
        for (const std::string& w : words)
            ids.push_back(m_text.id(plainLetters(w)));
        std::set<uint32_t> out;
        if (std::find(ids.begin(), ids.end(), -1) != ids.end())
            return out;
        for (const uint32_t k : m_text.versesOf[static_cast<size_t>(ids[0])]) {
            const std::vector<int>& own = m_text.ids.at(k);
            const Verse& v = m_text.verses.at(k);
            for (size_t j = 0; j + ids.size() <= own.size(); ++j) {
                size_t i = 0;
                while (i < ids.size() && own[j + i] == ids[i] && (number.empty() || v.numbersAt[j + i].count(number)))
                    ++i;
                if (i == ids.size()) {
                    out.insert(k);
                    break;
                }
            }
        }
        return out;
    }

    // Words side by side in one verse, none with a digit and none "or".
    std::vector<std::string> run(size_t n)
    {
        for (;;) {
            const Verse& v = *m_verses[pick(m_verses.size())];
            const size_t at = pick(v.words.size() - n + 1);
            const std::vector<std::string> r(v.words.begin() + long(at), v.words.begin() + long(at + n));
            if (std::all_of(r.begin(), r.end(), plainWord))
                return r;
        }
    }

    Piece word()
    {
        const std::string w = anyWord();
        return {typed(w), wordVerses(w), true, false, false, wordAt(w)};
    }

    // A word the source's markup writes across an element's edge, whole or one of its parts.
    Piece joinedWord()
    {
        if (m_joined.empty() || m_parts.empty())
            return word();
        const std::string w = pick(2) == 0 ? m_joined[pick(m_joined.size())] : m_parts[pick(m_parts.size())];
        if (!usable(w))
            return word();
        return {typed(w), wordVerses(w), true, false, false, wordAt(w)};
    }

    // A pattern made from a word as it is written, accents and all, or in plain letters.
    Piece pattern()
    {
        for (;;) {
            const QString w = QString::fromUtf8(anyWord().c_str());
            if (w.size() < 4 || !std::all_of(w.begin(), w.end(), [](QChar c) { return c.isLetter(); }))
                continue;
            const qsizetype at = static_cast<qsizetype>(pick(static_cast<size_t>(w.size())));
            auto letter = [&] {
                static const QString kLetters = QString::fromUtf8("abcdefghijklmnopqrstuvwxyzáéíóúñü");
                return kLetters[static_cast<qsizetype>(pick(static_cast<size_t>(kLetters.size())))];
            };
            QString p;
            switch (pick(4)) {
            case 0:
                p = w.left(3 + static_cast<qsizetype>(pick(static_cast<size_t>(w.size()) - 3))) + u'*';
                break;
            case 1:
                p = w.left(at) + u'?' + w.mid(at + 1);
                break;
            case 2: {
                QString set = QString(w[at]) + letter() + letter();
                std::swap(set[0], set[static_cast<qsizetype>(pick(3))]);
                p = w.left(at) + u'[' + set + u']' + w.mid(at + 1);
                break;
            }
            default: {
                const char16_t base =
                    QString::fromUtf8(plainLetters(QString(w[at]).toStdString()).c_str())[0].unicode();
                if (base < u'a' || base > u'z')
                    continue;
                const char16_t low = std::max<char16_t>(u'a', static_cast<char16_t>(base - pick(4)));
                const char16_t high = std::min<char16_t>(u'z', static_cast<char16_t>(base + pick(4)));
                p = w.left(at) + u'[' + QChar(low) + u'-' + QChar(high) + u']' + w.mid(at + 1);
                break;
            }
            }
            if (pick(4) == 0)
                p = QString::fromUtf8(plainLetters(p.toStdString()).c_str());
            const std::u16string plain = TextFolding::utf8ToUtf16(plainLetters(p.toStdString()));
            std::set<uint32_t> verses;
            std::vector<bool> matches(m_text.vocabulary.size());
            for (size_t id = 0; id < m_text.vocabulary.size(); ++id)
                if (patternMatches(plain, 0, TextFolding::utf8ToUtf16(m_text.vocabulary[id]), 0)) {
                    matches[id] = true;
                    verses.insert(m_text.versesOf[id].begin(), m_text.versesOf[id].end());
                }
            if (pick(3) == 0)
                p = p.toUpper();
            const SourceText* t = &m_text;
            return {p.toStdString(), verses, true, false, false,
                [t, matches](uint32_t k, size_t i) { return matches[static_cast<size_t>(t->ids.at(k)[i])]; }};
        }
    }

    Piece hyphenated()
    {
        const std::vector<std::string> pair = run(2);
        return {typed(pair[0]) + "-" + typed(pair[1]), phraseVerses(pair), false, false, false, {}};
    }

    Piece quoted()
    {
        const std::vector<std::string> words = run(2 + pick(2));
        std::string inside;
        const size_t hyphenAt = pick(4) == 0 ? pick(words.size() - 1) : words.size();
        for (size_t i = 0; i < words.size(); ++i)
            inside += (i == 0 ? "" : i == hyphenAt + 1 ? "-" : " ") + typed(words[i]);
        return {quote(inside), phraseVerses(words), false, false, false, {}};
    }

    std::string quote(const std::string& inside)
    {
        const bool curly = pick(2) == 0;
        return (curly ? "\u201C" : "\"") + inside + (curly ? "\u201D" : "\"");
    }

    // A quoted phrase with a place of two alternatives, a hyphenated word beside OR on either side of
    // it and a word or another hyphenated word on the other: "to Beth-el OR Luz early".
    Piece quotedChoice()
    {
        const std::vector<std::string> words = run(2 + pick(3));
        const size_t p = pick(words.size() - 1);
        std::vector<std::string> other;
        if (pick(3) == 0)
            other = run(2);
        else
            other = {anyWord()};
        const std::string hyphen = typed(words[p]) + "-" + typed(words[p + 1]);
        std::string alternative;
        for (const std::string& w : other)
            alternative += (alternative.empty() ? "" : "-") + typed(w);
        std::string inside;
        for (size_t i = 0; i < p; ++i)
            inside += typed(words[i]) + " ";
        inside += pick(2) == 0 ? hyphen + orOperator() + alternative : alternative + orOperator() + hyphen;
        for (size_t i = p + 2; i < words.size(); ++i)
            inside += " " + typed(words[i]);
        std::vector<std::string> second(words.begin(), words.begin() + long(p));
        second.insert(second.end(), other.begin(), other.end());
        second.insert(second.end(), words.begin() + long(p + 2), words.end());
        return {quote(inside), unite(phraseVerses(words), phraseVerses(second)), false, false, false, {}};
    }

    // A Strong's number a word of the source carries: its first or any other.
    std::string anyNumber(std::string* word)
    {
        if (!m_shared.empty() && pick(2) == 0) {
            const auto& [w, n] = m_shared[pick(m_shared.size())];
            if (word)
                *word = w;
            return n;
        }
        const Verse& v = *m_tagged[pick(m_tagged.size())];
        const auto t = *std::next(v.tagged.begin(), long(pick(v.tagged.size())));
        if (word)
            *word = t.first;
        return t.second;
    }

    // The number as typed: as written, in lower case, with leading zeros.
    std::string typedNumber(const std::string& n)
    {
        switch (pick(3)) {
        case 0:
            return n;
        case 1:
            return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(n[0])))) + n.substr(1);
        default:
            return n.substr(0, 1) + std::string(n.size() < 6 ? 6 - n.size() : 0, '0') + n.substr(1);
        }
    }

    Piece number()
    {
        const std::string n = anyNumber(nullptr);
        const auto it = m_text.numbered.find(n);
        const SourceText* t = &m_text;
        return {typedNumber(n), it == m_text.numbered.end() ? std::set<uint32_t> {} : it->second, true, false, true,
            [t, n](uint32_t k, size_t i) { return t->verses.at(k).numbersAt[i].count(n) > 0; }};
    }

    Piece taggedWord()
    {
        for (;;) {
            std::string w;
            const std::string n = anyNumber(&w);
            if (!usable(w))
                continue;
            const auto it = m_text.taggedVerses.find({plainLetters(w), n});
            std::set<uint32_t> verses = it == m_text.taggedVerses.end() ? std::set<uint32_t> {} : it->second;
            const std::string text = pick(4) == 0 ? typedNumber(n) + ":" + typed(w) : typed(w) + ":" + typedNumber(n);
            const std::function<bool(uint32_t, size_t)> own = wordAt(w);
            const SourceText* t = &m_text;
            return {text, std::move(verses), true, true, true,
                [t, n, own](uint32_t k, size_t i) { return own(k, i) && t->verses.at(k).numbersAt[i].count(n) > 0; }};
        }
    }

    // Two words side by side that carry one number, hyphenated and tied to it: "Beth-el:H1008".
    Piece hyphenatedNumber()
    {
        if (m_tiedPairs.empty())
            return taggedWord();
        const auto& [k, i] = m_tiedPairs[pick(m_tiedPairs.size())];
        const Verse& v = m_text.verses.at(k);
        const std::set<std::string> both = intersect(v.numbersAt[i], v.numbersAt[i + 1]);
        const std::string n = *std::next(both.begin(), long(pick(both.size())));
        const std::vector<std::string> pair {v.words[i], v.words[i + 1]};
        const std::string hyphen = typed(pair[0]) + "-" + typed(pair[1]);
        const std::string text = pick(3) == 0 ? typedNumber(n) + ":" + hyphen : hyphen + ":" + typedNumber(n);
        return {text, phraseVerses(pair, n), false, false, false, {}};
    }

    static std::set<std::string> intersect(const std::set<std::string>& a, const std::set<std::string>& b)
    {
        std::set<std::string> out;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
        return out;
    }

    const SourceText& m_text;
    uint64_t m_seed;
    std::vector<const Verse*> m_verses, m_tagged;
    std::vector<std::pair<std::string, std::string>> m_shared;
    std::vector<std::string> m_joined, m_parts;
    std::vector<std::pair<uint32_t, size_t>> m_tiedPairs;
    std::map<uint32_t, std::vector<uint32_t>> m_books;
};

}  // namespace

// Generated queries, each under every interpretation, against the verses the plain reading of the
// source gives.
void KjvSearch::compareGeneratedQueries(uint64_t seed, int count)
{
    QueryMaker maker(*s_text, seed);
    const PlainReading plain(*s_text);
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        const Query q = maker.query();
        for (const auto& [name, reading] :
            {std::pair {"all", Reading::All}, std::pair {"any", Reading::Any}, std::pair {"exact", Reading::Exact}}) {
            std::set<uint32_t> want = q.included.empty() ? std::set<uint32_t> {} : plain.list(q.included, reading);
            for (const std::vector<Member>& excluded : q.excluded)
                for (const uint32_t k : plain.list(excluded, Reading::Any))
                    want.erase(k);
            std::erase_if(want, [&](uint32_t k) { return !q.admits(k); });
            const std::set<uint32_t> got = found(q.text, name, "exact", q.limit.c_str());
            EXPECT_TRUE(got == want) << q.text << "  [" << TextFolding::utf16ToUtf8(q.limit) << "] " << name << ": "
                                     << describe(got, want);
            wrong += got == want ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << 3 * count;
}

TEST_F(KjvSearch, GeneratedQueriesOfEveryFormAgreeWithThePlainReading)
{
    compareGeneratedQueries(20261210, 150);
}

// The same forms over the Spanish Bible, whose words carry accents and up to five Strong's numbers.
class Rv1909Search : public KjvSearch {
protected:
    static void SetUpTestSuite() { openBook("RV1909.tvk", "spaRV1909eb.imp"); }
};

TEST_F(Rv1909Search, GeneratedQueriesOfEveryFormAgreeWithThePlainReading)
{
    compareGeneratedQueries(20261211, 150);
}

// "de Jesucristo" is tagged "strong:G2424 G5547": each number finds it, G5547 in 527 verses with
// Mateo 1:1 and Marcos 1:1, and tied to the word as well.
TEST_F(Rv1909Search, EveryStrongsNumberOfAWordFindsIt)
{
    const auto g5547 = found("G5547");
    EXPECT_EQ(g5547.size(), 527u);
    EXPECT_SAME(g5547, expected([](const Verse& v) { return v.strongs.count("G5547") > 0; }));
    EXPECT_EQ(g5547.count((40u << 16) | (1 << 8) | 1), 1u) << "Mateo 1:1";
    EXPECT_EQ(g5547.count((41u << 16) | (1 << 8) | 1), 1u) << "Marcos 1:1";
    EXPECT_SAME(found("Jesucristo:G5547"), expected([](const Verse& v) {
        return v.tagged.count({"jesucristo", "G5547"}) > 0;
    }));
    EXPECT_SAME(found("jesucristo:g2424"), expected([](const Verse& v) {
        return v.tagged.count({"jesucristo", "G2424"}) > 0;
    }));
}

// And over the World English Bible, with its deuterocanonical books.
class WebSearch : public KjvSearch {
protected:
    static void SetUpTestSuite() { openBook("WEB.tvk", "engWEB2015eb.imp"); }
};

TEST_F(WebSearch, GeneratedQueriesOfEveryFormAgreeWithThePlainReading)
{
    compareGeneratedQueries(20261212, 150);
}

// Every word the source writes across an element's edge is found whole, and by each of its parts, under
// every interpretation, and a phrase reads it whole; as the plain reading of the source has it.
void KjvSearch::compareTouchingRuns(bool sourceHasThem)
{
    std::set<std::string> words;
    std::vector<std::pair<std::string, uint32_t>> wholes;
    for (const auto& [k, v] : s_text->verses) {
        for (const auto& [whole, part] : v.joined) {
            words.insert(whole);
            wholes.emplace_back(whole, k);
        }
        words.insert(v.parts.begin(), v.parts.end());
    }
    // The World English Bible's source writes none.
    ASSERT_EQ(!wholes.empty(), sourceHasThem);
    int wrong = 0;
    for (const std::string& w : words) {
        if (w.find_first_of("0123456789") != std::string::npos)
            continue;
        const std::string plain = plainLetters(w);
        const int id = s_text->id(plain);
        ASSERT_GE(id, 0) << w;
        const std::vector<uint32_t>& keys = s_text->versesOf[static_cast<size_t>(id)];
        const std::set<uint32_t> want(keys.begin(), keys.end());
        for (const char* interpretation : {"all", "any", "exact"}) {
            const std::set<uint32_t> got = found(w, interpretation);
            EXPECT_TRUE(got == want) << w << " " << interpretation << ": " << describe(got, want);
            wrong += got == want ? 0 : 1;
        }
    }
    // In a phrase the word is whole: with the word before it, and its first part with that word is none.
    for (size_t i = 0; i < wholes.size(); i += 1 + wholes.size() / 40) {
        const auto& [whole, k] = wholes[i];
        const Verse& v = s_text->verses.at(k);
        const size_t at = static_cast<size_t>(std::find(v.words.begin(), v.words.end(), whole) - v.words.begin());
        if (at == 0 || at == v.words.size() || v.words[at - 1].find_first_of("0123456789") != std::string::npos)
            continue;
        const std::string phrase = "\"" + v.words[at - 1] + " " + whole + "\"";
        EXPECT_EQ(found(phrase, "all").count(k), 1u) << phrase;
    }
    EXPECT_EQ(wrong, 0) << "of " << 3 * words.size();
}

TEST_F(KjvSearch, ATouchingRunIsFoundWholeAndByItsParts)
{
    compareTouchingRuns(true);
    // "inasmuch" is written "<w>in</w>asmuch" in Hebrews 3:3 and 7:20.
    EXPECT_EQ(found("inasmuch").size(), 9u);
}

TEST_F(Rv1909Search, ATouchingRunIsFoundWholeAndByItsParts)
{
    compareTouchingRuns(true);
    // 1 Timothy 1:17 writes "<w>Dios</w><transChange type="added">sea</transChange><w>honor</w>".
    const uint32_t timothy = (54u << 16) | (1 << 8) | 17;
    for (const char* w : {"Dios", "sea", "honor", "Diosseahonor"})
        EXPECT_EQ(found(w).count(timothy), 1u) << w;
    EXPECT_EQ(found("Dios").size(), 3592u);
    EXPECT_EQ(found("\"Dios sea\"").count(timothy), 0u);
}

TEST_F(WebSearch, ATouchingRunIsFoundWholeAndByItsParts)
{
    compareTouchingRuns(false);
}

// A word the source's markup cuts in two is one word, "<w>in</w>asmuch" in Hebrews 3:3 and 7:20, and
// its parts are words too.
TEST_F(KjvSearch, AWordCutByMarkupIsOneWord)
{
    const auto inasmuch = found("inasmuch");
    EXPECT_EQ(inasmuch.size(), 9u);
    EXPECT_SAME(inasmuch, expected([](const Verse& v) { return has(v, "inasmuch"); }));
    EXPECT_EQ(inasmuch.count((58u << 16) | (3 << 8) | 3), 1u) << "Hebrews 3:3";
    EXPECT_EQ(inasmuch.count((58u << 16) | (7 << 8) | 20), 1u) << "Hebrews 7:20";
    // Mark 4:24 reads "given", written "<w>give</w>n": found by "given" and "give", and in a phrase whole.
    const uint32_t mark = (41u << 16) | (4 << 8) | 24;
    EXPECT_EQ(found("given").count(mark), 1u);
    EXPECT_EQ(found("give").count(mark), 1u);
    EXPECT_SAME(found("give"), expected([](const Verse& v) {
        return has(v, "give") || std::find(v.parts.begin(), v.parts.end(), "give") != v.parts.end();
    }));
    EXPECT_EQ(found("\"shall more be given\"").count(mark), 1u);
    EXPECT_EQ(found("\"shall more be give\"").count(mark), 0u);
}

TEST_F(KjvSearch, StrongsNumbersAndTaggedWords)
{
    for (const char* n : {"G26", "H430", "G2424", "H3068"})
        EXPECT_SAME(found(n), expected([&](const Verse& v) { return v.strongs.count(n) > 0; }));
    // Leading zeros and lower case are the same number.
    EXPECT_SAME(found("h0430"), found("H430"));
    // A word that must carry the number, in either order.
    const auto tagged = expected([](const Verse& v) { return v.tagged.count({"love", "G26"}) > 0; });
    EXPECT_SAME(found("love:G26"), tagged);
    // Every word of a tag carries its number: "love ye" in Luke 6:35 is tagged G25 as a whole.
    const auto g25 = expected([](const Verse& v) { return v.tagged.count({"love", "G25"}) > 0; });
    EXPECT_TRUE(g25.count((42u << 16) | (6 << 8) | 35)) << "Luke 6:35";
    EXPECT_SAME(found("love:G25"), g25);
    EXPECT_SAME(found("ye:G25"), expected([](const Verse& v) { return v.tagged.count({"ye", "G25"}) > 0; }));
    EXPECT_SAME(found("love:g0026"), tagged);
    EXPECT_SAME(found("G26:love"), tagged);
    EXPECT_SAME(found("*:G26"), found("G26"));
    // The expression language says the same.
    auto expression = [](const std::u16string& text) {
        cSearchExpressionResult r;
        EXPECT_TRUE(r.evaluate(text, u"", s_book->document())) << r.errorMessage();
        std::set<uint32_t> keys;
        for (uint32_t i = 0; i < r.hitCount(); ++i)
            keys.insert(s_keyOf.at(r.sectionForHit(i)));
        return keys;
    };
    EXPECT_SAME(expression(u"G26"), found("G26"));
    EXPECT_SAME(expression(u"love:G26"), tagged);
    EXPECT_SAME(expression(u"love AND god"), found("love god"));
    EXPECT_SAME(expression(u"love OR charity"), found("love OR charity"));
    EXPECT_SAME(expression(u"love NOT hate"), found("love -hate"));
    EXPECT_SAME(expression(u"son of man"), found("\"son of man\""));
}

TEST_F(KjvSearch, ANegatedNumberTakesEveryOccurrenceWithoutIt)
{
    // "love:-G26": a verse where some "love" is not tagged G26, untagged or carrying a Hebrew number
    // in the Old Testament, in either testament.
    auto without = [](const char* word, const char* number) {
        return expected([=](const Verse& v) {
            const auto all = static_cast<size_t>(std::count(v.words.begin(), v.words.end(), word));
            return all > v.tagged.count({word, number});
        });
    };
    const auto notG26 = without("love", "G26");
    const auto oldTestament = std::count_if(notG26.begin(), notG26.end(), [](uint32_t k) { return (k >> 16) <= 39; });
    EXPECT_GT(oldTestament, 100);
    EXPECT_LT(oldTestament, static_cast<long>(notG26.size()));
    EXPECT_TRUE(notG26.count((10u << 16) | (1 << 8) | 26)) << "2 Samuel 1:26";
    EXPECT_TRUE(notG26.count((33u << 16) | (6 << 8) | 8)) << "Micah 6:8";
    EXPECT_SAME(found("love:-G26"), notG26);
    EXPECT_SAME(found("love:-g0026"), notG26);
    // A Hebrew number reaches into the New Testament the same way.
    const auto notH157 = without("love", "H157");
    EXPECT_TRUE(std::any_of(notH157.begin(), notH157.end(), [](uint32_t k) { return (k >> 16) >= 40; }));
    EXPECT_SAME(found("love:-H157"), notH157);
    // The expression language agrees.
    cSearchExpressionResult r;
    ASSERT_TRUE(r.evaluate(u"love:-G26", u"", s_book->document())) << r.errorMessage();
    std::set<uint32_t> keys;
    for (uint32_t i = 0; i < r.hitCount(); ++i)
        keys.insert(s_keyOf.at(r.sectionForHit(i)));
    EXPECT_SAME(keys, notG26);
}

TEST_F(KjvSearch, DerivedFormsReachEveryFormOfTheWord)
{
    // The stem and sound-alike runs find at least every verse of the word itself.
    const auto exact = found("loved");
    for (const char* form : {"stem", "metaphone", "stemormeta"}) {
        const auto derived = found("loved", "all", form);
        EXPECT_TRUE(std::includes(derived.begin(), derived.end(), exact.begin(), exact.end())) << form;
        EXPECT_GT(derived.size(), exact.size()) << form;
    }
    // "loveth", "lovest" and "loved" share the stem of "love".
    const auto stem = found("love", "all", "stem");
    for (const char* w : {"loveth", "lovest", "loved"}) {
        const auto own = expected([&](const Verse& v) { return has(v, w); });
        EXPECT_TRUE(std::includes(stem.begin(), stem.end(), own.begin(), own.end())) << w;
    }
}

TEST_F(KjvSearch, ApostrophesAndPunctuationAsReadersTypeThem)
{
    auto either = [](const std::string& word) {
        std::string straight = word;
        for (std::size_t at; (at = straight.find("\u2019")) != std::string::npos;)
            straight.replace(at, std::strlen("\u2019"), "'");
        return expected([&](const Verse& v) { return has(v, word) || has(v, straight); });
    };
    // The book writes the typographic apostrophe; the keyboard's straight one, the typographic one and
    // the other quote marks find the same verses.
    const auto gods = either("god\u2019s");
    EXPECT_EQ(gods.size(), 25u);
    for (const char* q : {"God's", "God\u2019s", "god`s", "GOD\u2018S", "God\u02BCs"})
        EXPECT_SAME(found(q), gods);
    const auto lords = either("lord\u2019s");
    EXPECT_EQ(lords.size(), 131u);
    EXPECT_SAME(found("lord's"), lords);
    EXPECT_SAME(found("Lord\u2019s"), lords);
    // In phrases, with wildcards and under the other word forms too.
    EXPECT_SAME(found("\"the lord's house\""), expected([](const Verse& v) {
        return hasPhrase(v, {"the", "lord\u2019s", "house"});
    }));
    EXPECT_SAME(found("lord's*"), found("lord\u2019s*"));
    const auto stem = found("God's", "all", "stem");
    EXPECT_TRUE(std::includes(stem.begin(), stem.end(), gods.begin(), gods.end()));
    EXPECT_EQ(stem, found("God\u2019s", "all", "stem"));

    // Punctuation stuck to a word is not part of it.
    const auto love = expected([](const Verse& v) { return has(v, "love"); });
    EXPECT_EQ(love.size(), 280u);
    for (const char* q : {"love,", "love.", "(love)", "love;", "\u201Clove\u201D", "love!", "love:"})
        EXPECT_SAME(found(q), love);
    EXPECT_SAME(found("(God's),"), gods);
    EXPECT_SAME(found("love, -hate."), found("love -hate"));
}

TEST_F(KjvSearch, RootWordsReachTheArchaicPastSecondPerson)
{
    // "lovedst" (Isaiah 57:8, John 17:24) and "walkedst" share the roots of "love" and "walk".
    const auto love = found("love", "all", "stem");
    for (uint32_t key : {(23u << 16) | (57 << 8) | 8, (43u << 16) | (17 << 8) | 24})
        EXPECT_TRUE(love.count(key)) << std::hex << key;
    const auto lovedst = expected([](const Verse& v) { return has(v, "lovedst"); });
    EXPECT_TRUE(std::includes(love.begin(), love.end(), lovedst.begin(), lovedst.end()));
    const auto walk = found("walk", "all", "stem");
    const auto walkedst = expected([](const Verse& v) { return has(v, "walkedst"); });
    EXPECT_TRUE(std::includes(walk.begin(), walk.end(), walkedst.begin(), walkedst.end()));
    EXPECT_EQ(found("lovedst", "all", "stem"), love);
}

TEST_F(KjvSearch, GoToAndLimits)
{
    EXPECT_EQ(found("John 3:16", "goto"), (std::set<uint32_t> {(43u << 16) | (3 << 8) | 16}));
    EXPECT_TRUE(found("Genesis", "goto").empty());
    // A limited range keeps only its verses.
    SearchSpecification parsed(u"love");
    SearchOptions options;
    options.searchlimits = u"Matthew-John";
    const std::unique_ptr<BitVector> hits = searchrun::searchResults(parsed, *s_book, options, 1);
    ASSERT_NE(hits, nullptr);
    std::set<uint32_t> keys;
    for (uint32_t s = hits->first(true); s != cBitVector::kNone; s = hits->nextAfter(s, true))
        keys.insert(s_keyOf.at(s));
    std::set<uint32_t> gospels;
    for (uint32_t k : expected([](const Verse& v) { return has(v, "love"); }))
        if ((k >> 16) >= 40 && (k >> 16) <= 43)
            gospels.insert(k);
    EXPECT_SAME(keys, gospels);

    // A limit that does not parse is an error, not an empty result; without the stray word it works.
    searchrun::RunError error = searchrun::RunError::None;
    options.searchlimits = u"Genesis 1 xyz; BOOKMARK(\"creation\")";
    EXPECT_EQ(searchrun::searchResults(SearchSpecification(u"God"), *s_book, options, 1, &error), nullptr);
    EXPECT_EQ(error, searchrun::RunError::LimitNotUnderstood);
    // Passages joined by ";" are one limit.
    options.searchlimits = u"Genesis 1:1-2:3; John 1";
    const std::unique_ptr<BitVector> both =
        searchrun::searchResults(SearchSpecification(u"God"), *s_book, options, 1, &error);
    EXPECT_EQ(error, searchrun::RunError::None);
    ASSERT_NE(both, nullptr);
    std::set<uint32_t> inBoth, wanted;
    for (uint32_t s = both->first(true); s != cBitVector::kNone; s = both->nextAfter(s, true))
        inBoth.insert(s_keyOf.at(s));
    for (uint32_t k : expected([](const Verse& v) { return has(v, "god"); })) {
        const uint32_t book = k >> 16, chapter = (k >> 8) & 0xFF, verse = k & 0xFF;
        if ((book == 1 && (chapter == 1 || (chapter == 2 && verse <= 3))) || (book == 43 && chapter == 1))
            wanted.insert(k);
    }
    EXPECT_SAME(inBoth, wanted);
}

TEST_F(KjvSearch, TheTestamentsSplitAtMatthew)
{
    // The testament sets (the candidates of a negated Strong's number): every section before Matthew
    // 1:1, and every one from it on. In a Bible without other books that is Genesis-Malachi and Matthew-Revelation.
    const uint32_t matthew = s_book->sectionForSyncString(u"Matthew 1:1", false);
    ASSERT_GT(matthew, 1u);
    BitVector oldTestament, newTestament;
    s_book->resultsForAllOTVerses(oldTestament);
    s_book->resultsForAllNTVerses(newTestament);
    ASSERT_EQ(oldTestament.size(), s_book->numSections());
    ASSERT_EQ(newTestament.size(), s_book->numSections());
    EXPECT_EQ(oldTestament.count(true), matthew - 1);
    EXPECT_EQ(newTestament.count(true), s_book->numSections() - matthew);
    for (const auto& [section, key] : s_keyOf) {
        const uint32_t book = key >> 16;
        EXPECT_EQ(oldTestament.getCBitVector()->test(section), book <= 39) << std::hex << key;
        EXPECT_EQ(newTestament.getCBitVector()->test(section), book >= 40 && book <= 66) << std::hex << key;
    }
}

// A word typed with or without its accents finds the same verses of the Spanish Bible: those whose
// words read as it once reduced to base letters ("corazon" 804, "Jesus" 764: 754 "Jesús", 5 "Jesus",
// and 5 written against the word before them, "yJesús", found by their part).
TEST(SpanishSearch, AccentsDoNotMatter)
{
    const std::string book = kBuild + "/library/RV1909.tvk", source = kBuild + "/library-src/spaRV1909eb.imp";
    if (!std::filesystem::exists(book) || !std::filesystem::exists(source))
        GTEST_SKIP() << "the sample library has not been compiled (scripts/build-library.sh)";
    const std::shared_ptr<SourceTupleSearchBook> bible = SourceTupleSearchBook::openFile(book);
    ASSERT_NE(bible, nullptr);
    const std::map<uint32_t, Verse> verses = readExport(source);
    auto* doc = static_cast<cBookDoc*>(bible->document());
    auto found = [&](const std::u16string& query) {
        std::set<uint32_t> keys;
        const std::unique_ptr<BitVector> hits =
            searchrun::searchResults(SearchSpecification(query), *bible, SearchOptions {}, 1);
        if (hits != nullptr)
            for (uint32_t s = hits->first(true); s != cBitVector::kNone; s = hits->nextAfter(s, true))
                keys.insert(doc->bibleKeyForSection(s));
        return keys;
    };
    auto folded = [](const std::string& w) {
        std::u16string f = TextFolding::foldToBaseLetters(TextFolding::utf8ToUtf16(w));
        for (char16_t& c : f)
            c = TextFolding::toLower(c);
        return f;
    };
    auto holding = [&](const std::vector<std::u16string>& phrase) {
        std::set<uint32_t> keys;
        for (const auto& [k, v] : verses) {
            std::vector<std::u16string> words;
            for (const std::string& w : v.words)
                words.push_back(folded(w));
            // A word alone is found as a part of a word written across elements' edges too.
            if (phrase.size() == 1)
                for (const std::string& w : v.parts)
                    words.push_back(folded(w));
            if (std::search(words.begin(), words.end(), phrase.begin(), phrase.end()) != words.end())
                keys.insert(k);
        }
        return keys;
    };
    EXPECT_EQ(holding({u"corazon"}).size(), 804u);
    EXPECT_EQ(holding({u"jesus"}).size(), 764u);
    for (const auto& [plain, marked] : std::vector<std::pair<std::u16string, std::u16string>> {
             {u"corazon", u"corazón"}, {u"Jesus", u"Jesús"}, {u"espiritu", u"espíritu"}, {u"senor", u"señor"}}) {
        const std::set<uint32_t> want = holding({folded(TextFolding::utf16ToUtf8(plain))});
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(found(plain), want) << TextFolding::utf16ToUtf8(plain);
        EXPECT_EQ(found(marked), want) << TextFolding::utf16ToUtf8(marked);
    }
    // In a phrase too.
    EXPECT_EQ(found(u"\"mi corazon\""), holding({u"mi", u"corazon"}));
    EXPECT_EQ(found(u"\"mi corazón\""), found(u"\"mi corazon\""));
}

// Same Root finds the same verses whichever spelling of a word is typed, with its accents or without
// them, and never fewer than the exact word: over a sample of the Spanish Bible's accented words.
TEST(SpanishSearch, SameRootDoesNotDependOnTypedAccents)
{
    const std::string book = kBuild + "/library/RV1909.tvk", source = kBuild + "/library-src/spaRV1909eb.imp";
    if (!std::filesystem::exists(book) || !std::filesystem::exists(source))
        GTEST_SKIP() << "the sample library has not been compiled (scripts/build-library.sh)";
    const std::shared_ptr<SourceTupleSearchBook> bible = SourceTupleSearchBook::openFile(book);
    ASSERT_NE(bible, nullptr);
    const auto found = [&](const std::u16string& query, const char* wordform) {
        SearchOptions options;
        options.wordform = wordform;
        std::set<uint32_t> sections;
        const std::unique_ptr<BitVector> hits =
            searchrun::searchResults(SearchSpecification(query), *bible, options, 1);
        if (hits != nullptr)
            for (uint32_t s = hits->first(true); s != cBitVector::kNone; s = hits->nextAfter(s, true))
                sections.insert(s);
        return sections;
    };
    std::set<std::string> accented;
    for (const auto& [key, verse] : readExport(source))
        for (const std::string& w : verse.words)
            if (std::any_of(w.begin(), w.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                accented.insert(w);
    ASSERT_GT(accented.size(), 500u);
    std::size_t n = 0, failures = 0;
    for (const std::string& word : accented) {
        if (n++ % (accented.size() / 60) != 0 || failures >= 8)
            continue;
        const std::u16string marked = TextFolding::utf8ToUtf16(word);
        std::u16string plain = TextFolding::foldToBaseLetters(marked);
        for (char16_t& c : plain)
            c = TextFolding::toLower(c);
        const std::set<uint32_t> root = found(marked, kWordFormStem);
        const std::set<uint32_t> exact = found(marked, kWordFormExact);
        const bool same = found(plain, kWordFormStem) == root;
        const bool covers = std::includes(root.begin(), root.end(), exact.begin(), exact.end());
        if (!same || !covers || exact.empty())
            ++failures,
                ADD_FAILURE() << word << ": same root under both spellings " << same << ", " << root.size()
                              << " against " << exact.size() << " exact";
    }
}
