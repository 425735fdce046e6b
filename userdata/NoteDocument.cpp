#include "userdata/NoteDocument.h"

#include "userdata/NoteMerge.h"
#include "userdata/NoteText.h"

#include <utility>

NoteDocument::NoteDocument(const Stored& stored, std::uint64_t opening)
{
    setBase(stored, opening);
    m_text = m_base;
}

void NoteDocument::setBase(const Stored& stored, std::uint64_t opening)
{
    m_basedOnNote = stored.state == Stored::State::Found;
    m_base = m_basedOnNote ? stored.text : std::u16string();
    m_baseOpening = opening;
    m_origin = m_base;
}

NoteDocument::ViewID NoteDocument::attach()
{
    return attach(m_text);
}

NoteDocument::ViewID NoteDocument::attach(const std::u16string& holds)
{
    const ViewID view = ++m_nextView;
    m_views[view] = holds;
    return view;
}

void NoteDocument::shows(ViewID view, const std::u16string& text)
{
    m_views[view] = text;
}

std::u16string NoteDocument::held(ViewID view) const
{
    const auto it = m_views.find(view);
    return it != m_views.end() ? it->second : m_base;
}

void NoteDocument::detach(ViewID view)
{
    m_views.erase(view);
}

void NoteDocument::edit(ViewID view, const std::u16string& content)
{
    const auto it = m_views.find(view);
    // A view the document does not know changed what the document is based on.
    const std::u16string& held = it != m_views.end() ? it->second : m_base;
    if (content == held)
        return;
    m_text = NoteMerge::merge(held, content, m_text);
    m_unsaved = true;
    if (it != m_views.end())
        it->second = content;
}

const std::u16string& NoteDocument::takeText(ViewID view)
{
    m_views[view] = m_text;
    return m_text;
}

bool NoteDocument::viewIsCurrent(ViewID view) const
{
    const auto it = m_views.find(view);
    return it != m_views.end() && it->second == m_text;
}

bool NoteDocument::rebase(const Stored& now, std::uint64_t opening)
{
    if (opening == 0 || opening == m_baseOpening)
        return false;
    if (m_baseOpening == 0) {
        // The file was not known when the base was read: it is this one.
        m_baseOpening = opening;
        return false;
    }
    // Another file. With nothing unsaved the document holds what it holds. Unsaved changes are made
    // in the note as this file holds it; over a file that holds no note they are the whole text, a
    // new note of that file, and still changes of the text they were made from (a file put back
    // later takes them as such, never as words added to an empty note).
    if (!m_unsaved)
        m_text = now.state == Stored::State::Found ? now.text : std::u16string();
    else if (now.state == Stored::State::Found)
        m_text = NoteMerge::merge(m_origin, m_text, now.text);
    const std::u16string origin = m_origin;
    setBase(now, opening);
    if (m_unsaved && now.state != Stored::State::Found)
        m_origin = origin;
    m_offered = false;
    m_unsaved = m_unsaved && m_text != m_base;
    return true;
}

NoteDocument::Outcome NoteDocument::look(Store& store)
{
    const std::uint64_t opening = store.fileOpening();
    const Stored now = store.read();
    if (now.state == Stored::State::Unreadable)
        return Outcome::Unreadable;
    if (rebase(now, opening))
        return Outcome::Changed;
    const bool found = now.state == Stored::State::Found;
    if (found == m_basedOnNote && (!found || now.text == m_base))
        return m_offered ? Outcome::OfferDeleted : Outcome::Unchanged;
    if (!found) {
        // Deleted elsewhere: words never stored are offered, never written back unasked.
        if (m_unsaved && m_text != m_base) {
            m_offered = true;
            return Outcome::OfferDeleted;
        }
        setBase(now, opening);
        m_text.clear();
        m_unsaved = false;
        return Outcome::Deleted;
    }
    if (m_offered) {
        // Stored again elsewhere while words are offered: they stay offered, over the note as it is now.
        setBase(now, opening);
        return Outcome::OfferDeleted;
    }
    // A newer text: the unsaved changes are made in it, once; the document is based on it.
    // What the unsaved changes were made from takes the new words too (it is the base but after a
    // rebase on a file that held no note, whose text the changes then include).
    const std::u16string origin = m_origin == m_base ? now.text : NoteMerge::merge(m_base, m_origin, now.text);
    m_text = m_unsaved ? NoteMerge::merge(m_base, m_text, now.text) : now.text;
    setBase(now, opening);
    m_unsaved = m_text != m_base;
    if (m_unsaved)
        m_origin = origin;
    return Outcome::Changed;
}

NoteDocument::Outcome NoteDocument::save(Store& store)
{
    if (m_offered)
        return Outcome::OfferDeleted;
    const Outcome looked = look(store);
    if (looked == Outcome::Unreadable || looked == Outcome::OfferDeleted || looked == Outcome::Deleted)
        return looked;
    const bool showsNothing = NoteText::showsNothing(m_text);
    if (!m_unsaved || (m_basedOnNote ? m_text == m_base : showsNothing)) {
        m_unsaved = false;
        return looked == Outcome::Changed ? Outcome::Changed : Outcome::Unchanged;
    }
    m_lastAnswer = store.write(m_text);
    if (!m_lastAnswer.isWritten())
        return Outcome::Refused;
    setBase(showsNothing ? Stored::none() : Stored::found(m_text), m_baseOpening);
    m_unsaved = false;
    return Outcome::Written;
}

NoteDocument::Outcome NoteDocument::storeAgain(Store& store)
{
    const std::uint64_t opening = store.fileOpening();
    m_lastAnswer = store.write(m_text);
    if (!m_lastAnswer.isWritten())
        return Outcome::Refused;
    m_offered = false;
    m_unsaved = false;
    setBase(NoteText::showsNothing(m_text) ? Stored::none() : Stored::found(m_text),
        opening != 0 ? opening : m_baseOpening);
    return Outcome::Written;
}

bool NoteDocument::letGo(Store& store)
{
    const std::uint64_t opening = store.fileOpening();
    const Stored now = store.read();
    if (now.state == Stored::State::Unreadable)
        return false;
    m_offered = false;
    m_unsaved = false;
    setBase(now, opening != 0 ? opening : m_baseOpening);
    m_text = m_base;
    return true;
}

std::shared_ptr<NoteDocument> NoteDocuments::open(
    const std::u16string& key, const NoteDocument::Stored& stored, std::uint64_t opening)
{
    std::erase_if(m_open, [](const auto& entry) { return entry.second.expired(); });
    if (std::shared_ptr<NoteDocument> open = find(key))
        return open;
    auto document = std::make_shared<NoteDocument>(stored, opening);
    m_open[key] = document;
    return document;
}

std::shared_ptr<NoteDocument> NoteDocuments::find(const std::u16string& key) const
{
    const auto it = m_open.find(key);
    return it != m_open.end() ? it->second.lock() : nullptr;
}

void NoteDocuments::rename(const std::u16string& from, const std::u16string& to)
{
    const auto it = m_open.find(from);
    if (it == m_open.end() || from == to)
        return;
    m_open[to] = std::exchange(it->second, {});
    m_open.erase(from);
}
