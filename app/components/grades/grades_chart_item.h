#pragma once

#include "classes/vote.h"

#include <QColor>
#include <QVariantAnimation>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class GradesChartLayout;

// The line chart of a subject's grades over time, painted from a GradesChartLayout: grid, axis
// labels, the curved line with the area under it, one dot per grade and, while a point is touched,
// its indicator and tooltip. Needs two grades or more; GradesChart.qml shows the other states.
class GradesChartItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Grade rows with "vote" and "date" (ms) as Vote::toMap gives them, in any order.
    Q_PROPERTY(QVariantList grades READ grades WRITE setGrades NOTIFY gradesChanged)
    // The stored code of the grading scale ("decimal10").
    Q_PROPERTY(QString gradeSystem READ gradeSystem WRITE setGradeSystem NOTIFY gradeSystemChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY lineColorChanged)
    Q_PROPERTY(QString localeTag READ localeTag WRITE setLocaleTag NOTIFY localeTagChanged)
    Q_PROPERTY(int touchedIndex READ touchedIndex NOTIFY touchedIndexChanged)
    // The texts painted on the axes: the left axis from the bottom, then the days under the points.
    Q_PROPERTY(QStringList axisTexts READ axisTexts NOTIFY axisTextsChanged)
public:
    explicit GradesChartItem(QQuickItem *parent = nullptr);

    QVariantList grades() const { return m_grades; }
    void setGrades(const QVariantList &grades);
    QString gradeSystem() const { return m_gradeSystem; }
    void setGradeSystem(const QString &code);
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color);
    QString localeTag() const { return m_localeTag; }
    void setLocaleTag(const QString &tag);
    int touchedIndex() const { return m_touched; }
    QStringList axisTexts() const;

    // A finger on the chart at (x, y): the point under it shows its tooltip.
    Q_INVOKABLE void touchAt(qreal x, qreal y);
    Q_INVOKABLE void releaseTouch();

    void paint(QPainter *painter) override;

signals:
    void gradesChanged();
    void gradeSystemChanged();
    void lineColorChanged();
    void localeTagChanged();
    void touchedIndexChanged();
    void axisTextsChanged();

private:
    GradesChartLayout layout() const;
    // The grades as drawn now: part way from the previous values while a change animates.
    QList<Vote> shownVotes() const;
    void setTouched(int index);

    QVariantList m_grades;
    QList<Vote> m_votes;
    // A change of values (same number of grades) moves the points from these values in 150 ms.
    QList<Vote> m_previous;
    QVariantAnimation m_change;
    QString m_gradeSystem;
    QColor m_lineColor = QColor::fromRgba(0xFF2196F3);
    QString m_localeTag = QStringLiteral("en");
    int m_touched = -1;
};
