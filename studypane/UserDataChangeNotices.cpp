#include "studypane/UserDataChangeNotices.h"

#include "library/LibraryNotifications.h"
#include "panes/layout/PaneNotifications.h"
#include "platform/NotificationCenter.h"
#include "studypane/StudyPaneNotifications.h"

#include <QVariantMap>

UserDataChangeNotices::UserDataChangeNotices(NotificationCenter& center)
    : m_subscription(UserDataJournal::subscribe([&center](const UserDataChange& change) { post(center, change); }))
{
}

void UserDataChangeNotices::post(NotificationCenter& center, const UserDataChange& change)
{
    using C = UserDataChange;
    const void* object = change.source;
    const QVariantMap* given = std::any_cast<QVariantMap>(&change.detail);
    const QVariantMap info = given != nullptr ? *given : QVariantMap();
    const bool notTheReaders = change.whose != C::Whose::Reader;
    if (change.has(C::kHighlights))
        center.postNotificationName(PaneNotifications::qsHighlightsHaveChangedNotification, object, info);
    // The reader's own note writes are told when the writer said what they did (which note, new or
    // emptied): the steps of one action (a journal note's former title removed) say nothing of their own.
    if (change.has(C::kBibleNotes | C::kBookNotes) && (notTheReaders || given != nullptr))
        center.postNotificationName(PaneNotifications::qsNotesHaveChangedNotification, object,
            notTheReaders ? QVariantMap {{QStringLiteral("changed"), true}} : info);
    if (change.has(C::kColorNames))
        center.postNotificationName(StudyPaneNotifications::qsHighlightColorNamesHaveChangedNotification, object, {});
    if (change.has(C::kCategories))
        center.postNotificationName(StudyPaneNotifications::qsCategoriesHaveChangedNotification, object, {});
    if (change.has(C::kBookmarks))
        center.postNotificationName(StudyPaneNotifications::qsBookmarksHaveChangedNotification, object, info);
    if (change.has(C::kDevotionalProgress))
        center.postNotificationName(LibraryNotifications::DevotionalProgressHasChangedNotification, object, {});
    if (change.has(C::kDevotionalStartDates))
        center.postNotificationName(PaneNotifications::qsDevotionalStartDateHasChangedNotification, object, {});
}
