#pragma once

#include "classes/vote.h"
#include "models/grade_system.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The add and edit grade form: subject, assessment type, date, the value entry of the grading
// scale in force on that date (number with quick keys, or letter chips), weight, counts-in-average
// and notes; it validates, saves or deletes the grade. AddGradeBottomSheet.qml binds to it; the
// sheet closes with what `finished` reports: {"vote": row} after a new grade, true after an edit
// or a deletion, false after Cancel.
class AddGradeSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The grade to edit as Vote::toMap gives it; empty for a new grade. Set before start().
    Q_PROPERTY(QVariantMap existingVote READ existingVote WRITE setExistingVote NOTIFY formChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY formChanged)
    Q_PROPERTY(QVariantList subjects READ subjects NOTIFY subjectsChanged)
    Q_PROPERTY(int subjectIndex READ subjectIndex WRITE setSubjectIndex NOTIFY formChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY formChanged)
    Q_PROPERTY(int categoryIndex READ categoryIndex WRITE setCategoryIndex NOTIFY formChanged)
    Q_PROPERTY(QString category READ category NOTIFY formChanged)
    Q_PROPERTY(QDateTime date READ date NOTIFY formChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY formChanged)
    Q_PROPERTY(QString gradeSystem READ gradeSystemCode NOTIFY formChanged)
    Q_PROPERTY(QString systemLine READ systemLine NOTIFY formChanged)
    Q_PROPERTY(bool letters READ letters NOTIFY formChanged)
    Q_PROPERTY(bool quickKeys READ quickKeys NOTIFY formChanged)
    Q_PROPERTY(QString valueHint READ valueHint NOTIFY formChanged)
    Q_PROPERTY(QString valueSuffix READ valueSuffix NOTIFY formChanged)
    Q_PROPERTY(QString valueText READ valueText WRITE setValueText NOTIFY formChanged)
    Q_PROPERTY(QVariantList letterChips READ letterChips NOTIFY formChanged)
    Q_PROPERTY(bool countsInAverage READ countsInAverage WRITE setCountsInAverage NOTIFY formChanged)
    Q_PROPERTY(int weight READ weight NOTIFY formChanged)
    Q_PROPERTY(QString weightLabel READ weightLabel NOTIFY formChanged)
    Q_PROPERTY(bool weightOptionsOpen READ weightOptionsOpen NOTIFY formChanged)
    Q_PROPERTY(QVariantList weightChips READ weightChips NOTIFY formChanged)
    Q_PROPERTY(QString customWeightText READ customWeightText NOTIFY formChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY formChanged)
    Q_PROPERTY(int notesMaxLength READ notesMaxLength CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
    // Messages under the fields after a save attempt; empty when the field is fine.
    Q_PROPERTY(QString subjectError READ subjectError NOTIFY formChanged)
    Q_PROPERTY(QString valueError READ valueError NOTIFY formChanged)

public:
    static constexpr int kNotesMaxLength = 500;

    explicit AddGradeSheetModel(QObject *parent = nullptr);

    QVariantMap existingVote() const { return m_existingRow; }
    void setExistingVote(const QVariantMap &row);
    bool editing() const { return m_existing.has_value(); }
    QVariantList subjects() const { return m_subjects; }
    int subjectIndex() const;
    void setSubjectIndex(int index);
    std::optional<qint64> subjectId() const { return m_subjectId; }
    QVariantList categories() const;
    int categoryIndex() const;
    void setCategoryIndex(int index);
    QString category() const { return m_category; }
    QDateTime date() const { return m_date; }
    QString dateText() const;
    GradeSystem scale() const { return m_scale; }
    QString gradeSystemCode() const { return m_scale.name(); }
    // "System: " and the scale's name; in a right-to-left language the name is isolated, so a
    // left-to-right name such as "0 - 100% (60+)" keeps its brackets and order inside the sentence.
    QString systemLine() const;
    bool letters() const { return m_scale.value() == GradeSystem::letters; }
    bool quickKeys() const;
    QString valueHint() const;
    QString valueSuffix() const;
    QString valueText() const { return m_valueText; }
    // Keeps only what the value field lets through.
    void setValueText(const QString &text);
    QVariantList letterChips() const;
    bool countsInAverage() const { return m_countsInAverage; }
    void setCountsInAverage(bool counts);
    int weight() const { return m_weight; }
    QString weightLabel() const;
    bool weightOptionsOpen() const { return m_weightOptionsOpen; }
    QVariantList weightChips() const;
    QString customWeightText() const;
    QString notes() const { return m_notes; }
    static int notesMaxLength() { return kNotesMaxLength; }
    void setNotes(const QString &notes);
    bool saving() const { return m_saving; }
    QString subjectError() const { return m_subjectError; }
    QString valueError() const { return m_valueError; }

    // The sheet is shown: subjects, the edited grade's fields and the scale of the date.
    Q_INVOKABLE void start();
    // What the value field keeps of a typed text (QML filters as the user types).
    Q_INVOKABLE QString filterValueText(const QString &text) const;
    Q_INVOKABLE QString filterCustomWeightText(const QString &text) const;
    // The "+", "½" and "-" keys.
    Q_INVOKABLE void appendSymbol(const QString &symbol);
    Q_INVOKABLE void selectLetter(const QString &letter);
    Q_INVOKABLE void toggleWeightOptions();
    Q_INVOKABLE void selectWeight(int tenths);
    // Save of the custom-weight dialog: true when the weight changed to the typed one.
    Q_INVOKABLE bool applyCustomWeight(const QString &text);
    Q_INVOKABLE void pickDate();
    Q_INVOKABLE void saveTapped();
    Q_INVOKABLE void deleteTapped();
    Q_INVOKABLE void cancelTapped();

    // The date picker's answer; looks up the scale of that day and checks the form again.
    void setDate(const QDateTime &date);
    // Checks the fields (the value only on number scales) and shows their messages.
    bool validate();
    QCoro::Task<void> save();
    QCoro::Task<void> deleteVote();

signals:
    void formChanged();
    // The subject list is read once, when the sheet is shown; a field's change leaves it be.
    void subjectsChanged();
    // The sheet closes with this result.
    void finished(const QVariant &result);

private:
    void loadData();
    // Reads the subjects again and tells the list and the form.
    void reloadSubjects();
    void initializeFields();
    void refreshGradeSystemForDate();
    void setSaving(bool saving);
    QCoro::Task<void> pickDateFlow();

    std::optional<Vote> m_existing;
    QVariantMap m_existingRow;
    QList<QVariantMap> m_subjectRows;
    QVariantList m_subjects; // the rows as the subject list shows them
    std::optional<qint64> m_subjectId;
    QString m_category = QStringLiteral("scritto");
    QDateTime m_date;
    bool m_countsInAverage = true;
    int m_weight = 10;
    bool m_weightOptionsOpen = false;
    bool m_saving = false;
    GradeSystem m_scale = GradeSystem::decimal10;
    QString m_valueText;
    QString m_notes;
    bool m_validated = false;
    QString m_subjectError;
    QString m_valueError;
};

// What the add-grade sheet answers: the new grade after an insert, saved after an edit or a
// deletion, cancelled after Cancel, nothing when dismissed.
struct AddGradeResult {
    std::optional<Vote> inserted;
    bool saved = false;
    bool cancelled = false;
    bool isEmpty() const { return !inserted && !saved; }
    // Cancel counts as an answer; a dismissal does not.
    bool answered() const { return inserted || saved || cancelled; }
};

class AddGradeBottomSheet {
public:
    static inline const QString kSheetUrl = QStringLiteral("qrc:/Quillora/pages/grades/AddGradeBottomSheet.qml");
    // Opens the form, for a new grade or for `existingVote`, and completes when it closes.
    static QCoro::Task<AddGradeResult> show(QPointer<QObject> context, std::optional<Vote> existingVote = std::nullopt);
    // The sheet's closing value read back.
    static AddGradeResult resultOf(const QVariant &value);
};
