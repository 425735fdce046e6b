// WindowBench: what the benchmarks that drive the reader's real main window share: the process set
// up as a reader of its own (a private home, offscreen unless told otherwise), the main window
// started on the sample library with its King James pane found, the window's commands as the user
// reaches them, and the window thread's stalls.
//
// Main thread only.
#pragma once

#include "panes/environment/WindowEnvironment.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

class BookPageView;
class CommandId;
class LayoutViewController;
class QAction;
class QTemporaryDir;
class QuillsteadAppController;
class SourceTuple;
class StudyPaneViewController;

namespace WindowBench {

// Before the application object: HOME and the XDG folders in `home`, QT_QPA_PLATFORM=offscreen and
// QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" when absent, the book page's scheme.
void prepareProcess(const QTemporaryDir& home);

// After the application object: the graphics chosen as the reader chooses them at start-up when
// `chooseGraphics` and the window is on an X screen, the web engine told, the books that come with
// the application taken from the build.
void applicationMade(bool chooseGraphics);

// Calls `renderer` with the process id of each web renderer in this process's tree (every process
// started with --type=renderer), as the walk down the tree through /proc meets it.
void forEachRenderer(const std::function<void(qint64 pid)>& renderer);

// Lets the window's loop run until it has had nothing to do for `quietMs` (a turn of the loop with
// no stall longer than a frame), at most `msecs`.
void settle(int quietMs, int msecs);

// The longest time the window thread's event loop went without turning while it lives: a timer of
// 1 ms on the window thread notes each turn.
class StallMeter {
public:
    StallMeter();
    // The longest gap so far, in ms, counting the time since the last turn.
    double longestMs();

private:
    void note();
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The reader's main window at 1280 x 800 on the program's services, for one benchmark program.
class ReaderWindow {
public:
    ReaderWindow();
    ~ReaderWindow();
    ReaderWindow(const ReaderWindow&) = delete;
    ReaderWindow& operator=(const ReaderWindow&) = delete;

    // Starts the application and shows its window, then waits at most `msecs` for the King James
    // pane, which is made the current pane; true when it showed. Once only: isOpen() after it.
    bool open(int msecs);
    bool isOpen() const { return m_app != nullptr; }
    void stop();

    // The window's command, its menu about to show as when the user opens it; null when it is disabled.
    QAction* enabledCommand(const CommandId& id) const;
    StudyPaneViewController* study() const;
    LayoutViewController* panes() const;
    const WindowEnvironment& environment() const { return m_env; }
    // The King James book and its pane's page view (null until found).
    const std::shared_ptr<SourceTuple>& kjv() const { return m_kjv; }
    BookPageView* page() const { return m_page; }

private:
    WindowEnvironment m_env;
    std::unique_ptr<QuillsteadAppController> m_app;
    std::shared_ptr<SourceTuple> m_kjv;
    BookPageView* m_page = nullptr;
};

}  // namespace WindowBench
