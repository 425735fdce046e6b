// OverlayView: the shade over a book pane that is not the current pane (BookPaneViewController
// makes it, and shows it while its pane is not current). Main thread only.
#pragma once

#include <QWidget>

class QPaintEvent;

// Lies over the pane, all but its tab row, while the pane is not current, shading it. It only
// shades: the mouse goes through it to what lies under it, so the wheel scrolls the page or the
// scroller of a pane that is not current (which stays so), and a press, a double-click or a drag acts
// there as in the current pane. The pane watches the presses and becomes current on the first.
class OverlayView : public QWidget {
    Q_OBJECT
public:
    explicit OverlayView(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
