#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The companion-app link of one subject for SubjectAppLinkButton and SubjectAppLinkAlert: whether
// there is one (by stable id, else by the catalog subject the name matches), the texts, and the
// tap that opens its store page.
class SubjectAppLinkModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString stableId READ stableId WRITE setStableId NOTIFY changed)
    Q_PROPERTY(QString subjectName READ subjectName WRITE setSubjectName NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(QString callToAction READ callToAction NOTIFY changed)
public:
    explicit SubjectAppLinkModel(QObject *parent = nullptr);

    QString stableId() const { return m_stableId; }
    void setStableId(const QString &id);
    QString subjectName() const { return m_subjectName; }
    void setSubjectName(const QString &name);
    bool available() const;
    QString tooltip() const;
    QString callToAction() const;

    // The padding around the button's icon: 8 above size 14, else 4.
    Q_INVOKABLE int buttonPadding(qreal iconSize) const { return iconSize > 14 ? 8 : 4; }
    // Opens the store page, logging the tap with `origin`; the answer is not awaited.
    Q_INVOKABLE void open(const QString &origin);

signals:
    void changed();

private:
    QString m_stableId;
    QString m_subjectName;
};
