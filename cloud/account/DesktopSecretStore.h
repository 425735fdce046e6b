// DesktopSecretStore: the desktop's own secret store (the Secret Service of GNOME Keyring or KeePassXC,
// or KWallet) through QtKeychain, under the program's identifier. A desktop whose session bus offers
// none of them gives NoStore at once, without asking. A store that shows an unlock prompt is waited
// for up to `answerMs`; one that has not answered by then, or is still locked, is taken to refuse.
//
// Any thread: each call waits for its answer in an event loop of its own, so the calling thread's
// other events (timers, queued calls) run meanwhile.
#pragma once

#include "cloud/account/SecretStore.h"

namespace qs::cloud {

class DesktopSecretStore final : public SecretStore {
public:
    static constexpr int kDefaultAnswerMs = 120000;

    explicit DesktopSecretStore(int answerMs = kDefaultAnswerMs);

    Answer read(const QString& key) override;
    Answer write(const QString& key, const QString& secret) override;
    Answer remove(const QString& key) override;

    // A secret store is on the session bus, or would start when asked.
    static bool storeOnTheBus();

private:
    int m_answerMs;
};

}  // namespace qs::cloud
