// The connection reads the socket a piece at a time, as the lines are asked for: over generated
// streams that arrive in pieces cut at random places, with the engine pausing and holding lines at
// random, every line comes out once, whole and in order, exactly as the stream cut at its record
// separators gives them (a line past the line limit passed over), and the line buffer never holds
// more than one line at its limit and one piece.
#include "cloud/protocol/SyncCommand.h"
#include "cloud/protocol/SyncLineBuffer.h"
#include "cloud/sync/SyncConnection.h"
#include "tools/standin-services/StandinTestServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <random>

using qs::cloud::SyncCommand;
using qs::cloud::SyncConnection;
using qs::cloud::SyncLineBuffer;

namespace {

constexpr char kRS = '\x1E';
constexpr char kUS = '\x1F';

// What the engine is handed for one line: its fields, or the head of a line too long.
QString handedOn(const SyncCommand& c)
{
    return c.verb() + QLatin1Char('|') + c.noun() + QLatin1Char('|') + c.parameters().join(QLatin1Char('|'));
}

struct Stream {
    QByteArray bytes;
    QStringList expected;  // the plain answer: the stream cut at its separators
};

// A greeting, then lines of every size: most short, some of many pieces, now and then one past the
// line limit (passed over). Payloads hold line breaks, "$" and unit separators.
Stream generate(std::mt19937& rng, bool withLongLine)
{
    Stream s;
    s.bytes = "Hi!\r\n";
    const int lines = std::uniform_int_distribution<int>(1, 600)(rng);
    const int longAt = withLongLine ? std::uniform_int_distribution<int>(0, lines - 1)(rng) : -1;
    static const char alphabet[] = "abcXYZ019 $\r\n\x1F";
    for (int i = 0; i < lines; ++i) {
        qsizetype size = std::uniform_int_distribution<int>(0, 120)(rng);
        const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
        if (kind < 3)
            size = std::uniform_int_distribution<int>(100'000, 700'000)(rng);
        if (i == longAt)
            size = SyncLineBuffer::kDefaultMaxLineBytes + std::uniform_int_distribution<int>(1, 300'000)(rng);
        QByteArray payload(size, 'p');
        for (qsizetype k = 0; k < std::min<qsizetype>(size, 64); ++k)
            payload[k] = alphabet[std::uniform_int_distribution<int>(0, sizeof(alphabet) - 2)(rng)];
        const QByteArray line = "00000000SYNC" + QByteArray(1, kUS) + "COMPLETE" + QByteArray(1, kUS) +
            QByteArray::number(i) + QByteArray(1, kUS) + payload + QByteArray(1, kRS);
        s.bytes += line;
        if (line.size() - 1 > SyncLineBuffer::kDefaultMaxLineBytes)
            s.expected.append(QStringLiteral("long:") + QString::fromUtf8(line.left(256)));
        else
            s.expected.append(handedOn(SyncCommand::fromReceivedBytes(line)));
    }
    return s;
}

}  // namespace

TEST(SyncConnectionReads, LinesReadInPiecesMatchTheStreamCutAtItsSeparators)
{
    standin_test::ensureApplication();
    std::mt19937 rng(20261213);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Stream stream = generate(rng, round % 4 == 1);
        const bool peerCloses = round % 2 == 0;

        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QTcpSocket* peer = nullptr;
        QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });

        SyncConnection connection;
        QStringList received;
        bool closed = false;
        qsizetype mostBuffered = 0;
        int held = 0;
        std::mt19937 engineRng(round);
        const auto pauseAWhile = [&] {
            QTimer::singleShot(std::uniform_int_distribution<int>(0, 15)(engineRng), &connection,
                [&connection] { connection.resume(); });
        };
        connection.onCommand = [&](const SyncCommand& c) {
            mostBuffered = std::max(mostBuffered, connection.bufferedBytes());
            const int roll = std::uniform_int_distribution<int>(0, 99)(engineRng);
            if (roll < 3) {
                // The engine cannot take the line yet: it comes again first.
                ++held;
                connection.holdLine();
                pauseAWhile();
                return;
            }
            received.append(handedOn(c));
            if (roll < 6) {
                connection.pause();
                pauseAWhile();
            }
        };
        connection.onLongLine = [&](const QByteArray& head) {
            mostBuffered = std::max(mostBuffered, connection.bufferedBytes());
            received.append(QStringLiteral("long:") + QString::fromUtf8(head));
            return true;
        };
        connection.onClosed = [&] { closed = true; };
        connection.setReplyTimeoutMs(60000);
        ASSERT_TRUE(connection.open(QStringLiteral("127.0.0.1"), server.serverPort()));

        QElapsedTimer clock;
        clock.start();
        while (!peer && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_NE(peer, nullptr);
        // The stream goes out in pieces cut at random places, the event loops of both ends turning
        // between them (several pieces may arrive as one read).
        for (qsizetype at = 0; at < stream.bytes.size();) {
            const qsizetype n = std::min<qsizetype>(stream.bytes.size() - at,
                std::uniform_int_distribution<int>(
                    1, std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 40 : 400'000)(rng));
            peer->write(stream.bytes.mid(at, n));
            at += n;
            if (std::uniform_int_distribution<int>(0, 2)(rng) == 0)
                QCoreApplication::processEvents();
        }
        if (peerCloses)
            peer->disconnectFromHost();
        while (clock.elapsed() < 60000 && received.size() < stream.expected.size() && !(peerCloses && closed))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (peerCloses) {
            while (clock.elapsed() < 60000 && !closed)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            EXPECT_TRUE(closed) << "the connection did not end after the peer's close";
        }
        ASSERT_EQ(received.size(), stream.expected.size()) << "lines lost or added";
        for (qsizetype i = 0; i < received.size(); ++i)
            ASSERT_EQ(received[i].toStdString(), stream.expected[i].toStdString()) << "line " << i;
        EXPECT_LE(mostBuffered, SyncLineBuffer::kDefaultMaxLineBytes + SyncConnection::kReadPieceBytes);
        EXPECT_GT(held + int(received.size()), 0);
        connection.onClosed = nullptr;
        connection.close();
        delete peer;
    }
}
