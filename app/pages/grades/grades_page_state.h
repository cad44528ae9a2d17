#pragma once

// PLACEHOLDER of the grades tab's state and its add-grade sheet until the grades are built: the
// operations the home page calls, with empty sheets.

#include "classes/vote.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class GradesPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int refreshCount READ refreshCount NOTIFY refreshed)
public:
    explicit GradesPageState(QObject *parent = nullptr);
    ~GradesPageState() override;

    // The state of the grades page that is built now; none before the page exists.
    static GradesPageState *current();

    // The grades page's own add-grade flow.
    QCoro::Task<void> addGradeFromExternal();
    Q_INVOKABLE void refreshAfterSync();
    int refreshCount() const { return m_refreshCount; }

signals:
    void refreshed();

private:
    int m_refreshCount = 0;
};

// What the add-grade sheet answers: the new grade after an insert, saved after any other save,
// nothing when dismissed.
struct AddGradeResult {
    std::optional<Vote> inserted;
    bool saved = false;
    bool isEmpty() const { return !inserted && !saved; }
};

class AddGradeBottomSheet {
public:
    static inline const QString kSheetUrl = QStringLiteral("qrc:/Quillora/pages/grades/AddGradeBottomSheet.qml");
    static QCoro::Task<AddGradeResult> show(QPointer<QObject> context);
};
