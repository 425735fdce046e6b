#include "userdata/UserDataRetry.h"

#include "userdata/UserDataJournal.h"
#include "userdata/cSQLiteDbBase.h"

UserDataRetry::UserDataRetry(std::function<bool()> openDocuments, std::function<void()> answered, QObject* parent)
    : QObject(parent), m_openDocuments(std::move(openDocuments)), m_answered(std::move(answered))
{
    m_documentsOpen = m_openDocuments == nullptr || m_openDocuments();
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    // A failure on any thread queues one wake here (a queued call to a deleted object is dropped).
    cSQLiteDbBase::setLockFailureListener([this] {
        if (!m_wakeQueued.exchange(true))
            QMetaObject::invokeMethod(
                this, [this] { wake(); }, Qt::QueuedConnection);
    });
    if (owed())
        m_timer.start();
}

UserDataRetry::~UserDataRetry()
{
    cSQLiteDbBase::setLockFailureListener(nullptr);
}

void UserDataRetry::wake()
{
    m_wakeQueued = false;
    if (owed() && !m_timer.isActive())
        m_timer.start();
}

bool UserDataRetry::owed() const
{
    return !m_documentsOpen || cSQLiteDbBase::lockFailures() != m_seenFailures;
}

bool UserDataRetry::look()
{
    if (!owed()) {
        m_timer.stop();
        return false;
    }
    if (!m_documentsOpen && m_openDocuments != nullptr)
        m_documentsOpen = m_openDocuments();
    if (!m_documentsOpen || !cSQLiteDbBase::databaseAnswers()) {
        if (!m_timer.isActive())
            m_timer.start();
        return false;
    }
    // Failures from the tries just made count as seen: the database answers now. A failure after
    // this queues a wake, which starts the looks again.
    m_seenFailures = cSQLiteDbBase::lockFailures();
    m_timer.stop();
    // What was drawn meanwhile lacks what the lock kept unread: the pages and the study pane read again.
    UserDataJournal::append(UserDataChange::everything(UserDataChange::Whose::AnotherProgram,
        UserDataChange::kHighlights | UserDataChange::kBibleNotes | UserDataChange::kBookNotes));
    if (m_answered)
        m_answered();
    return true;
}
