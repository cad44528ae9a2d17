#pragma once

#include "classes/subject.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The subject picker shared by the first-run subject step and the profile set-up: a search field,
// "Select all" / "Deselect all" over the subjects shown, custom subjects made on the spot, and a
// tile per subject that toggles it. The owner keeps the selection: it sets `allSubjects` and
// `selectedSubjects` (subjects in their JSON form, Subject::toJson) and gets every new selection
// through `selectionChanged`. The widget also keeps the new selection at once, so a tile answers a
// tap even before the owner hands the selection back.
class SubjectSelectorWidgetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList allSubjects READ allSubjectsJson WRITE setAllSubjectsJson NOTIFY allSubjectsChanged)
    Q_PROPERTY(QVariantList selectedSubjects READ selectedSubjectsJson WRITE setSelectedSubjectsJson NOTIFY selectedSubjectsChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // The tiles: {id, name, color (ARGB number), icon (icon-font glyph name)}. A selection change
    // leaves them as they are (the list keeps its scroll position); `selectedIds` marks the tiles.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY selectedSubjectsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedSubjectsChanged)
    // The colours a custom subject may take, as ARGB numbers, and the one offered first.
    Q_PROPERTY(QVariantList customColors READ customColors CONSTANT)
    Q_PROPERTY(int defaultCustomColorIndex READ defaultCustomColorIndex CONSTANT)
public:
    explicit SubjectSelectorWidgetState(QObject *parent = nullptr);

    static const QList<qint64> &customSubjectColors();
    // The icon-font glyph a subject tile shows for a subject's icon name.
    static QString iconGlyph(const std::optional<QString> &iconName);

    QList<Subject> allSubjects() const { return m_all; }
    void setAllSubjects(const QList<Subject> &subjects);
    QList<Subject> selectedSubjects() const { return m_selected; }
    void setSelectedSubjects(const QList<Subject> &subjects);
    QList<Subject> customSubjects() const { return m_custom; }
    // All subjects, then the custom ones, narrowed to those whose name holds the search text.
    QList<Subject> shownSubjects() const;
    bool isSelected(const QString &id) const;

    QVariantList allSubjectsJson() const;
    void setAllSubjectsJson(const QVariantList &subjects);
    QVariantList selectedSubjectsJson() const;
    void setSelectedSubjectsJson(const QVariantList &subjects);
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    QVariantList rows() const;
    QStringList selectedIds() const;
    int selectedCount() const { return int(m_selected.size()); }
    QVariantList customColors() const;
    int defaultCustomColorIndex() const { return 2; }

    // Adds or removes the subject with this id.
    Q_INVOKABLE void toggle(const QString &id);
    // Adds every shown subject not selected yet, after the current selection.
    Q_INVOKABLE void selectAllShown();
    // Removes every shown subject; subjects hidden by the search stay as they are.
    Q_INVOKABLE void deselectAllShown();
    // Makes a subject with this name and colour and selects it; false (and nothing done) when the
    // trimmed name is empty.
    Q_INVOKABLE bool addCustomSubject(const QString &name, double color);

    static QVariantList toJsonList(const QList<Subject> &subjects);
    static QList<Subject> fromJsonList(const QVariantList &subjects);

signals:
    void allSubjectsChanged();
    void selectedSubjectsChanged();
    void searchTextChanged();
    void rowsChanged();
    // Every new selection, in the order the owner should keep it.
    void selectionChanged(const QVariantList &subjects);
    // After "Select all" or "Deselect all": the list flashes once.
    void pulse();

private:
    void report(const QList<Subject> &selection);
    QList<Subject> m_all;
    QList<Subject> m_custom;
    QList<Subject> m_selected;
    QString m_search;
    qint64 m_lastCustomMs = 0;
};
