#pragma once

// A window standing for the home screen: it shows the rendered widgets side by side and opens a
// widget's tap link when it is clicked.

#include "widget_host.h"

#include <QRasterWindow>

namespace vistrel {

class HostWindow : public QRasterWindow {
    Q_OBJECT

public:
    explicit HostWindow(QWindow *parent = nullptr);

    void setWidgets(const QList<RenderedWidget> &widgets);
    // Where widget `index` sits in the window, in device-independent pixels.
    QRect widgetRect(int index) const;

signals:
    void tapped(const QUrl &link);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int widgetAt(const QPointF &point) const;

    QList<RenderedWidget> m_widgets;
    int m_pressed = -1;
};

} // namespace vistrel
