/*
 * Turns grade rows handed over from QML into a painted line chart that animates changes of value
 * and answers touches. setGrades parses the rows into votes; painting, hit testing and the axis
 * texts then build a fresh GradesChartLayout from the votes as shown at that moment, the scale and
 * the item's size, so no geometry is kept between frames. The setters share one pattern: return
 * early on an equal value, store, emit, then ask for a repaint. The touched index counts in the
 * layout's date order, not in the order of the incoming rows.
 */
#include "components/grades/grades_chart_item.h"
#include "utils/theme/color_alpha.h"

#include "utils/qml_values.h"
#include "components/grades/grades_chart_layout.h"
#include "components/grades/grade_formats.h"
#include "classes/grade_utils.h"
#include "utils/theme/app_theme.h"

#include <QFontMetricsF>
#include <algorithm>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

Q_LOGGING_CATEGORY(lcGradesChart, "quillora.grades.chart")

namespace {

// The day under a point and in its tooltip: the locale's day and month in digits, as the period
// ranges write them. Dates are written with Latin digits in every language, as the grade values
// on the left axis are, so one chart never mixes two digit systems.
QString axisDate(const QString &localeTag, const QDate &date)
{
    return grade_formats::shortDate(localeTag, date);
}

// The values are 0xAARRGGBB; fromRgba keeps the alpha byte, which is fully opaque here.
const QColor kGrid = QColor::fromRgba(0xFFEEEEEE);
const QColor kBorder = QColor::fromRgba(0xFFE0E0E0);
const QColor kLabel = QColor::fromRgba(0xFF757575);
const QColor kTooltip = QColor::fromRgba(0xFF455A64);

} // namespace

GradesChartItem::GradesChartItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_change.setDuration(150);
    m_change.setEasingCurve(QEasingCurve::Linear);
    // The animated value is only a progress from 0 to 1; shownVotes turns it into grades when the
    // repaint asks for them.
    m_change.setStartValue(0.0);
    m_change.setEndValue(1.0);
    connect(&m_change, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The layout is computed from the current width and height during painting, so a resize needs
    // nothing but a repaint.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void GradesChartItem::setGrades(const QVariantList &grades)
{
    if (grades == m_grades)
        return;
    m_grades = grades;
    // The votes shown so far become the starting values of the animation, so they are copied
    // before m_votes is cleared.
    m_previous = m_votes;
    m_votes.clear();
    // Rows that went through QML carry their numbers as doubles: read back through the one helper.
    for (const QVariant &row : grades) {
        // A row that cannot be read is logged and left out while the others still load, so m_votes
        // can be shorter than m_grades.
        try {
            m_votes << Vote::fromMap(qml_values::rowFrom(row));
        } catch (const std::exception &e) {
            qCWarning(lcGradesChart).noquote() << QStringLiteral("Voto non leggibile nel grafico: ") + QString::fromUtf8(e.what());
        }
    }
    setTouched(-1);
    m_change.stop();
    // Grades are blended pair by pair, so a first load or a different number of grades shows the
    // new votes at once.
    if (!m_previous.isEmpty() && m_previous.size() == m_votes.size())
        m_change.start();
    emit gradesChanged();
    // The texts depend on the dates, the scale and the locale but not on the grade values, so the
    // animation steps need not emit this again.
    emit axisTextsChanged();
    update();
}

// Both lists are sorted by date before blending, so the oldest previous grade moves to the oldest
// new one, and so on. Only the grade value is blended; the dates come from the new list from the
// first frame. A grade going from 6 to 8 is drawn at 6.5 when t is 0.25.
QList<Vote> GradesChartItem::shownVotes() const
{
    if (m_change.state() != QAbstractAnimation::Running)
        return m_votes;
    const double t = m_change.currentValue().toDouble();
    const auto byDate = [](QList<Vote> votes) {
        std::stable_sort(votes.begin(), votes.end(), [](const Vote &a, const Vote &b) { return a.date < b.date; });
        return votes;
    };
    const QList<Vote> from = byDate(m_previous);
    QList<Vote> to = byDate(m_votes);
    // Indexing both lists by one position relies on setGrades starting the animation only when
    // they are equally long.
    for (int i = 0; i < to.size(); ++i)
        to[i].vote = from.at(i).vote + (to.at(i).vote - from.at(i).vote) * t;
    return to;
}

void GradesChartItem::setGradeSystem(const QString &code)
{
    if (code == m_gradeSystem)
        return;
    m_gradeSystem = code;
    emit gradeSystemChanged();
    emit axisTextsChanged();
    update();
}

void GradesChartItem::setLineColor(const QColor &color)
{
    if (color == m_lineColor)
        return;
    m_lineColor = color;
    emit lineColorChanged();
    update();
}

void GradesChartItem::setLocaleTag(const QString &tag)
{
    if (tag == m_localeTag)
        return;
    m_localeTag = tag;
    emit localeTagChanged();
    emit axisTextsChanged();
    update();
}

// Uses the same ticks, labelled positions and date format as paint, and skips empty tick labels as
// paint does. A change to the labels in one of the two has to be made in the other, or the list no
// longer matches what is drawn.
QStringList GradesChartItem::axisTexts() const
{
    QStringList texts;
    const GradeSystem scale = GradeSystem::fromString(m_gradeSystem);
    for (const GradesChartLayout::Tick &tick : GradesChartLayout::ticks(scale))
        if (!tick.label.isEmpty())
            texts << tick.label;
    const GradesChartLayout chart = layout();
    for (int position : GradesChartLayout::labelledPositions(int(chart.votes().size())))
        texts << axisDate(m_localeTag, chart.votes().at(position).date.date());
    return texts;
}

GradesChartLayout GradesChartItem::layout() const
{
    return GradesChartLayout(shownVotes(), GradeSystem::fromString(m_gradeSystem), QSizeF(width(), height()));
}

// A touch too far from the points gives -1, which also closes a tooltip that was open.
void GradesChartItem::touchAt(qreal x, qreal y)
{
    setTouched(layout().hitTest(QPointF(x, y)));
}

void GradesChartItem::releaseTouch()
{
    setTouched(-1);
}

void GradesChartItem::setTouched(int index)
{
    if (index == m_touched)
        return;
    m_touched = index;
    emit touchedIndexChanged();
    update();
}

void GradesChartItem::paint(QPainter *painter)
{
    // Votes, points and scale all come from this one layout, so an index means the same grade
    // throughout the method, even halfway through an animation.
    const GradesChartLayout chart = layout();
    const GradeSystem scale = chart.scale();
    const QRectF plot = chart.plotRect();
    painter->setRenderHint(QPainter::Antialiasing, true);

    // Grid and left labels.
    const bool letters = scale.value() == GradeSystem::letters;
    painter->setFont(AppTypography::style(12, letters ? 700 : 400));
    for (const GradesChartLayout::Tick &tick : GradesChartLayout::ticks(scale)) {
        const qreal y = chart.yFor(tick.value);
        painter->setPen(QPen(kGrid, 1));
        painter->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        if (tick.label.isEmpty())
            continue;
        painter->setPen(kLabel);
        // The box is 18 pixels high and centred on the grid line, and its width leaves 6 pixels
        // between the text and the plot.
        const QRectF box(plot.left() - GradesChartLayout::kLeftAxisWidth, y - 9, GradesChartLayout::kLeftAxisWidth - 6, 18);
        painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, tick.label);
    }

    // Left and bottom sides.
    painter->setPen(QPen(kBorder, 1));
    painter->drawLine(plot.bottomLeft(), plot.topLeft());
    painter->drawLine(plot.bottomLeft(), plot.bottomRight());

    const QList<Vote> &votes = chart.votes();
    const QList<QPointF> points = chart.points();

    // Bottom labels: the day of each labelled grade.
    painter->setFont(AppTypography::style(10, 400));
    painter->setPen(kLabel);
    for (int position : GradesChartLayout::labelledPositions(int(votes.size()))) {
        const qreal x = points.at(position).x();
        // The box is 60 pixels wide, centred under the point, and starts 8 pixels below the plot.
        const QRectF box(x - 30, plot.bottom() + 8, 60, GradesChartLayout::kBottomAxisHeight - 8);
        painter->drawText(box, Qt::AlignHCenter | Qt::AlignTop, axisDate(m_localeTag, votes.at(position).date.date()));
    }
    // A single grade still gets the grid and its labels, but a line needs two points; returning
    // here also skips the dots and the tooltip.
    if (points.size() < 2)
        return;

    // The curved line and the area under it.
    QPainterPath line(points.first());
    for (const GradesChartLayout::Segment &segment : chart.curve())
        line.cubicTo(segment.control1, segment.control2, segment.end);
    QPainterPath area = line;
    // The outline drops from the last point to the bottom edge, runs back under the first point
    // and is closed up to the start of the curve.
    area.lineTo(points.last().x(), plot.bottom());
    area.lineTo(points.first().x(), plot.bottom());
    area.closeSubpath();
    // The gradient spans the whole plot rather than the curve, so the tint at a given height does
    // not depend on the grades.
    QLinearGradient fill(0, plot.top(), 0, plot.bottom());
    fill.setColorAt(0, theme::withAlpha(m_lineColor, 0.30));
    fill.setColorAt(1, theme::withAlpha(m_lineColor, 0.05));
    painter->fillPath(area, fill);
    QPen linePen(m_lineColor, 3);
    linePen.setCapStyle(Qt::RoundCap);
    linePen.setJoinStyle(Qt::RoundJoin);
    painter->strokePath(line, linePen);

    // The touched point's indicator under the dots.
    if (m_touched >= 0 && m_touched < points.size()) {
        const QColor color = GradeUtils::getGradeColor(votes.at(m_touched).vote, scale);
        QPen dashed(theme::withAlpha(color, 0.5), 2);
        dashed.setDashPattern({2.5, 2.5}); // in pen widths: 5 on, 5 off
        painter->setPen(dashed);
        painter->drawLine(points.at(m_touched), QPointF(points.at(m_touched).x(), plot.bottom()));
    }

    for (int i = 0; i < points.size(); ++i) {
        const bool touched = i == m_touched;
        painter->setPen(QPen(Qt::white, touched ? 3 : 2));
        // The colour follows the value as drawn, so a dot can change colour on its way during an
        // animation.
        painter->setBrush(GradeUtils::getGradeColor(votes.at(i).vote, scale));
        const qreal radius = touched ? 8 : 6;
        painter->drawEllipse(points.at(i), radius, radius);
    }

    if (m_touched < 0 || m_touched >= points.size())
        return;
    // Tooltip: the grade and its day, above the point, kept inside the item.
    const Vote &vote = votes.at(m_touched);
    const QString text = scale.labelFromValue(vote.vote) + QLatin1Char('\n')
        + axisDate(m_localeTag, vote.date.date());
    const QFont font = AppTypography::style(12, 700);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    // The text gets at most 88 pixels, the 120 of the widest box less 16 of padding on each side;
    // the height of 1000 only leaves room for wrapping.
    const QRectF textBox = metrics.boundingRect(QRectF(0, 0, 120 - 32, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    const QSizeF boxSize(std::min<qreal>(120, textBox.width() + 32), textBox.height() + 16);
    const QPointF anchor = points.at(m_touched);
    QRectF box(anchor.x() - boxSize.width() / 2, anchor.y() - 16 - boxSize.height(), boxSize.width(), boxSize.height());
    // std::clamp needs its bounds in order, so the inner max keeps the upper one at 0 when the box
    // is wider than the item. In an item 300 wide, a box of 80 over a point at x 290 would start
    // at 250 and is moved to 220.
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, width() - box.width())));
    // For a point near the top the box slides down instead of leaving the item, and may then cover
    // the point.
    box.moveTop(std::max(0.0, box.top()));
    painter->setPen(Qt::NoPen);
    painter->setBrush(kTooltip);
    painter->drawRoundedRect(box, 4, 4);
    painter->setPen(Qt::white);
    painter->drawText(box.adjusted(16, 8, -16, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
}
