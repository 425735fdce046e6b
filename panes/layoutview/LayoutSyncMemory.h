// The location-sync memory of the go-tos (the last Bible key and word-sync value of each layout),
// kept as they come and stored in the user defaults a moment later, after the page has painted: one
// write of the settings file for a burst of go-tos. That write runs on the shared file-write queue's
// worker (FileWriteQueue), in turn with the other files the program saves, so that a go-to never
// waits for the disk; the settings file is written by the defaults' own rules (a failed write keeps
// the file there). `write` stores and writes what is kept at once, on the calling thread, after a
// write on the worker that has begun (a save, the exit, a book opened that starts at the place
// synced); so does the memory when it goes. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class UserDefaults;

class LayoutSyncMemory : public QObject {
    Q_OBJECT
public:
    // How long a value waits before it is written.
    static constexpr int kDelayMs = 500;

    explicit LayoutSyncMemory(UserDefaults& defaults, QObject* parent = nullptr);
    ~LayoutSyncMemory() override;

    // Keeps the value for the defaults key; the write follows by itself. An integer is written as one.
    void remember(const QString& key, const QVariant& value);
    // Stores and writes every value kept since the last write, now.
    void write();

private:
    // Hands what is kept to the worker, which stores and writes it.
    void writeBehind();

    // The values handed to the worker and not yet taken by it; the worker holds the lock while it
    // stores and writes them, so that `write` finds them stored or takes them itself.
    struct Handover;
    UserDefaults& m_defaults;
    QVariantMap m_pending;  // defaults key -> value, not yet handed over
    std::shared_ptr<Handover> m_handover;
};
