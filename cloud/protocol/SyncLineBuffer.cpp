#include "cloud/protocol/SyncLineBuffer.h"

#include "cloud/protocol/SyncCommand.h"

#include <algorithm>

namespace qs::cloud {

SyncLineBuffer::SyncLineBuffer(bool dropGreeting, qsizetype maxLineBytes)
    : m_maxLineBytes(maxLineBytes), m_dropGreeting(dropGreeting)
{
}

void SyncLineBuffer::clear()
{
    m_blocks.clear();
    m_offset = 0;
    m_size = 0;
    m_skipping = false;
    restartSearch();
}

void SyncLineBuffer::restartSearch()
{
    m_searchBlock = 0;
    m_searchAt = m_offset;
    m_searched = 0;
}

QByteArray SyncLineBuffer::copyFront(qsizetype bytes) const
{
    bytes = std::clamp<qsizetype>(bytes, 0, m_size);
    QByteArray out;
    out.reserve(bytes);
    qsizetype from = m_offset;
    for (auto block = m_blocks.begin(); out.size() < bytes; ++block, from = 0) {
        const qsizetype take = std::min(block->size() - from, bytes - out.size());
        out.append(block->constData() + from, take);
    }
    return out;
}

void SyncLineBuffer::dropFront(qsizetype bytes)
{
    bytes = std::min(bytes, m_size);
    m_size -= bytes;
    // The bytes searched that stay held are searched still; the place the search stopped moves with
    // the blocks that go.
    m_searched = std::max<qsizetype>(0, m_searched - bytes);
    while (bytes > 0) {
        const qsizetype left = m_blocks.front().size() - m_offset;
        if (bytes < left) {
            m_offset += bytes;
            break;
        }
        bytes -= left;
        m_blocks.pop_front();
        m_offset = 0;
        if (m_searchBlock > 0)
            --m_searchBlock;
    }
    if (m_searched == 0)
        restartSearch();
}

qsizetype SyncLineBuffer::findSeparator()
{
    while (m_searchBlock < m_blocks.size()) {
        const QByteArray& block = m_blocks[m_searchBlock];
        const qsizetype at = block.indexOf(SyncCommand::kRecordSeparator, m_searchAt);
        if (at >= 0)
            return m_searched + (at - m_searchAt);
        m_searched += block.size() - m_searchAt;
        ++m_searchBlock;
        m_searchAt = 0;
    }
    return -1;
}

void SyncLineBuffer::dropGreetingAtFront()
{
    constexpr qsizetype kGreetingBytes = sizeof(kGreeting) - 1;
    if (m_dropGreeting && m_size >= kGreetingBytes && copyFront(kGreetingBytes) == kGreeting)
        dropFront(kGreetingBytes);
}

void SyncLineBuffer::append(const QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        m_blocks.push_back(bytes);
        m_size += bytes.size();
    }
    dropGreetingAtFront();
}

void SyncLineBuffer::skipLongLine()
{
    m_skipping = true;
}

SyncLineBuffer::Result SyncLineBuffer::nextLine(QByteArray& line)
{
    if (m_skipping) {
        const qsizetype end = findSeparator();
        if (end < 0) {
            clear();
            m_skipping = true;
            return Result::NeedMore;
        }
        dropFront(end + 1);
        m_skipping = false;
    }
    const qsizetype rs = findSeparator();
    if (rs < 0)
        return m_size > m_maxLineBytes ? Result::Overflow : Result::NeedMore;
    if (rs > m_maxLineBytes)
        return Result::Overflow;
    line = copyFront(rs + 1);
    dropFront(rs + 1);
    return Result::Line;
}

}  // namespace qs::cloud
