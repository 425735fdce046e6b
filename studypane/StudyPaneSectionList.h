// The list of the bookmark and highlight sub-panes: the sections of one book that a look-up found
// (the bookmarks of a category, the verses of a colour), in book order, shown by their titles in a
// one-column table under the book's name. Choosing a row goes to its section.
//
// The look-up and the rows' titles are made on a worker thread of the list's own, so that the window
// never waits for a reader's years of bookmarks or highlights; the table shows them when they come
// back. A newer look-up replaces an older one still waiting, and only the newest one's answer is
// shown.
//
// Owned by its sub-pane; the table belongs to the sub-pane's view. Main thread only (the look-ups run
// on the worker).
#pragma once

#include "library/SourceTuple.h"

#include <QList>
#include <QString>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BitVector;
class QObject;
class QTableWidget;
class QThreadPool;
class QWidget;

class StudyPaneSectionList {
public:
    StudyPaneSectionList();
    // Waits for the look-up that is running, if any (those not started yet are dropped).
    ~StudyPaneSectionList();
    StudyPaneSectionList(const StudyPaneSectionList&) = delete;
    StudyPaneSectionList& operator=(const StudyPaneSectionList&) = delete;

    // Makes the table under the parent; a clicked or activated row goes to `activate`.
    QTableWidget* makeTable(QWidget* parent, QObject* receiver, std::function<void(int row)> activate);
    QTableWidget* table() const { return m_table; }
    // The sections listed, in book order.
    const QList<quint32>& sections() const { return m_sections; }
    // The column's title: the book's name, set when the list is next shown after a reset.
    const std::optional<QString>& header() const { return m_header; }
    void resetHeader() { m_header.reset(); }

    // Lists what `find` marks in the book's sections (nothing without a book), with a fresh header.
    // `find` runs on the worker: it keeps what it uses (the book) by value. The table keeps showing
    // the rows it has until the answer comes back.
    void list(const SourceTuple::Ptr& book, std::function<void(BitVector& found)> find);
    // A look-up has been asked for and its answer is not shown in full yet (a long list is put in the
    // table a part per turn of the window's loop).
    bool listing() const { return m_asked != m_shown || m_filled < m_rowsToFill; }
    // Shows the book's sections in the table again (no rows without a book), looked up anew with the
    // last look-up's `find`, under the header the list has.
    void show(const SourceTuple::Ptr& book);
    // Goes to the row's section through `goTo` (nothing for a row without one, or without a book),
    // then deselects the row.
    void activate(int row, const SourceTuple::Ptr& book, const std::function<void(quint32 section)>& goTo);

private:
    void lookUp(const SourceTuple::Ptr& book);
    void answered(quint64 number, const SourceTuple::Ptr& book, QList<quint32> sections, QStringList titles);
    void fill(const SourceTuple::Ptr& book);
    void fillMore(quint64 number);

    QTableWidget* m_table = nullptr;
    std::optional<QString> m_header;
    QList<quint32> m_sections;
    QStringList m_titles;                          // of m_sections
    std::function<void(BitVector& found)> m_find;  // the last look-up
    quint64 m_asked = 0;                           // look-ups asked for
    quint64 m_shown = 0;                           // the number of the look-up whose answer the table shows
    int m_filled = 0;                              // the table's rows made so far, of m_rowsToFill
    int m_rowsToFill = 0;
    std::unique_ptr<QThreadPool> m_worker;
    std::unique_ptr<QObject> m_answers;  // where the worker's answers are delivered
};
