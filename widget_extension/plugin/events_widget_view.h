#pragma once

// What the widget draws for one timeline entry: a today and a tomorrow section of event rows on a
// squared-paper card, or a short message when there is nothing to show or nothing readable.

#include "events_widget_provider.h"
#include "vistrel_interface.h"
#include "widget_payload.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vistrel {

inline constexpr char kTapUrl[] = "quillora://events_widget?target=today";

// Rows per day section: small 3, medium 5, large 8, any other family 5.
int rowCap(WidgetFamily family);

struct DayEvents {
    QList<WidgetEvent> todo;
    QList<WidgetEvent> done;
};

// Open rows first, then done rows, at most cap rows in all (done rows are the first to be cut).
QStringList rowTexts(const QList<WidgetEvent> &todo, const QList<WidgetEvent> &done, int cap);
// Marker, category icon and trimmed title, separated by single spaces.
QString rowText(const WidgetEvent &event, bool isDone);

// One block of the content, top to bottom: a section (heading key and its rows) or a message key.
struct StateItem {
    enum class Kind { Section, Message };
    Kind kind = Kind::Message;
    QString key;
    QStringList rows;

    friend bool operator==(const StateItem &, const StateItem &) = default;
};

class EventsWidgetView {
public:
    EventsWidgetView(const EventsWidgetEntry &entry, WidgetFamily family);

    // Today is [dayStart, nextDay), tomorrow [nextDay, dayAfter), from the entry's local date.
    QDateTime dayStart() const { return m_dayStart; }
    QDateTime nextDay() const { return m_nextDay; }
    QDateTime dayAfter() const { return m_dayAfter; }

    // The day's events of [start, end): from `events` by dateMs when that list is non-empty,
    // otherwise the pre-split `today` or `tomorrow` object taken as it is.
    DayEvents eventsForDay(const WidgetPayload &payload, const QDateTime &start, const QDateTime &end) const;

    QList<StateItem> stateBlock() const;

    // Draws the widget into an image of `size` device-independent pixels, texts in `language`.
    QImage render(QSize size, qreal devicePixelRatio, const QString &language) const;

    static QUrl tapUrl() { return QUrl(QString::fromLatin1(kTapUrl)); }

private:
    const EventsWidgetEntry &m_entry;
    WidgetFamily m_family;
    QDateTime m_dayStart;
    QDateTime m_nextDay;
    QDateTime m_dayAfter;
};

} // namespace vistrel
