#pragma once

#include "classes/subject.h"
#include "services/onboarding/onboarding_data.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The view-models of the wizard's pages before the trial and of the reviews and rate-app pages.
// Each page gets the answers it shows from the wizard and reports changes back through signals;
// the wizard owns the answers.

// The six school levels as cards: {code, label, color, icon}.
class SchoolLevelStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList levels READ levels CONSTANT)
public:
    explicit SchoolLevelStepState(QObject *parent = nullptr);
    QVariantList levels() const;
};

// The figures of one school level for the statistics page.
class StatisticsStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString schoolLevel READ schoolLevel WRITE setSchoolLevel NOTIFY changed)
    Q_PROPERTY(int percentage READ percentage NOTIFY changed)
    Q_PROPERTY(int improvement READ improvement NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(double color READ color NOTIFY changed)
public:
    explicit StatisticsStepState(QObject *parent = nullptr);
    QString schoolLevel() const { return m_level; }
    void setSchoolLevel(const QString &level);
    int percentage() const;
    int improvement() const;
    QString title() const;
    QString description() const;
    double color() const;

signals:
    void changed();

private:
    QString m_level;
};

// The subject page: the catalogue in the screen's language and, for a student who has not picked
// anything yet, the default subjects the catalogue holds.
class SubjectsSelectionStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList catalogue READ catalogue CONSTANT)
    Q_PROPERTY(QVariantList selectedSubjects READ selectedSubjects WRITE setSelectedSubjects NOTIFY selectedSubjectsChanged)
public:
    static const QStringList &defaultSubjectIds();

    explicit SubjectsSelectionStepState(QObject *parent = nullptr);
    // The catalogue given (tests) instead of the one of the screen's language.
    void setCatalogue(const QList<Subject> &subjects);
    QVariantList catalogue() const;
    QVariantList selectedSubjects() const { return m_selected; }
    void setSelectedSubjects(const QVariantList &subjects);

    // After the first frame: an empty selection takes the default subjects, in catalogue order.
    Q_INVOKABLE void start();

signals:
    void selectedSubjectsChanged();
    void subjectsChanged(const QVariantList &subjects);

private:
    QList<Subject> m_catalogue;
    QVariantList m_selected;
};

// One card per chosen catalogue subject (custom subjects have no figures): {id, name, icon,
// color, percentage, improvement, description}.
class SubjectStatisticsStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList selectedSubjects READ selectedSubjects WRITE setSelectedSubjects NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
public:
    explicit SubjectStatisticsStepState(QObject *parent = nullptr);
    QVariantList selectedSubjects() const { return m_selected; }
    void setSelectedSubjects(const QVariantList &subjects);
    QVariantList cards() const;
    static QString iconGlyph(const std::optional<QString> &iconName);

signals:
    void changed();

private:
    QVariantList m_selected;
};

// The goal cards. A tap selects one goal, reports it at once and confirms it 260 ms later (80 ms
// with reduced motion); taps while one is being handled are ignored.
class GoalsPickerStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList selectedGoals READ selectedGoals WRITE setSelectedGoals NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedGoal READ selectedGoal NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList cards READ cards CONSTANT)
public:
    explicit GoalsPickerStepState(QObject *parent = nullptr);
    QStringList selectedGoals() const { return m_goals; }
    void setSelectedGoals(const QStringList &goals);
    QString selectedGoal() const { return m_selected; }
    QVariantList cards() const;
    bool busy() const { return m_busy; }

    Q_INVOKABLE void select(const QString &goal);

signals:
    void selectionChanged();
    void goalsChanged(const QStringList &goals);
    void confirmed();

private:
    QStringList m_goals;
    QString m_selected;
    bool m_busy = false;
};

// The highlight page of one goal: {label, title, subtitle, emoji, color, bullets: [{emoji, text}]}.
class FeatureHighlightStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString goal READ goal WRITE setGoal NOTIFY changed)
    Q_PROPERTY(QVariantMap feature READ feature NOTIFY changed)
public:
    explicit FeatureHighlightStepState(QObject *parent = nullptr);
    QString goal() const { return m_goal; }
    void setGoal(const QString &goal);
    QVariantMap feature() const;

signals:
    void changed();

private:
    QString m_goal;
};

// The testimonials, computed once per page for the level it was opened with, and the position of
// the looping card stack.
class ReviewsStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString schoolLevel READ schoolLevel WRITE setSchoolLevel NOTIFY changed)
    Q_PROPERTY(QVariantList testimonials READ testimonials NOTIFY changed)
    Q_PROPERTY(int currentCard READ currentCard NOTIFY changed)
public:
    explicit ReviewsStepState(QObject *parent = nullptr);
    QString schoolLevel() const { return m_level; }
    void setSchoolLevel(const QString &level);
    QVariantList testimonials() const { return m_testimonials; }
    int currentCard() const { return m_current; }

    Q_INVOKABLE void load();
    // A swipe either way shows the next card; after the last comes the first.
    Q_INVOKABLE void swiped();

signals:
    void changed();

private:
    QString m_level;
    QVariantList m_testimonials;
    int m_current = 0;
};

// The rate-app page: asks the store for a rating, then the wizard moves on.
class RateAppStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit RateAppStepState(QObject *parent = nullptr);
    Q_INVOKABLE void rate();
    QCoro::Task<void> openStore();

signals:
    void continued();

private:
    bool m_rating = false;
};
