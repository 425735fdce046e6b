// The user-data stores' upward calls as tests see them: the sync's hook and a subscriber of the change
// journal that record each call and each change as a line of text. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "userdata/UserDataHooks.h"
#include "userdata/UserDataJournal.h"

namespace qs::userdata {

// The handler of tests: it keeps one line per call or change, such as "sync BIBLENOTES now=1
// editing=42" or "change book-notes places=7@1:23:1", for as long as it is installed and not emptied.
// Installed, it also stands for the sync's subscription to the journal: each change it records is
// followed by the sync requests it makes (requestSyncsFor), as the sync engine's subscription makes
// them.
class CallRecorder : public SyncRequestHandler {
public:
    static CallRecorder& shared();
    // Installs the shared recorder as the sync's handler and subscribes it to the journal (once; the
    // subscription lives for the process). SyncRequestHandler::install(nullptr) goes back to the
    // default handler; the journal's changes are still recorded.
    static void installShared();
    // One change as a line: "change <kinds joined by +>[ by=another|sync][ verses=<keys>]
    // [ places=<section>@<pub>:<book>:<edition>,...][ categories=<ids>][ rows=any]".
    static std::string lineOf(const UserDataChange& change);

    void requestSync(SyncRecordType type, bool now, std::int64_t editingId) override;

    std::vector<std::string> calls() const;
    // The calls so far, emptying the record.
    std::vector<std::string> takeCalls();
    void clear();

private:
    void add(std::string line);

    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
};

}  // namespace qs::userdata
