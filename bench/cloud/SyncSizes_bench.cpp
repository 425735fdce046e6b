// Sync at the size of years of use: a profile of N highlights with notes and bookmarks in proportion
// (30,000 highlights, 8,000 notes, 3,000 bookmarks in 60 categories at the largest) goes up from its
// reader to an empty account of the local stand-in (`up`), comes down to a fresh second reader
// (`down`), and the first reader syncs once more (`again`: its own records come back once, as its
// watermark moves only with what it received). Each case reports its time, the CPU time of the
// thread that runs the engine (the window thread in the reader) and that thread's longest stall: the
// longest gap between two turns of its event loop (a 1 ms timer).
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include <ctime>

#include "cloud/sync/SyncHarness.h"  // tests/cloud/sync
#include "engine/references/cBibleRefDefaults.h"

using namespace sync_test;
using C = qs::cloud::SyncCommand;

namespace {

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The `n`th verse of the Bible in the King James numbering (book, chapter, verse), from 0.
QStringList verseAt(int n)
{
    for (int book = 1; book <= 66; ++book) {
        int inBook = 0;
        for (std::uint8_t c : cBibleRefDefaults::kjvVerseCounts(book))
            inBook += c;
        if (n < inBook) {
            const auto [chapter, verse] = nthVerse(book, n);
            return {QString::number(book), chapter, verse};
        }
        n -= inBook;
    }
    return {};
}

// Writes the profile straight into the reader's tables, as the stores leave them (unsynced).
bool buildProfile(Reader& reader, int highlights)
{
    reader.activate();
    SyncLocalData data;
    if (!data.open())
        return false;
    const int notes = highlights * 8 / 30;
    const int bookmarks = highlights / 10;
    const int categories = std::max(1, highlights / 500);
    const QString stamp = SyncLocalData::colonTime(SyncLocalData::nowMs() - 86400000);
    QString error;
    bool ok = data.beginReceivedBatch();
    for (int i = 0; ok && i < highlights; ++i) {
        const auto columns = data.columnsFromWire(
            C::BibleHighlights, verseAt(i) + QStringList {"0", QString::number(1 + i % 8)}, &error);
        ok = columns && data.insertRow(C::BibleHighlights, *columns, stamp, 0, false) != 0;
    }
    for (int i = 0; ok && i < notes; ++i) {
        const auto columns = data.columnsFromWire(C::BibleNotes,
            verseAt(i * 3) + QStringList {QStringLiteral("<p>Note %1 on this verse.</p>").arg(i)}, &error);
        ok = columns && data.insertRow(C::BibleNotes, *columns, stamp, 0, false) != 0;
    }
    for (int i = 0; ok && i < bookmarks; ++i) {
        const auto columns = data.columnsFromWire(C::BibleBookmarks,
            verseAt(i * 7) + QStringList {QStringLiteral("Category %1").arg(i % categories)}, &error);
        ok = columns && data.insertRow(C::BibleBookmarks, *columns, stamp, 0, false) != 0;
    }
    ok = data.commitReceivedBatch() && ok;
    data.close();
    return ok;
}

struct Measured {
    double seconds = 0;
    double cpuSeconds = 0;
    double longestStallMs = 0;
    bool clean = false;
};

Measured timedSync(Reader& reader, quint16 port)
{
    Measured m;
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
    });
    QElapsedTimer wall;
    const double cpu = threadCpuSeconds();
    wall.start();
    gap.start();
    ticks.start();
    // The engine as the reader runs it: on this thread, whose event loop sleeps until the network or a
    // timer wakes it (the tests' wait polls, which would count as work here).
    reader.activate();
    RecordingDelegate d;
    d.device = reader.path();
    {
        SyncManager engine;
        engine.setServer(QStringLiteral("127.0.0.1"), port);
        engine.setDelegate(&d);
        engine.syncAll(true);
        QEventLoop loop;
        QTimer idle;
        idle.setInterval(5);
        QObject::connect(&idle, &QTimer::timeout, [&] {
            if (engine.goal() == SyncManager::Idle && !engine.hasConnection())
                loop.quit();
        });
        idle.start();
        loop.exec();
    }
    ticks.stop();
    m.seconds = double(wall.nsecsElapsed()) / 1e9;
    m.cpuSeconds = threadCpuSeconds() - cpu;
    m.longestStallMs = double(std::max(longest, gap.nsecsElapsed())) / 1e6;
    m.clean = d.errors.isEmpty();
    return m;
}

void report(benchmark::State& state, const char* name, const Measured& m)
{
    state.counters[std::string(name) + "_s"] = m.seconds;
    state.counters[std::string(name) + "_cpu_s"] = m.cpuSeconds;
    state.counters[std::string(name) + "_stall_ms"] = m.longestStallMs;
}

}  // namespace

static void BM_SyncProfile(benchmark::State& state)
{
    const int highlights = static_cast<int>(state.range(0));
    for (auto _ : state) {
        standin_test::Server server;
        if (!server.running()) {
            state.SkipWithError("qs-standin did not start");
            return;
        }
        Reader first(QStringLiteral("device-first"));
        Reader second(QStringLiteral("device-second"));
        if (!buildProfile(first, highlights)) {
            state.SkipWithError("the profile could not be written");
            return;
        }
        const Measured up = timedSync(first, server.syncPort());
        const Measured down = timedSync(second, server.syncPort());
        const Measured again = timedSync(first, server.syncPort());
        const Dump a = first.dump(false);
        const Dump b = second.dump(false);
        const std::size_t rows = a.count("VerseHighlights") ? a.at("VerseHighlights").size() : 0;
        if (!up.clean || !down.clean || !again.clean || a != b || rows != std::size_t(highlights) ||
            first.unsynced() != 0)
            state.SkipWithError("the readers did not end with the same rows");
        report(state, "up", up);
        report(state, "down", down);
        report(state, "again", again);
        state.SetIterationTime(up.seconds + down.seconds);
    }
    state.counters["highlights"] = highlights;
    state.counters["records"] = highlights + highlights * 8 / 30 + highlights / 10;
}
BENCHMARK(BM_SyncProfile)
    ->Arg(0)
    ->Arg(3750)
    ->Arg(7500)
    ->Arg(15000)
    ->Arg(30000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
