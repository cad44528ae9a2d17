#pragma once

#include "utils/record_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The subjects page: the active profile's subjects as coloured cards, with add, edit and delete.
// ManageSubjectsPage.qml lays it out; every decision is made here.
class ManageSubjectsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The cards of subjects(), keyed by the subject's id.
    Q_PROPERTY(RecordListModel *subjects READ subjectModel CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY subjectsChanged)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/settings/ManageSubjectsPage.qml");
    static inline const QString kSheetUrl = QStringLiteral("qrc:/Quillora/pages/settings/AddSubjectBottomSheet.qml");

    explicit ManageSubjectsPageState(QObject *parent = nullptr);

    // Shows the page over the whole window and completes when it is closed.
    static QCoro::Task<void> show(QPointer<QObject> context);

    // One map per subject for the cards: "id", "stored" (the stored name), "name" (shown, a
    // catalog subject in the app language), "initial", "color" (ARGB), "stableId".
    QVariantList subjects() const;
    RecordListModel *subjectModel() { return &m_subjects; }
    const QList<QVariantMap> &rows() const { return m_rows; }
    bool loading() const { return m_loading; }

    Q_INVOKABLE void loadSubjects();
    Q_INVOKABLE void addSubject();
    // A card's actions name its subject by id (as text); a subject no longer listed does nothing.
    Q_INVOKABLE void editSubject(const QString &id);
    Q_INVOKABLE void deleteSubject(const QString &id);

    // Opens the sheet for the row (none: a new subject) and reloads after a save.
    QCoro::Task<void> addOrEditSubject(std::optional<QVariantMap> row);
    // Asks first; the subject's grades and lessons go with it.
    QCoro::Task<void> deleteSubjectRow(QVariantMap row);

signals:
    void subjectsChanged();

private:
    std::optional<QVariantMap> rowWithId(const QString &id) const;

    QList<QVariantMap> m_rows;
    RecordListModel m_subjects{this};
    bool m_loading = true;
};

// The form of one subject: its name and colour. A new subject starts blue (0xFF2196F3, none of
// the palette's circles); an edited one with its stored name and colour.
class AddSubjectSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant subjectId READ subjectId WRITE setSubjectId NOTIFY formChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY formChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(double color READ color WRITE setColor NOTIFY formChanged)
    Q_PROPERTY(QString preview READ preview NOTIFY formChanged)
    Q_PROPERTY(bool nameError READ nameError NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY formChanged)
public:
    static constexpr quint32 kNewSubjectColor = 0xFF2196F3;

    explicit AddSubjectSheetState(QObject *parent = nullptr);

    QVariant subjectId() const;
    // Loads the stored subject; an unknown id leaves a new subject.
    void setSubjectId(const QVariant &id);
    void setRow(const QVariantMap &row);
    bool editing() const { return m_id.has_value(); }
    QString name() const { return m_name; }
    void setName(const QString &name);
    double color() const { return double(m_color); }
    quint32 argb() const { return m_color; }
    void setColor(double argb);
    // The first character of the name in upper case, "?" while it is empty.
    QString preview() const;
    bool nameError() const { return m_nameError; }
    bool saving() const { return m_saving; }

    Q_INVOKABLE void pickCustomColor();
    QCoro::Task<void> chooseCustomColor();
    Q_INVOKABLE void save();
    // True when the subject was stored; the sheet then closes with true.
    QCoro::Task<bool> saveSubject();

signals:
    void formChanged();
    void saved();

private:
    std::optional<qint64> m_id;
    // The edited subject's name, colour and weight as the sheet opened on them.
    QVariantMap m_opened;
    QString m_name;
    quint32 m_color = kNewSubjectColor;
    bool m_nameError = false;
    bool m_saving = false;
};
