// HighlightStore: the reader's verse highlights and the names of the highlight colours, as the book
// panes' context menus and the highlights sub-pane read and write them. The highlights live in the
// verse highlight document the store is made with (the profile's, from the study pane's environment;
// none: no highlight is kept), the names in its colour-name store; both stamp rows, keep
// deletions as tombstones and ask for a sync themselves.
//
// Colour values: 0 no colour (removal when applying, every colour when removing by colour), 1-140
// rows of the highlight colour table, values with bit 0x8000 text styles. What a write commits reaches
// the change journal with the store as who asked (UserDataJournal::Attribution), so every book pane
// shows it at once: qsHighlightsHaveChangedNotification and, for names,
// qsHighlightColorNamesHaveChangedNotification come from UserDataChangeNotices with the store as the
// sender; a write that stored nothing posts nothing. The centre the store is made with is no longer
// used (the journal's subscriber posts on the centre it was made with).
//
// A small value each user makes for itself (the document must outlive it). Main thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "userdata/WriteAnswer.h"

class NotificationCenter;
class cVerseHighlightDoc;

class HighlightStore {
public:
    HighlightStore(NotificationCenter* /*center*/, cVerseHighlightDoc* highlights) : m_highlights(highlights) { }

    // Colours every verse (packed keys) with the value, or removes their highlights with 0; one
    // notification (nothing for an empty list). The verses change together in one transaction:
    // written, or none changed and the answer of the first that could not (its row could not be read,
    // or the write was refused), which the caller tells: the pages show what the database holds. An
    // empty list is refused (failed, 0).
    WriteAnswer highlightVerses(const QList<quint32>& keys, quint16 color);
    // Removes every highlight in the colour (0: in every colour), in one transaction: written (also
    // when there were none), or why not, with none removed. Over no document: failed (0).
    WriteAnswer removeHighlightsWithColor(quint16 color);

    // The user's name for the value unless noCustomNames, else the default name.
    QString nameForColorValue(quint16 value, bool noCustomNames) const;
    // The name of each value listed, as nameForColorValue gives it, with the user's names read at once.
    QHash<quint16, QString> namesForColorValues(const QList<quint16>& values) const;
    static QString defaultNameForStyle(quint32 value);
    // Stores the user's name for a colour (nothing when it is the name it has; blanks and control
    // characters at both ends go).
    void renameColor(quint16 value, const QString& currentName, const QString& newName);
    // Back to the default name.
    void deleteColorName(quint16 value);

private:
    cVerseHighlightDoc* m_highlights = nullptr;
};
