#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The student data of the grades review pages, built in code: a database file of its own in the
// review run's temporary folder, filled afresh for each page with subjects, periods and grades around today.
//   "page"                  several subjects on the 1-10 scale, one with a low average
//   "empty"                 a period without grades
//   "add-<scale>"           a period on that scale ("decimal10", "letters", "percentage")
//   "detail-<n>"            Math with n grades on the 1-10 scale
class GradesReviewFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit GradesReviewFixture(QObject *parent = nullptr);

    // Makes the fixture's database the active one; false when it cannot be built.
    Q_INVOKABLE bool load(const QString &name);
    // The properties of the grade detail sheet for Math in the fixture's current period.
    Q_INVOKABLE QVariantMap mathDetail() const;
};
