#pragma once

// The contract between a widget plug-in and the program that hosts it. The host plays the part of
// the system's widget host: it tells the plug-in where the app-group containers live, asks it for
// timelines, renders each entry for a widget family and follows the entry's tap link. Nothing else
// is shared between the two sides.

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <memory>

namespace vistrel {

enum class WidgetFamily { SystemSmall, SystemMedium, SystemLarge, SystemExtraLarge };

// The family's name as used in file names and logs ("small", "medium", ...).
inline QString familyName(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::SystemSmall: return QStringLiteral("small");
    case WidgetFamily::SystemMedium: return QStringLiteral("medium");
    case WidgetFamily::SystemLarge: return QStringLiteral("large");
    case WidgetFamily::SystemExtraLarge: return QStringLiteral("extra_large");
    }
    return QStringLiteral("unknown");
}

// The size of a family on the phone the host stands for, in device-independent pixels.
inline QSize familySize(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::SystemSmall: return {170, 170};
    case WidgetFamily::SystemMedium: return {364, 170};
    case WidgetFamily::SystemLarge: return {364, 382};
    case WidgetFamily::SystemExtraLarge: return {715, 364};
    }
    return {170, 170};
}

// One timeline entry. The plug-in subclasses it with what its view draws; the host only keeps it,
// reads its date and hands it back for rendering.
class WidgetEntry {
public:
    virtual ~WidgetEntry() = default;
    virtual QDateTime date() const = 0;
};

using WidgetEntryPtr = std::shared_ptr<const WidgetEntry>;

// A timeline: its entries and the reload policy "reload after reloadAfter".
struct WidgetTimeline {
    QList<WidgetEntryPtr> entries;
    QDateTime reloadAfter;
};

struct RenderContext {
    WidgetFamily family = WidgetFamily::SystemSmall;
    QSize size;                    // device-independent pixels
    qreal devicePixelRatio = 1.0;  // the image holds size * devicePixelRatio pixels
};

class WidgetExtension {
public:
    virtual ~WidgetExtension() = default;

    virtual QString kind() const = 0;
    virtual QString displayName() const = 0;
    virtual QString description() const = 0;
    virtual QList<WidgetFamily> supportedFamilies() const = 0;

    // The folder that holds one folder per app group (the plug-in's entitlement names the group).
    virtual void setAppGroupsRoot(const QString &dir) = 0;

    // The timeline-provider requests; `now` is the host's current instant.
    virtual WidgetEntryPtr placeholder(const QDateTime &now) const = 0;
    virtual WidgetEntryPtr snapshot(const QDateTime &now) const = 0;
    virtual WidgetTimeline timeline(const QDateTime &now) const = 0;

    // Draws an entry made by this plug-in into an image of the context's size.
    virtual QImage render(const WidgetEntry &entry, const RenderContext &context) const = 0;
    // The link the host opens when the rendered widget is tapped anywhere.
    virtual QUrl tapUrl(const WidgetEntry &entry) const = 0;
};

} // namespace vistrel

#define VistrelWidgetExtension_iid "com.tolvane.quillora.Vistrel.WidgetExtension/1.0"
Q_DECLARE_INTERFACE(vistrel::WidgetExtension, VistrelWidgetExtension_iid)
