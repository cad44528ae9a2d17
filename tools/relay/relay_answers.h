#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// What the stand-in answers to one turn. The answers are templates over the question, headed in
// the request's language where the message catalog has the words; they show the app every kind
// of answer (a text, a summary, learning materials, an exercise solution with TeX), they are not
// meant to be right.
struct RelayAnswer {
    QString reply;         // the "ai" message's text and the HTTP reply's "reply"
    QString messageType;   // "text", "summary", "flashcards" or "exercise"
    QVariantMap metadata;  // inline document content of the message
    // The generated document ("data" of an ai_results document), none for a plain answer.
    std::optional<QVariantMap> document;
    // The HTTP reply's key for the document: "learning_materials", "exercise_solution" or empty.
    QString replyKey;
};

// tool: "create_summary", "create_learning_materials", "solve_exercise", or empty for a plain
// answer (an unknown tool answers plainly too).
RelayAnswer buildRelayAnswer(const QString &question, const QString &language, const QString &tool,
                             int imageCount);
