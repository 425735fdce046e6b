#include "cloud/account/CustomerPassword.h"

#include "cloud/account/SecretStore.h"
#include "cloud/protocol/ScrambledText.h"
#include "platform/AppFolders.h"
#include "platform/FileSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace qs::cloud {

namespace {
constexpr qint64 kMaxFileBytes = 4096;

using Outcome = SecretStore::Outcome;

struct Keeping {
    std::mutex mutex;
    std::shared_ptr<SecretStore> store;
    CustomerPassword::Notice notice;
    bool saidNoStore = false;
    // Per data folder: the password of this run, as read from or handed to the store.
    QHash<QString, QString> remembered;
};

Keeping& keeping()
{
    static Keeping k;
    return k;
}

QString folderOf(const QString& folder)
{
    return QDir(folder.isEmpty() ? AppFolders::privateDataDirectory() : folder).absolutePath();
}

bool writeFile(const QString& path, const QString& password)
{
    FileSave file(path, QStringLiteral("your Tavrosen Cloud password"));
    // Narrow the permissions before anything is written.
    if (!file.open() || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !file.write(scrambleText(password, ScramblePad::Default).toUtf8()) || !file.commit())
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return QString();
    const QString scrambled = QString::fromUtf8(file.readAll()).trimmed();
    return unscrambleTextChecked(scrambled, ScramblePad::Default).value_or(QString());
}

std::shared_ptr<SecretStore> currentStore()
{
    std::lock_guard lock(keeping().mutex);
    return keeping().store;
}

void remember(const QString& folder, const QString& password)
{
    std::lock_guard lock(keeping().mutex);
    if (password.isEmpty())
        keeping().remembered.remove(folder);
    else
        keeping().remembered.insert(folder, password);
}

void say(const QString& message, const QString& informative)
{
    CustomerPassword::Notice notice;
    {
        std::lock_guard lock(keeping().mutex);
        notice = keeping().notice;
    }
    if (notice)
        notice(message, informative);
}

QString tr(const char* text)
{
    return QCoreApplication::translate("CustomerPassword", text);
}

void sayNoStore(const QString& path)
{
    {
        std::lock_guard lock(keeping().mutex);
        if (keeping().saidNoStore)
            return;
        keeping().saidNoStore = true;
    }
    say(tr("Your Tavrosen Cloud password is kept in a file, not in a secret store"),
        tr("No secret store (such as GNOME Keyring or KWallet) answers on this desktop, so the password is "
           "kept scrambled in \"%1\", which only you may read. Once a secret store runs, Quillstead moves "
           "the password into it when it next starts.")
            .arg(QDir::toNativeSeparators(path)));
}

}  // namespace

QString CustomerPassword::filePath(const QString& folder)
{
    const QString dir = folder.isEmpty() ? AppFolders::privateDataDirectory() : folder;
    return QDir(dir).filePath(QStringLiteral("account-password"));
}

void CustomerPassword::useSecretStore(std::shared_ptr<SecretStore> store, Notice notice)
{
    std::lock_guard lock(keeping().mutex);
    keeping().store = std::move(store);
    keeping().notice = std::move(notice);
    keeping().saidNoStore = false;
    keeping().remembered.clear();
}

void CustomerPassword::moveIntoSecretStore(const QString& folder)
{
    const std::shared_ptr<SecretStore> store = currentStore();
    const QString path = filePath(folder);
    if (!store || !QFileInfo::exists(path))
        return;
    const QString password = readFile(path);
    if (password.isEmpty())
        return;  // not a file we wrote: left as it is
    const SecretStore::Answer a = store->write(folderOf(folder), password);
    if (a.outcome == Outcome::Done) {
        remember(folderOf(folder), password);
        QFile::remove(path);
    } else if (a.outcome == Outcome::NoStore) {
        sayNoStore(path);
    } else {
        say(tr("Your Tavrosen Cloud password could not be moved into the secret store"),
            tr("The secret store answered: %1. The password stays where it was, in \"%2\"; Quillstead tries "
               "again when it next starts.")
                .arg(a.why, QDir::toNativeSeparators(path)));
    }
}

bool CustomerPassword::store(const QString& password, const QString& folder)
{
    const QString path = filePath(folder);
    const std::shared_ptr<SecretStore> secrets = currentStore();
    if (!secrets)
        return writeFile(path, password);
    const SecretStore::Answer a = secrets->write(folderOf(folder), password);
    if (a.outcome == Outcome::NoStore) {
        sayNoStore(path);
        if (!writeFile(path, password))
            return false;
        remember(folderOf(folder), password);
        return true;
    }
    remember(folderOf(folder), password);
    if (a.outcome == Outcome::Done) {
        // An earlier password left in the file goes with the move.
        QFile::remove(path);
        return true;
    }
    say(tr("Your Tavrosen Cloud password could not be kept in the secret store"),
        tr("The secret store answered: %1. You stay signed in until Quillstead quits; unlock the store and "
           "sign in again to keep the password.")
            .arg(a.why));
    return true;
}

QString CustomerPassword::load(const QString& folder)
{
    const QString path = filePath(folder);
    const std::shared_ptr<SecretStore> secrets = currentStore();
    if (!secrets)
        return readFile(path);
    const QString key = folderOf(folder);
    {
        std::lock_guard lock(keeping().mutex);
        if (const auto it = keeping().remembered.constFind(key); it != keeping().remembered.constEnd())
            return it.value();
    }
    const SecretStore::Answer a = secrets->read(key);
    switch (a.outcome) {
    case Outcome::Done:
        remember(key, a.secret);
        return a.secret;
    case Outcome::NotFound:
        // Not moved yet: an earlier version's file.
        return readFile(path);
    case Outcome::NoStore: {
        const QString kept = readFile(path);
        if (!kept.isEmpty())
            sayNoStore(path);
        return kept;
    }
    case Outcome::Refused:
        break;
    }
    say(tr("Your Tavrosen Cloud password could not be read from the secret store"),
        tr("The secret store answered: %1. Unlock the store, or sign in again in Settings.").arg(a.why));
    return readFile(path);
}

void CustomerPassword::clear(const QString& folder)
{
    const QString key = folderOf(folder);
    remember(key, QString());
    QFile::remove(filePath(folder));
    const std::shared_ptr<SecretStore> secrets = currentStore();
    if (!secrets)
        return;
    const SecretStore::Answer a = secrets->remove(key);
    if (a.outcome == Outcome::Refused)
        say(tr("Your Tavrosen Cloud password could not be removed from the secret store"),
            tr("The secret store answered: %1. Remove the entry \"%2\" with the desktop's password manager.")
                .arg(a.why, AppFolders::bundleIdentifier()));
}

}  // namespace qs::cloud
