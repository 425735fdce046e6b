// UserDataWatch: what another program commits to the user-data database (a second device's tool, a
// script, sqlite3 beside the reader) is shown as the reader's own changes are: it appends another
// program's change of every kind to the user-data change journal (userdata/UserDataJournal.h), so
// that every open page renders again the blocks whose marks changed (in place: the page keeps its
// place), every sub-pane lists what is stored and the kept results of the limits on user data go.
//
// It looks at the database's change mark (one small read: SQLite's data version, which moves only
// with another connection's commits, never with the reader's own) when the file or its journal
// changes (a file system watch, so the window thread sleeps while nothing writes), shortly after the
// change settles, and each time the reader becomes the active application (its owner calls lookSoon;
// the watch may be missing, as on some network folders). The look is a job of the user-data store thread and waits there for
// another program's lock (a moment), so the window thread never waits for it; what it finds is posted
// on the window thread. A look is owed from each ask (a change on disk, the activation, a
// caller) until a look begun after that ask has read the mark: an ask while a look runs is answered
// by another look once it ends, since the first may have read the mark before the change. A look
// that cannot read the mark (the reader's own transaction runs, another program holds the file) is
// tried again, soon a few times after each ask and then more slowly, for as long as it stays owed.
//
// Owned by the application controller; main thread only.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class UserDataWatch : public QObject {
    Q_OBJECT
public:
    // After a change on disk, the look waits this long for the writer's next steps (a commit writes the
    // file, then removes its journal).
    static constexpr int kSettleMs = 150;
    // A look that could not read the mark is tried again after this long, kRetries times after an
    // ask, then every kSlowRetryMs until one reads it.
    static constexpr int kRetryMs = 400;
    static constexpr int kRetries = 10;
    static constexpr int kSlowRetryMs = 2000;

    // `databasePath` is the user-data database file (its folder is watched too, for the file replaced
    // and for its journals).
    explicit UserDataWatch(const QString& databasePath, QObject* parent = nullptr);
    // Waits for a look posted (a few milliseconds at most: it waits for another program's lock only as
    // briefly as the window thread).
    ~UserDataWatch() override;

    // Looks now, on the store thread (also what the file watch and the activation call).
    void lookSoon(int delayMs = 0);
    // How many looks have come back, and how many times another program's changes were posted (tests).
    int looksAnswered() const { return m_answered; }
    int changesPosted() const { return m_posted; }

private:
    struct Seen {
        std::uint64_t opening = 0;
        std::int64_t dataVersion = 0;
    };
    void watchFiles();
    // An ask: a look is owed.
    void look();
    void startLook();
    void answered(bool read, Seen now, std::uint64_t asked);
    // Tells the change journal; `anotherFile`: the file at the path is another one now.
    void postChanged(bool anotherFile);

    QString m_path;
    QFileSystemWatcher m_files;
    QTimer m_soon;
    QTimer m_retry;
    // The looks posted to the store thread that have not ended.
    struct InFlight {
        std::mutex lock;
        std::condition_variable ended;
        int looks = 0;
    };
    std::shared_ptr<InFlight> m_inFlight;
    std::unique_ptr<QObject> m_answers;  // where the worker's answers are delivered
    bool m_looking = false;              // a look runs on the worker
    std::uint64_t m_asked = 0;           // asks so far
    std::uint64_t m_lookedFor = 0;       // the asks answered by a look that read the mark
    int m_failedLooks = 0;               // in a row since the last ask
    bool m_based = false;                // m_seen holds the first mark read
    Seen m_seen;
    int m_answered = 0;
    int m_posted = 0;
};
