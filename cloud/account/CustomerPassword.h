// Where the customer's password is kept: never in the plain settings file. Once the program has
// handed in the desktop's secret store (useSecretStore, at start), it is kept there, under the
// profile's data folder; where no store answers, and before one is handed in, it is kept in a file of
// its own in the user's private data folder that only the user may read or write (mode 0600), holding
// the password scrambled with the default pad. The file is replaced atomically.
//
// With a store: what the store refuses (locked, the user declined) is held for the rest of the run
// and said; that no store answers is said once a run. A password read or kept is remembered for the
// run, so that later readers on other threads do not ask the store again.
//
// Any thread; calls on the same folder are not serialised against each other.
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qs::cloud {

class SecretStore;

class CustomerPassword {
public:
    // What the user is told: a one-sentence message and the longer text below it.
    using Notice = std::function<void(const QString& message, const QString& informative)>;

    // The file, in `folder` (by default the application's private data folder).
    static QString filePath(const QString& folder = QString());
    // From now on the password is kept in `store` (null: in the file only) and `notice` says what
    // the user should know. Forgets what the run remembered and whether the missing store was said.
    static void useSecretStore(std::shared_ptr<SecretStore> store, Notice notice);
    // At start: a password an earlier version (or a run without a store) left in the file moves into
    // the store and the file goes; when the store cannot take it, the file stays.
    static void moveIntoSecretStore(const QString& folder = QString());

    // False only when the password could be kept nowhere, not even for the run.
    static bool store(const QString& password, const QString& folder = QString());
    // The empty text when nothing is kept or the file is not one we wrote.
    static QString load(const QString& folder = QString());
    // From wherever it is kept.
    static void clear(const QString& folder = QString());
};

}  // namespace qs::cloud
