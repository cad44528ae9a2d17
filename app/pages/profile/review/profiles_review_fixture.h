#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The student profiles that the profile review pages show: three profiles (the main one and two
// added ones) in a registry of their own, with a school week and this month's homework in the
// active profile's database. Everything lives in a folder of its own inside the review run's temporary folder and
// the preferences are kept in memory, so a review never touches the student's own profiles.
class ProfilesReviewFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ProfilesReviewFixture *instance();
    static ProfilesReviewFixture *create(QQmlEngine *, QJSEngine *);

    // `activeIndex` 0 makes the main profile active, 1 the first added one.
    Q_INVOKABLE void openProfiles(int activeIndex = 0);

private:
    ProfilesReviewFixture() = default;
    bool m_moved = false;
};
