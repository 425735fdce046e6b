// UserDataJournal: the one account of what changed in the user-data database. Every commit of the
// stores appends one change (what kinds of data, which rows where the store knows them, whose: the
// reader's own, another program's, a sync's), and every part of the program that shows or keeps
// user data (the pages and sub-panes through their notifications, the search caches, the sync)
// subscribes once and learns of each change from here, never from the writer.
//
// Delivery: each change reaches every subscriber once, in the order the changes were appended, on
// the window thread (the thread of the application object), whatever thread appended it. A change
// appended on the window thread outside a transaction is delivered before append returns (after the
// ones waiting before it); one appended on another thread is queued to the window thread. Without an
// application object (command-line tools, tests without one) changes are delivered on the appending
// thread at once. A subscriber may append (its change is delivered after the current one) and may
// subscribe or leave while a change is delivered.
//
// Transactions: what a thread appends while its transaction runs (cSQLiteDbBase::writeInTransaction
// opens a Transaction for each level) waits for the outermost commit and then becomes ONE change,
// the kinds and rows of everything appended in it; a rollback, of the whole or of a nested level,
// drops what was appended inside it.
//
// Any thread may append, subscribe and leave; subscribers run on the window thread only.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct UserDataChange {
    // What changed: several kinds may come in one commit.
    enum Kind : std::uint32_t {
        kHighlights = 1u << 0,
        kBibleNotes = 1u << 1,
        kBookNotes = 1u << 2,  // notes of books' sections and of the journal
        kBookmarks = 1u << 3,
        kCategories = 1u << 4,  // the bookmarks' categories
        kColorNames = 1u << 5,  // the highlight colours' names
        kDevotionalStartDates = 1u << 6,
        kDevotionalProgress = 1u << 7,
        kSyncBookkeeping = 1u << 8,  // the sync's own records: acknowledgements, history, customer
        kFileIdentity = 1u << 9,     // the file at the path was moved, replaced or put back
        kEverything = (1u << 10) - 1,
    };
    enum class Whose { Reader, AnotherProgram, SyncReceived };

    // One place in a book: a book note's or a book bookmark's section.
    struct BookPlace {
        std::uint16_t pubid = 0;
        std::uint16_t bookid = 0;
        std::uint8_t edition = 0;
        std::int32_t section = 0;
        bool operator==(const BookPlace&) const = default;
    };
    // A note written that the sync is told of with the server id it had before the write.
    struct NoteEdit {
        Kind kind = kBibleNotes;
        std::int64_t previousServerId = 0;
        bool operator==(const NoteEdit&) const = default;
    };

    std::uint64_t serial = 0;  // its place in the journal, from 1
    std::uint32_t kinds = 0;
    Whose whose = Whose::Reader;
    // False: which rows changed is not known (another program's commit, a sync's batch, a change of
    // many rows): anything of its kinds may have changed.
    bool rowsKnown = true;
    std::vector<std::uint32_t> verseKeys;  // highlights, Bible notes, Bible bookmarks (packed keys)
    std::vector<BookPlace> bookPlaces;     // book notes, book bookmarks
    std::vector<std::int32_t> categories;  // the categories whose bookmarks changed
    std::vector<NoteEdit> noteEdits;       // notes written by the reader's editing
    // Who in the reader made it, when it said so (Attribution): the object that asked for the write,
    // and what it tells the views of it (opaque here).
    const void* source = nullptr;
    std::any detail;

    bool has(std::uint32_t kind) const { return (kinds & kind) != 0; }
    // The reader's change of those kinds, naming no rows (kinds whose rows nothing follows).
    static UserDataChange of(std::uint32_t kinds);
    // Another program's commit, or the file at the path changed: anything may differ.
    static UserDataChange everything(Whose whose, std::uint32_t kinds = kEverything);
};

class UserDataJournal {
public:
    using Subscriber = std::function<void(const UserDataChange&)>;

    // A subscription: the subscriber is called while it lives (leaving is safe from inside a delivery,
    // and a change being delivered then no longer reaches it).
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();
        void leave();
        bool active() const { return m_id != 0; }

    private:
        friend class UserDataJournal;
        explicit Subscription(std::uint64_t id) : m_id(id) { }
        std::uint64_t m_id = 0;
    };

    // Subscribers are called in the order they subscribed.
    [[nodiscard]] static Subscription subscribe(Subscriber subscriber);
    // Appends one change (its serial is set here). Inside a transaction of this thread it waits for
    // the commit; on the store thread, for the end of the request (it is appended on the thread that
    // asked, and waits there for the end of a transaction level that thread has open: the reader's
    // own changes only, since another program's or a sync's are no part of what the reader does).
    static void append(UserDataChange change);
    // Delivers what was appended on other threads and is still queued (the window thread; the queued
    // call does it too). Tests that stand for the event loop call it.
    static void deliverQueued();
    // The serial of the last change appended and committed (0: none yet).
    static std::uint64_t lastSerial();

    // One level of a transaction on the calling thread: what is appended meanwhile is kept until
    // the level ends. committed() before it ends keeps it (for the outer level, or appended as one
    // change at the outermost); otherwise it is dropped.
    class Transaction {
    public:
        Transaction();
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void committed() { m_committed = true; }
        // The reader's changes this level holds are said, as it ends, to come from `source` with
        // `detail` (what the views are told of them), whatever attribution they carried: a writer
        // that knows what it did only once its writes have run (a note saved new, or emptied). Such a
        // level is told as one change of its own as it ends, also inside an outer level.
        void sayAs(const void* source, std::any detail);

    private:
        bool m_committed = false;
        bool m_said = false;
        const void* m_source = nullptr;
        std::any m_detail;
    };

    // While it lives, the reader's changes appended on the calling thread carry `source` and
    // `detail` (the innermost attribution wins): who asked for the write, for the views.
    class Attribution {
    public:
        explicit Attribution(const void* source, std::any detail = {});
        ~Attribution();
        Attribution(const Attribution&) = delete;
        Attribution& operator=(const Attribution&) = delete;
    };

private:
    // Appends on the calling thread: into its open transaction level (the window's own writes that
    // one action groups), else at once.
    static void appendHere(UserDataChange change);
};
