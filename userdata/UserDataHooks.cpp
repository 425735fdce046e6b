#include "userdata/UserDataHooks.h"

#include "userdata/UserDataJournal.h"

#include <functional>
#include <memory>

#include "userdata/StoreThread.h"

namespace qs::userdata {
namespace {

SyncRequestHandler& syncHandler()
{
    return SyncRequestHandler::current();
}

// The handlers in place until the program installs its own: every call is dropped.
class IgnoredCalls : public SyncRequestHandler {
public:
    void requestSync(SyncRecordType, bool, std::int64_t) override { }
};

IgnoredCalls& ignoredCalls()
{
    static IgnoredCalls* ignored = new IgnoredCalls();  // stores may call during exit
    return *ignored;
}

}  // namespace

const char* syncRecordTypeName(SyncRecordType type)
{
    switch (type) {
    case SyncRecordType::BibleBookmarks:
        return "BIBLEBOOKMARKS";
    case SyncRecordType::BibleHighlights:
        return "BIBLEHIGHLIGHTS";
    case SyncRecordType::BibleNotes:
        return "BIBLENOTES";
    case SyncRecordType::BookBookmarks:
        return "BOOKBOOKMARKS";
    case SyncRecordType::BookNotes:
        return "BOOKNOTES";
    case SyncRecordType::DevotionalProgress:
        return "DEVOTIONALPROGRESS";
    case SyncRecordType::DevotionalStartDate:
        return "DEVOTIONALSTARTDATE";
    case SyncRecordType::HighlightColorNames:
        return "HIGHLIGHTCOLORNAMES";
    }
    return "";
}

SyncRequestHandler& SyncRequestHandler::defaultHook()
{
    return ignoredCalls();
}

void requestSyncsFor(const UserDataChange& change)
{
    if (change.whose != UserDataChange::Whose::Reader)
        return;
    SyncRequestHandler& sync = syncHandler();
    // Notes written by their editing forms say the server id they had; any other note write asks
    // plainly.
    const auto notes = [&](UserDataChange::Kind kind, SyncRecordType type) {
        if (!change.has(kind))
            return;
        bool edited = false;
        for (const UserDataChange::NoteEdit& edit : change.noteEdits) {
            if (edit.kind == kind) {
                sync.requestSync(type, true, edit.previousServerId < 0 ? 0 : edit.previousServerId);
                edited = true;
            }
        }
        if (!edited)
            sync.requestSync(type, true, -1);
    };
    if (change.has(UserDataChange::kHighlights))
        sync.requestSync(SyncRecordType::BibleHighlights, true, -1);
    notes(UserDataChange::kBibleNotes, SyncRecordType::BibleNotes);
    notes(UserDataChange::kBookNotes, SyncRecordType::BookNotes);
    if (change.has(UserDataChange::kBookmarks)) {
        // Bookmarks of a place are of its kind; those of whole categories are of both.
        const bool places = !change.verseKeys.empty() || !change.bookPlaces.empty();
        if (!places || !change.verseKeys.empty())
            sync.requestSync(SyncRecordType::BibleBookmarks, true, -1);
        if (!places || !change.bookPlaces.empty())
            sync.requestSync(SyncRecordType::BookBookmarks, true, -1);
    }
    if (change.has(UserDataChange::kColorNames))
        sync.requestSync(SyncRecordType::HighlightColorNames, true, -1);
    if (change.has(UserDataChange::kDevotionalStartDates))
        sync.requestSync(SyncRecordType::DevotionalStartDate, true, -1);
    if (change.has(UserDataChange::kDevotionalProgress))
        sync.requestSync(SyncRecordType::DevotionalProgress, true, -1);
}

}  // namespace qs::userdata

using qs::userdata::syncHandler;
using qs::userdata::SyncRecordType;

namespace {

// The calls upward run on the thread that asked for the store's work, once its request has answered
// (a handler may read the stores again: a request, which the store thread cannot wait for itself).
void upward(std::function<void()> call)
{
    qs_sqlite::afterRequest(std::move(call));
}

}  // namespace

void requestSyncBibleBookmarks(std::uint8_t now)
{
    upward([=] { syncHandler().requestSync(SyncRecordType::BibleBookmarks, now, -1); });
}
void requestSyncBibleHighlights(std::uint8_t now)
{
    upward([=] { syncHandler().requestSync(SyncRecordType::BibleHighlights, now, -1); });
}
void requestSyncBibleNotes(std::uint8_t now)
{
    upward([=] { syncHandler().requestSync(SyncRecordType::BibleNotes, now, -1); });
}
void requestSyncBibleNotesEditing(std::uint8_t now, std::int64_t editingId)
{
    upward([=] { syncHandler().requestSync(SyncRecordType::BibleNotes, now, editingId < 0 ? 0 : editingId); });
}
void requestSyncBookBookmarks(std::uint8_t now)
{
    upward([=] { syncHandler().requestSync(SyncRecordType::BookBookmarks, now, -1); });
}
void requestSyncBookNotes(std::uint8_t now)
{
    upward([=] { syncHandler().requestSync(SyncRecordType::BookNotes, now, -1); });
}
void requestSyncBookNotesEditing(std::uint8_t now, std::int64_t editingId)
{
    upward([=] { syncHandler().requestSync(SyncRecordType::BookNotes, now, editingId < 0 ? 0 : editingId); });
}
void requestSyncDevotionalProgress(std::uint8_t now)
{
    upward([=] { syncHandler().requestSync(SyncRecordType::DevotionalProgress, now, -1); });
}
void requestSyncDevotionalStartDate(std::uint8_t now)
{
    upward([=] { syncHandler().requestSync(SyncRecordType::DevotionalStartDate, now, -1); });
}
void requestSyncHighlightColorNames(std::uint8_t now)
{
    upward([=] { syncHandler().requestSync(SyncRecordType::HighlightColorNames, now, -1); });
}
