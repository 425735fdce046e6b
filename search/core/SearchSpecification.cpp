#include "search/core/SearchSpecification.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "search/core/TextFolding.h"

namespace {

constexpr std::array<std::string_view, 220> kStopWords {"a", "able", "about", "across", "ado", "afore", "after", "all",
    "almost", "also", "although", "am", "among", "an", "and", "any", "are", "as", "at", "be", "because", "been",
    "before", "beside", "betimes", "between", "betwixt", "both", "but", "by", "can", "cannot", "canst", "could", "dear",
    "did", "didst", "do", "does", "doest", "doeth", "dost", "doth", "each", "either", "else", "ere", "ever", "every",
    "far", "for", "forasmuch", "from", "get", "got", "had", "hadst", "has", "hast", "hath", "have", "he", "hence",
    "henceforth", "her", "here", "herein", "hers", "herself", "him", "himself", "his", "hither", "hitherto", "how",
    "howbeit", "however", "i", "if", "in", "into", "is", "it", "it's", "its", "itself", "just", "least", "let", "like",
    "likely", "lo", "may", "mayest", "me", "mine", "might", "moreover", "most", "must", "my", "myself", "nay",
    "neither", "no", "nor", "not", "o", "of", "off", "oft", "often", "oh", "on", "only", "onto", "or", "other", "our",
    "ours", "ourself", "ourselves", "over", "own", "rather", "said", "say", "says", "shall", "shalt", "she", "should",
    "should've", "shouldest", "shouldn't", "since", "so", "soever", "some", "than", "that", "the", "thee", "their",
    "them", "themself", "themselves", "then", "thence", "there", "thereby", "therein", "thereof", "thereon", "thereto",
    "these", "they", "thine", "this", "thither", "those", "thou", "thus", "thy", "thyself", "tis", "to", "too", "twas",
    "under", "unless", "until", "unto", "upon", "us", "wants", "was", "we", "were", "wert", "what", "whatever",
    "whatsoever", "when", "whence", "where", "whereby", "wherefore", "wherein", "whereof", "whereon", "wheresoever",
    "whereunto", "wherewith", "which", "whichever", "while", "whilst", "whither", "whithersoever", "who", "whom",
    "whoso", "whosoever", "why", "will", "with", "would", "would've", "wouldest", "wouldn't", "wouldst", "ye", "yea",
    "yet", "you", "your", "yours", "yourself", "yourselves"};

// The table sorted once, on first use (thread-safe static initialisation).
const std::array<std::string_view, 220>& sortedStopWords()
{
    static const std::array<std::string_view, 220> sorted = [] {
        auto copy = kStopWords;
        std::sort(copy.begin(), copy.end());
        return copy;
    }();
    return sorted;
}

// The straight double quote and the curly ones keyboards and pasted text give (“...”, „...“).
bool isQuoteMark(char16_t c)
{
    return c == u'"' || c == u'\u201C' || c == u'\u201D' || c == u'\u201E' || c == u'\u201F';
}

bool endsTermOutsideClass(char16_t c)
{
    return isQuoteMark(c) || c == u'|';
}

// Punctuation at the end of a term that is neither a wildcard ("*", "?", "_", the "]" of a class)
// nor the ":" that joins a word and its attribute.
bool isTrailingPunctuation(char16_t c)
{
    static constexpr std::u16string_view kKept = u"*?_[]:";
    return SearchSpecification::isInPunctuationSet(c) && kKept.find(c) == std::u16string_view::npos;
}

// The hyphens of a term that join two words: between two other characters and outside a bracket
// class ("[a-c]ast" is one pattern).
std::vector<std::size_t> innerHyphens(const std::u16string& term)
{
    std::vector<std::size_t> at;
    bool inClass = false;
    for (std::size_t i = 0; i < term.size(); ++i) {
        const char16_t c = term[i];
        if (inClass) {
            inClass = c != u']';
        } else if (c == u'[') {
            inClass = true;
        } else if (c == u'-' && i > 0 && i + 1 < term.size() && term[i - 1] != u'-' && term[i + 1] != u'-') {
            at.push_back(i);
        }
    }
    return at;
}

// The number side of a term tied to a Strong's number: "H1008", "g26", or "-G26" (without it).
bool isStrongsNumber(std::u16string_view s)
{
    if (!s.empty() && s[0] == u'-')
        s.remove_prefix(1);
    return s.size() >= 2 && (s[0] == u'G' || s[0] == u'g' || s[0] == u'H' || s[0] == u'h') && s[1] >= u'0' &&
        s[1] <= u'9';
}

// A word cut at its inner hyphens; the word itself when it has none.
std::vector<std::u16string> hyphenParts(const std::u16string& word)
{
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    std::vector<std::size_t> cuts = innerHyphens(word);
    cuts.push_back(word.size());
    for (const std::size_t end : cuts) {
        if (end > start)
            parts.push_back(word.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() < 2)
        return {word};
    return parts;
}

// The words a term stands for side by side. A hyphen between two words ("Beth-el", "BETH-EL") parts
// them, as the book's word lists hold the parts as words of their own, in any letter case. A word tied
// to a Strong's number ("Beth-el:H1008", "H1008:Beth-el") is its parts each tied to the number. Any
// other term with a colon keeps its hyphens: the codes of books whose words carry grammatical
// attributes ("V-PAI:logos"), and the hyphen after the colon that negates a number ("love:-G26").
std::vector<std::u16string> termParts(const std::u16string& term)
{
    const std::size_t colon = term.find(u':');
    if (colon == std::u16string::npos)
        return hyphenParts(term);
    const std::u16string left = term.substr(0, colon);
    const std::u16string right = term.substr(colon + 1);
    std::vector<std::u16string> parts;
    if (isStrongsNumber(right) && !isStrongsNumber(left)) {
        for (const std::u16string& part : hyphenParts(left))
            parts.push_back(part + u':' + right);
    } else if (isStrongsNumber(left) && !isStrongsNumber(right)) {
        for (const std::u16string& part : hyphenParts(right))
            parts.push_back(left + u':' + part);
    }
    if (parts.size() < 2)
        return {term};
    return parts;
}

bool hasInnerHyphen(const std::u16string& term)
{
    return termParts(term).size() > 1;
}

void addHyphenParts(Phrase& phrase, const std::u16string& term)
{
    for (const std::u16string& part : termParts(term)) {
        auto position = std::make_shared<OredTerms>();
        position->add(part);
        phrase.add(std::move(position));
    }
}

// A quoted phrase whose alternatives after OR include a hyphenated word ("Beth-el OR Luz") is several
// phrases, one for each choice of words: at most this many; the further choices are not made.
constexpr std::size_t kMostQuotedChoices = 256;

}  // namespace

void SearchSpecification::setSearchSpec(std::u16string text)
{
    if (text == m_searchSpec)
        return;
    m_searchSpec = std::move(text);
    parse();
}

void SearchSpecification::parse()
{
    m_phraseList.reset();
    m_exclPhraseList.reset();
    m_position = 0;
    if (m_searchSpec.empty())
        return;
    m_phraseList = parsePhraseList();
    m_exclPhraseList = parseExclusionList();
}

bool SearchSpecification::isInWhitespaceSet(char16_t c)
{
    return TextFolding::isWhitespaceOrNewline(c);
}

bool SearchSpecification::isInPunctuationSet(char16_t c)
{
    return TextFolding::isPunctuation(c);
}

bool SearchSpecification::isStopWord(const std::u16string& word)
{
    std::string lower;
    lower.reserve(word.size());
    for (char16_t c : word) {
        const char16_t l = TextFolding::isApostrophe(c) ? TextFolding::kStraightApostrophe : TextFolding::toLower(c);
        if (l >= 0x80)
            return false;  // every stop word is plain ASCII
        lower.push_back(static_cast<char>(l));
    }
    const auto& table = sortedStopWords();
    return std::binary_search(table.begin(), table.end(), std::string_view(lower));
}

void SearchSpecification::skipWhitespace()
{
    while (!atEnd() && isInWhitespaceSet(current()))
        ++m_position;
}

bool SearchSpecification::isOneOr()
{
    skipWhitespace();
    if (atEnd())
        return false;
    if (current() == u'|') {
        ++m_position;
        return true;
    }
    const std::size_t p = static_cast<std::size_t>(m_position);
    if (m_searchSpec.size() - p >= 3 && m_searchSpec[p] == u'O' && m_searchSpec[p + 1] == u'R' &&
        isInWhitespaceSet(m_searchSpec[p + 2])) {
        m_position += 2;
        return true;
    }
    return false;
}

bool SearchSpecification::isOr()
{
    if (!isOneOr())
        return false;
    // A doubled operator ("||", "OR OR", "| OR") is one.
    uint64_t after = m_position;
    while (isOneOr())
        after = m_position;
    m_position = after;
    return true;
}

bool SearchSpecification::isQuote()
{
    skipWhitespace();
    if (!atEnd() && isQuoteMark(current())) {
        ++m_position;
        return true;
    }
    return false;
}

std::unique_ptr<std::u16string> SearchSpecification::parseTerm()
{
    static constexpr std::u16string_view kStops = u"\"*-?[_|";
    while (!atEnd()) {
        const char16_t c = current();
        if (kStops.find(c) != std::u16string_view::npos || isQuoteMark(c))
            break;
        if (!isInWhitespaceSet(c) && !isInPunctuationSet(c))
            break;
        ++m_position;
    }
    if (atEnd() || isQuoteMark(current()) || current() == u'-' || current() == u'|')
        return nullptr;

    const std::size_t start = static_cast<std::size_t>(m_position);
    bool inClass = false;
    while (!atEnd()) {
        const char16_t c = current();
        if (isInWhitespaceSet(c))
            break;
        if (inClass) {
            if (c == u']')
                inClass = false;
        } else if (endsTermOutsideClass(c)) {
            break;
        } else if (c == u'[') {
            inClass = true;
        }
        ++m_position;
    }
    // Punctuation that ends the word as typed ("love," "love." "(love)") is not part of it; the
    // pattern characters are kept. The leading side was skipped above.
    std::size_t end = static_cast<std::size_t>(m_position);
    while (end > start + 1 && isTrailingPunctuation(m_searchSpec[end - 1]))
        --end;
    return std::make_unique<std::u16string>(m_searchSpec.substr(start, end - start));
}

std::vector<PhrasePtr> SearchSpecification::parsePhrase()
{
    if (atEnd())
        return {};
    const uint64_t start = m_position;
    if (isQuote())
        return parseQuotedPhrase(start);
    auto term = parseTerm();
    if (!term) {
        m_position = start;
        return {};
    }
    auto phrase = std::make_shared<Phrase>();
    // A hyphenated word outside quotes is a quoted phrase of its own parts.
    if (hasInnerHyphen(*term)) {
        addHyphenParts(*phrase, *term);
        phrase->setQuoted(true);
        return {phrase};
    }
    while (term) {
        auto alternatives = std::make_shared<OredTerms>();
        alternatives->add(std::move(*term));
        // An OR followed by no plain word (a quoted phrase, an exclusion, a hyphenated word) ends the
        // phrase here: the list around it joins what follows as an alternative. It is never a word.
        bool orEndsPhrase = false;
        while (true) {
            const uint64_t beforeOr = m_position;
            if (!isOr())
                break;
            auto next = parseTerm();
            if (!next || hasInnerHyphen(*next)) {
                m_position = beforeOr;
                orEndsPhrase = true;
                break;
            }
            alternatives->add(std::move(*next));
        }
        phrase->add(std::move(alternatives));
        if (orEndsPhrase)
            break;
        const uint64_t afterPosition = m_position;
        term = parseTerm();
        if (!term || hasInnerHyphen(*term)) {
            // A hyphenated word starts a phrase of its own.
            m_position = afterPosition;
            term.reset();
        }
    }
    return {phrase};
}

std::vector<PhrasePtr> SearchSpecification::parseQuotedPhrase(uint64_t start)
{
    // Each position of the phrase: its one-word alternatives, then those of several words (a
    // hyphenated word's parts).
    struct Position {
        std::vector<std::u16string> words;
        std::vector<std::vector<std::u16string>> runs;
        void add(const std::u16string& term)
        {
            std::vector<std::u16string> parts = termParts(term);
            if (parts.size() == 1)
                words.push_back(std::move(parts.front()));
            else
                runs.push_back(std::move(parts));
        }
    };
    std::vector<Position> positions;
    isOr();  // an OR with nothing before it joins nothing
    for (auto term = parseTerm(); term; term = parseTerm()) {
        Position position;
        position.add(*term);
        while (isOr()) {
            auto next = parseTerm();
            if (!next)
                break;  // an OR with nothing after it joins nothing
            position.add(*next);
        }
        positions.push_back(std::move(position));
    }
    if (positions.empty() || !isQuote()) {
        m_position = start;
        return {};
    }
    // Every choice of one alternative at each position, the one-word alternatives of a position
    // together as one choice.
    std::vector<std::vector<OredTermsPtr>> choices(1);
    for (const Position& position : positions) {
        std::vector<std::vector<OredTermsPtr>> options;
        if (!position.words.empty()) {
            auto terms = std::make_shared<OredTerms>();
            for (const std::u16string& word : position.words)
                terms->add(word);
            options.push_back({terms});
        }
        for (const std::vector<std::u16string>& run : position.runs) {
            std::vector<OredTermsPtr> parts;
            for (const std::u16string& word : run) {
                auto terms = std::make_shared<OredTerms>();
                terms->add(word);
                parts.push_back(std::move(terms));
            }
            options.push_back(std::move(parts));
        }
        std::vector<std::vector<OredTermsPtr>> next;
        for (const auto& choice : choices) {
            for (const auto& option : options) {
                if (next.size() == kMostQuotedChoices)
                    break;
                std::vector<OredTermsPtr> longer = choice;
                longer.insert(longer.end(), option.begin(), option.end());
                next.push_back(std::move(longer));
            }
        }
        choices = std::move(next);
    }
    std::vector<PhrasePtr> phrases;
    for (const auto& choice : choices) {
        auto phrase = std::make_shared<Phrase>();
        for (const OredTermsPtr& terms : choice)
            phrase->add(terms);
        phrase->setQuoted(true);
        phrases.push_back(std::move(phrase));
    }
    return phrases;
}

PhraseListPtr SearchSpecification::parsePhraseList()
{
    if (atEnd())
        return nullptr;
    isOr();  // an OR with nothing before it joins nothing
    auto phrases = parsePhrase();
    if (phrases.empty())
        return nullptr;
    PhraseListPtr list;
    while (!phrases.empty()) {
        auto alternatives = std::make_shared<OredPhrases>();
        for (PhrasePtr& phrase : phrases)
            alternatives->add(std::move(phrase));
        while (isOr()) {
            auto next = parsePhrase();
            if (next.empty())
                break;  // a dangling OR before an exclusion or the end: nothing to join
            for (PhrasePtr& phrase : next)
                alternatives->add(std::move(phrase));
        }
        if (!list)
            list = std::make_shared<PhraseList>();
        list->add(std::move(alternatives));
        const uint64_t afterPosition = m_position;
        phrases = parsePhrase();
        if (phrases.empty())
            m_position = afterPosition;
    }
    return list;
}

PhraseListPtr SearchSpecification::parseExclusionList()
{
    // Every minus adds the words after it to the list: "love -hate -fear" excludes both.
    PhraseListPtr list;
    while (!atEnd()) {
        const uint64_t start = m_position;
        skipWhitespace();
        if (atEnd() || current() != u'-') {
            m_position = start;
            break;
        }
        ++m_position;
        const PhraseListPtr more = parsePhraseList();
        if (!more)
            continue;
        if (!list)
            list = more;
        else
            for (const auto& ored : more->oredPhraseList())
                list->add(ored);
    }
    return list;
}
