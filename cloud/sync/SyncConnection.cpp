#include "cloud/sync/SyncConnection.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <utility>

#include "cloud/sync/SyncMessages.h"

namespace qs::cloud {

SyncConnection::SyncConnection() : m_buffer(true)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        if (onTimeout)
            onTimeout();
    });
}

SyncConnection::~SyncConnection()
{
    onClosed = nullptr;
    onError = nullptr;
    close();
}

bool SyncConnection::open(const QString& host, quint16 port)
{
    if (m_socket)
        return false;
    m_buffer.clear();
    m_tail.clear();
    m_heldLine.reset();
    m_closeWhenWritten = false;
    m_connected = false;
    m_peerClosed = false;
    m_paused = false;
    m_holdRequested = false;
    m_socket = new QTcpSocket(this);
    QTcpSocket* socket = m_socket;
    QObject::connect(socket, &QTcpSocket::connected, this, [this] {
        m_connected = true;
        if (onOpened)
            onOpened();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { readLines(); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64) { maybeFinishClose(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (socket != m_socket)
            return;
        // The peer closing is an end of stream, not an error worth a message.
        if (error != QAbstractSocket::RemoteHostClosedError && onError)
            onError(connectionFailureMessage(error, socket->errorString(), m_connected));
        handleDisconnected();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            handleDisconnected();
    });
    socket->connectToHost(host, port);
    return true;
}

void SyncConnection::close()
{
    m_timer.stop();
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    m_buffer.clear();
    m_tail.clear();
    m_heldLine.reset();
    m_paused = false;
    m_holdRequested = false;
    if (onClosed)
        onClosed();
}

void SyncConnection::pause()
{
    m_paused = true;
    m_timer.stop();
}

void SyncConnection::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    if (!m_socket)
        return;
    startReplyTimer();
    scheduleMore();
}

void SyncConnection::scheduleMore()
{
    if (m_moreScheduled)
        return;
    m_moreScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_moreScheduled = false;
        handleLines();
    });
}

void SyncConnection::holdLine()
{
    m_holdRequested = true;
    pause();
}

void SyncConnection::closeWhenWritten()
{
    m_closeWhenWritten = true;
    maybeFinishClose();
}

void SyncConnection::maybeFinishClose()
{
    if (m_closeWhenWritten && m_socket && m_socket->bytesToWrite() == 0) {
        m_socket->flush();
        close();
    }
}

bool SyncConnection::writeCommand(const SyncCommand& command)
{
    if (!m_socket)
        return false;
    m_socket->write(command.clientLine());
    startReplyTimer();
    return true;
}

void SyncConnection::readLines()
{
    // The bytes stay in the socket until a line is asked for (takePiece).
    if (m_socket && !m_moreScheduled && !m_paused)
        handleLines();
}

bool SyncConnection::takePiece()
{
    if (!m_tail.empty()) {
        m_buffer.append(m_tail.front());
        m_tail.pop_front();
        return true;
    }
    if (!m_socket || m_socket->bytesAvailable() <= 0)
        return false;
    const QByteArray piece = m_socket->read(kReadPieceBytes);
    if (piece.isEmpty())
        return false;
    m_buffer.append(piece);
    return true;
}

void SyncConnection::handleLines()
{
    if (!m_socket || m_paused)
        return;
    QPointer<QTcpSocket> socket = m_socket;
    const auto handled = qScopeGuard([this] {
        if (onLinesHandled)
            onLinesHandled();
    });
    // Enough of a long line to read its verb, noun and record ids.
    constexpr qsizetype kLongLineHead = 256;
    QElapsedTimer slice;
    slice.start();
    int piecesTaken = 0;
    for (int handedOn = 0;; ++handedOn) {
        if (m_paused) {
            m_timer.stop();
            return;
        }
        QByteArray line;
        SyncLineBuffer::Result r = SyncLineBuffer::Result::Line;
        if (m_heldLine) {
            line = std::exchange(*m_heldLine, QByteArray());
            m_heldLine.reset();
        } else {
            r = m_buffer.nextLine(line);
            // A line waits in the socket: a piece at a time, while the slice lasts (a long line, or
            // one passed over, takes many pieces; the rest of it waits for the next turn).
            while (r == SyncLineBuffer::Result::NeedMore &&
                !((handedOn > 0 || piecesTaken > 0) && slice.elapsed() >= kSliceMs) && takePiece()) {
                ++piecesTaken;
                r = m_buffer.nextLine(line);
            }
        }
        if (r == SyncLineBuffer::Result::NeedMore) {
            if (!m_tail.empty() || (m_socket->bytesAvailable() > 0)) {
                // Bytes wait that the slice had no time for: they are looked at next turn, whether
                // or not more arrive (no reply is late meanwhile).
                m_timer.stop();
                scheduleMore();
                return;
            }
            if (m_peerClosed)
                close();
            return;
        }
        if (r == SyncLineBuffer::Result::Line &&
            (handedOn == kLinesPerSlice || (handedOn > 0 && slice.elapsed() >= kSliceMs))) {
            // The rest waits for the next turn of the event loop; no reply is late meanwhile. Only a
            // line that is there waits so: with none, the reply timer runs on.
            m_heldLine = std::move(line);
            m_timer.stop();
            scheduleMore();
            return;
        }
        m_timer.stop();
        if (r == SyncLineBuffer::Result::Overflow) {
            const bool passOver = onLongLine && onLongLine(m_buffer.head(kLongLineHead));
            if (socket != m_socket || !m_socket)
                return;
            if (!passOver) {
                close();
                return;
            }
            m_buffer.skipLongLine();
            continue;
        }
        if (onCommand)
            onCommand(SyncCommand::fromReceivedBytes(line));
        // The handler may have closed or replaced the connection.
        if (socket != m_socket || !m_socket)
            return;
        if (std::exchange(m_holdRequested, false))
            m_heldLine = std::move(line);
    }
}

void SyncConnection::handleDisconnected()
{
    if (!m_socket)
        return;
    // Lines that arrived with the close are still handled, then the connection ends. The socket may
    // not keep them: they wait here, in pieces, for the lines to ask for them.
    while (m_socket->bytesAvailable() > 0) {
        QByteArray piece = m_socket->read(kReadPieceBytes);
        if (piece.isEmpty())
            break;
        m_tail.push_back(std::move(piece));
    }
    m_peerClosed = true;
    if (!m_moreScheduled && !m_paused)
        handleLines();
}

}  // namespace qs::cloud
