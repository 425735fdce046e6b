// SecretStore: a place outside the profile that keeps a secret under the user's login (the desktop's
// secret store; a test may hand in its own). Each call answers when the store has; one that does not
// answer at all says NoStore, one that answers no says Refused.
//
// Any thread; the implementation says whether its calls may run side by side.
#pragma once

#include <QString>

namespace qs::cloud {

class SecretStore {
public:
    enum class Outcome {
        Done,      // kept, read or removed
        NotFound,  // nothing is kept under the key
        NoStore,   // no store answers on this desktop
        Refused,   // the store answered no: locked, access denied, the user declined
    };
    struct Answer {
        Outcome outcome = Outcome::NoStore;
        QString secret;  // what was read (Done after read)
        QString why;     // the store's own words, when it refused
    };

    virtual ~SecretStore() = default;
    virtual Answer read(const QString& key) = 0;
    virtual Answer write(const QString& key, const QString& secret) = 0;
    // Done also when nothing was kept under the key.
    virtual Answer remove(const QString& key) = 0;
};

}  // namespace qs::cloud
