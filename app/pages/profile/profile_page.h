#pragma once

#include "models/student_profile.h"
#include "pages/home_page/home_page_state.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The school levels a student can choose, in the order they are offered, and their labels.
namespace school_levels {
const QStringList &ids();
// The label of a level id; any other value reads as "High school".
QString label(const QString &id);
// The id itself when it is one of the six, else "high_school".
QString normalized(const QString &id);
// { "id", "label" } per level.
QVariantList rows();
} // namespace school_levels

// The profile tab: who the active profile is, this month's homework counts, and the entries to
// the settings, sync and feedback. ProfilePage.qml lays it out; every decision is made here.
class ProfilePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString displayName READ displayName NOTIFY profileChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY profileChanged)
    // The active profile's colour, as the switcher shows it.
    Q_PROPERTY(QColor avatarColor READ avatarColor NOTIFY profileChanged)
    Q_PROPERTY(QString levelLine READ levelLine NOTIFY profileChanged)
    Q_PROPERTY(bool loadingStats READ loadingStats NOTIFY statsChanged)
    Q_PROPERTY(int pending READ pending NOTIFY statsChanged)
    Q_PROPERTY(int completed READ completed NOTIFY statsChanged)
public:
    static inline const QString kUserNameKey = QStringLiteral("user_name");
    static inline const QString kSchoolLevelKey = QStringLiteral("school_level");
    static inline const QString kSchoolClassKey = QStringLiteral("school_class");
    static inline const QString kEditSheetUrl = QStringLiteral("qrc:/Quillora/pages/profile/EditProfileBottomSheet.qml");
    static inline const QString kProfileFormUrl = QStringLiteral("qrc:/Quillora/pages/profile/ProfileFormSheet.qml");
    // The mascot of the "Sync data" dialog, as a full resource address (a relative one would be
    // read beside the dialog's own file).
    static inline const QString kSyncPicture = QStringLiteral("qrc:/Quillora/assets/mascotte/notification.png");

    explicit ProfilePageState(QObject *parent = nullptr);
    ~ProfilePageState() override;

    // The shown profile page, if any.
    static ProfilePageState *current();
    // Opens the account page in its link mode (the sync dialog's other button).
    static void setAccountSyncPage(HomePageState::PageOpener opener);

    // The profile's name, else the student's name, else "Student".
    QString displayName() const;
    QString initial() const;
    // The active profile's own colour; the brand purple while no profile is known.
    QColor avatarColor() const;
    // The level label, followed for the root profile by "  ·  " and the class when there is one.
    QString levelLine() const;
    bool loadingStats() const { return m_loadingStats; }
    int pending() const { return m_pending; }
    int completed() const { return m_completed; }
    std::optional<StudentProfile> activeProfile() const { return m_active; }
    bool isRootActive() const;

    // Loads everything and logs the page view (once, when the page opens).
    Q_INVOKABLE void start();
    Q_INVOKABLE void refresh();
    QCoro::Task<void> loadProfile();
    void loadStats();

    Q_INVOKABLE void openSwitcher();
    QCoro::Task<void> showSwitcher();
    Q_INVOKABLE void editPressed();
    QCoro::Task<void> editRootProfile();
    QCoro::Task<void> renameActiveChild();
    Q_INVOKABLE void openSettings();
    QCoro::Task<void> showSettings();
    Q_INVOKABLE void openSync();
    QCoro::Task<void> showSyncDialog();
    Q_INVOKABLE void rate();

signals:
    void profileChanged();
    void statsChanged();

private:
    void showProfile(const StudentProfile &profile);

    QString m_userName;
    QString m_cloudLevel;
    QString m_prefsLevel;
    QString m_schoolClass;
    std::optional<StudentProfile> m_active;
    bool m_loadingStats = true;
    int m_pending = 0;
    int m_completed = 0;
    int m_profileSerial = 0;
};

// The root student's form: name, school type and class, kept in the preferences and the cloud
// user record.
class EditProfileSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString level READ level WRITE setLevel NOTIFY formChanged)
    Q_PROPERTY(QString schoolClass READ schoolClass WRITE setSchoolClass NOTIFY formChanged)
    Q_PROPERTY(QVariantList levels READ levels CONSTANT)
    Q_PROPERTY(bool nameError READ nameError NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
public:
    explicit EditProfileSheetState(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString level() const { return m_level; }
    // A value outside the six ids selects "high_school".
    void setLevel(const QString &level);
    QString schoolClass() const { return m_class; }
    void setSchoolClass(const QString &schoolClass);
    QVariantList levels() const { return school_levels::rows(); }
    bool nameError() const { return m_nameError; }
    bool saving() const { return m_saving; }

    // Fills the form with the stored values; a save sends the cloud only what differs from them.
    Q_INVOKABLE void open(const QString &name, const QString &level, const QString &schoolClass);
    Q_INVOKABLE void save();
    // True when stored; the sheet then closes with true.
    QCoro::Task<bool> saveProfile();

signals:
    void formChanged();
    void saved();

private:
    QString m_openedName;
    QString m_openedLevel;
    QString m_name;
    QString m_level = QStringLiteral("high_school");
    QString m_class;
    bool m_nameError = false;
    bool m_saving = false;
};
