// One open note edited from several views at once, against a plain model, over random interleavings:
// views typing words (each key reaching the document late or soon), views taking the document's text,
// saves, another program's stored versions, a lock that makes reads fail and writes be refused, and
// the database file moved, replaced by a new file or put back. Whatever runs between them, no word is
// doubled, a save never drops a word the file holds, every word a view pushed is in what the next save
// stores, and what is stored is the document's text.
#include "userdata/NoteDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::u16string u16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::string narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += char(c);
    return out;
}

std::vector<std::string> wordsOf(const std::u16string& text)
{
    std::vector<std::string> words;
    std::istringstream in(narrow(text));
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Database files: the note each holds (none when absent), and which one is at the path.
struct Files {
    std::vector<std::optional<std::u16string>> notes;
    std::size_t current = 0;
    std::uint64_t opening = 1;
    bool locked = false;
    int writes = 0;
};

class FakeStore : public NoteDocument::Store {
public:
    explicit FakeStore(Files& files) : m_files(files) { }
    NoteDocument::Stored read() override
    {
        if (m_files.locked)
            return NoteDocument::Stored::unreadable();
        const auto& note = m_files.notes[m_files.current];
        return note ? NoteDocument::Stored::found(*note) : NoteDocument::Stored::none();
    }
    WriteAnswer write(const std::u16string& text) override
    {
        if (m_files.locked)
            return WriteAnswer::anotherProgramHoldsIt(SQLITE_BUSY);
        ++m_files.writes;
        auto& note = m_files.notes[m_files.current];
        if (wordsOf(text).empty())
            note.reset();
        else
            note = text;
        return WriteAnswer::written();
    }
    std::uint64_t fileOpening() override { return m_files.opening; }

private:
    Files& m_files;
};

struct View {
    NoteDocument::ViewID id = 0;
    std::u16string content;
    std::vector<std::string> pending;  // words typed, not pushed yet
};

// A word inserted between two words of the text (or at either end), followed by a blank.
std::u16string inserted(const std::u16string& text, const std::string& word, std::mt19937& random)
{
    std::vector<std::size_t> places {0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u' ')
            places.push_back(i + 1);
    const std::size_t at = places[random() % places.size()];
    return text.substr(0, at) + u16(word + " ") + text.substr(at);
}

void runInterleaving(unsigned seed, int viewCount, int steps)
{
    std::mt19937 random(seed);
    Files files;
    files.notes = {u16("alpha ")};
    FakeStore store(files);
    NoteDocument document(store.read(), files.opening);
    std::vector<View> views(static_cast<std::size_t>(viewCount));
    for (View& v : views) {
        v.id = document.attach();
        v.content = document.text();
    }
    std::set<std::string> pushed;  // words pushed into the document and not yet seen stored
    int nextWord = 0;
    std::ostringstream trace;
    const auto context = [&] { return "seed " + std::to_string(seed) + ":" + trace.str(); };

    const auto checkStored = [&](const std::u16string& before) {
        const auto& note = files.notes[files.current];
        const std::vector<std::string> now = note ? wordsOf(*note) : std::vector<std::string>();
        std::set<std::string> seen;
        for (const std::string& w : now)
            ASSERT_TRUE(seen.insert(w).second) << "doubled " << w << " " << context();
        for (const std::string& w : wordsOf(before))
            ASSERT_TRUE(seen.count(w)) << "a save dropped " << w << " " << context();
        for (const std::string& w : pushed)
            ASSERT_TRUE(seen.count(w)) << "lost " << w << " " << context();
        ASSERT_EQ(narrow(note.value_or(std::u16string())), narrow(document.text())) << context();
        pushed.clear();
    };
    const auto save = [&] {
        const std::u16string before = files.notes[files.current].value_or(std::u16string());
        const NoteDocument::Outcome outcome = document.save(store);
        trace << " save" << int(outcome);
        ASSERT_NE(outcome, NoteDocument::Outcome::OfferDeleted) << context();
        if (outcome == NoteDocument::Outcome::Written || outcome == NoteDocument::Outcome::Unchanged ||
            outcome == NoteDocument::Outcome::Changed) {
            ASSERT_FALSE(document.unsaved()) << context();
            checkStored(before);
        } else {
            ASSERT_TRUE(outcome == NoteDocument::Outcome::Unreadable || outcome == NoteDocument::Outcome::Refused)
                << context();
        }
    };

    for (int step = 0; step < steps; ++step) {
        View& v = views[random() % views.size()];
        switch (random() % 10) {
        case 0:
        case 1: {  // a key in a view
            const std::string word = "u" + std::to_string(++nextWord);
            v.content = inserted(v.content, word, random);
            v.pending.push_back(word);
            trace << " type" << v.id << ":" << word;
            break;
        }
        case 2:
        case 3:  // the view's keys reach the document
            document.edit(v.id, v.content);
            pushed.insert(v.pending.begin(), v.pending.end());
            v.pending.clear();
            trace << " push" << v.id;
            break;
        case 4:  // a view with no key since its last push shows the document's text
            if (v.pending.empty()) {
                v.content = document.takeText(v.id);
                trace << " take" << v.id;
            }
            break;
        case 5:
            save();
            break;
        case 6: {  // another program stores a word in the note of the file at the path
            if (files.locked)
                break;
            const std::string word = "p" + std::to_string(++nextWord);
            auto& note = files.notes[files.current];
            note = inserted(note.value_or(std::u16string()), word, random);
            trace << " other:" << word;
            if (random() % 2 == 0)
                document.look(store);
            break;
        }
        case 7: {  // the file at the path changes: a new one, or one put back (a look follows it)
            if (files.locked)
                break;
            if (random() % 2 == 0 || files.notes.size() == 1) {
                files.notes.push_back(std::nullopt);
                files.current = files.notes.size() - 1;
            } else {
                files.current = random() % files.notes.size();
            }
            ++files.opening;
            trace << " file" << files.current;
            // The pages draw what the file holds: a view with no key since its last push takes it.
            document.look(store);
            for (View& each : views)
                if (each.pending.empty())
                    each.content = document.takeText(each.id);
            break;
        }
        case 8:  // another program holds the database, or lets it go
            files.locked = !files.locked;
            trace << (files.locked ? " lock" : " unlock");
            break;
        default:
            document.look(store);
            trace << " look";
            break;
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // The quit: every view's keys reach the document, the lock goes, and the last save stores them.
    files.locked = false;
    for (View& v : views) {
        document.edit(v.id, v.content);
        pushed.insert(v.pending.begin(), v.pending.end());
    }
    save();
    ASSERT_FALSE(document.unsaved()) << context();
    EXPECT_EQ(document.save(store), NoteDocument::Outcome::Unchanged) << context();
}

}  // namespace

TEST(NoteDocument, ViewsEditingOneNoteUnderOtherWritersAndFileChangesLoseAndDoubleNoWord)
{
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        runInterleaving(seed, 1 + int(seed % 3), 120);
        if (HasFatalFailure())
            return;
    }
}

// A file moved away (a new empty one made at the path) and put back: the note is rebased on what the
// file put back holds, never on the empty text of the file that never held the note: the words typed
// since are made in it once, and what was stored in the other file stays there.
TEST(NoteDocument, AFilePutBackIsRebasedOnWhatItHolds)
{
    Files files;
    files.notes = {u16("alpha")};
    FakeStore store(files);
    NoteDocument document(store.read(), files.opening);
    const NoteDocument::ViewID view = document.attach();
    files.notes.push_back(std::nullopt);
    files.current = 1;
    ++files.opening;
    document.edit(view, u16("alpha beta"));
    ASSERT_EQ(document.save(store), NoteDocument::Outcome::Written);
    EXPECT_EQ(narrow(*files.notes[1]), "alpha beta");
    files.current = 0;
    ++files.opening;
    document.edit(view, u16("alpha beta gamma"));
    ASSERT_EQ(document.save(store), NoteDocument::Outcome::Written);
    EXPECT_EQ(narrow(*files.notes[0]), "alpha gamma");
    EXPECT_EQ(narrow(*files.notes[1]), "alpha beta");
}

// Deleted elsewhere: words never stored are offered and written back only when the reader asks;
// with nothing unsaved the document is empty.
TEST(NoteDocument, ADeletionElsewhereOffersWordsNeverStored)
{
    Files files;
    files.notes = {u16("alpha")};
    FakeStore store(files);
    NoteDocument document(store.read(), files.opening);
    const NoteDocument::ViewID view = document.attach();
    document.edit(view, u16("alpha beta"));
    files.notes[0].reset();
    EXPECT_EQ(document.save(store), NoteDocument::Outcome::OfferDeleted);
    EXPECT_EQ(document.save(store), NoteDocument::Outcome::OfferDeleted);
    EXPECT_FALSE(files.notes[0].has_value());
    EXPECT_EQ(narrow(document.wordsNeverStored()), "alpha beta");
    EXPECT_EQ(document.storeAgain(store), NoteDocument::Outcome::Written);
    EXPECT_EQ(narrow(*files.notes[0]), "alpha beta");
    files.notes[0].reset();
    EXPECT_EQ(document.look(store), NoteDocument::Outcome::Deleted);
    EXPECT_TRUE(document.text().empty());
    document.edit(view, u16("alpha beta gamma"));
    EXPECT_TRUE(document.letGo(store));
    EXPECT_TRUE(document.text().empty());
    EXPECT_EQ(files.writes, 1);
}
