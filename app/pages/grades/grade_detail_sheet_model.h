#pragma once

#include "classes/vote.h"
#include "models/grade_system.h"
#include "utils/record_list_model.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The grades of one subject in one period: weighted average with its trend, the category tabs
// (all, written, oral, practical), the chart and legend of the shown grades and one card per
// grade; a card edits its grade in the add/edit sheet and a swipe deletes it after a confirmation.
// GradeDetailBottomSheet.qml binds to it.
class GradeDetailSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Ids cross QML as text ("" for none); the setters read them back through qml_values::idFrom.
    Q_PROPERTY(QVariant subjectId READ subjectIdValue WRITE setSubjectIdValue NOTIFY headerChanged)
    Q_PROPERTY(QString stableId READ stableId WRITE setStableId NOTIFY headerChanged)
    Q_PROPERTY(QString subjectName READ subjectName WRITE setSubjectName NOTIFY headerChanged)
    // The letter of the subject's avatar.
    Q_PROPERTY(QString subjectLetter READ subjectLetter NOTIFY headerChanged)
    Q_PROPERTY(QColor subjectColor READ subjectColor WRITE setSubjectColor NOTIFY headerChanged)
    // A period id, or none ("") for all of the subject's grades.
    Q_PROPERTY(QVariant periodId READ periodIdValue WRITE setPeriodIdValue NOTIFY headerChanged)
    Q_PROPERTY(QString gradeSystem READ gradeSystemCode WRITE setGradeSystemCode NOTIFY headerChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY gradesChanged)
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY gradesChanged)
    Q_PROPERTY(bool hasAverage READ hasAverage NOTIFY gradesChanged)
    Q_PROPERTY(double average READ average NOTIFY gradesChanged)
    Q_PROPERTY(QString averageLabel READ averageLabel NOTIFY gradesChanged)
    Q_PROPERTY(QVariantList averageGradient READ averageGradient NOTIFY gradesChanged)
    Q_PROPERTY(int trend READ trend NOTIFY gradesChanged)
    // Grade rows of the selected tab (Vote::toMap), newest first.
    Q_PROPERTY(QVariantList shownGrades READ shownGrades NOTIFY gradesChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY gradesChanged)
    // The shown grades' cards, keyed by the grade's id.
    Q_PROPERTY(RecordListModel *cards READ cardModel CONSTANT)
    // { label, color } of the only shown grade (the one-grade chart).
    Q_PROPERTY(QVariantMap singleGrade READ singleGrade NOTIFY gradesChanged)
    Q_PROPERTY(QVariantList legend READ legend NOTIFY headerChanged)

public:
    static constexpr int kTabCount = 4;

    explicit GradeDetailSheetModel(QObject *parent = nullptr);

    qint64 subjectId() const { return m_subjectId; }
    void setSubjectId(qint64 id);
    QVariant subjectIdValue() const;
    void setSubjectIdValue(const QVariant &id);
    QString stableId() const { return m_stableId; }
    void setStableId(const QString &id);
    QString subjectName() const { return m_subjectName; }
    void setSubjectName(const QString &name);
    QString subjectLetter() const;
    QColor subjectColor() const { return m_subjectColor; }
    void setSubjectColor(const QColor &color);
    std::optional<qint64> periodId() const { return m_periodId; }
    QVariant periodIdValue() const;
    void setPeriodIdValue(const QVariant &id);
    GradeSystem scale() const { return m_scale; }
    QString gradeSystemCode() const { return m_scale.name(); }
    void setGradeSystemCode(const QString &code);

    bool loading() const { return m_loading; }
    int tabIndex() const { return m_tab; }
    void setTabIndex(int index);
    // True when a grade counts in the average (a real 0 on a 0-based scale is an average).
    bool hasAverage() const;
    double average() const { return m_average; }
    QString averageLabel() const;
    QVariantList averageGradient() const;
    int trend() const { return m_trend; }
    const QList<Vote> &allVotes() const { return m_all; }
    const QList<Vote> &shownVotes() const { return m_shown; }
    QVariantList shownGrades() const;
    int shownCount() const { return int(m_shown.size()); }
    QVariantList cards() const;
    RecordListModel *cardModel() { return &m_cards; }
    QVariantMap singleGrade() const;
    QVariantList legend() const;

    // Letters: 1 from a B average up, 0 from C, -1 below; other scales the trend of the grades.
    static int trendFor(GradeSystem scale, double average, const QList<Vote> &votes);
    // The grades of tab `index`: all, or those of "scritto", "orale", "pratico".
    static QList<Vote> gradesOfTab(const QList<Vote> &votes, int index);

    Q_INVOKABLE void start();
    // A tap on the card of the shown grade with this id (as text); a grade no longer shown opens
    // nothing.
    Q_INVOKABLE void editTapped(const QString &id);
    // The card of the shown grade with this id was swiped away: confirm, then delete.
    Q_INVOKABLE void deleteSwiped(const QString &id);

    // `showLoading`: the cards give way to the loading state until the grades are read (a store
    // notice reloads without it, so the cards stay on screen).
    void loadVotes(bool showLoading = true);
    QCoro::Task<void> editVote(Vote vote);
    QCoro::Task<void> deleteVote(Vote vote);

signals:
    void headerChanged();
    void gradesChanged();
    // The grade of the card with this id (as text) stays: its swiped card comes back.
    void cardRestored(const QString &id);

private:
    // Shows the cards of the shown grades as they are now.
    void showCards() { m_cards.setRows(cards()); }
    // The shown grade with this id (as text), none when it is no longer shown.
    std::optional<Vote> shownVote(const QString &id) const;

    qint64 m_subjectId = 0;
    QString m_stableId;
    QString m_subjectName;
    QColor m_subjectColor = QColor::fromRgba(0xFF2196F3);
    std::optional<qint64> m_periodId;
    GradeSystem m_scale = GradeSystem::decimal10;

    QList<Vote> m_all;
    QList<Vote> m_shown;
    RecordListModel m_cards{this};
    bool m_loading = true;
    int m_tab = 0;
    double m_average = 0;
    int m_trend = 0;
};

class GradeDetailBottomSheet {
public:
    static inline const QString kSheetUrl = QStringLiteral("qrc:/Quillora/pages/grades/GradeDetailBottomSheet.qml");
    // Shows the sheet and completes when it closes.
    static QCoro::Task<void> show(QPointer<QObject> context, GradeSystem scale, std::optional<qint64> periodId,
        const QColor &color, qint64 subjectId, const QString &subjectName, const std::optional<QString> &stableId);
    static QVariantMap properties(GradeSystem scale, std::optional<qint64> periodId, const QColor &color, qint64 subjectId,
        const QString &subjectName, const std::optional<QString> &stableId);
};
