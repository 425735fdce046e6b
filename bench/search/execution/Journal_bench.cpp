// The journal at the size of years of use: 500, 2,500 and 5,000 entries (among as many notes of a
// book), listed as the Journal sub-pane lists it (every entry, "*" over the notes) and searched for a
// word half of them hold, through the search run the sub-pane starts. Each case counts the file syncs
// the run made (`syncs`: fsync and fdatasync, counted here as SQLite calls them) beside its time and
// its hits, so that a run that writes once per hit shows.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "search/core/SearchSpecification.h"
#include "search/execution/SearchRun.h"
#include "search/execution/SourceTupleSearchBook.h"
#include "search/execution/UserDataSearchCache.h"
#include "userdata/cBookNote.h"
#include "userdata/cNoteDoc.h"
#include "userdata/cSQLiteDbBase.h"

namespace {

std::atomic<long> g_syncs {0};

template <class F> F realFunction(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Every file sync of the process goes through these.
extern "C" int fdatasync(int fd)
{
    static const auto real = realFunction<int (*)(int)>("fdatasync");
    ++g_syncs;
    return real(fd);
}

extern "C" int fsync(int fd)
{
    static const auto real = realFunction<int (*)(int)>("fsync");
    ++g_syncs;
    return real(fd);
}

namespace {

constexpr std::uint16_t kJournalPubID = 24326;
constexpr std::uint16_t kJournalBookID = 15184;

// One data folder for the process (the note document stays open on it); each case writes into it
// `entries` journal entries and as many notes of another book, in one transaction, in place of what
// it held. Half of the entries hold the word "supplication".
struct Journal {
    explicit Journal(int entries)
    {
        static const std::string folder = [] {
            char pattern[] = "/tmp/qs-journal-bench-XXXXXX";
            const std::string made = mkdtemp(pattern);
            cSQLiteDbBase::setEngineDataFolder(cLString16(made.c_str()));
            std::atexit([] { std::system("rm -rf /tmp/qs-journal-bench-*"); });
            return made;
        }();
        notes = noteDocInstance();
        cNoteDocProvider::install(std::make_shared<cFixedNoteDocProvider>(notes));
        cSQLiteDbBase db;
        db.open(db.databasePath());
        db.runInTransaction([&] {
            if (!db.exec("DELETE FROM BookNotes; DELETE FROM JournalSearchResults"))
                return false;
            for (int i = 0; i < 2 * entries; ++i) {
                const bool journal = i % 2 == 0;
                const int n = i / 2;
                const std::string title = "Entry " + std::to_string(n);
                const std::string text = std::string("<p>Day ") + std::to_string(n) +
                    (n % 2 == 0 ? ": a morning of supplication and thanks.</p>" : ": work and rest.</p>");
                if (!db.exec(
                        "INSERT INTO BookNotes (timestamp, pubid, bookid, edition, section, formname, fieldname, "
                        "note, serverid, deleted) VALUES ('2020:01:01:00:00:00:000:00', ?, ?, 1, ?, ?, ?, ?, 0, 0)",
                        {journal ? kJournalPubID : std::uint16_t {7}, journal ? kJournalBookID : std::uint16_t {8},
                            journal ? 1 : n + 1, journal ? title.c_str() : "", journal ? "Note" : "", text.c_str()}))
                    return false;
            }
            return true;
        });
        db.close();
        book = SourceTupleSearchBook::forDocument(userdatasearch::journalDocForSearchCache());
    }

    cNoteDoc* notes = nullptr;
    std::shared_ptr<const SearchBook> book;
};

void run(benchmark::State& state, const char16_t* query)
{
    Journal journal(static_cast<int>(state.range(0)));
    SearchOptions options;
    options.searchnotes = true;
    options.layoutUuid = "bench-layout";
    options.searchID = 1;
    options.searchtag = 0;
    long syncs = 0;
    std::uint32_t hits = 0;
    for (auto _ : state) {
        searchrun::clearJournalSearchResults("bench-layout");
        const long before = g_syncs.load();
        const std::unique_ptr<BitVector> found =
            searchrun::searchResults(SearchSpecification(query), *journal.book, options, 1);
        syncs = g_syncs.load() - before;
        hits = found ? found->count(true) : 0;
    }
    state.counters["syncs"] = static_cast<double>(syncs);
    state.counters["hits"] = hits;
}

void BM_JournalListed(benchmark::State& state)
{
    run(state, u"*");
}

void BM_JournalSearched(benchmark::State& state)
{
    run(state, u"supplication");
}

}  // namespace

BENCHMARK(BM_JournalListed)->Arg(500)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JournalSearched)->Arg(500)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);
