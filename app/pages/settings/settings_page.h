#pragma once

#include "models/grade_system.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The settings page: language, periods, subjects, grading scale, deleting all timetables,
// notifications with the daily homework reminder, and the widget entry. SettingsPage.qml lays it
// out; every decision is made here. The page reloads when it opens, when the app comes back to the
// foreground, on pull-to-refresh and after the periods and subjects pages close.
class SettingsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool notificationsAllowed READ notificationsAllowed NOTIFY changed)
    Q_PROPERTY(bool dailyHomeworkCheck READ dailyHomeworkCheck NOTIFY changed)
    Q_PROPERTY(QString languageSubtitle READ languageSubtitle NOTIFY changed)
    Q_PROPERTY(QString gradeSystemSubtitle READ gradeSystemSubtitle NOTIFY changed)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/settings/SettingsPage.qml");
    static inline const QString kLanguageSheetUrl = QStringLiteral("qrc:/Quillora/pages/settings/LanguageSheet.qml");
    static inline const QString kGradeSystemSheetUrl = QStringLiteral("qrc:/Quillora/pages/settings/GradeSystemSheet.qml");
    static inline const QString kDailyHomeworkCheckKey = QStringLiteral("notifications_daily_homework_check");
    static inline const QString kSchoolLevelKey = QStringLiteral("school_level");

    explicit SettingsPageState(QObject *parent = nullptr);

    // Shows the page over the whole window and completes when it is closed.
    static QCoro::Task<void> show(QPointer<QObject> context);

    bool loading() const { return m_loading; }
    bool notificationsAllowed() const { return m_notificationsAllowed; }
    bool dailyHomeworkCheck() const { return m_dailyHomeworkCheck; }
    QString languageSubtitle() const;
    // "Current: <scale>" of the current period, or the no-periods text.
    QString gradeSystemSubtitle() const;

    // The sixteen language codes in the order the app offers them.
    static const QStringList &languageCodes();
    // The language's name in the shown catalog; an unknown code comes back unchanged.
    static QString languageName(const QString &code);
    // { "code", "name", "selected" } per language, sorted by name (ignoring case).
    static QVariantList languageRows(const QString &currentCode);

    Q_INVOKABLE void reload();
    QCoro::Task<void> loadData();

    Q_INVOKABLE void openLanguageSheet();
    QCoro::Task<void> showLanguageSheet();
    // Applies a language chosen in the sheet (none: the sheet was closed).
    QCoro::Task<void> chooseLanguage(std::optional<QString> code);

    Q_INVOKABLE void openPeriods();
    Q_INVOKABLE void openSubjects();
    Q_INVOKABLE void openGradeSystemSheet();
    QCoro::Task<void> showGradeSystemSheet();
    // Applies a scale chosen in the sheet (none: closed without saving).
    QCoro::Task<void> applyGradeSystem(std::optional<GradeSystem> chosen);

    Q_INVOKABLE void deleteAllTimetables();
    QCoro::Task<void> confirmAndDeleteAllTimetables();

    Q_INVOKABLE void openNotificationSettings();
    Q_INVOKABLE void setDailyHomeworkCheck(bool enabled);
    QCoro::Task<void> toggleDailyHomeworkCheck(bool enabled);
    Q_INVOKABLE void addWidget();

signals:
    void changed();

private:
    QCoro::Task<void> pushThenReload(bool periods);

    bool m_loading = true;
    bool m_notificationsAllowed = false;
    bool m_dailyHomeworkCheck = true;
    int m_loadSerial = 0;
};

// The grading-scale sheet: the quick picks recommended for the locale and school level, the full
// list, and the scale chosen so far. GradeSystemSheet.qml binds to it and closes with `selected`.
class GradeSystemSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selected READ selected WRITE setSelected NOTIFY changed)
    Q_PROPERTY(QString schoolLevel READ schoolLevel WRITE setSchoolLevel NOTIFY changed)
    Q_PROPERTY(QVariantList quickPicks READ quickPicks NOTIFY changed)
public:
    explicit GradeSystemSheetState(QObject *parent = nullptr);

    QString selected() const { return m_selected; }
    void setSelected(const QString &code);
    QString schoolLevel() const { return m_schoolLevel; }
    void setSchoolLevel(const QString &level);
    // { "system", "name", "range", "passing", "selected" } per recommended scale.
    QVariantList quickPicks() const;

    // At most four scales: in an Italian setting the university scale (for university students),
    // 1-10, percentage and letters; elsewhere the locale's default, percentage and letters; then
    // the selected scale when there is still room.
    static QList<GradeSystem> recommendedSystems(const QString &localeName, const QString &schoolLevel, GradeSystem selected);

    Q_INVOKABLE void showAllSystems();
    QCoro::Task<void> pickFromAllSystems();

signals:
    void changed();

private:
    QString m_selected;
    QString m_schoolLevel;
};
