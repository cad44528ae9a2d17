#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// Study materials the AI relay generates for a topic: flashcards, an optional mind map and a title.
// Field names are the documents' keys. Reading is lenient: missing or null texts read as empty,
// missing or null lists as empty; an element of a record list that is no map, or a text field
// holding another kind of value, raises RecordFormatError.

struct Flashcard {
    QString question;
    QString answer;

    static Flashcard fromJson(const QVariantMap &json);
    QVariantMap toJson() const;
    friend bool operator==(const Flashcard &, const Flashcard &) = default;
};

struct MindMapConcept {
    QString text;
    QList<qint64> related_flashcards; // positions of related flashcards

    static MindMapConcept fromJson(const QVariantMap &json);
    QVariantMap toJson() const;
    friend bool operator==(const MindMapConcept &, const MindMapConcept &) = default;
};

struct MindMapBranch {
    QString topic;
    QList<MindMapConcept> concepts;
    QList<MindMapBranch> sub_branches; // nest to any depth

    static MindMapBranch fromJson(const QVariantMap &json);
    QVariantMap toJson() const;
    // Written out: a defaulted comparison cannot see through the recursive branch list.
    friend bool operator==(const MindMapBranch &a, const MindMapBranch &b);
};

struct MindMap {
    QString central_topic;
    QList<MindMapBranch> branches;

    static MindMap fromJson(const QVariantMap &json);
    QVariantMap toJson() const;
    friend bool operator==(const MindMap &a, const MindMap &b);
};

struct LearningMaterials {
    QList<Flashcard> flashcards;
    std::optional<MindMap> mind_map;
    QString title;

    static LearningMaterials fromJson(const QVariantMap &json);
    QVariantMap toJson() const;
    friend bool operator==(const LearningMaterials &, const LearningMaterials &) = default;
};
