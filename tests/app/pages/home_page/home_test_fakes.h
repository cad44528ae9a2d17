#pragma once

// Stand-ins for the window's layers in the home and gate tests: they answer every sheet and dialog
// with a scripted value and record what was opened, in order.

#include "components/dialogs/modal_host.h"
#include "components/kit/sheet_host.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

namespace quillora::test {

class SheetScript : public QObject {
public:
    QStringList opened; // file names of the sheets' content, e.g. "AddEventPage.qml"
    QList<QVariantMap> properties;
    QList<QVariant> answers; // next answers; none left: dismissed

    SheetScript()
    {
        SheetHost::instance()->attach(this);
        connect(SheetHost::instance(), &SheetHost::requested, this,
            [this](int id, const QVariant &content, const QVariantMap &props, const QVariantMap &) {
                opened << content.toUrl().fileName();
                properties << props;
                const QVariant answer = answers.isEmpty() ? QVariant() : answers.takeFirst();
                QTimer::singleShot(0, this, [id, answer] { SheetHost::instance()->respond(id, answer); });
            });
    }
    ~SheetScript() override { SheetHost::instance()->detach(this); }
};

class DialogScript : public QObject {
public:
    QStringList kinds;
    QList<QVariant> answers; // an invalid QVariant is a dismissal

    DialogScript()
    {
        ModalHost::instance()->attach();
        connect(ModalHost::instance(), &ModalHost::requested, this, [this](int id, const QString &kind, const QVariantMap &) {
            kinds << kind;
            const QVariant answer = answers.isEmpty() ? QVariant() : answers.takeFirst();
            QTimer::singleShot(0, this, [id, answer] { ModalHost::instance()->respond(id, answer); });
        });
    }
    ~DialogScript() override { ModalHost::instance()->detach(); }
};

} // namespace quillora::test
