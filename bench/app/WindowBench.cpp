#include "bench/app/WindowBench.h"

#include "app/ProgramParts.h"
#include "app/QuillsteadAppController.h"
#include "app/QuillsteadWindowController.h"
#include "bench/BenchWait.h"
#include "library/SourceTuple.h"
#include "panes/layout/Layout.h"
#include "panes/layout/LayoutManager.h"
#include "panes/layout/LayoutRegionContents.h"
#include "panes/layoutview/LayoutPanes.h"
#include "panes/layoutview/LayoutView.h"
#include "panes/layoutview/LayoutViewController.h"
#include "panes/page/BookPageScheme.h"
#include "panes/page/BookPageView.h"
#include "panes/page/EngineProcesses.h"
#include "panes/page/WebViewGraphics.h"
#include "platform/ui/ActionRegistry.h"
#include "studypane/StudyPaneViewController.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <algorithm>

namespace WindowBench {

void prepareProcess(const QTemporaryDir& home)
{
    const QByteArray path = home.path().toUtf8();
    qputenv("HOME", path);
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("XDG_CACHE_HOME", path + "/cache");
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_RUNTIME_DIR", path + "/run");
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    BookPageScheme::registerScheme();
}

void applicationMade(bool chooseGraphics)
{
    if (chooseGraphics && QGuiApplication::platformName() == QLatin1String("xcb"))
        WebViewGraphics::choose();
    EngineProcesses::started();
    QuillsteadAppController::setBundledBooksFolder(QS_BINARY_PATH("/books"));
}

void forEachRenderer(const std::function<void(qint64 pid)>& renderer)
{
    QList<qint64> pending {QCoreApplication::applicationPid()};
    while (!pending.isEmpty()) {
        const qint64 p = pending.takeLast();
        QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(p), QDir::Dirs | QDir::NoDotAndDotDot);
        while (tasks.hasNext()) {
            QFile children(tasks.next() + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& entry : children.readAll().split(' ')) {
                const qint64 child = entry.trimmed().toLongLong();
                if (child <= 0)
                    continue;
                pending.append(child);
                QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(child));
                if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains("--type=renderer"))
                    renderer(child);
            }
        }
    }
}

void settle(int quietMs, int msecs)
{
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer total;
    total.start();
    QElapsedTimer turn;
    turn.start();
    QTimer tick;
    tick.start(1);
    while (quiet.elapsed() < quietMs && total.elapsed() < msecs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (turn.restart() > 16)
            quiet.restart();
    }
}

StallMeter::StallMeter()
{
    m_clock.start();
    m_last = m_clock.nsecsElapsed();
    m_tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
    m_tick.start(1);
}

double StallMeter::longestMs()
{
    note();
    return double(m_longest) / 1e6;
}

void StallMeter::note()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
}

ReaderWindow::ReaderWindow() = default;
ReaderWindow::~ReaderWindow() = default;

bool ReaderWindow::open(int msecs)
{
    // The program's services, kept until the program ends as the reader keeps them.
    static const ProgramServices* const services = new ProgramServices();
    m_env = services->environment();
    m_app = std::make_unique<QuillsteadAppController>(m_env);
    m_app->applicationDidFinishLaunching({});
    QMainWindow* window = m_app->mainWindowController()->window();
    window->resize(1280, 800);
    window->show();
    BenchWait::until(
        [&] {
            Layout* layout = m_env.layoutManager().currentLayout();
            for (size_t i = 0; layout != nullptr && i < layout->contents().size(); ++i) {
                LayoutBookPane* pane = asBookPane(layout->contentsAt(i)->viewController());
                const auto book = pane != nullptr ? pane->currentSourceTuple() : nullptr;
                if (book != nullptr && book->record().pubID == 1 && book->record().bookID == 101) {
                    m_kjv = book;
                    panes()->view()->makePaneCurrentWithRegion(layout->regionAt(i));
                    m_page = pane->paneView()->findChild<BookPageView*>();
                    return true;
                }
            }
            return false;
        },
        msecs);
    return m_kjv != nullptr;
}

void ReaderWindow::stop()
{
    if (!m_app)
        return;
    m_app->applicationWillTerminate();
    m_app.reset();
    m_env.layoutManager().setLayouts({});
}

QAction* ReaderWindow::enabledCommand(const CommandId& id) const
{
    QuillsteadWindowController* window = m_app->mainWindowController();
    QAction* command = window->actions().action(id);
    for (QMenu* menu : window->window()->menuBar()->findChildren<QMenu*>())
        if (menu->actions().contains(command))
            emit menu->aboutToShow();
    return command != nullptr && command->isEnabled() ? command : nullptr;
}

StudyPaneViewController* ReaderWindow::study() const
{
    return dynamic_cast<StudyPaneViewController*>(panes()->view()->studyPane());
}

LayoutViewController* ReaderWindow::panes() const
{
    return m_app->mainWindowController()->layoutViewController();
}

}  // namespace WindowBench
