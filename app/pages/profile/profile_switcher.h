#pragma once

#include "models/student_profile.h"
#include "utils/record_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Subject;

// The shared steps of the flows that change a profile: the registry first, then (unless the app
// runs restricted, and only with a signed-in user) the cloud document; then the store hears of it.
namespace profile_flows {
// The colours a profile can take, the first being the default.
const QList<qint64> &colors();
QVariantList colorValues();
// The name shown for a profile: its name trimmed, else "Student".
QString displayName(const StudentProfile &profile);
// { "id", "name", "initial", "color", "root", "active" } per profile.
QVariantList rows(const QList<StudentProfile> &profiles, const QString &activeId = QString());
// The listed profile with this id, none when the list has none (a row's action after the profile
// went).
std::optional<StudentProfile> listed(const QList<StudentProfile> &profiles, const QString &id);
// Writes the registry row; the change reaches the cloud through the registry's outbox.
QCoro::Task<void> storeProfile(StudentProfile profile);
// Stores a form's edit of a profile: the fields where `edited` differs from `opened` (the profile
// as the form was filled from it) go over the row as stored now, so what another device changed
// meanwhile stays. Answers the profile as stored.
QCoro::Task<StudentProfile> storeProfileChanges(StudentProfile opened, StudentProfile edited);
// Announces the profile list and, when given, the active profile.
void publishProfiles(const std::optional<StudentProfile> &active = std::nullopt);
} // namespace profile_flows

// The small form of a profile's name and colour (and, for a new profile, its school level),
// shown as a sheet. It answers the values on save and none when cancelled.
struct ProfileForm {
    QString name;
    qint64 color = StudentProfile::kDefaultColor;
    QString schoolLevel;

    static inline const QString kUrl = QStringLiteral("qrc:/Quillora/pages/profile/ProfileFormSheet.qml");
    static QCoro::Task<std::optional<ProfileForm>> ask(QString title, QString name, qint64 color, bool withLevel = false);
    // Reads the sheet's answer: a map with "name", "color" and "level".
    static std::optional<ProfileForm> fromAnswer(const QVariant &answer);
};

// The sheet that lists the profiles and switches between them.
class ProfileSwitcherSheet {
public:
    static inline const QString kUrl = QStringLiteral("qrc:/Quillora/pages/profile/ProfileSwitcherSheet.qml");
    // True when a profile was switched, added or changed.
    static QCoro::Task<bool> show(QPointer<QObject> context);
};

// Adds a profile: asks its name, level and colour, registers it, switches to it and runs its
// set-up. True when a profile was created.
QCoro::Task<bool> showAddProfileFlow(QPointer<QObject> context);

// Gives the active profile its subjects, then its school periods (the default ones when the
// period page is closed).
QCoro::Task<void> runProfileConfigWizard(QPointer<QObject> context, QString schoolLevel);

class ProfileSwitcherSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The rows of profiles(), keyed by the profile's id.
    Q_PROPERTY(RecordListModel *profiles READ profileModel CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool switching READ switching NOTIFY changed)
    Q_PROPERTY(bool anythingChanged READ anythingChanged NOTIFY changed)
public:
    explicit ProfileSwitcherSheetState(QObject *parent = nullptr);

    QVariantList profiles() const;
    RecordListModel *profileModel() { return &m_profileModel; }
    const QList<StudentProfile> &profileList() const { return m_profiles; }
    bool loading() const { return m_loading; }
    bool switching() const { return m_switching; }
    bool anythingChanged() const { return m_changed; }

    Q_INVOKABLE void load();
    // A tap on the profile with this id; one no longer listed does nothing.
    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE void addProfile();
    Q_INVOKABLE void manage();
    // Switches to the profile and sets it up when needed; a failed switch shows a toast and
    // leaves the sheet ready for another choice.
    QCoro::Task<void> selectProfile(StudentProfile profile);
    QCoro::Task<void> addNewProfile();
    QCoro::Task<void> openManagement();

signals:
    void changed();
    // The sheet closes with this answer.
    void finished(bool changed);

private:
    QList<StudentProfile> m_profiles;
    RecordListModel m_profileModel{this};
    QString m_activeId;
    bool m_loading = true;
    bool m_switching = false;
    bool m_changed = false;
};

// The page that renames, recolours and deletes profiles; the root profile cannot be deleted.
class ManageProfilesPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The rows of profiles(), keyed by the profile's id.
    Q_PROPERTY(RecordListModel *profiles READ profileModel CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool anythingChanged READ anythingChanged NOTIFY changed)
public:
    static inline const QString kUrl = QStringLiteral("qrc:/Quillora/pages/profile/ManageProfilesPage.qml");

    explicit ManageProfilesPageState(QObject *parent = nullptr);

    // True when anything changed while the page was shown.
    static QCoro::Task<bool> show(QPointer<QObject> context);

    QVariantList profiles() const;
    RecordListModel *profileModel() { return &m_profileModel; }
    const QList<StudentProfile> &profileList() const { return m_profiles; }
    bool loading() const { return m_loading; }
    bool anythingChanged() const { return m_changed; }

    Q_INVOKABLE void load();
    // A row's actions name its profile by id; a profile no longer listed does nothing.
    Q_INVOKABLE void edit(const QString &id);
    Q_INVOKABLE void remove(const QString &id);
    QCoro::Task<void> editProfile(StudentProfile profile);
    // Asks first; the active profile is left for the root profile before its file goes.
    QCoro::Task<void> deleteProfile(StudentProfile profile);

signals:
    void changed();

private:
    QList<StudentProfile> m_profiles;
    RecordListModel m_profileModel{this};
    bool m_loading = true;
    bool m_changed = false;
};

// The page that chooses a new profile's subjects from the catalogue (and custom ones) with the
// shared subject picker.
class SelectSubjectsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Subjects in their JSON form, as the picker takes them.
    Q_PROPERTY(QVariantList catalogue READ catalogue CONSTANT)
    Q_PROPERTY(QVariantList selectedSubjects READ selectedSubjects WRITE setSelectedSubjects NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
public:
    static inline const QString kUrl = QStringLiteral("qrc:/Quillora/pages/profile/SelectSubjectsPage.qml");
    // The catalogue subjects a new profile starts with.
    static const QStringList &preselectedIds();

    explicit SelectSubjectsPageState(QObject *parent = nullptr);

    // The chosen subjects' rows (as Subject::toMap gives them), or none when the page was left.
    static QCoro::Task<std::optional<QList<QVariantMap>>> show(QPointer<QObject> context);

    QVariantList catalogue() const;
    QVariantList selectedSubjects() const { return m_selected; }
    void setSelectedSubjects(const QVariantList &subjects);
    // Selects the catalogue subjects with these ids, in catalogue order.
    void setSelectedIds(const QStringList &ids);
    int selectedCount() const { return int(m_selected.size()); }
    // The rows of the chosen subjects, in the order chosen; custom subjects are new rows.
    Q_INVOKABLE QVariantList selectedRows() const;

signals:
    void changed();

private:
    QVariantList m_selected;
};
