#include "panes/layoutview/LayoutSyncMemory.h"

#include "platform/FileWriteQueue.h"
#include "platform/UserDefaults.h"

#include <QTimer>

#include <mutex>
#include <utility>

struct LayoutSyncMemory::Handover {
    std::mutex mutex;
    QVariantMap values;
    bool closed = false;  // the memory is gone: its defaults may be too
};

LayoutSyncMemory::LayoutSyncMemory(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_handover(std::make_shared<Handover>())
{
}

LayoutSyncMemory::~LayoutSyncMemory()
{
    write();
    const std::lock_guard lock(m_handover->mutex);
    m_handover->closed = true;
}

void LayoutSyncMemory::remember(const QString& key, const QVariant& value)
{
    const bool idle = m_pending.isEmpty();
    m_pending.insert(key, value);
    if (idle)
        QTimer::singleShot(kDelayMs, this, [this] { writeBehind(); });
}

void LayoutSyncMemory::writeBehind()
{
    if (m_pending.isEmpty())
        return;
    {
        const std::lock_guard lock(m_handover->mutex);
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
            m_handover->values.insert(it.key(), it.value());
    }
    m_pending.clear();
    // A write of the settings file still waiting in the queue is replaced by this one, which takes
    // its values too.
    FileWriteQueue::shared().write(
        m_defaults.filePath(),
        [handover = m_handover, defaults = &m_defaults] {
            const std::lock_guard lock(handover->mutex);
            if (!handover->closed && !handover->values.isEmpty())
                defaults->setObjects(std::exchange(handover->values, {}));
            // The defaults wrote the file by their own rules (and said a failure); nothing is left
            // for the queue to write.
            return FileWriteQueue::Content {QByteArray(), QString(), true};
        },
        QString());
}

void LayoutSyncMemory::write()
{
    // One write of the settings file for every value kept; a write the worker has begun is over
    // once the lock is taken, and what it has not taken yet is written here, the newer values
    // over it.
    const std::lock_guard lock(m_handover->mutex);
    QVariantMap values = std::exchange(m_handover->values, {});
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        values.insert(it.key(), it.value());
    m_pending.clear();
    m_defaults.setObjects(values);
}
