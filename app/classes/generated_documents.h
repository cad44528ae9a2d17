#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The documents the AI tutor generates (learning materials with flashcards and a mind map, exercise
// solutions, summaries), read from the data maps the relay stores. Missing keys and nulls take
// their defaults; a value of the wrong type fails the read of the whole document: fromMap throws
// RecordFormatError, parse() turns that into none and an error text.

struct Flashcard {
    QString question;
    QString answer;

    static Flashcard fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    static Flashcard fromJson(const QJsonObject &json) { return fromMap(json.toVariantMap()); }
    QJsonObject toJson() const { return QJsonObject::fromVariantMap(toMap()); }
    bool operator==(const Flashcard &) const = default;
};

struct MindMapConcept {
    QString text;
    // Indices into the flashcard list of the same materials (not checked against its length).
    QList<int> relatedFlashcards;

    static MindMapConcept fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    bool operator==(const MindMapConcept &) const = default;
};

struct MindMapBranch {
    QString topic;
    QList<MindMapConcept> concepts;
    // Branches nest to any depth.
    QList<MindMapBranch> subBranches;

    static MindMapBranch fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
};

struct MindMap {
    QString centralTopic;
    QList<MindMapBranch> branches;

    static MindMap fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    static MindMap fromJson(const QJsonObject &json) { return fromMap(json.toVariantMap()); }
    QJsonObject toJson() const { return QJsonObject::fromVariantMap(toMap()); }
};

struct LearningMaterials {
    QList<Flashcard> flashcards;
    std::optional<MindMap> mindMap;
    QString title;

    // Reads the map under "learning_materials" when there is one, else `data` itself.
    static LearningMaterials fromMap(const QVariantMap &data);
    static std::optional<LearningMaterials> parse(const QVariantMap &data, QString *error = nullptr);
    QVariantMap toMap() const;
    static LearningMaterials fromJson(const QJsonObject &json) { return fromMap(json.toVariantMap()); }
    QJsonObject toJson() const { return QJsonObject::fromVariantMap(toMap()); }
};

struct ExerciseStep {
    int stepNumber = 0;
    QString description;
    QString calculation;

    static ExerciseStep fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    bool operator==(const ExerciseStep &) const = default;
};

struct ExerciseSolution {
    QString introduction;
    QList<ExerciseStep> steps;
    QString conclusion;

    static ExerciseSolution fromMap(const QVariantMap &data);
    static std::optional<ExerciseSolution> parse(const QVariantMap &data, QString *error = nullptr);
    QVariantMap toMap() const;
    static ExerciseSolution fromJson(const QJsonObject &json) { return fromMap(json.toVariantMap()); }
    QJsonObject toJson() const { return QJsonObject::fromVariantMap(toMap()); }
    bool operator==(const ExerciseSolution &) const = default;
};

struct SummarySection {
    std::optional<QString> title;
    QString content;
    std::optional<QString> icon;

    static SummarySection fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    bool operator==(const SummarySection &) const = default;
};

struct SummaryDocument {
    std::optional<QString> title;
    QString introduction;
    QList<SummarySection> sections;
    // Each value as text.
    QStringList keyPoints;
    QString conclusion;

    static SummaryDocument fromMap(const QVariantMap &data);
    static std::optional<SummaryDocument> parse(const QVariantMap &data, QString *error = nullptr);
    QVariantMap toMap() const;
    static SummaryDocument fromJson(const QJsonObject &json) { return fromMap(json.toVariantMap()); }
    QJsonObject toJson() const { return QJsonObject::fromVariantMap(toMap()); }
    bool operator==(const SummaryDocument &) const = default;
};
