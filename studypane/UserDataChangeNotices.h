// UserDataChangeNotices: the one place where the user-data change journal (userdata/UserDataJournal.h)
// becomes the notifications the pages and the sub-panes observe. It subscribes once, for its life, and
// posts on its centre, for each change, one notification per kind of data the change holds:
// highlights, bookmarks (with the "categoryID" a bookmark store names), categories, colour names and
// a devotional's start dates and reading marks whoever made them; notes when another program or a
// sync stored them ({"changed": true}), or when the reader's writer said what its write did
// (UserDataJournal::Transaction::sayAs: the note, the book, whether new or emptied, and itself as the
// object, so that a view knows its own saves). The object of a post is who asked for the write
// (UserDataJournal::Attribution), else null; the user info is what the writer gave (empty without one).
//
// Owned by whoever owns the centre the views observe (the application controller; test screens);
// main thread only.
#pragma once

#include "userdata/UserDataJournal.h"

class NotificationCenter;

class UserDataChangeNotices {
public:
    explicit UserDataChangeNotices(NotificationCenter& center);
    UserDataChangeNotices(const UserDataChangeNotices&) = delete;
    UserDataChangeNotices& operator=(const UserDataChangeNotices&) = delete;

    // The posts of one change, in this order (tests read it).
    static void post(NotificationCenter& center, const UserDataChange& change);

private:
    UserDataJournal::Subscription m_subscription;
};
