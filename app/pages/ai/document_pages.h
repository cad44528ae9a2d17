#pragma once

#include "classes/generated_documents.h"

#include <QObject>
#include <QVariantList>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

// The view-models of the three pages that show a generated document. Each takes the document's
// data map as it came from the relay and parses it itself; a document that does not parse shows
// the page's error state, never an exception.

// Learning materials: a mind map and/or a flashcard deck.
class LearningPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY dataChanged)
    Q_PROPERTY(bool showsMindMap READ showsMindMap NOTIFY dataChanged)
    Q_PROPERTY(bool showsFlashcards READ showsFlashcards NOTIFY dataChanged)
    Q_PROPERTY(QVariantMap mindMap READ mindMap NOTIFY dataChanged)
    Q_PROPERTY(QVariantList flashcards READ flashcards NOTIFY dataChanged)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/LearningPage.qml");
    // Shows the page full screen; completes when it is closed.
    static QCoro::Task<void> push(QVariantMap data);

    using QObject::QObject;
    QVariant data() const { return m_data; }
    void setData(const QVariant &data);
    bool loaded() const { return m_materials.has_value(); }
    bool showsMindMap() const;
    bool showsFlashcards() const;
    QVariantMap mindMap() const;
    QVariantList flashcards() const;

signals:
    void dataChanged();

private:
    QVariant m_data;
    std::optional<LearningMaterials> m_materials;
};

// An exercise solution: introduction, numbered steps with their calculations, conclusion.
class ExercisePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(QString title READ title NOTIFY dataChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY dataChanged)
    Q_PROPERTY(QString reply READ reply NOTIFY dataChanged)
    Q_PROPERTY(QString introduction READ introduction NOTIFY dataChanged)
    // {"number", "description", "calculation"}, texts normalised for math text.
    Q_PROPERTY(QVariantList steps READ steps NOTIFY dataChanged)
    Q_PROPERTY(QString conclusion READ conclusion NOTIFY dataChanged)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/ExercisePage.qml");
    static QCoro::Task<void> push(QVariantMap data);

    using QObject::QObject;
    QVariant data() const { return m_data; }
    void setData(const QVariant &data);
    // The data's "title"; empty when it has none (the page shows its own title then).
    QString title() const;
    bool failed() const { return !m_solution.has_value(); }
    QString reply() const;
    QString introduction() const;
    QVariantList steps() const;
    QString conclusion() const;

    // A calculation as shown in its box: display math unless it starts with a delimiter already.
    static QString calculationText(const QString &calculation);

signals:
    void dataChanged();

private:
    QVariantMap m_map;
    QVariant m_data;
    std::optional<ExerciseSolution> m_solution;
};

// A summary: introduction, numbered sections with an icon, key points, conclusion.
class SummaryPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY dataChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY dataChanged)
    Q_PROPERTY(QString title READ title NOTIFY dataChanged)
    Q_PROPERTY(QString introduction READ introduction NOTIFY dataChanged)
    // {"number", "title" (empty when none), "icon" (an icon-font glyph name), "content"}.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY dataChanged)
    Q_PROPERTY(QStringList keyPoints READ keyPoints NOTIFY dataChanged)
    Q_PROPERTY(QString conclusion READ conclusion NOTIFY dataChanged)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/SummaryPage.qml");
    static QCoro::Task<void> push(QVariantMap data);

    using QObject::QObject;
    QVariant data() const { return m_data; }
    void setData(const QVariant &data);
    bool empty() const { return m_map.isEmpty(); }
    bool failed() const { return !m_map.isEmpty() && !m_summary.has_value(); }
    QString title() const;
    QString introduction() const { return m_summary ? m_summary->introduction : QString(); }
    QVariantList sections() const;
    QStringList keyPoints() const { return m_summary ? m_summary->keyPoints : QStringList(); }
    QString conclusion() const { return m_summary ? m_summary->conclusion : QString(); }

    // The icon-font glyph of a section's icon name (compared in lower case); a generic document
    // symbol for a missing or unknown name.
    static QString iconGlyph(const std::optional<QString> &name);

signals:
    void dataChanged();

private:
    QVariantMap m_map;
    QVariant m_data;
    std::optional<SummaryDocument> m_summary;
};
