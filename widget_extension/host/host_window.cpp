/*
 * Lays the widgets out in one row, paints them and turns clicks into tapped signals. Sizing,
 * painting and hit testing share widgetRect(), so what is drawn and what reacts to a click stay
 * aligned. m_pressed carries the widget's index from press to release.
 */
#include "host_window.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace vistrel {

namespace {
constexpr int kMargin = 32;
constexpr int kGap = 32;
} // namespace

HostWindow::HostWindow(QWindow *parent) : QRasterWindow(parent)
{
    setTitle(QStringLiteral("vistrel-host"));
}

void HostWindow::setWidgets(const QList<RenderedWidget> &widgets)
{
    m_widgets = widgets;
    // A press under way holds an index into the old list, so it is dropped.
    m_pressed = -1;
    int width = kMargin;
    int height = 0;
    for (int i = 0; i < m_widgets.size(); ++i) {
        width = widgetRect(i).right() + 1 + kMargin;
        height = std::max(height, widgetRect(i).height());
    }
    // With an empty list the loop leaves 32 and 0, which gives a 200 by 64 window.
    resize(std::max(width, 200), height + 2 * kMargin);
    update();
}

// The index must lie within m_widgets. After a first widget 100 wide, the second starts at 32 +
// 100 + 32 = 164.
QRect HostWindow::widgetRect(int index) const
{
    int x = kMargin;
    for (int i = 0; i < index; ++i)
        x += familySize(m_widgets.at(i).family).width() + kGap;
    return QRect(QPoint(x, kMargin), familySize(m_widgets.at(index).family));
}

void HostWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient wallpaper(0, 0, 0, height());
    wallpaper.setColorAt(0, QColor(0x8e, 0xa9, 0xd8));
    wallpaper.setColorAt(1, QColor(0xd6, 0xc3, 0xe8));
    p.fillRect(QRect(QPoint(0, 0), size()), wallpaper);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < m_widgets.size(); ++i)
        p.drawImage(widgetRect(i), m_widgets.at(i).image);
}

int HostWindow::widgetAt(const QPointF &point) const
{
    for (int i = 0; i < m_widgets.size(); ++i) {
        if (widgetRect(i).contains(point.toPoint()))
            return i;
    }
    return -1;
}

void HostWindow::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? widgetAt(event->position()) : -1;
}

// A tap is a press and a release on the same widget.
void HostWindow::mouseReleaseEvent(QMouseEvent *event)
{
    const int released = event->button() == Qt::LeftButton ? widgetAt(event->position()) : -1;
    // Without the check for >= 0, a press and release both outside the widgets (-1 and -1) would
    // match.
    if (released >= 0 && released == m_pressed)
        emit tapped(m_widgets.at(released).tapUrl);
    m_pressed = -1;
}

} // namespace vistrel
