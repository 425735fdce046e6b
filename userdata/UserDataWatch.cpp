#include "userdata/UserDataWatch.h"

#include "userdata/UserDataJournal.h"
#include "userdata/cSQLiteDbBase.h"

#include <QFileInfo>

UserDataWatch::UserDataWatch(const QString& databasePath, QObject* parent)
    : QObject(parent),
      m_path(databasePath),
      m_inFlight(std::make_shared<InFlight>()),
      m_answers(std::make_unique<QObject>())
{
    m_soon.setSingleShot(true);
    connect(&m_soon, &QTimer::timeout, this, [this] { look(); });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { startLook(); });
    connect(&m_files, &QFileSystemWatcher::fileChanged, this, [this] {
        watchFiles();  // a file replaced or removed is no longer watched
        lookSoon(kSettleMs);
    });
    connect(&m_files, &QFileSystemWatcher::directoryChanged, this, [this] {
        watchFiles();
        lookSoon(kSettleMs);
    });
    watchFiles();
    look();  // the mark the pages were first drawn under
}

UserDataWatch::~UserDataWatch()
{
    // A look posted to the store thread ends soon (it waits for another program's lock only a moment).
    std::unique_lock<std::mutex> guard(m_inFlight->lock);
    m_inFlight->ended.wait(guard, [&] { return m_inFlight->looks == 0; });
    guard.unlock();
    m_answers.reset();  // drops an answer still queued for it
}

void UserDataWatch::watchFiles()
{
    if (m_path.isEmpty())
        return;
    const QFileInfo named(m_path);
    QStringList wanted {named.absolutePath()};
    // A link in the file's place is followed: the file it names is the one written.
    const QString file = named.canonicalFilePath();
    if (!file.isEmpty()) {
        wanted << QFileInfo(file).absolutePath() << file;
        // In write-ahead mode a commit writes only the log beside the file.
        const QString log = file + QStringLiteral("-wal");
        if (QFileInfo::exists(log))
            wanted << log;
    }
    const QStringList watched = m_files.files() + m_files.directories();
    for (const QString& path : wanted) {
        if (!watched.contains(path))
            m_files.addPath(path);
    }
}

void UserDataWatch::lookSoon(int delayMs)
{
    if (delayMs <= 0) {
        m_soon.stop();
        look();
    } else if (!m_soon.isActive()) {
        m_soon.start(delayMs);  // a stream of writes is looked at once per delay, not put off
    }
}

void UserDataWatch::look()
{
    ++m_asked;
    m_failedLooks = 0;
    m_retry.stop();
    startLook();
}

void UserDataWatch::startLook()
{
    if (m_looking)
        return;  // its answer looks again for the asks made since it began
    m_looking = true;
    const std::uint64_t asked = m_asked;
    QObject* answers = m_answers.get();
    const std::shared_ptr<InFlight> inFlight = m_inFlight;
    {
        std::lock_guard<std::mutex> guard(inFlight->lock);
        ++inFlight->looks;
    }
    // The look is a job of the store thread that goes ahead of the requests queued there: it waits
    // for another program's lock only a moment, and a look that fails is tried again later.
    cSQLiteDbBase::postLook([this, answers, asked, inFlight] {
        cSQLiteChangeMark mark;
        const bool read = cSQLiteDbBase::changeMark(mark, true);
        const Seen now {mark.opening, mark.dataVersion};
        QMetaObject::invokeMethod(
            answers, [this, read, now, asked] { answered(read, now, asked); }, Qt::QueuedConnection);
        std::lock_guard<std::mutex> guard(inFlight->lock);
        --inFlight->looks;
        inFlight->ended.notify_all();
    });
}

void UserDataWatch::answered(bool read, Seen now, std::uint64_t asked)
{
    m_looking = false;
    ++m_answered;
    if (read) {
        m_failedLooks = 0;
        m_lookedFor = asked;
        // The data version moves with every commit of another connection, and a new opening (the
        // file replaced under the reader) starts another count: either way what is stored changed.
        const bool changed = m_based && (now.opening != m_seen.opening || now.dataVersion != m_seen.dataVersion);
        const bool anotherFile = m_based && now.opening != m_seen.opening;
        m_based = true;
        m_seen = now;
        if (changed)
            postChanged(anotherFile);
    } else {
        ++m_failedLooks;
    }
    if (m_lookedFor == m_asked)
        return;
    // Asked again while it ran: what changed then may have come after its read.
    if (asked != m_asked) {
        startLook();
        return;
    }
    m_retry.start(m_failedLooks <= kRetries ? kRetryMs : kSlowRetryMs);
}

void UserDataWatch::postChanged(bool anotherFile)
{
    ++m_posted;
    // Another program's commit, or another file at the path: any row of any kind may differ. The
    // journal tells the search caches, the pages and the sub-panes.
    const std::uint32_t kinds =
        anotherFile ? UserDataChange::kEverything : UserDataChange::kEverything & ~UserDataChange::kFileIdentity;
    UserDataJournal::append(UserDataChange::everything(UserDataChange::Whose::AnotherProgram, kinds));
}
