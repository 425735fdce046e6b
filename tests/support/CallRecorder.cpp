#include "support/CallRecorder.h"

#include <utility>

namespace qs::userdata {
namespace {

std::string bookText(std::uint16_t pubid, std::uint16_t bookid, std::uint8_t edition)
{
    return std::to_string(pubid) + ":" + std::to_string(bookid) + ":" + std::to_string(edition);
}

}  // namespace

CallRecorder& CallRecorder::shared()
{
    static CallRecorder* recorder = new CallRecorder();  // stores may call during exit
    return *recorder;
}

void CallRecorder::installShared()
{
    CallRecorder* recorder = &shared();
    // Not owned: the shared recorder lives for the process.
    SyncRequestHandler::install(std::shared_ptr<SyncRequestHandler>(recorder, [](SyncRequestHandler*) {}));
    // The journal outlives it: it is never freed.
    static const UserDataJournal::Subscription following =
        UserDataJournal::subscribe([recorder](const UserDataChange& change) {
            recorder->add(lineOf(change));
            requestSyncsFor(change);
        });
    (void)following;
}

std::string CallRecorder::lineOf(const UserDataChange& change)
{
    static const std::pair<std::uint32_t, const char*> kNames[] = {{UserDataChange::kHighlights, "highlights"},
        {UserDataChange::kBibleNotes, "bible-notes"}, {UserDataChange::kBookNotes, "book-notes"},
        {UserDataChange::kBookmarks, "bookmarks"}, {UserDataChange::kCategories, "categories"},
        {UserDataChange::kColorNames, "colour-names"}, {UserDataChange::kDevotionalStartDates, "start-dates"},
        {UserDataChange::kDevotionalProgress, "progress"}, {UserDataChange::kSyncBookkeeping, "sync-bookkeeping"},
        {UserDataChange::kFileIdentity, "file"}};
    std::string line = "change ";
    bool first = true;
    for (const auto& [kind, name] : kNames) {
        if (!change.has(kind))
            continue;
        line += first ? "" : "+";
        line += name;
        first = false;
    }
    if (change.whose == UserDataChange::Whose::AnotherProgram)
        line += " by=another";
    else if (change.whose == UserDataChange::Whose::SyncReceived)
        line += " by=sync";
    const auto list = [&line](const char* label, const auto& values, auto text) {
        if (values.empty())
            return;
        line += std::string(" ") + label + "=";
        for (std::size_t i = 0; i < values.size(); ++i)
            line += (i ? "," : "") + text(values[i]);
    };
    list("verses", change.verseKeys, [](std::uint32_t key) { return std::to_string(key); });
    list("places", change.bookPlaces, [](const UserDataChange::BookPlace& p) {
        return std::to_string(p.section) + "@" + bookText(p.pubid, p.bookid, p.edition);
    });
    list("categories", change.categories, [](std::int32_t id) { return std::to_string(id); });
    if (!change.rowsKnown)
        line += " rows=any";
    return line;
}

void CallRecorder::add(std::string line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(std::move(line));
}

void CallRecorder::requestSync(SyncRecordType type, bool now, std::int64_t editingId)
{
    std::string line = std::string("sync ") + syncRecordTypeName(type) + " now=" + (now ? "1" : "0");
    if (editingId >= 0)
        line += " editing=" + std::to_string(editingId);
    add(std::move(line));
}

std::vector<std::string> CallRecorder::calls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

std::vector<std::string> CallRecorder::takeCalls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> out;
    out.swap(m_calls);
    return out;
}

void CallRecorder::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
}

}  // namespace qs::userdata
