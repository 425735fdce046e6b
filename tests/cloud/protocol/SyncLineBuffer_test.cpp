#include "cloud/protocol/SyncLineBuffer.h"

#include "cloud/protocol/SyncCommand.h"

#include <gtest/gtest.h>

#include <random>

using namespace qs::cloud;

TEST(SyncLineBuffer, CutsLinesAcrossReads)
{
    SyncLineBuffer buffer;
    QByteArray line;
    buffer.append("12345678GOT\x1fTI");
    EXPECT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::NeedMore);
    buffer.append("ME\x1e"
                  "abcdefghSYNC\x1f"
                  "COMPLETE\x1e"
                  "partial");
    ASSERT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::Line);
    EXPECT_EQ(line, QByteArray("12345678GOT\x1fTIME\x1e"));
    ASSERT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::Line);
    EXPECT_EQ(line,
        QByteArray("abcdefghSYNC\x1f"
                   "COMPLETE\x1e"));
    EXPECT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::NeedMore);
    buffer.append("\x1e\x1e");
    ASSERT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::Line);
    EXPECT_EQ(line, QByteArray("partial\x1e"));
    ASSERT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::Line);
    EXPECT_EQ(line, QByteArray("\x1e"));
}

TEST(SyncLineBuffer, DropsTheGreetingOnlyAtTheFront)
{
    SyncLineBuffer client(true);
    QByteArray line;
    client.append("Hi!\r\n");
    client.append("Hi!");
    client.append("\r\nxxxxxxxxA\x1fHi!\r\n\x1e");
    ASSERT_EQ(client.nextLine(line), SyncLineBuffer::Result::Line);
    EXPECT_EQ(line, QByteArray("xxxxxxxxA\x1fHi!\r\n\x1e"));
    SyncLineBuffer server(false);
    server.append("Hi!\r\nX\x1e");
    ASSERT_EQ(server.nextLine(line), SyncLineBuffer::Result::Line);
    EXPECT_EQ(line, QByteArray("Hi!\r\nX\x1e"));
}

TEST(SyncLineBuffer, RefusesLinesPastTheLimit)
{
    SyncLineBuffer buffer(false, 16);
    QByteArray line;
    buffer.append(QByteArray(16, 'a'));
    EXPECT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::NeedMore);
    buffer.append("b");
    EXPECT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::Overflow);
    SyncLineBuffer second(false, 4);
    second.append("ab\x1e"
                  "abcdefg\x1e");
    ASSERT_EQ(second.nextLine(line), SyncLineBuffer::Result::Line);
    EXPECT_EQ(second.nextLine(line), SyncLineBuffer::Result::Overflow);

    // A receiver may pass the long line over: its bytes go as they come, up to its separator, and the
    // line after it reads whole.
    buffer.skipLongLine();
    EXPECT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::NeedMore);
    buffer.append(QByteArray(40, 'c'));
    EXPECT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::NeedMore);
    buffer.append("c\x1enext\x1eto");
    ASSERT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::Line);
    EXPECT_EQ(line, QByteArray("next\x1e"));
    EXPECT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::NeedMore);
    second.skipLongLine();
    EXPECT_EQ(second.nextLine(line), SyncLineBuffer::Result::NeedMore);
    second.append("x\x1e");
    ASSERT_EQ(second.nextLine(line), SyncLineBuffer::Result::Line);
    EXPECT_EQ(line, QByteArray("x\x1e"));
}

// A line's last parameter may end in line breaks (a note of several paragraphs): the line as the
// buffer hands it out still reads in the standard form, its breaks and any "$" kept.
TEST(SyncLineBuffer, ALineEndingInALineBreakReadsWhole)
{
    const QString note = QStringLiteral("<p>a $5 gift</p>\r\n<p>two</p>\n");
    const QByteArray sent = SyncCommand(QStringLiteral("ADD"), QStringLiteral("BIBLENOTES"),
        {QStringLiteral("7"), QStringLiteral("2026-01-01 00:00:00.000"), QStringLiteral("40"), QStringLiteral("5"),
            QStringLiteral("3"), note})
                                .clientLine();
    for (bool server : {false, true}) {
        SyncLineBuffer buffer(!server);
        buffer.append(server ? sent : QByteArray("00000001") + sent);
        QByteArray line;
        ASSERT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::Line);
        const SyncCommand got = SyncCommand::fromReceivedBytes(line, !server);
        EXPECT_FALSE(got.altSep());
        EXPECT_EQ(got.verb(), QStringLiteral("ADD"));
        EXPECT_EQ(got.noun(), QStringLiteral("BIBLENOTES"));
        EXPECT_EQ(got.parameterCount(), 6);
        EXPECT_EQ(got.paramAtIndex(5), note);
    }
}

namespace {

// The plain answer: one array, searched from its start for every line and cut at its front.
class PlainLineBuffer {
public:
    PlainLineBuffer(bool dropGreeting, qsizetype maxLineBytes) : m_max(maxLineBytes), m_dropGreeting(dropGreeting) { }
    void append(const QByteArray& bytes)
    {
        m_bytes.append(bytes);
        if (m_dropGreeting && m_bytes.startsWith(SyncLineBuffer::kGreeting))
            m_bytes.remove(0, 5);
    }
    SyncLineBuffer::Result nextLine(QByteArray& line)
    {
        if (m_skipping) {
            const qsizetype end = m_bytes.indexOf('\x1e');
            if (end < 0) {
                m_bytes.clear();
                return SyncLineBuffer::Result::NeedMore;
            }
            m_bytes.remove(0, end + 1);
            m_skipping = false;
        }
        const qsizetype rs = m_bytes.indexOf('\x1e');
        if (rs < 0)
            return m_bytes.size() > m_max ? SyncLineBuffer::Result::Overflow : SyncLineBuffer::Result::NeedMore;
        if (rs > m_max)
            return SyncLineBuffer::Result::Overflow;
        line = m_bytes.left(rs + 1);
        m_bytes.remove(0, rs + 1);
        return SyncLineBuffer::Result::Line;
    }
    QByteArray head(qsizetype bytes) const { return m_bytes.left(bytes); }
    void skipLongLine() { m_skipping = true; }
    void clear()
    {
        m_bytes.clear();
        m_skipping = false;
    }
    qsizetype size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    qsizetype m_max;
    bool m_dropGreeting;
    bool m_skipping = false;
};

}  // namespace

// Reads of every size, split anywhere (a separator or a greeting cut between two reads), lines over
// the limit passed over or the buffer cleared: the buffer answers as the plain one does, byte for byte.
TEST(SyncLineBuffer, AnswersAsAPlainBufferOverGeneratedReads)
{
    std::mt19937 random(20261212);
    const auto below = [&random](unsigned n) { return static_cast<int>(random() % n); };
    const char alphabet[] = {'a', 'b', 'H', 'i', '!', '\r', '\n', '\x1e'};
    for (int round = 0; round < 4000; ++round) {
        const qsizetype limit = 1 + below(24);
        const bool greeting = below(2) == 0;
        SyncLineBuffer buffer(greeting, limit);
        PlainLineBuffer plain(greeting, limit);
        for (int step = 0; step < 30; ++step) {
            const int what = below(10);
            if (what < 5) {
                QByteArray bytes;
                for (int n = below(5) == 0 ? below(60) : below(12); n > 0; --n) {
                    if (below(6) == 0)
                        bytes += QByteArray(SyncLineBuffer::kGreeting).left(1 + below(5));
                    else
                        bytes += alphabet[below(sizeof(alphabet))];
                }
                buffer.append(bytes);
                plain.append(bytes);
            } else if (what < 9) {
                for (;;) {
                    QByteArray line;
                    QByteArray expected;
                    const SyncLineBuffer::Result r = buffer.nextLine(line);
                    ASSERT_EQ(r, plain.nextLine(expected)) << "round " << round << " step " << step;
                    ASSERT_EQ(buffer.size(), plain.size());
                    if (r == SyncLineBuffer::Result::Line) {
                        ASSERT_EQ(line, expected);
                        continue;
                    }
                    if (r == SyncLineBuffer::Result::Overflow) {
                        ASSERT_EQ(buffer.head(limit + 2), plain.head(limit + 2));
                        if (below(4) == 0) {
                            buffer.clear();
                            plain.clear();
                        } else {
                            buffer.skipLongLine();
                            plain.skipLongLine();
                        }
                    }
                    break;
                }
            } else {
                const qsizetype n = below(40);
                ASSERT_EQ(buffer.head(n), plain.head(n));
            }
        }
    }
}

// A line passed over holds nothing while its bytes keep coming, however many there are, and a line
// within the limit that arrives a byte at a time comes out whole.
TEST(SyncLineBuffer, HoldsNoMoreThanALineAndWhatFollowsIt)
{
    SyncLineBuffer buffer(false, 64);
    QByteArray line;
    buffer.append(QByteArray(65, 'x'));
    ASSERT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::Overflow);
    buffer.skipLongLine();
    for (int i = 0; i < 2000; ++i) {
        buffer.append(QByteArray(4096, 'y'));
        ASSERT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::NeedMore);
        ASSERT_EQ(buffer.size(), 0);
    }
    buffer.append("y\x1e");
    QByteArray sent;
    for (int i = 0; i < 63; ++i)
        sent += char('0' + i % 10);
    sent += '\x1e';
    for (char c : sent) {
        ASSERT_NE(buffer.nextLine(line), SyncLineBuffer::Result::Line);
        buffer.append(QByteArray(1, c));
    }
    ASSERT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::Line);
    EXPECT_EQ(line, sent);
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_EQ(buffer.nextLine(line), SyncLineBuffer::Result::NeedMore);
}
