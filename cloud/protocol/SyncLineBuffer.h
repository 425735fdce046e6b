// SyncLineBuffer: cuts the received byte stream of a sync connection into lines at the record
// separator (0x1E). A line is handed out with its separator, as SyncCommand reads it: without the
// separator, a line whose last parameter ends in CR or LF (a note of several paragraphs) would read
// as the alternative form and fall apart at every "$". Bytes after the last separator wait for the
// next read. A receiver of server lines drops the greeting "Hi!\r\n" whenever the buffer begins with
// it after a read; the same bytes anywhere else stay.
//
// A line may not grow past the limit given at construction: once the bytes waiting for their
// separator exceed it, nextLine answers Overflow, so a peer that never sends a separator cannot make
// the buffer grow without end. The receiver then either closes the connection or passes the line
// over (skipLongLine): its bytes are dropped as they come, up to and including its separator, and
// the lines after it are read as usual.
//
// Cost: a sync down can deliver megabytes faster than its lines are handled, so the buffer may hold
// much more than one line. Each read is kept as the block it came in (no copy, nothing moved), the
// bytes already searched for a separator are not searched again, and a line handed out copies only
// its own bytes: every call costs what it adds or takes, never what the buffer holds.
//
// Threads: one connection's buffer, used by one thread.
#pragma once

#include <QByteArray>

#include <deque>

namespace qs::cloud {

class SyncLineBuffer {
public:
    static constexpr qsizetype kDefaultMaxLineBytes = 4 * 1024 * 1024;
    static constexpr char kGreeting[] = "Hi!\r\n";

    enum class Result { Line, NeedMore, Overflow };

    explicit SyncLineBuffer(bool dropGreeting = false, qsizetype maxLineBytes = kDefaultMaxLineBytes);

    // Appends received bytes (then drops a greeting at the front when asked to).
    void append(const QByteArray& bytes);
    // Line: `line` holds the bytes up to and including the next separator, which are removed.
    Result nextLine(QByteArray& line);
    // The first bytes held (at most `bytes`): after Overflow, the start of the line, to tell what it was.
    QByteArray head(qsizetype bytes) const { return copyFront(bytes); }
    // After Overflow: drops that line, the bytes held now and the rest still to come.
    void skipLongLine();
    // The bytes held: received and not yet handed out or dropped.
    qsizetype size() const { return m_size; }

    void clear();

private:
    // The held bytes' offset of the next separator, searched from where the last search stopped;
    // -1 when the held bytes have none.
    qsizetype findSeparator();
    QByteArray copyFront(qsizetype bytes) const;
    void dropFront(qsizetype bytes);
    void restartSearch();
    void dropGreetingAtFront();

    // The reads not yet handed out, in order; the first from m_offset on.
    std::deque<QByteArray> m_blocks;
    qsizetype m_offset = 0;
    qsizetype m_size = 0;
    // Where the search for a separator goes on: the held bytes before it have none. A block index
    // and an offset in it, and the held bytes before that place.
    std::size_t m_searchBlock = 0;
    qsizetype m_searchAt = 0;
    qsizetype m_searched = 0;
    qsizetype m_maxLineBytes;
    bool m_dropGreeting;
    bool m_skipping = false;
};

}  // namespace qs::cloud
