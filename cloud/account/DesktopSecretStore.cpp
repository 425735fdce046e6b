#include "cloud/account/DesktopSecretStore.h"

#include "platform/AppFolders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace qs::cloud {

namespace {

// The bus names under which the stores QtKeychain speaks to answer.
const char* const kStoreNames[] = {
    "org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5", "org.kde.kwalletd"};

// Runs `job` to its end (or `answerMs`) and reads its answer.
SecretStore::Answer finish(QKeychain::Job* job, int answerMs)
{
    using Outcome = SecretStore::Outcome;
    struct Ended {
        bool done = false;
        QKeychain::Error error = QKeychain::NoError;
        QString why;
        QString secret;
    };
    auto ended = std::make_shared<Ended>();
    QEventLoop loop;
    // The job deletes itself once finished, also when it finishes after we stopped waiting.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [ended, &loop](QKeychain::Job* j) {
        ended->done = true;
        ended->error = j->error();
        ended->why = j->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            ended->secret = read->textData();
        loop.quit();
    });
    QTimer::singleShot(answerMs, &loop, &QEventLoop::quit);
    job->start();
    if (!ended->done)
        loop.exec();
    if (!ended->done)
        return {Outcome::Refused, {}, QStringLiteral("the secret store did not answer")};
    switch (ended->error) {
    case QKeychain::NoError:
        return {Outcome::Done, ended->secret, {}};
    case QKeychain::EntryNotFound:
        return {Outcome::NotFound, {}, {}};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {Outcome::NoStore, {}, ended->why};
    default:
        return {Outcome::Refused, {}, ended->why.isEmpty() ? QStringLiteral("no reason given") : ended->why};
    }
}

template <typename JobType> JobType* makeJob(const QString& key)
{
    auto* job = new JobType(AppFolders::bundleIdentifier());
    // Never a plain copy in the settings when the store fails.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// A Secret Service whose default collection is locked (and whose unlock prompt was declined or could
// not show) answers a read as if nothing were kept: that is told apart here.
bool defaultCollectionLocked()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kStoreNames[0])).value())
        return false;
    QDBusInterface collection(QString::fromLatin1(kStoreNames[0]),
        QStringLiteral("/org/freedesktop/secrets/aliases/default"), QStringLiteral("org.freedesktop.Secret.Collection"),
        bus);
    const QVariant locked = collection.property("Locked");
    return locked.isValid() && locked.toBool();
}

}  // namespace

DesktopSecretStore::DesktopSecretStore(int answerMs) : m_answerMs(answerMs)
{
}

bool DesktopSecretStore::storeOnTheBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    QDBusConnectionInterface* names = bus.interface();
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    for (const char* name : kStoreNames) {
        const QString n = QString::fromLatin1(name);
        if (names->isServiceRegistered(n).value() || (activatable.isValid() && activatable.value().contains(n)))
            return true;
    }
    return false;
}

SecretStore::Answer DesktopSecretStore::read(const QString& key)
{
    if (!storeOnTheBus())
        return {Outcome::NoStore, {}, {}};
    const Answer a = finish(makeJob<QKeychain::ReadPasswordJob>(key), m_answerMs);
    if (a.outcome == Outcome::NotFound && defaultCollectionLocked())
        return {Outcome::Refused, {}, QStringLiteral("the secret store is locked")};
    return a;
}

SecretStore::Answer DesktopSecretStore::write(const QString& key, const QString& secret)
{
    if (!storeOnTheBus())
        return {Outcome::NoStore, {}, {}};
    auto* job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(secret);
    return finish(job, m_answerMs);
}

SecretStore::Answer DesktopSecretStore::remove(const QString& key)
{
    if (!storeOnTheBus())
        return {Outcome::NoStore, {}, {}};
    const Answer a = finish(makeJob<QKeychain::DeletePasswordJob>(key), m_answerMs);
    return a.outcome == Outcome::NotFound ? Answer {Outcome::Done, {}, {}} : a;
}

}  // namespace qs::cloud
