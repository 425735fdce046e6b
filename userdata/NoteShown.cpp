#include "userdata/NoteShown.h"

#include <utility>

NoteShown::NoteShown(int autosaveMs, int readAgainMs, std::function<void()> autosave, std::function<void()> readAgain)
{
    m_autosave.setSingleShot(true);
    m_autosave.setInterval(autosaveMs);
    QObject::connect(&m_autosave, &QTimer::timeout, &m_autosave, std::move(autosave));
    m_readAgain.setSingleShot(true);
    m_readAgain.setInterval(readAgainMs);
    QObject::connect(&m_readAgain, &QTimer::timeout, &m_readAgain, std::move(readAgain));
}

QString NoteShown::baseOfNewPage(const QString& held, const QString& shownStored) const
{
    if (held != m_base && held == shownStored)
        return held;
    return m_base;
}

bool NoteShown::read(bool found, const QString& text, qint64 serverID, bool unreadable, bool damaged)
{
    m_text = found ? text : QString();
    m_serverID = found ? serverID : 0;
    m_base = m_text;
    m_unreadable = unreadable;
    m_damaged = unreadable && damaged;
    if (m_unreadable && !m_damaged)
        m_readAgain.start();
    return !m_unreadable;
}

bool NoteShown::opensEditor(bool edit, bool editIfEmpty)
{
    m_editWhenRead = m_unreadable && edit;
    m_editIfEmptyWhenRead = m_unreadable && editIfEmpty;
    return !m_unreadable && (edit || (editIfEmpty && m_text.isEmpty()));
}

bool NoteShown::editorOwedOnRead()
{
    const bool edit = m_editWhenRead || (m_editIfEmptyWhenRead && m_text.isEmpty());
    m_editWhenRead = m_editIfEmptyWhenRead = false;
    return edit;
}

void NoteShown::changeUnread()
{
    m_changeUnread = !m_unreadable;
    if (!m_damaged)
        m_readAgain.start();
}

bool NoteShown::takeChangeUnread()
{
    return std::exchange(m_changeUnread, false);
}

void NoteShown::scheduleAutosave()
{
    if (!m_autosave.isActive())
        m_autosave.start();
}

void NoteShown::autosaveLater()
{
    m_autosave.start();
}

void NoteShown::clear()
{
    m_text.clear();
    m_base.clear();
    m_serverID = 0;
    m_unreadable = m_damaged = false;
    m_editWhenRead = m_editIfEmptyWhenRead = m_changeUnread = false;
    m_readAgain.stop();
    m_owedJournalRemoval.clear();
    m_autosave.stop();
}
