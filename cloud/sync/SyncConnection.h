// SyncConnection: the transport of the sync engine. One QTcpSocket to the sync server on the main
// thread: received bytes are cut into lines (SyncLineBuffer, greeting dropped, bounded line length)
// and handed on as SyncCommand values; lines to send are queued in order and written as the socket
// takes them. A one-shot reply timer (10 s) runs from every line queued until the next line arrives.
//
// The engine owns it and is told about everything through the callbacks it sets: opened, a line,
// a line too long to take (the engine passes it over or ends the connection), the reply timer fired,
// the connection ended (closed by the peer or failed), and a socket error's text.
//
// Lines are handed on a batch at a time (at most kLinesPerSlice, and no more once kSliceMs have gone
// on them): the rest of what arrived waits for the next turn of the event loop, so that a server
// sending a flood of lines never holds the window still.
// The reply timer does not run while received lines wait to be handled. Received bytes stay in the
// socket until the lines ask for them, a piece (at most kReadPieceBytes) at a time, so that a read
// never copies more than a piece however far behind the engine is, and the line buffer holds at
// most one line (up to the line limit) and one piece.
//
// The engine may pause the handing on while its store work runs on its worker (the lines that
// arrive meanwhile wait, and so does the reply timer) and resume it once that work is stored; a
// handler that cannot take its line yet holds it (holdLine), and the line is handed on again first.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

#include "cloud/protocol/SyncCommand.h"
#include "cloud/protocol/SyncLineBuffer.h"

namespace qs::cloud {

class SyncConnection : public QObject {
public:
    static constexpr int kReplyTimeoutMs = 10000;
    // Lines handed on before the event loop runs again, and the time they may take: a slice ends
    // with the first line handed on after kSliceMs (each line is handed on whole).
    static constexpr int kLinesPerSlice = 256;
    static constexpr int kSliceMs = 6;
    // The most taken from the socket at once.
    static constexpr qint64 kReadPieceBytes = 128 * 1024;

    SyncConnection();
    ~SyncConnection() override;

    std::function<void()> onOpened;
    std::function<void(const SyncCommand&)> onCommand;
    // A line longer than the line limit began with `head`: true passes it over (its bytes are
    // dropped up to its end and the lines after it are read), false closes the connection.
    std::function<bool(const QByteArray& head)> onLongLine;
    // The lines that arrived together have been handed on (or the rest dropped because the connection
    // ended): the engine ends the batch it applied them in.
    std::function<void()> onLinesHandled;
    std::function<void()> onTimeout;
    std::function<void(const QString& error)> onError;
    // The connection is gone (after onError when there was one).
    std::function<void()> onClosed;

    // Starts connecting; false when a connection exists already.
    bool open(const QString& host, quint16 port);
    bool isOpen() const { return m_socket != nullptr; }
    // Closes at once, dropping unwritten lines; onClosed follows when there was a connection.
    void close();
    // Closes once every queued line is written.
    void closeWhenWritten();

    // Queues a line (CONNECT scrambled) and restarts the reply timer; false without a connection.
    bool writeCommand(const SyncCommand& command);
    void stopReplyTimer() { m_timer.stop(); }
    // Not while paused: the engine's own work is what the lines wait for then.
    void startReplyTimer()
    {
        if (!m_paused)
            m_timer.start(m_timeoutMs);
    }
    // Stops handing on lines (and the reply timer) until resume.
    void pause();
    // Hands on the lines waiting, at the next turn of the event loop, and runs the reply timer again.
    void resume();
    bool isPaused() const { return m_paused; }
    // Called by the handler of a line: the line is kept and handed on again first after resume (the
    // connection pauses).
    void holdLine();
    // For tests: a shorter reply timer.
    void setReplyTimeoutMs(int ms) { m_timeoutMs = ms; }
    // For tests: the received bytes taken from the socket and not yet handed on.
    qsizetype bufferedBytes() const { return m_buffer.size(); }

private:
    void readLines();
    // Moves the next piece of what arrived into the line buffer; false when nothing waits.
    bool takePiece();
    // Asks for a turn of the event loop that hands on what waits.
    void scheduleMore();
    // Hands on the lines waiting (a slice of them); the rest go at the next turn of the event loop.
    void handleLines();
    void handleDisconnected();
    void maybeFinishClose();

    QPointer<QTcpSocket> m_socket;
    SyncLineBuffer m_buffer;
    // What the socket held when the peer closed, in pieces, not yet in the line buffer.
    std::deque<QByteArray> m_tail;
    QTimer m_timer;
    int m_timeoutMs = kReplyTimeoutMs;
    bool m_closeWhenWritten = false;
    bool m_connected = false;
    // A turn of the event loop is asked for to hand on the lines still waiting.
    bool m_moreScheduled = false;
    // A line taken from the buffer when its slice was over: the first handed on at the next turn.
    std::optional<QByteArray> m_heldLine;
    // The peer has closed: the connection ends once the lines that came before are handed on.
    bool m_peerClosed = false;
    bool m_paused = false;
    // The handler of the line being handed on holds it.
    bool m_holdRequested = false;
};

}  // namespace qs::cloud
