// NoteDocument: one open note, whatever number of views show it (the note panes of several layouts and
// windows, each with its View and editor tabs). It holds the note's text, the stored text it is based
// on (and the database file that text was read from or stored in), and its edit state; every view
// edits the document, never a copy of its own.
//
// A view attaches to the document and is given its text. Each push of a view says the view's content
// now; the document knows what the view held before (what it was given, or its previous push), so the
// view's change is made in the document's text, over the words other views typed meanwhile (NoteMerge).
// A view that took no key since its last push takes the document's text again (`takeText`).
//
// The document reads and writes its note through a NoteDocument::Store handed to each call (where the
// note lives is the caller's to say: a verse, a book section, a journal title). There is one path for
// a stored text newer than the base, whether another program, a sync or another file put in the
// database's place made it (`look`): the document's unsaved changes are merged into it once, and the
// merged text is based on it; a note deleted elsewhere while the document holds words never stored is
// offered, never written back unasked. A save (`save`) looks first, so it always says the base it
// writes over. When the database file was moved, replaced or put back, the document is rebased on
// what the file now holds (the note there, or none), never on a text of another file: its text is
// stored as what the reader changed over that note.
//
// NoteDocuments keeps the open documents by location: every view of one location shares one document,
// which lives while a view holds it.
//
// Main thread only (the views' thread); the store does the reading and writing.
#pragma once

#include "userdata/WriteAnswer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class NoteDocument {
public:
    // The note as the database file now open holds it.
    struct Stored {
        enum class State { Found, None, Unreadable };
        State state = State::None;
        std::u16string text;  // of a found note
        static Stored found(std::u16string text) { return {State::Found, std::move(text)}; }
        static Stored none() { return {State::None, {}}; }
        static Stored unreadable() { return {State::Unreadable, {}}; }
    };
    // Where the document's note is read and written.
    class Store {
    public:
        virtual ~Store() = default;
        virtual Stored read() = 0;
        // Stores the text (a text that shows nothing deletes the note).
        virtual WriteAnswer write(const std::u16string& text) = 0;
        // Which file the database is: moves when the file at its path was moved, replaced or put back
        // and the one there now is opened; 0 while it cannot be told.
        virtual std::uint64_t fileOpening() = 0;
    };

    // What a look or a save found.
    enum class Outcome {
        Unchanged,     // the document is based on what is stored; nothing was written
        Changed,       // another text was stored since: the document is based on it now, its text too
        Written,       // the document's text was stored
        Refused,       // the store did not write it (`lastAnswer` says why): the text stays owed
        Unreadable,    // what is stored could not be read: nothing was written, the text stays owed
        Deleted,       // deleted elsewhere with nothing unsaved: the document is empty now
        OfferDeleted,  // deleted elsewhere while the document holds words never stored: they are offered
    };

    using ViewID = std::uint64_t;

    // A document whose text is what the store holds (`stored`, read in file `opening`).
    NoteDocument(const Stored& stored, std::uint64_t opening);

    // --- the views ---
    // A view shows the document: it holds the document's text from now on (or `holds`, what it was
    // filled with: a text read from the store).
    ViewID attach();
    ViewID attach(const std::u16string& holds);
    // The view was given `text` (its content was replaced): its next push changes that.
    void shows(ViewID view, const std::u16string& text);
    // What the view holds as far as the document knows (its text, or its last push).
    std::u16string held(ViewID view) const;
    void detach(ViewID view);
    // The view's content is now `content`, made from what the view held before: the view's change is
    // made in the document's text. The document owes a save from then on.
    void edit(ViewID view, const std::u16string& content);
    // The view takes the document's text (it took no key since its last push).
    const std::u16string& takeText(ViewID view);
    // The view holds the document's text.
    bool viewIsCurrent(ViewID view) const;

    // --- the text and its state ---
    const std::u16string& text() const { return m_text; }
    const std::u16string& base() const { return m_base; }
    bool basedOnNote() const { return m_basedOnNote; }
    // The base was read from or stored in another file than the one now open (`opening`).
    bool basedOnAnotherFile(std::uint64_t opening) const
    {
        return opening != 0 && m_baseOpening != 0 && opening != m_baseOpening;
    }
    // The document holds changes not stored yet.
    bool unsaved() const { return m_unsaved; }
    // Why the last save was refused.
    WriteAnswer lastAnswer() const { return m_lastAnswer; }
    // The words the document holds that its note never stored (empty when there are none).
    std::u16string wordsNeverStored() const { return m_unsaved && m_text != m_base ? m_text : std::u16string(); }

    // --- the store ---
    // What the note is stored as now, taken into the document (the one path for a stored text newer
    // than the base): unchanged, merged once into the unsaved changes, emptied (deleted elsewhere,
    // nothing unsaved) or offered (deleted elsewhere, words never stored).
    Outcome look(Store& store);
    // Looks, then stores the document's text unless the note holds it already.
    Outcome save(Store& store);
    // The reader chose to keep the words offered after a deletion elsewhere: they are stored as a note
    // of their own (a new note when none is there, else merged with what is there).
    Outcome storeAgain(Store& store);
    // The reader let the offered words go: the document holds what is stored (false, and nothing
    // changed, when that could not be read).
    bool letGo(Store& store);

private:
    // Takes what the file now holds as the base when the database file changed (no merge).
    bool rebase(const Stored& now, std::uint64_t opening);
    void setBase(const Stored& stored, std::uint64_t opening);

    std::u16string m_text;
    std::u16string m_base;
    std::u16string m_origin;     // the text the unsaved changes were made from (the base but after a rebase)
    bool m_basedOnNote = false;  // the base is a live note (not none)
    std::uint64_t m_baseOpening = 0;
    bool m_unsaved = false;
    bool m_offered = false;  // deleted elsewhere, the words offered and not yet stored or let go
    WriteAnswer m_lastAnswer = WriteAnswer::written();
    ViewID m_nextView = 0;
    std::map<ViewID, std::u16string> m_views;  // what each view holds
};

// The open documents by location key (a caller's name of the note's place).
class NoteDocuments {
public:
    // The document open at the key, or a new one made from `stored` (read in file `opening`).
    std::shared_ptr<NoteDocument> open(
        const std::u16string& key, const NoteDocument::Stored& stored, std::uint64_t opening);
    // The document open at the key, if a view holds one.
    std::shared_ptr<NoteDocument> find(const std::u16string& key) const;
    // A journal note was renamed: its document goes by the new key.
    void rename(const std::u16string& from, const std::u16string& to);

private:
    std::map<std::u16string, std::weak_ptr<NoteDocument>> m_open;
};
