#include "studypane/BookmarkStore.h"

#include "library/EngineStrings.h"
#include "studypane/WriteRefusal.h"
#include "userdata/UserDataJournal.h"
#include "userdata/cBookmarkMgr.h"
#include "userdata/cCategoryStg.h"

#include <sqlite3.h>

namespace {

// The table of the categories' names (cCategoryStg's).
constexpr const char* kCategoriesTableName = "Categories";

void fail(BookmarkError* error, const QString& description, const QString& reason, const QString& suggestion)
{
    if (error == nullptr)
        return;
    *error = BookmarkError {description, reason, suggestion};
}

// Runs `change` on the bookmark tables opened for writing, in one transaction: written, or why not
// (nothing of it stays then).
template <typename Change> WriteAnswer withBookmarksOpen(Change&& change)
{
    cBookmarkMgr store;
    WriteAnswer answer = store.openForWriting(store.databasePath(), false);
    if (answer.isWritten())
        answer = store.writeInTransaction([&] { return change(store); }, false);
    store.close();
    return answer;
}

// The category meant by a bookmark call: none when a name look-up finds none.
std::optional<quint16> resolveForAdding(const QString& name, quint16 id)
{
    if (id != BookmarkStore::kAllCategories)
        return id;
    cCategoryStg store;
    cCategory category;
    if (!store.openDatabase(false) || !store.findCategoryByName(EngineStrings::utf16(name), category))
        return std::nullopt;
    return category.catid;
}

// The category meant by an un-bookmark call: -1 for all categories; none when a name is unknown.
ReadResult<int> resolveForDeleting(const QString& name, quint16 id)
{
    if (id != BookmarkStore::kAllCategories)
        return ReadResult<int>::found(id);
    if (name == QStringLiteral("*"))
        return ReadResult<int>::found(-1);
    cCategoryStg store;
    const WriteAnswer open = store.openForWriting(false);
    if (!open.isWritten())
        return ReadResult<int>::couldNotRead(open.failureCode());
    cCategory category;
    const ReadAnswer read = store.readCategoryByName(EngineStrings::utf16(name), category);
    return read.isFound() ? ReadResult<int>::found(category.catid) : ReadResult<int>::notFound(read);
}

// Soft-deletes the bookmarks of the category (all for -1) among those listed: written, or the answer
// of the first that could not be.
WriteAnswer deleteListed(cBookmarkMgr& store, std::vector<cBookmark>& list, int category)
{
    for (cBookmark& bookmark : list) {
        if (category >= 0 && bookmark.catid != category)
            continue;
        const WriteAnswer answer = store.retireBookmark(bookmark, false, false, false);
        if (!answer.isWritten())
            return answer;
    }
    return WriteAnswer::written();
}

// A refused write, for an alert: the description, and why in the words every refusal is told with.
void failWith(BookmarkError* error, const QString& description, const WriteAnswer& answer)
{
    fail(error, description, WriteRefusal::reason(answer), QString());
}

// What a read a write depends on answered, as the write's answer: failed (0) when none.
WriteAnswer writeOf(ReadAnswer read)
{
    return WriteAnswer::ofRead(read, WriteAnswer::failed(0));
}

std::vector<quint16> categoriesIn(cLPtrArray* list)
{
    std::vector<quint16> ids;
    for (std::int32_t i = 0; list != nullptr && i < list->count(); ++i) {
        if (const auto* bookmark = static_cast<const cBookmark*>(list->elementAt(i)))
            ids.push_back(bookmark->catid);
    }
    cBookmarkMgr::freeBookmarkList(list);
    return ids;
}

quint32 sectionOfBlock(quint32 block, const SourceTuple::Ptr& book)
{
    return book ? book->locations().sectionForBlock(block) : 0;
}

}  // namespace

std::vector<BookmarkStore::Category> BookmarkStore::categories() const
{
    std::vector<Category> out;
    {
        // A profile without the table has no category: reading it makes no table (opening the store
        // would write one, and wait for the disk, on the thread that asked). A look that could not be
        // read is no answer: the store's own reading below tries.
        cSQLiteDbBase probe;
        const ReadResult<cSQLRow> table = probe.open(probe.databasePath())
            ? probe.readFirstRow(
                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {kCategoriesTableName}, 1)
            : ReadResult<cSQLRow>::couldNotRead(SQLITE_CANTOPEN);
        if (table.isNone())
            return out;
        // The whole list in one statement, in the store's order by name (letter case aside, then as
        // made), rather than one statement a category.
        cSQLRows rows;
        if (table.isFound() &&
            probe.exec(
                "SELECT catid, category FROM Categories WHERE deleted = 0 ORDER BY category COLLATE NOCASE, recid", {},
                &rows, false)) {
            for (const cSQLRow& row : rows) {
                if (row.size() < 2)
                    continue;
                cLString16 name;
                name.assignFromUTF8(row[1]);
                out.push_back({static_cast<quint16>(row[0].toInt32()), EngineStrings::fromUtf16(name)});
            }
            return out;
        }
    }
    // A table of an older layout (the store brings it up to date as it opens), or a look that failed.
    cCategoryStg store;
    if (!store.openDatabase(false))
        return out;
    cCategory category;
    for (bool more = store.firstCategory(category, cCategoryStg::kByName, false); more;
         more = store.nextCategory(category, cCategoryStg::kByName, false))
        out.push_back({category.catid, EngineStrings::fromUtf16(category.name)});
    store.close();
    return out;
}

std::vector<quint16> BookmarkStore::categoriesOnVerse(quint32 key) const
{
    cBookmarkMgr store;
    return categoriesIn(store.bibleBookmarksInRange(key));
}

std::vector<quint16> BookmarkStore::categoriesOnBlock(quint32 block, const SourceTuple::Ptr& book) const
{
    const quint32 section = sectionOfBlock(block, book);
    if (section == 0)
        return {};
    cBookmarkMgr store;
    return categoriesIn(store.bookBookmarksForSection(
        quint16(book->record().pubID), quint16(book->record().bookID), std::int32_t(section)));
}

bool BookmarkStore::verseHasBookmarks(quint32 key) const
{
    cBookmarkMgr store;
    return store.hasBookmarkInRange(key);
}

bool BookmarkStore::blockHasBookmarks(quint32 block, const SourceTuple::Ptr& book) const
{
    const quint32 section = sectionOfBlock(block, book);
    if (section == 0)
        return false;
    cBookmarkMgr store;
    return store.hasBookBookmark(quint16(book->record().pubID), quint16(book->record().bookID), std::int32_t(section));
}

quint16 BookmarkStore::categoryIdForName(const QString& name, BookmarkError* error) const
{
    cCategoryStg store;
    cCategory category;
    if (store.openDatabase(false) && store.findCategoryByName(EngineStrings::utf16(name), category))
        return category.catid;
    fail(error, QStringLiteral("Category could not be found."),
        QStringLiteral("Category '%1' could not be found").arg(name),
        QStringLiteral("This is an unusual error. The program would not be looking for a category if it didn't expect "
                       "to find it. If this problem persists, contact Technical Support."));
    return kAllCategories;
}

std::optional<QString> BookmarkStore::categoryNameForId(quint32 id, BookmarkError* error) const
{
    if (id == kNoCategory)
        return noCategoryName();
    if (id >= kAllCategories)
        return allCategoriesName();
    cCategoryStg store;
    cCategory category;
    const WriteAnswer open = store.openForWriting(false);
    const ReadAnswer read =
        open.isWritten() ? store.readCategoryById(quint16(id), category) : ReadAnswer::couldNotRead(open.failureCode());
    if (read.isFound() && category.deleted == 0)
        return EngineStrings::fromUtf16(category.name);
    if (read.couldNotRead()) {
        // Not read is not gone: the caller says so rather than act as if there were no such category.
        const WriteAnswer unread = WriteAnswer::ofUnread(read);
        fail(error, QStringLiteral("The category could not be read."),
            unread.anotherProgramHoldsTheDatabase() ? WriteRefusal::reason(unread)
                                                    : QStringLiteral("Your notes database could not be read."),
            QString());
        return std::nullopt;
    }
    fail(error, QStringLiteral("Category could not be found."), QString(),
        QStringLiteral("This is an unusual error. The program would not be looking for a category if it didn't expect "
                       "to find it. If this problem persists, contact Technical Support."));
    return std::nullopt;
}

WriteAnswer BookmarkStore::addOrRenameCategory(
    const QString& newNameIn, const std::optional<QString>& oldNameIn, BookmarkError* error)
{
    const UserDataJournal::Attribution byThisStore(this);
    const QString newName = newNameIn.trimmed();
    const QString oldName = oldNameIn.value_or(QString());
    if (newName.isEmpty()) {
        fail(error, QStringLiteral("The new name is empty."),
            QStringLiteral("Categories must have non-empty names. You cannot create a category with an empty name, nor "
                           "rename a category so that it has an empty name."),
            QStringLiteral("Enter a non-empty name."));
        return WriteAnswer::failed(0);
    }
    const auto notFound = [error] {
        fail(error, QStringLiteral("The category cannot be found."),
            QStringLiteral("In order to rename the category, the original category must exist."),
            QStringLiteral("This is an unusual error. The original category should exist but it does not. There could "
                           "be a problem accessing the database."));
    };
    const bool renaming = !oldName.isEmpty();
    const QString notDone =
        renaming ? QStringLiteral("The category was not renamed.") : QStringLiteral("The category was not created.");
    cCategoryStg categories;
    WriteAnswer answer = categories.openForWriting(false);
    if (!answer.isWritten()) {
        failWith(error, notDone, answer);
        return answer;
    }
    if (newName == oldName)
        return answer;
    cCategory existing;
    const ReadAnswer newRead = categories.readCategoryByName(EngineStrings::utf16(newName), existing);
    if (newRead.couldNotRead()) {
        answer = WriteAnswer::ofUnread(newRead);
        failWith(error, notDone, answer);
        return answer;
    }
    const bool caseOnly = renaming && oldName.compare(newName, Qt::CaseInsensitive) == 0;
    if (!caseOnly && newRead.isFound()) {
        fail(error, QStringLiteral("The category already exists."),
            QStringLiteral("You cannot create a duplicate category, nor rename an existing category using an existing "
                           "name."),
            QStringLiteral("Enter a different name; one that does not already exist."));
        return WriteAnswer::failed(0);
    }
    bool oldKnown = true;
    if (caseOnly) {
        // A change of letter case only: the row keeps its id.
        answer = categories.writeInTransaction(
            [&] {
                cCategory old;
                const ReadAnswer oldRead = categories.readCategoryByName(EngineStrings::utf16(oldName), old);
                oldKnown = !oldRead.isNone();
                if (!oldRead.isFound())
                    return writeOf(oldRead);
                old.name = EngineStrings::utf16(newName);
                return categories.renameCategory(&old, false);
            },
            false);
    } else {
        // The new category, the bookmarks moved into it and the old one gone: one step, whole or not at all.
        cBookmarkMgr bookmarks;
        if (renaming)
            answer = bookmarks.openForWriting(bookmarks.databasePath(), false);
        if (answer.isWritten()) {
            answer = categories.writeInTransaction(
                [&] {
                    cCategory created;
                    created.name = EngineStrings::utf16(newName);
                    WriteAnswer step = categories.createCategory(created, false, false);
                    if (!step.isWritten() || !renaming)
                        return step;
                    cCategory old;
                    const ReadAnswer oldRead = categories.readCategoryByName(EngineStrings::utf16(oldName), old);
                    oldKnown = !oldRead.isNone();
                    step = writeOf(oldRead);
                    if (step.isWritten())
                        step = bookmarks.copyCategoryBookmarks(old.catid, created.catid, false, false);
                    if (step.isWritten())
                        step = bookmarks.deleteBookmarksInCategory(old.catid, false);
                    if (step.isWritten())
                        step = categories.retireCategory(old, false, false);
                    return step;
                },
                false);
        }
        bookmarks.close();
    }
    if (!answer.isWritten()) {
        if (!oldKnown)
            notFound();
        else
            failWith(error, notDone, answer);
        return answer;
    }
    return answer;
}

WriteAnswer BookmarkStore::deleteCategory(quint16 id)
{
    // The bookmarks and their category go together: a failure leaves both as they were.
    const UserDataJournal::Attribution byThisStore(this);
    cCategoryStg categories;
    WriteAnswer answer = id == kNoCategory ? WriteAnswer::written() : categories.openForWriting(false);
    if (answer.isWritten()) {
        answer = withBookmarksOpen([&](cBookmarkMgr& bookmarks) {
            const WriteAnswer gone = bookmarks.deleteBookmarksInCategory(id == kAllCategories ? -1 : int(id), false);
            if (!gone.isWritten() || id == kNoCategory)
                return gone;
            if (id == kAllCategories)
                return categories.deleteAllCategories(false, false);
            cCategory category;
            const WriteAnswer found = writeOf(categories.readCategoryById(id, category));
            return found.isWritten() ? categories.retireCategory(category, false, false) : found;
        });
    }
    categories.close();
    return answer;
}

WriteAnswer BookmarkStore::bookmarkVerse(quint32 key, const QString& categoryName, quint16 categoryId)
{
    const std::optional<quint16> category = resolveForAdding(categoryName, categoryId);
    if (!category)
        return WriteAnswer::failed(0);
    cBookmark bookmark;
    bookmark.setBibleVerse(key, *category);
    return add(bookmark);
}

WriteAnswer BookmarkStore::bookmarkBlock(
    quint32 block, const SourceTuple::Ptr& book, const QString& categoryName, quint16 categoryId)
{
    const quint32 section = sectionOfBlock(block, book);
    if (section == 0)
        return WriteAnswer::failed(0);
    const std::optional<quint16> category = resolveForAdding(categoryName, categoryId);
    if (!category)
        return WriteAnswer::failed(0);
    cBookmark bookmark;
    bookmark.setBookSection(quint16(book->record().pubID), quint16(book->record().bookID),
        quint8(book->record().editionNumber & 0xFF), std::int32_t(section), *category);
    return add(bookmark);
}

WriteAnswer BookmarkStore::add(cBookmark& bookmark)
{
    // The bookmarks sub-pane shows the category just used.
    const UserDataJournal::Attribution byThisStore(
        this, QVariantMap {{QStringLiteral("categoryID"), uint(bookmark.catid)}});
    cBookmarkMgr store;
    WriteAnswer answer = store.openForWriting(store.databasePath(), true);
    if (answer.isWritten()) {
        answer = store.insertBookmark(bookmark, false, true, false);
        store.close();
    }
    return answer;
}

WriteAnswer BookmarkStore::removeFromVerse(quint32 key, const QString& categoryName, quint16 categoryId)
{
    const ReadResult<int> category = resolveForDeleting(categoryName, categoryId);
    if (!category.isFound())
        return writeOf(category.answer());
    const UserDataJournal::Attribution byThisStore(this);
    return withBookmarksOpen([&](cBookmarkMgr& store) {
        std::vector<cBookmark> listed;
        const ReadAnswer read = store.liveBookmarksOnVerse(key, listed);
        return read.couldNotRead() ? WriteAnswer::ofUnread(read) : deleteListed(store, listed, category.value());
    });
}

WriteAnswer BookmarkStore::removeFromBlock(
    quint32 block, const SourceTuple::Ptr& book, const QString& categoryName, quint16 categoryId)
{
    const quint32 section = sectionOfBlock(block, book);
    if (section == 0)
        return WriteAnswer::failed(0);
    const ReadResult<int> category = resolveForDeleting(categoryName, categoryId);
    if (!category.isFound())
        return writeOf(category.answer());
    const UserDataJournal::Attribution byThisStore(this);
    return withBookmarksOpen([&](cBookmarkMgr& store) {
        std::vector<cBookmark> listed;
        const ReadAnswer read = store.liveBookmarksOnSection(
            quint16(book->record().pubID), quint16(book->record().bookID), std::int32_t(section), listed);
        return read.couldNotRead() ? WriteAnswer::ofUnread(read) : deleteListed(store, listed, category.value());
    });
}
