#include "studypane/StudyPaneSectionList.h"

#include "platform/ui/ContentTextDocument.h"
#include "search/core/BitVector.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QObject>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

StudyPaneSectionList::StudyPaneSectionList()
    : m_worker(std::make_unique<QThreadPool>()), m_answers(std::make_unique<QObject>())
{
    m_worker->setMaxThreadCount(1);
    // The worker stays for the list's life: a thread started anew for each look-up costs the window
    // a thread's start on a busy machine.
    m_worker->setExpiryTimeout(-1);
}

StudyPaneSectionList::~StudyPaneSectionList()
{
    m_answers.reset();  // an answer that comes now has nowhere to go
    m_worker->clear();
    m_worker->waitForDone();
}

QTableWidget* StudyPaneSectionList::makeTable(QWidget* parent, QObject* receiver, std::function<void(int row)> activate)
{
    m_table = new QTableWidget(0, 1, parent);
    m_table->setObjectName(QStringLiteral("sectionList"));
    m_table->setTabKeyNavigation(false);  // Tab leaves the list for the next control
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->setShowGrid(false);
    QObject::connect(m_table, &QTableWidget::cellClicked, receiver, [activate](int r, int) { activate(r); });
    QObject::connect(m_table, &QTableWidget::cellActivated, receiver, [activate](int r, int) { activate(r); });
    return m_table;
}

void StudyPaneSectionList::list(const SourceTuple::Ptr& book, std::function<void(BitVector& found)> find)
{
    m_header.reset();
    m_find = std::move(find);
    lookUp(book);
}

void StudyPaneSectionList::lookUp(const SourceTuple::Ptr& book)
{
    const quint64 number = ++m_asked;
    if (book == nullptr || !m_find) {
        answered(number, book, {}, {});
        return;
    }
    // Only the newest look-up matters: one not started yet is dropped.
    m_worker->clear();
    QObject* answers = m_answers.get();
    m_worker->start([this, answers, number, book, find = m_find] {
        BitVector found(1);
        find(found);
        QList<quint32> sections;
        QStringList titles;
        for (uint32_t s = found.first(true); s != cBitVector::kNone; s = found.nextAfter(s, true)) {
            sections.append(s);
            titles.append(book->words().plainTextSearchResultTitleForSection(s));
        }
        QMetaObject::invokeMethod(
            answers,
            [this, number, book, sections = std::move(sections), titles = std::move(titles)]() mutable {
                answered(number, book, std::move(sections), std::move(titles));
            },
            Qt::QueuedConnection);
    });
}

void StudyPaneSectionList::answered(
    quint64 number, const SourceTuple::Ptr& book, QList<quint32> sections, QStringList titles)
{
    if (number != m_asked)
        return;  // a newer look-up is on its way
    m_shown = number;
    m_sections = std::move(sections);
    m_titles = std::move(titles);
    fill(book);
}

void StudyPaneSectionList::show(const SourceTuple::Ptr& book)
{
    // The titles may read otherwise now (display preferences, a devotional's start date): the rows
    // are looked up again, under the header they have.
    lookUp(book);
}

void StudyPaneSectionList::fill(const SourceTuple::Ptr& book)
{
    m_filled = 0;
    m_rowsToFill = 0;
    if (m_table == nullptr)
        return;
    if (!m_header)
        m_header = book ? book->record().name : QString();
    auto* item = new QTableWidgetItem(*m_header);
    item->setToolTip(ContentTextDocument::plainToolTip(*m_header));
    m_table->setHorizontalHeaderItem(0, item);
    m_table->clearContents();
    m_table->setRowCount(book ? int(m_sections.size()) : 0);
    m_rowsToFill = m_table->rowCount();
    fillMore(m_shown);
}

void StudyPaneSectionList::fillMore(quint64 number)
{
    if (number != m_shown || m_table == nullptr)
        return;
    // Rows are made for a few milliseconds per turn of the window's loop, so that a list of years of
    // highlights never holds the window for a frame, however busy the machine.
    constexpr qint64 kFillNsPerTurn = 4'000'000;
    constexpr int kRowsBetweenLooks = 64;
    QElapsedTimer turn;
    turn.start();
    int r = m_filled;
    while (r < m_rowsToFill) {
        const int end = std::min(r + kRowsBetweenLooks, m_rowsToFill);
        for (; r < end; ++r)
            m_table->setItem(r, 0, new QTableWidgetItem(r < m_titles.size() ? m_titles[r] : QString()));
        if (turn.nsecsElapsed() >= kFillNsPerTurn)
            break;
    }
    m_filled = r;
    if (m_filled < m_rowsToFill)
        QTimer::singleShot(0, m_answers.get(), [this, number] { fillMore(number); });
}

void StudyPaneSectionList::activate(
    int row, const SourceTuple::Ptr& book, const std::function<void(quint32 section)>& goTo)
{
    if (row >= 0 && row < m_sections.size() && m_sections[row] != 0 && book)
        goTo(m_sections[row]);
    if (m_table != nullptr) {
        const QSignalBlocker block(m_table->selectionModel());
        m_table->clearSelection();
    }
}
