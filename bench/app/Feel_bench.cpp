// What a reader feels of the window thread, in the real main window, in one run (bench/reader_feel.sh
// runs it under an X server of its own, as a desktop shows it; offscreen it runs too):
//   Rest/goto_field, Rest/note_editor   the window left alone with the Bible go-to's field holding the
//       keys (a reference typed, no Return), and with the note editor holding them (John 3:16's note
//       open, a word typed): after QS_FEEL_SETTLE seconds (12: past the caret's rest), the window
//       thread's wake-ups (`wakeups`: voluntary context switches of the thread; one per time its
//       event loop slept and woke) and its processor time (`window_cpu_ms`) over QS_FEEL_REST
//       seconds (30), and `wakeups_per_s`;
//   Typed/typed, Typed/sent   QS_FEEL_ROUNDS go-tos (9) between John 5:1 and John 9:1 from the go-to
//       field: typed key by key (QS_FEEL_KEY_MS between keys, 90; Return QS_FEEL_RETURN_MS after the
//       last, 250), or put in the field at once and Return pressed; each until the King James pane
//       painted the verse and 300 ms more. Per reference, the window thread's processor time
//       (`window_cpu_ms`) and where it went, by what the event loop handed out: `repaint_ms` (the
//       windows' repaints and their flush, the web views' frames among them), `completion_ms` (the
//       field's completion after the keys), `readied_ms` (the place's first screen readied in the
//       pane once the keys pause), `keys_ms` (the keys themselves, the field's text), `goto_ms`
//       (Return: the go-to), `other_ms` (the rest: the web engine's own messages, timers); and the
//       page renderer's processor time (`renderer_typing_ms` from the first key to Return,
//       `renderer_goto_ms` from Return until painted and 300 ms on; QS_FEEL_OTHERS=1 also prints
//       them by renderer thread);
//   FirstShow/notes_search, FirstShow/all_bookmarks, FirstShow/journal   each sub-pane shown for the
//       first time after the start (the Notes search, the Bookmarks on All Bookmarks, the Journal's
//       list), until the window is idle: `stall_ms`, the longest the window's event loop went without
//       turning (a timer of 1 ms sees it), and `show_ms`; the longest single step of the window
//       thread (the show itself, or one event the loop handed out until idle) in processor time
//       (`step_cpu_ms`, what a quiet machine would feel) and in wall time (`step_ms`); then shown
//       again after the go-to (`again_stall_ms`, `again_step_cpu_ms`).
//
// QS_FEEL_PROFILE=30000 measures with the data of years of use (30,000 highlights, the notes, bookmarks,
// categories and journal notes in proportion) written just after the start.
//
// The books that come with the application are taken from the build.
#include <benchmark/benchmark.h>

#include "bench/BenchWait.h"
#include "bench/app/WindowBench.h"
#include "bench/userdata/UserProfile.h"
#include "documents/cBookDoc.h"
#include "library/LibraryNotifications.h"
#include "library/SourceTuple.h"
#include "panes/layout/PaneNotifications.h"
#include "panes/page/BookPageView.h"
#include "panes/page/EngineProcesses.h"
#include "platform/ui/CommandNames.h"
#include "studypane/StudyPaneBibleGotoViewController.h"
#include "studypane/StudyPaneBookmarksViewController.h"
#include "studypane/StudyPaneNoteEditor.h"
#include "studypane/StudyPaneNoteViewEditViewController.h"
#include "studypane/StudyPaneNoteWebView.h"
#include "studypane/StudyPaneNotifications.h"
#include "studypane/StudyPaneSubpaneSlots.h"
#include "studypane/StudyPaneViewController.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// What the window thread's event loop handed out, by kind, in processor time.
enum Kind { kRepaint, kCompletion, kReadied, kKeys, kGoTo, kOther, kKinds };
constexpr std::array<const char*, kKinds> kKindNames {
    "repaint_ms", "completion_ms", "readied_ms", "keys_ms", "goto_ms", "other_ms"};

// The application, with the processor time of each event it delivers counted by kind while on.
class FeelApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (countResizes && m_stepDepth == 0) {
            // A first show's step: each event the loop hands out, timed whole.
            const QByteArray name = qEnvironmentVariableIntValue("QS_FEEL_RESIZES") == 1
                ? QByteArray(receiver->metaObject()->className()) + ' ' + QByteArray::number(int(event->type()))
                : QByteArray();
            ++m_stepDepth;
            const Step step;
            const bool result = notify(receiver, event);
            noteStep(step, name);
            --m_stepDepth;
            return result;
        }
        if (countResizes && event->type() == QEvent::Resize && receiver->isWidgetType())
            ++resizes[QByteArray(receiver->metaObject()->className())];
        if (on && m_depth > 0 && listOthers && event->type() == QEvent::Paint) {
            // Within a repaint: each widget's own painting, by class.
            const QByteArray painted = QByteArray(receiver->metaObject()->className()) + " paint";
            const double start = threadCpuMs();
            const bool result = QApplication::notify(receiver, event);
            others[painted] += threadCpuMs() - start;
            return result;
        }
        if (!on || m_depth > 0)
            return QApplication::notify(receiver, event);
        const Kind kind = kindOf(receiver, event);
        // Named before the event: its receiver may be gone after it (a deferred delete).
        const QByteArray other = kind == kOther && listOthers
            ? QByteArray(receiver->metaObject()->className()) + ' ' + QByteArray::number(int(event->type()))
            : QByteArray();
        ++m_depth;
        const double start = threadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        const double took = threadCpuMs() - start;
        spent[kind] += took;
        if (!other.isEmpty())
            others[other] += took;
        --m_depth;
        return result;
    }

    bool on = false;
    std::array<double, kKinds> spent {};
    static inline const StudyPaneBibleGotoViewController* goToController = nullptr;
    // The widgets resized while counted, by class (QS_FEEL_RESIZES=1 prints them for a first show).
    bool countResizes = false;
    // What `other` was, by receiver class and event type, and the widgets a repaint painted, by class
    // (QS_FEEL_OTHERS=1 prints them per case).
    bool listOthers = qEnvironmentVariableIntValue("QS_FEEL_OTHERS") == 1;
    QMap<QByteArray, double> others;
    QMap<QByteArray, int> resizes;

    // The longest step of a first show, by processor and by wall time, and what it was.
    struct Step {
        double cpu = threadCpuMs();
        QElapsedTimer wall;
        Step() { wall.start(); }
    };
    double longestStepCpuMs = 0;
    double longestStepMs = 0;
    QByteArray longestStep;
    void noteStep(const Step& step, const QByteArray& name)
    {
        const double cpu = threadCpuMs() - step.cpu;
        longestStepMs = std::max(longestStepMs, double(step.wall.nsecsElapsed()) / 1e6);
        if (cpu > longestStepCpuMs) {
            longestStepCpuMs = cpu;
            longestStep = name;
        }
    }

private:
    static Kind kindOf(QObject* receiver, QEvent* event)
    {
        switch (event->type()) {
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::Paint:
            return kRepaint;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key == Qt::Key_Return || key == Qt::Key_Enter ? kGoTo : kKeys;
        }
        case QEvent::Timer: {
            // The go-to field's two timers after the keys (members of its controller, without a
            // parent), told apart by their periods.
            auto* timer = qobject_cast<QTimer*>(receiver);
            const auto* at = reinterpret_cast<const char*>(timer);
            const auto* go = reinterpret_cast<const char*>(goToController);
            if (timer != nullptr && go != nullptr && at > go && at < go + sizeof(StudyPaneBibleGotoViewController)) {
                if (timer->interval() == StudyPaneBibleGotoViewController::kCompleteAfterKeysMs)
                    return kCompletion;
                if (timer->interval() == StudyPaneBibleGotoViewController::kReadyAfterKeysMs)
                    return kReadied;
            }
            return kOther;
        }
        default:
            return kOther;
        }
    }

    int m_depth = 0;
    int m_stepDepth = 0;
};

FeelApplication* app()
{
    return static_cast<FeelApplication*>(QCoreApplication::instance());
}

// The window thread's voluntary context switches (one each time it slept and woke).
long long wakeUps()
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(gettid()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return -1;
}

// The processor time of the reader's web renderers (every process of its tree started as one).
double rendererCpuMs()
{
    static const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    double ms = 0;
    WindowBench::forEachRenderer([&ms](qint64 renderer) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(renderer));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12)
            ms += double(f[11].toLongLong() + f[12].toLongLong()) * tick;
    });
    return ms;
}

// The processor time of the renderers' threads, by renderer and thread name (QS_FEEL_OTHERS=1).
QMap<QByteArray, double> rendererThreadsMs()
{
    static const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    QMap<QByteArray, double> ms;
    WindowBench::forEachRenderer([&ms](qint64 renderer) {
        QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(renderer), QDir::Dirs | QDir::NoDotAndDotDot);
        while (tasks.hasNext()) {
            QFile stat(tasks.next() + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QByteArray name = line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1);
            const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (f.size() > 12)
                ms[QByteArray::number(renderer) + ' ' + name] += double(f[11].toLongLong() + f[12].toLongLong()) * tick;
        }
    });
    return ms;
}

// Lets the event loop sleep as the reader's does (no polling timer) for `ms`.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

using WindowBench::StallMeter;

// Until the window's loop has turned without a stall over a frame for `quietMs`.
void settle(int quietMs = 300)
{
    WindowBench::settle(quietMs, 20000);
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v >= 0 ? v : fallback;
}

class Reader : public WindowBench::ReaderWindow {
public:
    bool start()
    {
        if (isOpen())
            return page() != nullptr;
        open(60000);
        if (page() == nullptr || !BenchWait::until([&] { return page()->webViewSerialNumber() > 0; }))
            return false;
        settle(500);
        return withYearsOfData();
    }

    // QS_FEEL_PROFILE=N: the reader's data of years of use (N highlights, the rest in proportion;
    // bench/userdata/UserProfile.h) written once the window shows, and announced as a sync announces
    // what it received, before anything else is measured.
    bool withYearsOfData()
    {
        const int highlights = envInt("QS_FEEL_PROFILE", 0);
        auto* doc = kjv() != nullptr ? dynamic_cast<cBookDoc*>(kjv()->sourceDoc().get()) : nullptr;
        if (highlights <= 0 || doc == nullptr)
            return highlights <= 0;
        QElapsedTimer writing;
        writing.start();
        const UserProfile::Size size = UserProfile::Size::tenYearsScaled(highlights);
        if (!UserProfile::build(size, UserProfile::verseKeysOf(doc)))
            return false;
        std::fprintf(stderr,
            "years of data: %d highlights, %d notes, %d bookmarks, %d journal notes written in %.1f s\n",
            size.highlights, size.notes, size.bookmarks, size.journalNotes, double(writing.elapsed()) / 1000);
        NotificationCenter& center = environment().notifications();
        center.postNotificationName(PaneNotifications::qsHighlightsHaveChangedNotification);
        center.postNotificationName(StudyPaneNotifications::qsBookmarksHaveChangedNotification);
        center.postNotificationName(PaneNotifications::qsNotesHaveChangedNotification);
        settle(500);
        return true;
    }

    // Go > Go To: the Bible go-to's reference field, holding the keys.
    QComboBox* goToField()
    {
        if (QAction* command = enabledCommand(CommandNames::GoTo))
            command->trigger();
        auto* go = study() != nullptr
            ? dynamic_cast<StudyPaneBibleGotoViewController*>(study()->subpaneViewController())
            : nullptr;
        FeelApplication::goToController = go;
        return go != nullptr ? go->verseComboBox() : nullptr;
    }

    // Types the reference key by key, `keyMs` apart, over what the field holds.
    static void type(QComboBox* field, const QString& reference, int keyMs)
    {
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        for (const QChar c : reference) {
            idle(keyMs);
            QTest::keyClicks(field->lineEdit(), QString(c));
        }
    }

    // Return in the field; true once the King James pane painted the place.
    bool pressReturn(QComboBox* field)
    {
        bool painted = false;
        QEventLoop loop;
        const auto c = QObject::connect(page(), &BookPageView::goToPainted, &loop, [&](quint64) {
            painted = true;
            loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &enter);
        if (!painted)
            loop.exec();
        QObject::disconnect(c);
        return painted;
    }

    // Study > Notes on John 3:16's note of the King James, opened for editing, the editor holding the
    // keys and `text` typed into it as the keyboard delivers it; the editor's view, or null.
    NoteWebView* editNote(const QString& text)
    {
        if (QAction* command = enabledCommand(CommandNames::Notes))
            command->trigger();
        StudyPaneNoteViewEditViewController* notes =
            study() != nullptr ? study()->studyPaneNoteViewEditViewController() : nullptr;
        if (notes == nullptr)
            return nullptr;
        const quint32 john316 = (43u << 16) | (3u << 8) | 16u;
        environment().notifications().postNotificationName(LibraryNotifications::qsUserNoteLinkSelected, nullptr,
            {{QStringLiteral("source"), bookVariant(kjv())}, {QStringLiteral("key"), john316},
                {QStringLiteral("edit"), true}});
        NoteWebView* editor = notes->webView(StudyPaneNoteViewEditViewController::RichEditTab);
        if (editor == nullptr || !BenchWait::until([editor] { return editor->isPageReady(); }, 20000))
            return nullptr;
        editor->setFocus();
        bool focused = false;
        editor->page()->runJavaScript(QStringLiteral("qsFocusEditor(); document.activeElement === qsEditorElement()"),
            [&focused](const QVariant& v) { focused = v.toBool(); });
        if (!BenchWait::until([&focused] { return focused; }, 10000))
            return nullptr;
        QTest::keyClicks(editor->focusProxy() != nullptr ? editor->focusProxy() : editor, text);
        const bool typed = BenchWait::until(
            [&] {
                const StudyPaneNoteEditor::Page* held = notes->noteEditor()->pageShownBy(editor);
                return held != nullptr && held->latest.contains(text);
            },
            10000);
        return typed ? editor : nullptr;
    }
};

Reader& reader()
{
    static Reader r;
    return r;
}

// The window left alone: its wake-ups and processor time over the spell.
void measureRest(benchmark::State& state)
{
    idle(envInt("QS_FEEL_SETTLE", 12) * 1000);
    const int seconds = std::max(1, envInt("QS_FEEL_REST", 30));
    const long long before = wakeUps();
    const double cpu = threadCpuMs();
    idle(seconds * 1000);
    const long long woke = wakeUps() - before;
    state.counters["wakeups"] = double(woke);
    state.counters["wakeups_per_s"] = double(woke) / seconds;
    state.counters["window_cpu_ms"] = threadCpuMs() - cpu;
    state.counters["rest_s"] = seconds;
}

void Rest_goto_field(benchmark::State& state)
{
    Reader& r = reader();
    if (!r.start()) {
        state.SkipWithError("the reader did not show the King James pane");
        return;
    }
    for (auto _ : state) {
        QComboBox* field = r.goToField();
        if (field == nullptr) {
            state.SkipWithError("no Bible go-to");
            return;
        }
        Reader::type(field, QStringLiteral("John 3:16"), 60);
        if (!field->lineEdit()->hasFocus()) {
            state.SkipWithError("the go-to field does not hold the keys");
            return;
        }
        measureRest(state);
    }
}

void Rest_note_editor(benchmark::State& state)
{
    Reader& r = reader();
    if (!r.start()) {
        state.SkipWithError("the reader did not show the King James pane");
        return;
    }
    for (auto _ : state) {
        NoteWebView* editor = r.editNote(QStringLiteral("Resting"));
        if (editor == nullptr) {
            state.SkipWithError("the note editor did not take the keys");
            return;
        }
        measureRest(state);
    }
}

void typedReferences(benchmark::State& state, bool typed)
{
    Reader& r = reader();
    if (!r.start()) {
        state.SkipWithError("the reader did not show the King James pane");
        return;
    }
    const int rounds = std::max(1, envInt("QS_FEEL_ROUNDS", 9));
    const int keyMs = envInt("QS_FEEL_KEY_MS", 90);
    const int returnMs = envInt("QS_FEEL_RETURN_MS", 250);
    std::array<double, kKinds> spent {};
    double windowCpu = 0;
    double rendererTyping = 0;
    double rendererGoTo = 0;
    int done = 0;
    QMap<QByteArray, double> threadsTyping, threadsGoTo;
    const auto add = [](QMap<QByteArray, double>& into, const QMap<QByteArray, double>& to,
                         const QMap<QByteArray, double>& from) {
        for (auto it = to.cbegin(); it != to.cend(); ++it)
            into[it.key()] += it.value() - from.value(it.key());
    };
    for (auto _ : state) {
        for (int i = 0; i < rounds; ++i) {
            QComboBox* field = r.goToField();
            if (field == nullptr) {
                state.SkipWithError("no Bible go-to");
                return;
            }
            settle();
            const QString reference = i % 2 == 0 ? QStringLiteral("John 5:1") : QStringLiteral("John 9:1");
            app()->spent = {};
            app()->on = true;
            const double cpu0 = threadCpuMs();
            double measuring = threadCpuMs();
            const double renderer0 = rendererCpuMs();
            const QMap<QByteArray, double> threads0 =
                app()->listOthers ? rendererThreadsMs() : QMap<QByteArray, double>();
            measuring = threadCpuMs() - measuring;
            if (typed) {
                Reader::type(field, reference, keyMs);
                idle(returnMs);
            } else {
                field->setEditText(reference);
            }
            double before = threadCpuMs();
            const double renderer1 = rendererCpuMs();
            const QMap<QByteArray, double> threads1 =
                app()->listOthers ? rendererThreadsMs() : QMap<QByteArray, double>();
            measuring += threadCpuMs() - before;
            const bool painted = r.pressReturn(field);
            idle(300);
            app()->on = false;
            if (!painted) {
                state.SkipWithError("the go-to did not paint");
                return;
            }
            rendererTyping += renderer1 - renderer0;
            before = threadCpuMs();
            rendererGoTo += rendererCpuMs() - renderer1;
            if (app()->listOthers) {
                add(threadsTyping, threads1, threads0);
                add(threadsGoTo, rendererThreadsMs(), threads1);
            }
            measuring += threadCpuMs() - before;
            // The window thread's time, without this benchmark's own reading of the renderers'.
            windowCpu += threadCpuMs() - cpu0 - measuring;
            for (int k = 0; k < kKinds; ++k)
                spent[size_t(k)] += app()->spent[size_t(k)];
            ++done;
        }
    }
    if (app()->listOthers) {
        QList<std::pair<double, QByteArray>> sorted;
        for (auto it = app()->others.cbegin(); it != app()->others.cend(); ++it)
            sorted.append({it.value(), it.key()});
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        for (qsizetype i = 0; i < std::min<qsizetype>(20, sorted.size()); ++i)
            std::fprintf(stderr, "%s: %.2f ms a reference, %s\n", typed ? "typed" : "sent", sorted[i].first / done,
                sorted[i].second.constData());
        app()->others.clear();
        for (auto it = threadsTyping.cbegin(); it != threadsTyping.cend(); ++it)
            if (it.value() > 0 || threadsGoTo.value(it.key()) > 0)
                std::fprintf(stderr, "%s renderer thread %s: %.1f ms a reference before Return, %.1f after\n",
                    typed ? "typed" : "sent", it.key().constData(), it.value() / done,
                    threadsGoTo.value(it.key()) / done);
    }
    state.counters["references"] = done;
    // What the event loop did outside the events it handed out (the window system's input, the
    // loop itself): the window thread's time less the kinds above.
    double counted = 0;
    for (double v : spent)
        counted += v;
    state.counters["outside_events_ms"] = (windowCpu - counted) / done;
    state.counters["window_cpu_ms"] = windowCpu / done;
    for (int k = 0; k < kKinds; ++k)
        state.counters[kKindNames[size_t(k)]] = spent[size_t(k)] / done;
    state.counters["renderer_typing_ms"] = rendererTyping / done;
    state.counters["renderer_goto_ms"] = rendererGoTo / done;
}

void firstShow(benchmark::State& state, StudyPaneSubpaneSlots::Slot slot, const char* label)
{
    Reader& r = reader();
    if (!r.start()) {
        state.SkipWithError("the reader did not show the King James pane");
        return;
    }
    for (auto _ : state) {
        if (r.goToField() == nullptr) {
            state.SkipWithError("no Bible go-to");
            return;
        }
        settle();
        for (const char* name : {"stall_ms", "again_stall_ms"}) {
            StallMeter stall;
            QElapsedTimer t;
            t.start();
            app()->resizes.clear();
            app()->longestStepCpuMs = app()->longestStepMs = 0;
            app()->countResizes = true;
            const FeelApplication::Step showing;
            r.study()->makeSubpaneTabCurrent(slot);
            if (slot == StudyPaneSubpaneSlots::kBookmarksSubpane) {
                auto* bookmarks = dynamic_cast<StudyPaneBookmarksViewController*>(r.study()->subpaneViewController());
                if (bookmarks == nullptr) {
                    state.SkipWithError("no Bookmarks sub-pane");
                    return;
                }
                bookmarks->searchCurrentSourceForCategoryId(65535);  // All Bookmarks
            }
            app()->noteStep(showing, "the show");
            settle();
            app()->countResizes = false;
            state.counters[name] = stall.longestMs();
            int resized = 0;
            for (auto it = app()->resizes.cbegin(); it != app()->resizes.cend(); ++it) {
                resized += it.value();
                if (qEnvironmentVariableIntValue("QS_FEEL_RESIZES") == 1)
                    std::fprintf(stderr, "%s %s: %d %s resized\n", label, name, it.value(), it.key().constData());
            }
            state.counters[std::string(name) == "stall_ms" ? "resized" : "again_resized"] = resized;
            const bool first = std::string(name) == "stall_ms";
            state.counters[first ? "step_cpu_ms" : "again_step_cpu_ms"] = app()->longestStepCpuMs;
            state.counters[first ? "step_ms" : "again_step_ms"] = app()->longestStepMs;
            if (qEnvironmentVariableIntValue("QS_FEEL_RESIZES") == 1)
                std::fprintf(stderr, "%s %s: longest step %.1f ms of processor time, %s\n", label, name,
                    app()->longestStepCpuMs, app()->longestStep.constData());
            if (std::string(name) == "stall_ms")
                state.counters["show_ms"] = double(t.nsecsElapsed()) / 1e6 - 300;
            r.goToField();
            settle();
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    WindowBench::prepareProcess(home);
    static EngineProcesses::Arguments arguments(argc, argv);
    // Never deleted, as the other window benchmarks' application.
    new FeelApplication(arguments.argc(), arguments.argv());
    WindowBench::applicationMade(true);
    using Slots = StudyPaneSubpaneSlots;
    // The first shows come first: nothing before them has shown those sub-panes.
    const std::vector<std::pair<const char*, std::function<void(benchmark::State&)>>> cases {
        {"FirstShow/notes_search", [](benchmark::State& s) { firstShow(s, Slots::kNotesListSubpane, "notes_search"); }},
        {"FirstShow/all_bookmarks",
            [](benchmark::State& s) { firstShow(s, Slots::kBookmarksSubpane, "all_bookmarks"); }},
        {"FirstShow/journal", [](benchmark::State& s) { firstShow(s, Slots::kJournalListSubpane, "journal"); }},
        {"Typed/typed", [](benchmark::State& s) { typedReferences(s, true); }},
        {"Typed/sent", [](benchmark::State& s) { typedReferences(s, false); }},
        {"Rest/goto_field", Rest_goto_field},
        {"Rest/note_editor", Rest_note_editor},
    };
    for (const auto& [name, function] : cases)
        benchmark::RegisterBenchmark(name, function)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    reader().stop();
    benchmark::Shutdown();
    return 0;
}
