// A reader's own data at the size of years of use, in the real main window (offscreen): for each
// profile (bench/userdata/UserProfile.h; 0, 3,750, 7,500, 15,000 and 30,000 highlights, the notes,
// bookmarks, categories and journal notes of the ten-year profile in proportion; QS_PROFILE_SIZES
// changes the list, e.g. "0,30000") one benchmark, UserData/<highlights>, whose counters are, in
// milliseconds, the time of each step a reader takes and the window thread's longest stall during it
// (`*_stall_ms`: the longest the window's event loop went without turning, seen by a timer of 1 ms):
//   open_highlights  the Highlights sub-pane shown (Any Color) after the data changed, until it lists
//                    every highlighted verse (`highlight_rows`);
//   add_shown        Genesis 1:3 highlighted Yellow (as the page's menu does it) with the Highlights
//                    sub-pane shown, until the list shows it;
//   add_hidden       the same with the Bookmarks sub-pane shown instead, until the window is idle
//                    again (the highlights list waits for its sub-pane);
//   scroll_end       the Highlights list scrolled to its end;
//   open_bookmarks   the Bookmarks sub-pane shown with All Bookmarks after the data changed, until it
//                    lists them (`bookmark_rows`);
//   open_notes       the Notes sub-pane shown after the data changed, the window idle again;
//   colour_limit     the limit COLOR("Yellow") over the King James Version, on a worker as a search
//                    runs it (`colour_verses`), and the window's stall meanwhile;
//   bookmark_limit   the limit BOOKMARK("*") the same way (`bookmark_verses`).
// `build_s` is the time the profile took to write (not a step of the reader's); `failed_writes` counts
// the two highlights added that the database did not take (0 expected).
//
// Run offscreen (QT_QPA_PLATFORM=offscreen and QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox
// --disable-gpu" are set when absent); the books that come with the application are taken from the
// build.
#include <benchmark/benchmark.h>

#include "bench/BenchWait.h"
#include "bench/app/WindowBench.h"
#include "bench/userdata/UserProfile.h"
#include "documents/cBookDoc.h"
#include "engine/references/cBibleRef.h"
#include "library/SourceTuple.h"
#include "library/SourceTupleWords.h"
#include "panes/layout/PaneNotifications.h"
#include "panes/page/EngineProcesses.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/CommandNames.h"
#include "search/core/BitVector.h"
#include "studypane/HighlightStore.h"
#include "studypane/StudyPaneBookmarksViewController.h"
#include "studypane/StudyPaneHighlightsViewController.h"
#include "studypane/StudyPaneNotifications.h"
#include "studypane/StudyPaneViewController.h"
#include "userdata/cVerseHighlightDoc.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace {

bool waitFor(const std::function<bool()>& condition, int msecs = 600000)
{
    return BenchWait::until(condition, msecs);
}

using WindowBench::StallMeter;

void settle(int quietMs = 150)
{
    WindowBench::settle(quietMs, 600000);
}

class Reader : public WindowBench::ReaderWindow {
public:
    bool start()
    {
        if (isOpen())
            return kjv() != nullptr;
        if (!open(60000))
            return false;
        settle(500);
        return true;
    }

    template <class Subpane> Subpane* shown() const
    {
        StudyPaneViewController* s = study();
        return s != nullptr ? dynamic_cast<Subpane*>(s->subpaneViewController()) : nullptr;
    }
    template <class Subpane> Subpane* show(const CommandId& id)
    {
        if (QAction* command = enabledCommand(id))
            command->trigger();
        return shown<Subpane>();
    }

    NotificationCenter* center() const { return &environment().notifications(); }
};

Reader& reader()
{
    static Reader r;
    return r;
}

int rowsOf(StudyPaneSubpane* subpane)
{
    const auto* table =
        subpane != nullptr ? subpane->view()->findChild<QTableWidget*>(QStringLiteral("sectionList")) : nullptr;
    return table != nullptr ? table->rowCount() : -1;
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The data changed as a sync that received it says so: every list of it is out of date.
void dataChanged(Reader& r)
{
    r.center()->postNotificationName(PaneNotifications::qsHighlightsHaveChangedNotification);
    r.center()->postNotificationName(StudyPaneNotifications::qsBookmarksHaveChangedNotification);
    r.center()->postNotificationName(PaneNotifications::qsNotesHaveChangedNotification);
}

// A limit as a search evaluates it, on a worker; the window's loop runs meanwhile.
void timeLimit(benchmark::State& state, Reader& r, const QString& limit, const char* name, const char* count)
{
    StallMeter stall;
    QElapsedTimer t;
    t.start();
    const auto bible = r.kjv();
    auto answer = std::async(std::launch::async, [bible, limit] {
        BitVector found(1);
        bible->words().results(found, limit);
        return found.count(true);
    });
    waitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    state.counters[std::string(name) + "_ms"] = msSince(t);
    state.counters[std::string(name) + "_stall_ms"] = stall.longestMs();
    state.counters[count] = double(answer.get());
}

void UserData(benchmark::State& state, int highlights)
{
    Reader& r = reader();
    if (!r.start()) {
        state.SkipWithError("the reader did not show the King James Version");
        return;
    }
    auto* doc = dynamic_cast<cBookDoc*>(r.kjv()->sourceDoc().get());
    const std::vector<std::uint32_t> verses = UserProfile::verseKeysOf(doc);
    const UserProfile::Size size = UserProfile::Size::tenYearsScaled(highlights);
    for (auto _ : state) {
        // The Go To sub-pane is shown while the data is written.
        r.show<StudyPaneSubpane>(CommandNames::GoTo);
        QElapsedTimer built;
        built.start();
        std::string error;
        if (!UserProfile::build(size, verses, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.counters["build_s"] = msSince(built) / 1000;
        // QS_PROFILE_SAVE=FILE keeps a copy of the profile's database (the last size's), to try in the
        // reader: put it in a private home's data folder as "Tavrosen Data.db".
        if (const QString save = qEnvironmentVariable("QS_PROFILE_SAVE"); !save.isEmpty()) {
            QFile::remove(save);
            cSQLiteDbBase copy;
            if (!copy.open(copy.databasePath()) || !copy.exec("VACUUM INTO ?", {save.toUtf8().constData()}))
                state.SkipWithError("the profile could not be saved");
            copy.close();
        }
        dataChanged(r);
        settle();

        const quint32 genesis13 = 1u << 16 | 1u << 8 | 3u;
        HighlightStore store(r.center(), cVerseHighlightDoc::verseHighlightDocInstance());
        int failedWrites = 0;  // highlights the database did not take (another thread held it too long)
        (void)store.highlightVerses({genesis13}, 0);  // the verse starts without a highlight
        settle();

        // Opening the Highlights sub-pane.
        {
            StallMeter stall;
            QElapsedTimer t;
            t.start();
            auto* sub = r.show<StudyPaneHighlightsViewController>(CommandNames::Highlights);
            if (sub == nullptr) {
                state.SkipWithError("no Highlights sub-pane");
                return;
            }
            sub->searchCurrentSourceForColor(0);  // Any Color
            waitFor([&] { return !sub->isListing(); });
            state.counters["open_highlights_ms"] = msSince(t);
            state.counters["open_highlights_stall_ms"] = stall.longestMs();
            state.counters["highlight_rows"] = rowsOf(sub);
            settle();
        }
        // Adding a highlight with the sub-pane shown.
        {
            auto* sub = r.shown<StudyPaneHighlightsViewController>();
            const int before = rowsOf(sub);
            StallMeter stall;
            QElapsedTimer t;
            t.start();
            const bool written = store.highlightVerses({genesis13}, 84).isWritten();
            if (!written)
                ++failedWrites;
            waitFor([&] { return !sub->isListing() && (!written || rowsOf(sub) != before); });
            state.counters["add_shown_ms"] = msSince(t);
            state.counters["add_shown_stall_ms"] = stall.longestMs();
            settle();
        }
        // Scrolling its list to the end.
        {
            auto* sub = r.shown<StudyPaneHighlightsViewController>();
            auto* table = sub->view()->findChild<QTableWidget*>(QStringLiteral("sectionList"));
            StallMeter stall;
            QElapsedTimer t;
            t.start();
            table->scrollToBottom();
            settle(50);
            state.counters["scroll_end_stall_ms"] = stall.longestMs();
        }
        (void)store.highlightVerses({genesis13}, 0);
        waitFor([&] { return !r.shown<StudyPaneHighlightsViewController>()->isListing(); });
        settle();
        // Adding a highlight with another sub-pane shown.
        {
            auto* bookmarks = r.show<StudyPaneBookmarksViewController>(CommandNames::Bookmarks);
            waitFor([&] { return bookmarks == nullptr || !bookmarks->isListing(); });
            settle();
            StallMeter stall;
            QElapsedTimer t;
            t.start();
            if (!store.highlightVerses({genesis13}, 84).isWritten())
                ++failedWrites;
            settle();
            state.counters["add_hidden_ms"] = msSince(t);
            state.counters["add_hidden_stall_ms"] = stall.longestMs();
        }
        // Opening the Bookmarks sub-pane on All Bookmarks, after the data changed.
        {
            r.show<StudyPaneSubpane>(CommandNames::GoTo);
            dataChanged(r);
            settle();
            StallMeter stall;
            QElapsedTimer t;
            t.start();
            auto* sub = r.show<StudyPaneBookmarksViewController>(CommandNames::Bookmarks);
            if (sub == nullptr) {
                state.SkipWithError("no Bookmarks sub-pane");
                return;
            }
            sub->searchCurrentSourceForCategoryId(65535);
            waitFor([&] { return !sub->isListing(); });
            state.counters["open_bookmarks_ms"] = msSince(t);
            state.counters["open_bookmarks_stall_ms"] = stall.longestMs();
            state.counters["bookmark_rows"] = rowsOf(sub);
            settle();
        }
        // Opening the Notes sub-pane.
        {
            r.show<StudyPaneSubpane>(CommandNames::GoTo);
            dataChanged(r);
            settle();
            StallMeter stall;
            QElapsedTimer t;
            t.start();
            r.show<StudyPaneSubpane>(CommandNames::Notes);
            settle();
            state.counters["open_notes_ms"] = msSince(t);
            state.counters["open_notes_stall_ms"] = stall.longestMs();
        }
        timeLimit(state, r, QStringLiteral("COLOR(\"Yellow\")"), "colour_limit", "colour_verses");
        timeLimit(state, r, QStringLiteral("BOOKMARK(\"*\")"), "bookmark_limit", "bookmark_verses");
        state.counters["failed_writes"] = failedWrites;
        state.SetIterationTime(1);
    }
    state.counters["highlights"] = size.highlights;
    state.counters["notes"] = size.notes;
    state.counters["bookmarks"] = size.bookmarks;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    WindowBench::prepareProcess(home);
    static EngineProcesses::Arguments arguments(argc, argv);
    new QApplication(arguments.argc(), arguments.argv());  // never deleted, as the GoTo benchmark's
    WindowBench::applicationMade(false);
    QString sizes = qEnvironmentVariable("QS_PROFILE_SIZES");
    if (sizes.isEmpty())
        sizes = QStringLiteral("0,3750,7500,15000,30000");
    for (const QString& text : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int highlights = text.trimmed().toInt();
        benchmark::RegisterBenchmark(("UserData/" + std::to_string(highlights)).c_str(),
            [highlights](benchmark::State& state) { UserData(state, highlights); })
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    reader().stop();
    benchmark::Shutdown();
    return 0;
}
