// UserDataRetry: what could not be read from the user-data database while another program held it is
// read again once the database answers. While something is owed (a statement failed for want of the
// lock since the pages last read, cSQLiteDbBase::lockFailures, or a document of the notes and
// highlights is still closed: it could not be opened at the start) it looks every second: it opens
// what is closed and tries one small read (a request to the store thread), and once that goes through
// it appends a change of the highlights and the notes to the change journal (UserDataJournal.h), so
// every page and the study pane show them as the database holds them, and tells its owner (`answered`).
// With nothing owed its timer stands still (the window thread sleeps at rest); a statement failing
// for want of the lock starts it again. A look costs at most the window thread's short wait for a
// request.
//
// Owned by the application controller; main thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>

class UserDataRetry : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;

    // `openDocuments` opens the notes and highlight documents that are closed and answers whether both
    // are open (cBookUserData::install). `answered` runs after each look that found the database
    // answering again (empty: nothing).
    UserDataRetry(std::function<bool()> openDocuments, std::function<void()> answered = {}, QObject* parent = nullptr);
    ~UserDataRetry() override;

    // One look (the timer's): answers whether the pages were told to read again.
    bool look();
    // Whether a read is owed (tests).
    bool owed() const;
    // Whether the looks are due every second (tests).
    bool looking() const { return m_timer.isActive(); }

private:
    // Starts the looks when something is owed (after a failure reported from any thread).
    void wake();

    std::function<bool()> m_openDocuments;
    std::function<void()> m_answered;
    QTimer m_timer;
    std::uint64_t m_seenFailures = 0;
    bool m_documentsOpen = true;
    // A wake is queued and has not run yet (failures in a row queue one).
    std::atomic<bool> m_wakeQueued {false};
};
