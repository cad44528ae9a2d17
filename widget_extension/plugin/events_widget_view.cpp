/*
 * Turns one timeline entry into a picture in two steps. stateBlock() picks the day's events out of
 * the payload and reduces them to a list of sections and messages, which hold text keys and
 * finished row strings but no geometry. render() then paints the card and walks that list with a
 * ContentPainter, which keeps a running vertical position and moves it down after each block. Day
 * limits are fixed when the view is built, so the events and the fallback days are judged against
 * the entry's date and not the clock at drawing time.
 */
#include "events_widget_view.h"

#include "widget_strings.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vistrel {

namespace {

const QString kMarkerDone = QString(QChar(0x2713));
const QString kMarkerTodo = QString(QChar(0x2022));
const QString kIconHomework = QString::fromUcs4(U"\U0001F4DD");
const QString kIconTest = QString::fromUcs4(U"\U0001F9EA");
const QString kIconReminder = QString(QChar(0x23F0));
const QString kIconOther = QString(QChar(0x2022));
const QString kUntitled = QStringLiteral("(senza titolo)");

// The match is exact and case-sensitive: "Test" gets the bullet, as does a missing category. That
// bullet is the same character as the open marker, so an open row of unknown category starts with
// two bullets.
QString iconFor(const QString &category)
{
    if (category == QLatin1String("homework"))
        return kIconHomework;
    if (category == QLatin1String("test"))
        return kIconTest;
    if (category == QLatin1String("reminder"))
        return kIconReminder;
    return kIconOther;
}

// --- Drawing -------------------------------------------------------------------------------------

constexpr qreal kContentPadding = 12;
// Gap above a message or heading; the smaller kSectionSpacing is the gap above each row. Both are
// in device-independent pixels.
constexpr qreal kStackSpacing = 8;
constexpr qreal kSectionSpacing = 6;
constexpr qreal kCardRadius = 14;
constexpr qreal kPillRadius = 10;
constexpr int kSubheadlinePx = 15;
constexpr int kCaptionPx = 12;

QColor blackAt(qreal opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

// The secondary text colour of the light appearance.
QColor secondaryForeground()
{
    return QColor::fromRgbF(60 / 255.f, 60 / 255.f, 67 / 255.f, 0.6f);
}

// Sizes are pixels in the painter's coordinates, which the image's device pixel ratio scales: 15
// here covers 30 image pixels at ratio 2. The emoji family comes second, to supply the icons the
// text font lacks.
QFont textFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(pixelSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// A rounded rectangle with continuous ("squircle") corners: each corner is three cubic curves
// reaching about 1.53 times the radius into the edges, so the curvature grows smoothly from the
// straight edge instead of jumping as a circular arc does.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius)
{
    constexpr qreal kReach = 1.52866483;
    // Two corners share each side, and each takes kReach * r of it, so r is capped to let both
    // fit. A pill 27 high gets 27 / 2 / 1.5287 = 8.83 instead of 10; a card side of 169 allows
    // 55.3, so its 14 stands.
    const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2 / kReach);
    // Offsets of the curve points from the corner, in units of r, along the two edges.
    struct Point { qreal along; qreal across; };
    constexpr Point kCurve[] = {
        {1.08849323, 0}, {0.86840689, 0}, {0.63149399, 0.07491100},
        {0.37282392, 0.16905899}, {0.16905899, 0.37282392}, {0.07491100, 0.63149399},
        {0, 0.86840689}, {0, 1.08849323}, {0, kReach},
    };
    const qreal l = rect.left(), t = rect.top(), ri = rect.right(), b = rect.bottom();
    QPainterPath path;
    path.moveTo(l + kReach * r, t);
    // Each corner maps (along, across) offsets to points, walking clockwise.
    auto corner = [&](auto map) {
        path.lineTo(map(Point{kReach, 0}));
        // Each group of three is two control points and an end point; the curve starts where the
        // previous one, or the line before it, stopped.
        for (int i = 0; i < 9; i += 3)
            path.cubicTo(map(kCurve[i]), map(kCurve[i + 1]), map(kCurve[i + 2]));
    };
    // Along and across swap places from one corner to the next, because the walk enters each
    // corner on a different edge: here it comes in along the top and leaves down the right side.
    // Keeping the usual order would make the outline cross itself.
    corner([&](Point p) { return QPointF(ri - p.along * r, t + p.across * r); });  // top right
    corner([&](Point p) { return QPointF(ri - p.across * r, b - p.along * r); });  // bottom right
    corner([&](Point p) { return QPointF(l + p.along * r, b - p.across * r); });   // bottom left
    corner([&](Point p) { return QPointF(l + p.across * r, t + p.along * r); });   // top left
    path.closeSubpath();
    return path;
}

void drawPill(QPainter &p, const QRectF &rect)
{
    const QPainterPath path = continuousRoundedRect(rect, kPillRadius);
    p.fillPath(path, QColor::fromRgbF(1, 1, 1, 0.78f));
    p.strokePath(path, QPen(blackAt(0.06), 1));
}

// The card (filled and outlined) with the squared-paper grid over it, clipped to the card. The card
// fills the whole widget, so its soft drop shadow would fall outside the image; the home screen
// behind the widget is the host's to draw.
void drawGridBackground(QPainter &p, const QSizeF &size)
{
    const QRectF bounds(QPointF(0, 0), size);
    // The outline is centred on the edge, so the path runs half a line width inside the bounds.
    const QPainterPath card = continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius);
    p.fillPath(card, QColor::fromRgbF(0.99f, 0.98f, 0.97f, 1));
    p.strokePath(card, QPen(blackAt(0.08), 1));

    // The saved state confines the clip and the thin pen to the grid, whose lines would otherwise
    // show outside the rounded corners.
    p.save();
    p.setClipPath(continuousRoundedRect(bounds, kCardRadius));
    p.setPen(QPen(blackAt(0.045), 0.7));
    // An eighth of the shorter side, held between 12 and 22: 170 gives 21.25, while 364 gives 45.5
    // and is cut to 22. The lower limit also keeps the step above zero, which the two loops need
    // to end.
    const qreal spacing = std::clamp(std::min(size.width(), size.height()) * 0.125, 12.0, 22.0);
    for (qreal x = spacing; x < size.width(); x += spacing)
        p.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    for (qreal y = spacing; y < size.height(); y += spacing)
        p.drawLine(QPointF(0, y), QPointF(size.width(), y));
    p.restore();
}

// Lays blocks out top to bottom from the padded top edge, each starting at the leading edge.
class ContentPainter {
public:
    ContentPainter(QPainter &painter, const QSizeF &size, bool rightToLeft)
        : m_p(painter), m_width(size.width() - 2 * kContentPadding), m_rtl(rightToLeft)
    {
        m_y = kContentPadding;
    }

    // Call this before each block. The first call adds nothing, so the content starts exactly at
    // the top padding; the block methods add no gap of their own.
    void spaceBefore(qreal spacing)
    {
        if (m_started)
            m_y += spacing;
        m_started = true;
    }

    void message(const QString &text)
    {
        const QFont font = textFont(kSubheadlinePx);
        const QFontMetricsF fm(font);
        const qreal textWidth = m_width - 20;
        // Measures the wrapped text in a box so tall that only the width limits it. On a widget
        // 170 wide, m_width is 146 and the text wraps at 126, leaving 10 on each side for the
        // pill's padding.
        const QRectF textBounds = fm.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, text);
        const QRectF pill = leading(textBounds.width() + 20, textBounds.height() + 20);
        drawPill(m_p, pill);
        drawText(pill.adjusted(10, 10, -10, -10), font, secondaryForeground(), text, Qt::TextWordWrap);
        m_y += pill.height();
    }

    void heading(const QString &text)
    {
        const QFont font = textFont(kSubheadlinePx);
        const QFontMetricsF fm(font);
        const QString shown = fm.elidedText(text, Qt::ElideRight, m_width);
        const QRectF box = leading(fm.horizontalAdvance(shown), fm.height());
        drawText(box, font, secondaryForeground(), shown, 0);
        m_y += box.height();
    }

    void row(const QString &text)
    {
        const QFont font = textFont(kCaptionPx);
        const QFontMetricsF fm(font);
        // The text is shortened before the pill is sized, so a row stays one line high and the
        // pill hugs what is really drawn.
        const QString shown = fm.elidedText(text, Qt::ElideRight, m_width - 20);
        const QRectF pill = leading(fm.horizontalAdvance(shown) + 20, fm.height() + 12);
        drawPill(m_p, pill);
        drawText(pill.adjusted(10, 6, -10, -6), font, Qt::black, shown, 0);
        m_y += pill.height();
    }

private:
    // Gives the box for the next block without moving m_y; the caller adds the height after
    // drawing. The width is rounded up so a fractional text width still fits, then capped at the
    // content width. Right to left, a box 100 wide on a widget 170 wide starts at 12 + 146 - 100 =
    // 58 and ends at 158, the right padding.
    QRectF leading(qreal width, qreal height) const
    {
        width = std::min(std::ceil(width), m_width);
        const qreal x = m_rtl ? kContentPadding + m_width - width : kContentPadding;
        return QRectF(x, m_y, width, height);
    }

    void drawText(const QRectF &box, const QFont &font, const QColor &colour, const QString &text, int flags)
    {
        m_p.setFont(font);
        m_p.setPen(colour);
        const int align = (m_rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // A little slack so rounding never wraps or clips a text that was measured to fit.
        m_p.drawText(box.adjusted(-1, 0, 1, 0), align | flags, text);
    }

    QPainter &m_p;
    qreal m_width;
    bool m_rtl;
    // Top edge of the next block.
    qreal m_y = 0;
    bool m_started = false;
};

} // namespace

int rowCap(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::SystemSmall: return 3;
    case WidgetFamily::SystemMedium: return 5;
    case WidgetFamily::SystemLarge: return 8;
    default: return 5;
    }
}

// A missing title and one of spaces alone both become kUntitled. An open event titled " Verifica "
// with category "test" gives the bullet, the test icon and "Verifica".
QString rowText(const WidgetEvent &event, bool isDone)
{
    QString title = event.title.value_or(QString()).trimmed();
    if (title.isEmpty())
        title = kUntitled;
    const QString category = event.category.value_or(QString()).trimmed();
    return (isDone ? kMarkerDone : kMarkerTodo) + QLatin1Char(' ') + iconFor(category) + QLatin1Char(' ') + title;
}

QStringList rowTexts(const QList<WidgetEvent> &todo, const QList<WidgetEvent> &done, int cap)
{
    QStringList rows;
    // The loops compare with the cap only after appending, so without this a cap of 0 would still
    // yield one row. With cap 3, two open and four done events give two open rows and one done
    // row.
    if (cap <= 0)
        return rows;
    for (const WidgetEvent &e : todo) {
        rows.append(rowText(e, false));
        if (rows.size() >= cap)
            return rows;
    }
    for (const WidgetEvent &e : done) {
        rows.append(rowText(e, true));
        if (rows.size() >= cap)
            return rows;
    }
    return rows;
}

// The view keeps a reference to the entry, which must outlive it.
EventsWidgetView::EventsWidgetView(const EventsWidgetEntry &entry, WidgetFamily family)
    : m_entry(entry), m_family(family)
{
    const QDate day = entry.date().toLocalTime().date();
    // Each limit is the start of a calendar day, not a multiple of 86,400 s, so today still ends
    // where tomorrow starts when the clocks change.
    m_dayStart = day.startOfDay();
    m_nextDay = day.addDays(1).startOfDay();
    m_dayAfter = day.addDays(2).startOfDay();
}

DayEvents EventsWidgetView::eventsForDay(const WidgetPayload &payload, const QDateTime &start, const QDateTime &end) const
{
    DayEvents result;
    // A non-empty `events` list decides alone: if none of its events falls in the range the day is
    // empty, and the pre-split days are not consulted. Events without dateMs are skipped, and one
    // without a done flag counts as open. The end is exclusive, so an event at midnight belongs to
    // the new day only.
    if (payload.events && !payload.events->isEmpty()) {
        const qint64 lo = start.toMSecsSinceEpoch();
        const qint64 hi = end.toMSecsSinceEpoch();
        for (const WidgetEvent &e : *payload.events) {
            if (!e.dateMs || *e.dateMs < lo || *e.dateMs >= hi)
                continue;
            (e.done.value_or(false) ? result.done : result.todo).append(e);
        }
        return result;
    }
    const QDate startDay = start.toLocalTime().date();
    // Stays null when the range starts on neither of the entry's two days, and the result is then
    // empty.
    const std::optional<WidgetDay> *day = nullptr;
    if (startDay == m_dayStart.date())
        day = &payload.today;
    else if (startDay == m_nextDay.date())
        day = &payload.tomorrow;
    if (day && day->has_value()) {
        result.todo = (*day)->todo.value_or(QList<WidgetEvent>());
        result.done = (*day)->done.value_or(QList<WidgetEvent>());
    }
    return result;
}

// No payload and a payload without events give different messages. A day without rows gets no
// heading, so with events only tomorrow the list is that one section; the no-events message needs
// both days empty. The row cap applies to each day separately.
QList<StateItem> EventsWidgetView::stateBlock() const
{
    const std::optional<WidgetPayload> &payload = m_entry.payload();
    if (!payload)
        return {StateItem{StateItem::Kind::Message, QStringLiteral("widget_open_app_to_update"), {}}};

    const int cap = rowCap(m_family);
    const DayEvents today = eventsForDay(*payload, m_dayStart, m_nextDay);
    const DayEvents tomorrow = eventsForDay(*payload, m_nextDay, m_dayAfter);
    const QStringList todayRows = rowTexts(today.todo, today.done, cap);
    const QStringList tomorrowRows = rowTexts(tomorrow.todo, tomorrow.done, cap);

    QList<StateItem> items;
    if (!todayRows.isEmpty())
        items.append({StateItem::Kind::Section, QStringLiteral("widget_today"), todayRows});
    if (todayRows.isEmpty() && tomorrowRows.isEmpty())
        items.append({StateItem::Kind::Message, QStringLiteral("widget_no_events"), {}});
    if (!tomorrowRows.isEmpty())
        items.append({StateItem::Kind::Section, QStringLiteral("widget_tomorrow"), tomorrowRows});
    return items;
}

QImage EventsWidgetView::render(QSize size, qreal devicePixelRatio, const QString &language) const
{
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    // An empty size or a failed allocation gives a null image, on which no painter can work; the
    // caller gets it back as it is.
    if (image.isNull())
        return image;
    // Set before the painter opens, so that all drawing is in device-independent units: a size of
    // 170 x 170 at ratio 2 has 340 x 340 pixels, yet the painter still sees 170 x 170.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);

    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    drawGridBackground(p, QSizeF(size));
    // The grid's own clip ended with its restore(), so it is set again here to cut content that
    // runs past the card.
    p.setClipPath(continuousRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kCardRadius));

    const bool rtl = isRightToLeft(language);
    p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    ContentPainter content(p, QSizeF(size), rtl);
    for (const StateItem &item : stateBlock()) {
        content.spaceBefore(kStackSpacing);
        if (item.kind == StateItem::Kind::Message) {
            content.message(widgetText(item.key, language));
            continue;
        }
        content.heading(widgetText(item.key, language));
        for (const QString &row : item.rows) {
            content.spaceBefore(kSectionSpacing);
            content.row(row);
        }
    }
    // Painting has to finish before the image is handed out.
    p.end();
    return image;
}

} // namespace vistrel
