#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The cloud that the account page's review screens show: a local cloud in memory holding one
// e-mail account made on "another device", with this device signed in anonymously or to that
// account. The student's own cloud folder is never opened.
class AccountReviewCloud : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AccountReviewCloud *instance();
    static AccountReviewCloud *create(QQmlEngine *, QJSEngine *);

    // The e-mail account of the review cloud.
    Q_INVOKABLE QString email() const;
    // Opens the review cloud with this device signed in anonymously (false) or to the e-mail
    // account (true). Completes before it returns.
    Q_INVOKABLE void open(bool signedInWithEmail);

private:
    AccountReviewCloud() = default;
};
