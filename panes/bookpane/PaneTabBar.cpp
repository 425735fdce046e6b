#include "panes/bookpane/PaneTabBar.h"
#include "platform/ui/ContentTextDocument.h"
#include "platform/ui/MenuText.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
// The bar that a drag in progress started from (drags stay inside this process).
PaneTabBar* g_dragSource = nullptr;
// Every bar there is, for the drop places a tab's drag opens on the others.
QList<QPointer<PaneTabBar>>& allBars()
{
    static QList<QPointer<PaneTabBar>> bars;
    return bars;
}
constexpr int kButtonWidth = 24;
}  // namespace

// While a tab is dragged, lies over the whole of every other pane (its tab row and its page) and
// takes the drop anywhere there: over a tab the dragged one goes before it, elsewhere after the last.
// While the drag is over it, it frames the pane and marks in the tab row where the tab will land.
class PaneTabDropZone : public QWidget {
public:
    PaneTabDropZone(PaneTabBar* bar, QWidget* pane) : QWidget(pane), m_bar(bar)
    {
        setObjectName(QStringLiteral("paneTabDropZone"));
        setAttribute(Qt::WA_NoSystemBackground);
        setAcceptDrops(true);
        hide();
    }

    void open()
    {
        setGeometry(parentWidget()->rect());
        m_index = -1;
        raise();
        show();
    }
    void close()
    {
        m_index = -1;
        hide();
    }
    // Where a drop at `at` (this widget's coordinates) puts the tab.
    int indexAt(const QPoint& at) const
    {
        const QPoint onBar = m_bar->mapFromGlobal(mapToGlobal(at));
        const int index = m_bar->rect().contains(onBar) ? m_bar->tabAt(onBar) : -1;
        return index < 0 ? m_bar->count() : index;
    }
    int shownIndex() const { return m_index; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { follow(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { follow(event); }
    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        m_index = -1;
        update();
        QWidget::dragLeaveEvent(event);
    }
    void dropEvent(QDropEvent* event) override
    {
        const QString uuid = QString::fromUtf8(event->mimeData()->data(PaneTabBar::kMimeType));
        const int index = indexAt(event->position().toPoint());
        m_index = -1;
        update();
        if (m_bar->dropTabFrom(g_dragSource, uuid, index))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (m_index < 0)
            return;
        QPainter painter(this);
        const QColor mark = palette().color(QPalette::Highlight);
        painter.fillRect(rect(), QColor(mark.red(), mark.green(), mark.blue(), 40));
        painter.setPen(QPen(mark, 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
        // The place in the tab row: before the tab it goes before, or after the last tab.
        const QRect tab = m_index < m_bar->count() ? m_bar->tabRect(m_index) : m_bar->tabRect(m_bar->count() - 1);
        const int x = m_bar->count() == 0 ? 0 : m_index < m_bar->count() ? tab.left() : tab.right() + 1;
        const QPoint top = mapFromGlobal(m_bar->mapToGlobal(QPoint(x, 0)));
        painter.fillRect(QRect(top.x() - 2, top.y(), 4, m_bar->height()), mark);
    }

private:
    void follow(QDropEvent* event)
    {
        const QString uuid = QString::fromUtf8(event->mimeData()->data(PaneTabBar::kMimeType));
        if (!m_bar->takesDropFrom(g_dragSource, uuid)) {
            event->ignore();
            if (m_index >= 0) {
                m_index = -1;
                update();
            }
            return;
        }
        event->acceptProposedAction();
        const int index = indexAt(event->position().toPoint());
        if (index != m_index) {
            m_index = index;
            update();
        }
    }

    PaneTabBar* m_bar;
    int m_index = -1;  // where a drop now would put the tab; -1 while the drag is elsewhere
};

PaneTabBar::PaneTabBar(QWidget* parent) : QTabBar(parent)
{
    setMovable(true);
    setTabsClosable(true);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setDocumentMode(true);
    setAcceptDrops(true);
    setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 120px; max-width: 250px; font-weight: bold; }"));
    allBars().append(this);
    m_addButton = new QToolButton(this);
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setToolTip(tr("Open a book in a new tab"));
    m_addButton->setAutoRaise(true);
    connect(m_addButton, &QToolButton::clicked, this, &PaneTabBar::addTabRequested);
    m_menu = new QMenu(this);
    m_overflowButton = new QToolButton(this);
    m_overflowButton->setObjectName(QStringLiteral("tabOverflowButton"));
    m_overflowButton->setText(QStringLiteral("\u00BB"));
    m_overflowButton->setToolTip(tr("All tabs"));
    m_overflowButton->setAutoRaise(true);
    m_overflowButton->setPopupMode(QToolButton::InstantPopup);
    m_overflowButton->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, [this] { overflowMenu(); });
}

int PaneTabBar::addTabForItem(const QString& uuid, const QString& label, const QString& tooltip)
{
    // The first tab of a bar becomes current as it is added: no one hears of it before it
    // carries its uuid.
    const QSignalBlocker blocker(this);
    const int index = addTab(MenuText::asWritten(label));
    setTabData(index, uuid);
    setTabToolTip(index, ContentTextDocument::plainToolTip(tooltip));
    return index;
}

QString PaneTabBar::uuidAt(int index) const
{
    return tabData(index).toString();
}

int PaneTabBar::indexOfUuid(const QString& uuid) const
{
    for (int i = 0; i < count(); ++i)
        if (uuidAt(i) == uuid)
            return i;
    return -1;
}

QMenu* PaneTabBar::overflowMenu()
{
    m_menu->clear();
    for (int i = 0; i < count(); ++i) {
        QAction* action = m_menu->addAction(tabText(i));
        action->setToolTip(tabToolTip(i));
        action->setCheckable(true);
        action->setChecked(i == currentIndex());
        connect(action, &QAction::triggered, this, [this, i] { setCurrentIndex(i); });
    }
    return m_menu;
}

PaneTabBar::~PaneTabBar()
{
    allBars().removeAll(this);
}

bool PaneTabBar::takesDropFrom(PaneTabBar* from, const QString& uuid) const
{
    return from != nullptr && from != this && from->indexOfUuid(uuid) >= 0 &&
        (!m_dropFilter || m_dropFilter(from, uuid));
}

QWidget* PaneTabBar::dropZone() const
{
    return m_dropZone;
}

bool PaneTabBar::dropTabFrom(PaneTabBar* from, const QString& uuid, int index)
{
    if (!from || from == this)
        return false;
    const int fromIndex = from->indexOfUuid(uuid);
    if (fromIndex < 0 || (m_dropFilter && !m_dropFilter(from, uuid)))
        return false;
    const QString label = from->tabText(fromIndex);
    const QString tooltip = from->tabToolTip(fromIndex);
    from->removeTab(fromIndex);
    index = std::clamp(index, 0, count());
    {
        const QSignalBlocker blocker(this);
        const int at = insertTab(index, label);
        setTabData(at, uuid);
        setTabToolTip(at, tooltip);
    }
    // The receiving pane takes the item first, then the pane it left settles its own tabs.
    emit tabDroppedIn(from, uuid);
    emit from->tabDraggedOut(this, uuid);
    return true;
}

QSize PaneTabBar::minimumSizeHint() const
{
    QSize size = QTabBar::minimumSizeHint();
    // A bar that scrolls asks room for its arrows even with no tab; a pane with no book would show
    // that room as an empty bar with the "+" after it, so an empty bar takes no width.
    return QSize(count() == 0 ? 0 : size.width(), std::max(size.height(), 24));
}

void PaneTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    if (count() == 1)
        updateGeometry();
}

void PaneTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    if (count() == 0)
        updateGeometry();
}

QWidget* PaneTabBar::header(QWidget* parent)
{
    if (m_header != nullptr)
        return m_header;
    m_header = new QWidget(parent);
    m_dropZone = new PaneTabDropZone(this, parent);
    m_header->setObjectName(QStringLiteral("paneTabHeader"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The bar is as wide as its tabs while they fit, so "+" follows the last tab; when they do not,
    // the bar shrinks (and scrolls) in the room left of the buttons.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (QToolButton* button : {m_addButton, m_overflowButton}) {
        button->setFixedWidth(kButtonWidth);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    row->addWidget(this);
    row->addWidget(m_addButton);
    row->addStretch(1);
    row->addWidget(m_overflowButton);
    return m_header;
}

void PaneTabBar::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position().toPoint();
    m_pressIndex = tabAt(m_pressPos);
    QTabBar::mousePressEvent(event);
}

void PaneTabBar::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging below or above the bar takes the tab out of it, towards another pane.
    const QPoint pos = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) && m_pressIndex >= 0 && m_pressIndex < count() &&
        std::abs(pos.y() - m_pressPos.y()) > height()) {
        const QString uuid = uuidAt(m_pressIndex);
        m_pressIndex = -1;
        auto* mime = new QMimeData;
        mime->setData(kMimeType, uuid.toUtf8());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        g_dragSource = this;
        openDropZones(true);
        emit tabDragStarted();
        drag->exec(Qt::MoveAction);
        openDropZones(false);
        g_dragSource = nullptr;
        emit tabDragEnded();
        return;
    }
    QTabBar::mouseMoveEvent(event);
}

void PaneTabBar::openDropZones(bool open)
{
    for (const QPointer<PaneTabBar>& bar : allBars()) {
        if (bar == nullptr || bar == this || bar->m_dropZone == nullptr)
            continue;
        if (open && bar->m_header->isVisible())
            bar->m_dropZone->open();
        else
            bar->m_dropZone->close();
    }
}

void PaneTabBar::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kMimeType) && g_dragSource && g_dragSource != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PaneTabBar::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(kMimeType) && g_dragSource && g_dragSource != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PaneTabBar::dropEvent(QDropEvent* event)
{
    const QString uuid = QString::fromUtf8(event->mimeData()->data(kMimeType));
    int index = tabAt(event->position().toPoint());
    if (index < 0)
        index = count();
    if (dropTabFrom(g_dragSource, uuid, index))
        event->acceptProposedAction();
    else
        event->ignore();
}
