// BookmarkStore: the reader's bookmarks and their categories, as the book panes' context menus and
// the bookmarks sub-pane read and write them: bookmarking and un-bookmarking a verse or the section of
// a block, the categories on a place, and creating, renaming and deleting categories. Storage is the
// category store and the bookmark manager of the user data, which stamp rows, keep deletions as
// tombstones and ask for a sync themselves; each call opens them for the call and closes them before
// it returns.
//
// Category ids: 0 "No Category" (no row), 1-65534 rows of the category table, 65535 all categories
// (or not known yet). What a write commits reaches the change journal with the store as who asked
// (UserDataJournal::Attribution), and UserDataChangeNotices posts qsBookmarksHaveChangedNotification
// (an added bookmark with its "categoryID") and qsCategoriesHaveChangedNotification for it, with the
// store as the sender; a write that stored nothing posts nothing. The centre the store is made with
// is no longer used.
//
// A small value each user makes for itself. Main thread only.
#pragma once

#include "library/SourceTuple.h"
#include "userdata/WriteAnswer.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

class NotificationCenter;
class cBookmark;

// An error of a bookmark write, as the user sees it in an alert.
struct BookmarkError {
    QString description;
    QString reason;  // may be empty
    QString suggestion;
};

class BookmarkStore {
public:
    static constexpr quint16 kNoCategory = 0;
    static constexpr quint16 kAllCategories = 65535;
    static QString noCategoryName() { return QStringLiteral("No Category"); }
    static QString allCategoriesName() { return QStringLiteral("All Categories"); }

    struct Category {
        quint16 id = kNoCategory;
        QString name;
    };

    explicit BookmarkStore(NotificationCenter* /*center*/) { }

    // Every live category, by name.
    std::vector<Category> categories() const;
    // The category of each bookmark on a verse (packed key) or on the section of a block, in the
    // manager's order (one entry per bookmark).
    std::vector<quint16> categoriesOnVerse(quint32 key) const;
    std::vector<quint16> categoriesOnBlock(quint32 block, const SourceTuple::Ptr& book) const;
    bool verseHasBookmarks(quint32 key) const;
    bool blockHasBookmarks(quint32 block, const SourceTuple::Ptr& book) const;

    // 65535 and an error when no live category has the name.
    quint16 categoryIdForName(const QString& name, BookmarkError* error = nullptr) const;
    // 0 "No Category", 65535 or more "All Categories" (no look-up); nothing and an error when unknown.
    std::optional<QString> categoryNameForId(quint32 id, BookmarkError* error = nullptr) const;

    // Creates a category (old name empty or null) or renames one, moving its bookmarks, in one
    // transaction: written (also for a name that is the old one), or why not, with the categories and
    // bookmarks as they were and `error` filled for an alert: a name refused (empty, taken) or an
    // old category not found answer failed (0); a refusal of the database is worded as every
    // refusal is (WriteRefusal.h).
    WriteAnswer addOrRenameCategory(
        const QString& newName, const std::optional<QString>& oldName, BookmarkError* error = nullptr);
    // Deletes the bookmarks of a category and the category (0: the uncategorized bookmarks, the
    // category stays; 65535: every bookmark and category), in one transaction: written, or why not
    // (an unknown category: failed, 0), with nothing deleted.
    WriteAnswer deleteCategory(quint16 id);

    // Bookmarks a verse or the section of a block in a category (id 65535: looked up by name).
    // Written, or why not, for the caller to tell (a failure other than another program's lock was
    // reported where it happened); an unknown category or a block outside any section is refused
    // before any statement (failed, 0).
    WriteAnswer bookmarkVerse(quint32 key, const QString& categoryName, quint16 categoryId);
    WriteAnswer bookmarkBlock(
        quint32 block, const SourceTuple::Ptr& book, const QString& categoryName, quint16 categoryId);
    // Removes the bookmarks of one category (or all: id 65535 with name "*") from a verse or the
    // section of a block, in one transaction: written (also when there were none), or why not, with
    // none removed (a category name not known, or a block outside any section: failed, 0).
    WriteAnswer removeFromVerse(quint32 key, const QString& categoryName, quint16 categoryId);
    WriteAnswer removeFromBlock(
        quint32 block, const SourceTuple::Ptr& book, const QString& categoryName, quint16 categoryId);

private:
    WriteAnswer add(cBookmark& bookmark);
};
