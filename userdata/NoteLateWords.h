// NoteLateWords: the words editor pages pushed late, for notes deleted since (keys on their way as
// the reader left an editor), waiting to be offered: one entry per page, holding its newest push (a
// page pushes at each key, and each push holds the words of the ones before), in the order the pages
// first pushed. `Location` names the note the words belong to (the views' note location); the
// queue does not look into it.
//
// Main thread only (the views').
#pragma once

#include <QList>
#include <QString>

#include <algorithm>

template <class Location> class NoteLateWords {
public:
    struct Words {
        quint64 serial = 0;  // the page that pushed them
        Location location;
        QString text;
    };

    // A page's late push. True when the page had none waiting (its words are to be offered); false
    // when its newest push replaced the one waiting.
    bool pushed(quint64 serial, const Location& location, const QString& text)
    {
        const auto same =
            std::find_if(m_words.begin(), m_words.end(), [serial](const Words& w) { return w.serial == serial; });
        if (same != m_words.end()) {
            same->text = text;
            return false;
        }
        m_words.append({serial, location, text});
        return true;
    }
    bool isEmpty() const { return m_words.isEmpty(); }
    // The page whose words are offered next.
    quint64 nextSerial() const { return m_words.first().serial; }
    Words takeNext() { return m_words.takeFirst(); }

private:
    QList<Words> m_words;
};
