#pragma once

#include "models/cloud_timestamp.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The account's user record in the cloud ("users/{uid}").
struct KelvraUser {
    QString id;
    qint64 numberOfAccesses = 0;
    std::optional<bool> rated;
    CloudTimestamp lastUpdate;
    CloudTimestamp creationDate;
    QString userAppLang;
    std::optional<QString> userName;
    std::optional<QString> schoolLevel;
    std::optional<QStringList> selectedSubjectIds;
    std::optional<bool> wantsAI;
    bool hasCompletedOnboarding = false;
    std::optional<CloudTimestamp> onboardingCompletedAt;

    // Reads a user document: "id" and "userAppLang" are required texts; missing times read as the
    // current moment; a value of the wrong type in a typed field raises RecordFormatError.
    static KelvraUser fromJson(const QVariantMap &json);
    // Reads what can be read of a user document, field by field: a field whose value has the
    // wrong type keeps its default here and its name goes into `unreadable`; an absent field
    // keeps its default (times: the current moment, as fromJson).
    static KelvraUser readableFields(const QVariantMap &json, QStringList &unreadable);
    // The twelve keys, nulls included, times as CloudTimestamp values.
    QVariantMap toJson() const;

    friend bool operator==(const KelvraUser &, const KelvraUser &) = default;
};

Q_DECLARE_METATYPE(KelvraUser)
