// The location-sync memory writes the settings file on the file-write queue's worker, never on the
// main thread's time, and loses no value and no order to it: a write on the main thread (a save, the
// exit) takes what the worker has not, the newer value over the older, and a memory gone before the
// worker came to it leaves the worker nothing to touch.
#include "panes/layoutview/LayoutSyncMemory.h"

#include "platform/FileWriteQueue.h"
#include "platform/SettingsFile.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

// Holds the shared queue's worker in a write of its own until released.
class HeldWorker {
public:
    explicit HeldWorker(const QString& path)
    {
        std::shared_future<void> released = m_release.get_future().share();
        auto started = std::make_shared<std::promise<void>>();
        std::future<void> began = started->get_future();
        FileWriteQueue::shared().write(
            path,
            [started, released] {
                started->set_value();
                released.wait();
                return FileWriteQueue::Content {"held", QString(), false};
            },
            QString());
        began.wait();
    }
    ~HeldWorker() { release(); }
    void release()
    {
        if (!m_released)
            m_release.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_release;
    bool m_released = false;
};

// Until the memory's own delay is over (a timer of the same delay started after its values fire
// after its write).
void pastTheDelay()
{
    QEventLoop loop;
    QTimer::singleShot(LayoutSyncMemory::kDelayMs, &loop, &QEventLoop::quit);
    loop.exec();
}

QVariantMap onDisk(const QString& path)
{
    return SettingsFile::read(path).values;
}

}  // namespace

TEST(LayoutSyncMemory, TheDelayedWriteIsTheWorkersAndAWriteOnTheMainThreadTakesWhatItHasNot)
{
    int argc = 1;
    char name[] = "LayoutSyncMemory_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    auto defaults = std::make_unique<UserDefaults>(file);
    auto memory = std::make_unique<LayoutSyncMemory>(*defaults);

    // The delayed write waits for the worker: the main thread's loop turns meanwhile and the file
    // is not written on its time.
    {
        HeldWorker held(dir.filePath(QStringLiteral("other")));
        memory->remember(QStringLiteral("a"), qint64(1));
        pastTheDelay();
        EXPECT_FALSE(onDisk(file).contains(QStringLiteral("a")));
        held.release();
        FileWriteQueue::shared().finish();
        EXPECT_EQ(onDisk(file).value(QStringLiteral("a")).toLongLong(), 1);
        EXPECT_EQ(defaults->integerForKey(QStringLiteral("a")), 1);
    }

    // A write on the main thread while the worker has the values handed to it and not taken them:
    // they are written now, with the newer ones kept since; the worker then finds nothing left and
    // writes no older value over them.
    {
        HeldWorker held(dir.filePath(QStringLiteral("other")));
        memory->remember(QStringLiteral("a"), qint64(2));
        memory->remember(QStringLiteral("b"), QStringLiteral("grace"));
        pastTheDelay();
        memory->remember(QStringLiteral("a"), qint64(3));
        memory->write();
        EXPECT_EQ(defaults->integerForKey(QStringLiteral("a")), 3);
        EXPECT_EQ(defaults->stringForKey(QStringLiteral("b")), QStringLiteral("grace"));
        EXPECT_EQ(onDisk(file).value(QStringLiteral("a")).toLongLong(), 3);
        held.release();
        FileWriteQueue::shared().finish();
        EXPECT_EQ(onDisk(file).value(QStringLiteral("a")).toLongLong(), 3);
        EXPECT_EQ(onDisk(file).value(QStringLiteral("b")).toString(), QStringLiteral("grace"));
    }

    // The memory and its defaults gone before the worker came to the values handed over: they were
    // written as the memory went, and the worker touches nothing of either.
    {
        HeldWorker held(dir.filePath(QStringLiteral("other")));
        memory->remember(QStringLiteral("a"), qint64(4));
        pastTheDelay();
        memory.reset();
        defaults.reset();
        EXPECT_EQ(onDisk(file).value(QStringLiteral("a")).toLongLong(), 4);
        held.release();
        FileWriteQueue::shared().finish();
        EXPECT_EQ(onDisk(file).value(QStringLiteral("a")).toLongLong(), 4);
    }
}
