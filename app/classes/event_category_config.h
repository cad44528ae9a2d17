#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A glyph of the Material Icons font; a mirrored glyph is drawn mirrored in right-to-left text.
struct MaterialGlyph {
    char32_t codePoint = 0;
    bool mirrored = false;

    friend bool operator==(const MaterialGlyph &, const MaterialGlyph &) = default;
};

// The fixed form configuration of one diary event category: its glyphs, its colours (ARGB) and
// which form fields it requires and offers.
struct EventCategoryConfig {
    QString category;
    MaterialGlyph icon;          // shown when the category is selected
    MaterialGlyph outlinedIcon;  // shown when it is not
    qint64 color = 0;
    qint64 lightColor = 0;
    QStringList requiredFields;
    QStringList optionalFields;

    // A new list: the required fields followed by the optional ones.
    QStringList allFields() const { return requiredFields + optionalFields; }
    bool hasField(const QString &field) const { return allFields().contains(field); }
    bool isRequired(const QString &field) const { return requiredFields.contains(field); }

    friend bool operator==(const EventCategoryConfig &, const EventCategoryConfig &) = default;
};
