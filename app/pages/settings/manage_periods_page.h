#pragma once

#include "classes/scholastic_period.h"
#include "utils/record_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The school periods page: the periods of the active profile as cards, with add, edit, archive,
// restore and delete. ManagePeriodsPage.qml lays it out; every decision is made here.
class ManagePeriodsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The cards of periods(), keyed by the period's id.
    Q_PROPERTY(RecordListModel *periods READ periodModel CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY periodsChanged)
    Q_PROPERTY(bool showArchived READ showArchived NOTIFY showArchivedChanged)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/settings/ManagePeriodsPage.qml");
    static inline const QString kSheetUrl = QStringLiteral("qrc:/Quillora/pages/settings/AddPeriodBottomSheet.qml");

    explicit ManagePeriodsPageState(QObject *parent = nullptr);

    // Shows the page over the whole window and completes when it is closed.
    static QCoro::Task<void> show(QPointer<QObject> context);

    // One map per period for the cards: "name", "range", "archived", "active" (covers now and is
    // not archived), "id".
    QVariantList periods() const;
    RecordListModel *periodModel() { return &m_periodModel; }
    const QList<ScholasticPeriod> &periodList() const { return m_periods; }
    bool loading() const { return m_loading; }
    bool showArchived() const { return m_showArchived; }

    Q_INVOKABLE void loadPeriods();
    Q_INVOKABLE void toggleShowArchived();
    Q_INVOKABLE void addPeriod();
    // A card's actions name its period by id (as text); a period no longer listed does nothing.
    Q_INVOKABLE void editPeriod(const QString &id);
    Q_INVOKABLE void toggleArchive(const QString &id);
    Q_INVOKABLE void deletePeriod(const QString &id);

    // Opens the add-period sheet (for `period`, or a new one); after a save reloads, and after a
    // new period in August to October offers to clear the old timetables.
    QCoro::Task<void> addOrEditPeriod(std::optional<ScholasticPeriod> period);
    QCoro::Task<void> toggleArchiveOf(ScholasticPeriod period);
    QCoro::Task<void> deletePeriodOf(ScholasticPeriod period);
    QCoro::Task<void> checkNewYearTimetableReset();

signals:
    void periodsChanged();
    void showArchivedChanged();

private:
    std::optional<ScholasticPeriod> periodWithId(const QString &id) const;

    QList<ScholasticPeriod> m_periods;
    RecordListModel m_periodModel{this};
    bool m_loading = true;
    bool m_showArchived = false;
};

// The form of one period: name, first and last day, grading scale. Editing starts from the stored
// period; a new period starts on the locale's default scale.
class AddPeriodSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant periodId READ periodId WRITE setPeriodId NOTIFY formChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY formChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString startText READ startText NOTIFY formChanged)
    Q_PROPERTY(QString endText READ endText NOTIFY formChanged)
    Q_PROPERTY(int gradeSystemIndex READ gradeSystemIndex WRITE setGradeSystemIndex NOTIFY formChanged)
    Q_PROPERTY(QStringList gradeSystemNames READ gradeSystemNames CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool nameError READ nameError NOTIFY formChanged)
public:
    // The range the date pickers offer.
    static inline const QDate kFirstPickable = QDate(2020, 1, 1);
    static inline const QDate kLastPickable = QDate(2030, 1, 1);

    explicit AddPeriodSheetState(QObject *parent = nullptr);

    QVariant periodId() const;
    // Loads the stored period to edit; an unknown id leaves a new period.
    void setPeriodId(const QVariant &id);
    void setPeriod(const ScholasticPeriod &period);
    bool editing() const { return m_edited.has_value(); }
    QString name() const { return m_name; }
    void setName(const QString &name);
    std::optional<QDate> start() const { return m_start; }
    std::optional<QDate> end() const { return m_end; }
    void setStart(const QDate &date);
    void setEnd(const QDate &date);
    // "dd MMMM yyyy" in the app language; empty while none is chosen.
    QString startText() const;
    QString endText() const;
    GradeSystem gradeSystem() const { return m_gradeSystem; }
    void setGradeSystem(GradeSystem system);
    int gradeSystemIndex() const;
    void setGradeSystemIndex(int index);
    QStringList gradeSystemNames() const;
    bool saving() const { return m_saving; }
    // Set by a save with a blank name.
    bool nameError() const { return m_nameError; }

    // The date a picker opens on: the chosen date, else today (start) or today + 90 days (end),
    // moved into the pickable range.
    QDate pickerInitialStart() const;
    QDate pickerInitialEnd() const;

    Q_INVOKABLE void pickStart();
    Q_INVOKABLE void pickEnd();
    Q_INVOKABLE void save();
    QCoro::Task<void> selectStart();
    QCoro::Task<void> selectEnd();
    // True when the period was stored; the sheet then closes with true.
    QCoro::Task<bool> savePeriod();

signals:
    void formChanged();
    void savingChanged();
    void saved();

private:
    void setSaving(bool saving);
    // The period the form holds now, under that name.
    ScholasticPeriod formPeriod(const QString &name) const;

    std::optional<ScholasticPeriod> m_edited;
    // The edited period as the form showed it when it opened (its row form).
    QVariantMap m_opened;
    QString m_name;
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    GradeSystem m_gradeSystem;
    bool m_saving = false;
    bool m_nameError = false;
};
