// The calls up to the sync engine: the sync engine sits above the store, so it installs an
// implementation at start-up (SyncRequestHandler::install: cStartupHook, listed in
// documents/StartupHooks.h); until one is installed the calls do nothing. A read of a record type
// asks for its sync with now = 0 straight from the store; what the reader writes reaches the sync
// through the change journal (UserDataJournal.h): the sync engine subscribes requestSyncsFor. Tests
// install a recorder of every call (tests/support/CallRecorder.h) to check that every write asks for
// its sync.
//
// Each entry point may be called from any thread; the registered implementation must accept that.
#pragma once

#include <cstdint>

#include "engine/foundation/cStartupHook.h"

struct UserDataChange;

// The ten sync entry points, one per record type. `now` is 1 after a local change and 0 after a
// read. The editing forms pass the server id the written note had before the write (0 when the
// write kept it).
void requestSyncBibleBookmarks(std::uint8_t now);
void requestSyncBibleHighlights(std::uint8_t now);
void requestSyncBibleNotes(std::uint8_t now);
void requestSyncBibleNotesEditing(std::uint8_t now, std::int64_t editingId);
void requestSyncBookBookmarks(std::uint8_t now);
void requestSyncBookNotes(std::uint8_t now);
void requestSyncBookNotesEditing(std::uint8_t now, std::int64_t editingId);
void requestSyncDevotionalProgress(std::uint8_t now);
void requestSyncDevotionalStartDate(std::uint8_t now);
void requestSyncHighlightColorNames(std::uint8_t now);

namespace qs::userdata {

// The record types as the sync engine names them.
enum class SyncRecordType {
    BibleBookmarks,       // "BIBLEBOOKMARKS"
    BibleHighlights,      // "BIBLEHIGHLIGHTS"
    BibleNotes,           // "BIBLENOTES"
    BookBookmarks,        // "BOOKBOOKMARKS"
    BookNotes,            // "BOOKNOTES"
    DevotionalProgress,   // "DEVOTIONALPROGRESS"
    DevotionalStartDate,  // "DEVOTIONALSTARTDATE"
    HighlightColorNames,  // "HIGHLIGHTCOLORNAMES"
};
const char* syncRecordTypeName(SyncRecordType type);

// The sync requests one change of the journal makes: for each record type the reader's own change
// touched, one request with now = 1 (and, for notes written by their editing forms, the server id
// the note had before). Changes of another program or of a sync ask for none.
void requestSyncsFor(const UserDataChange& change);

class SyncRequestHandler : public cStartupHook<SyncRequestHandler> {
public:
    virtual ~SyncRequestHandler() = default;
    // Until the sync engine installs its handler: one that does nothing and keeps nothing.
    static SyncRequestHandler& defaultHook();
    // editingId is >= 0 only for the two editing entry points; -1 otherwise.
    virtual void requestSync(SyncRecordType type, bool now, std::int64_t editingId) = 0;
};

}  // namespace qs::userdata
