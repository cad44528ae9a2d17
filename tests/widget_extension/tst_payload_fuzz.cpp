// Malformed payloads never crash the reader or the view, and each one is either read whole or
// discarded whole. Two generators: every node of a real payload swapped for every JSON type (the
// outcome is predicted from the declared type), and a seeded byte-level mutation loop over a corpus
// of real payloads, whose survivors are also laid out and drawn. Runs under ASan and UBSan.

#include "app_group_store.h"
#include "events_widget_view.h"
#include "widget_fixtures.h"
#include "widget_payload.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace vistrel;

namespace {

// The test's own model of the payload format, against which the decoder is checked. Unknown stands
// for any place the model does not describe, where every value is expected to be accepted.
enum class Declared { Unknown, Text, Integer, Flag, EventList, Event, Day, Payload };

// The parent is needed because a key can mean different things: "done" is a flag in an event but a
// list of events in a day object. A key the decoder starts to check must be added here too, or the
// model will expect any type to pass.
Declared memberType(Declared parent, const QString &key)
{
    static const QStringList eventTexts{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("category"),
                                        QStringLiteral("date"), QStringLiteral("subjectId")};
    static const QStringList eventFlags{QStringLiteral("important"), QStringLiteral("scheduled"), QStringLiteral("done")};
    switch (parent) {
    case Declared::Payload:
        if (key == QLatin1String("schemaVersion") || key == QLatin1String("generatedAtMs"))
            return Declared::Integer;
        if (key == QLatin1String("generatedAt"))
            return Declared::Text;
        if (key == QLatin1String("events"))
            return Declared::EventList;
        if (key == QLatin1String("today") || key == QLatin1String("tomorrow"))
            return Declared::Day;
        return Declared::Unknown;
    case Declared::Day:
        return key == QLatin1String("todo") || key == QLatin1String("done") ? Declared::EventList : Declared::Unknown;
    case Declared::Event:
        if (eventTexts.contains(key))
            return Declared::Text;
        if (eventFlags.contains(key))
            return Declared::Flag;
        return key == QLatin1String("dateMs") ? Declared::Integer : Declared::Unknown;
    default:
        return Declared::Unknown;
    }
}

// Whether `value` may stand where `declared` is expected; inList: it is a list element.
bool fits(const QJsonValue &value, Declared declared, bool inList)
{
    // Must come before the null check: null is refused as an element of an event list, but allowed
    // inside an array the model does not know.
    if (declared == Declared::Unknown)
        return true;
    // As a member, null counts as an absent value; as a list element it makes the payload
    // unreadable.
    if (value.isNull())
        return !inList;
    switch (declared) {
    case Declared::Text: return value.isString();
    // JSON has one number type, so an integer is a number without a fraction: 7 fits and 7.5 does
    // not.
    case Declared::Integer: return value.isDouble() && value.toDouble() == std::floor(value.toDouble());
    case Declared::Flag: return value.isBool();
    case Declared::EventList: return value.isArray();
    case Declared::Event:
    case Declared::Day:
    case Declared::Payload: return value.isObject();
    case Declared::Unknown: break;
    }
    return true;
}

// Calls visit(replaceWith, declared, inList) for every node below `value`; replaceWith rebuilds
// the whole document with that node replaced.
using Rebuild = std::function<QJsonValue(const QJsonValue &)>;
// Goes depth first and calls visit for a node before its children. The root itself is never passed
// to visit, so each rebuilt document is still an object.
void walk(const QJsonValue &value, Declared declared, const Rebuild &rebuild,
          const std::function<void(const Rebuild &, Declared, bool)> &visit)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            const Declared childType = memberType(declared, key);
            // Captures by value, so each closure keeps its own container, key and outer rebuild.
            // Replacing the done flag of the third event puts the value into that event, the event
            // into the list at index 2 and the list into the payload. The original is never
            // changed.
            const Rebuild child = [=](const QJsonValue &v) {
                QJsonObject copy = o;
                copy.insert(key, v);
                return rebuild(copy);
            };
            visit(child, childType, false);
            walk(it.value(), childType, child, visit);
        }
    } else if (value.isArray()) {
        const QJsonArray a = value.toArray();
        const Declared elementType = declared == Declared::EventList ? Declared::Event : Declared::Unknown;
        for (qsizetype i = 0; i < a.size(); ++i) {
            const Rebuild child = [=](const QJsonValue &v) {
                QJsonArray copy = a;
                copy.replace(i, v);
                return rebuild(copy);
            };
            visit(child, elementType, true);
            walk(a.at(i), elementType, child, visit);
        }
    }
}

QJsonObject realPayload(int eventCount, const QString &titleStem)
{
    const QDateTime now(QDate(2025, 3, 14), QTime(9, 0));
    const QStringList categories{QStringLiteral("homework"), QStringLiteral("test"), QStringLiteral("reminder")};
    QJsonArray events;
    for (int i = 0; i < eventCount; ++i) {
        // Events are 90 minutes apart from 09:00, so the first ten fall on the entry's day and a
        // long list runs on past tomorrow. Every fourth event is done, beginning with the first.
        events.append(test::eventJson(QString::number(1741900000000 + i), titleStem + QString::number(i),
                                      categories.at(i % 3), now.addSecs(i * 5400), i % 4 == 0));
    }
    QJsonObject payload = test::payloadJson(events, now);
    // Gives one event a subjectId, so the walk reaches that key as well. JSON values are copied
    // out, so the changed event has to be put back into the list and the list into the payload. An
    // empty list has no first event, hence the guard.
    if (eventCount > 0) {
        QJsonObject first = payload[QStringLiteral("events")].toArray().first().toObject();
        first[QStringLiteral("subjectId")] = QStringLiteral("english");
        QJsonArray list = payload[QStringLiteral("events")].toArray();
        list.replace(0, first);
        payload[QStringLiteral("events")] = list;
    }
    return payload;
}

QByteArray mutate(QByteArray data, QRandomGenerator &rng, const QList<QByteArray> &corpus)
{
    // Pieces of JSON syntax and awkward values, among them a number too large for a double, an
    // unpaired surrogate escape and bytes that are not valid UTF-8 on their own.
    static const QByteArray kTokens[] = {"{", "}", "[", "]", "\"", ":", ",", "null", "true", "false", "0", "-1",
                                         "1.5", "1e400", "\"\"", "\\u0000", "\\ud800", "{}", "[]", "\xff", "\xc3"};
    const int steps = 1 + int(rng.bounded(4));
    for (int s = 0; s < steps; ++s) {
        // An earlier step may have emptied the data, and then 0 is the only position. Otherwise
        // the position is that of an existing byte, so a truncation removes at least one.
        const qsizetype pos = data.isEmpty() ? 0 : qsizetype(rng.bounded(quint32(data.size())));
        switch (rng.bounded(6)) {
        case 0:  // flip a byte
            if (!data.isEmpty())
                data[pos] = char(data.at(pos) ^ (1 << rng.bounded(8)));
            break;
        case 1:  // insert a token
            data.insert(pos, kTokens[rng.bounded(quint32(std::size(kTokens)))]);
            break;
        case 2:  // delete a range
            data.remove(pos, qsizetype(rng.bounded(16)) + 1);
            break;
        case 3:  // duplicate a range
            data.insert(pos, data.mid(pos, qsizetype(rng.bounded(32)) + 1));
            break;
        case 4:  // truncate
            data.truncate(pos);
            break;
        default: {  // splice in part of another corpus entry
            const QByteArray &other = corpus.at(qsizetype(rng.bounded(quint32(corpus.size()))));
            if (!other.isEmpty()) {
                const qsizetype from = qsizetype(rng.bounded(quint32(other.size())));
                data.insert(pos, other.mid(from, qsizetype(rng.bounded(64)) + 1));
            }
            break;
        }
        }
    }
    return data;
}

} // namespace

class PayloadFuzzTest : public QObject {
    Q_OBJECT

private slots:
    void everyNodeSwappedForEveryType();
    void mutatedPayloads();
};

// Tries seven values at each node and compares the decoder with fits(). Replacements of the right
// type matter as much as wrong ones, since they must leave the payload readable.
void PayloadFuzzTest::everyNodeSwappedForEveryType()
{
    const QJsonObject payload = realPayload(5, QStringLiteral("Event "));
    const QJsonValue replacements[] = {QJsonValue(QStringLiteral("text")), QJsonValue(7), QJsonValue(7.5),
                                       QJsonValue(true), QJsonValue(QJsonValue::Null), QJsonValue(QJsonArray()),
                                       QJsonValue(QJsonObject())};
    int checked = 0;
    int wrong = 0;
    QString firstWrong;
    const Rebuild root = [](const QJsonValue &v) { return v; };
    walk(payload, Declared::Payload, root, [&](const Rebuild &rebuild, Declared declared, bool inList) {
        for (const QJsonValue &replacement : replacements) {
            const QByteArray text = test::compact(rebuild(replacement).toObject());
            const bool expected = fits(replacement, declared, inList);
            // The counter only moves on a mismatch, because the left side is tested first, so the
            // text kept is that of the first failure.
            if (WidgetPayload::decode(text).has_value() != expected && wrong++ == 0)
                firstWrong = QStringLiteral("expected %1 for %2").arg(expected ? "readable" : "none", QString::fromUtf8(text));
            ++checked;
        }
    });
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 of %2 wrong; first: %3").arg(wrong).arg(checked).arg(firstWrong)));
    // Without this, a walk that visited nothing would pass with zero mismatches. With seven values
    // a node, it takes at least 72 nodes.
    QVERIFY(checked > 500);
}

void PayloadFuzzTest::mutatedPayloads()
{
    const QList<QByteArray> corpus{
        test::compact(realPayload(6, QStringLiteral("Homework "))),
        test::compact(realPayload(40, QStringLiteral("Verifica di storia — capitolo "))),
        test::compact(realPayload(3, QStringLiteral("宿題 📚 "))),
        test::compact(realPayload(0, QString())),
        QByteArray("{}"),
        QByteArray(R"({"events":[{"id":"1","title":"A","dateMs":1741942800000,"done":true}],"today":{"todo":[],"done":[]}})"),
    };
    const QDateTime entryDate(QDate(2025, 3, 14), QTime(9, 0));
    QTemporaryDir root;
    QVERIFY(root.isValid());

    // The fixed seed repeats the same texts on every run, so the iteration number in a failure is
    // enough to find the case again. An extra draw or a new corpus entry changes the texts that
    // follow.
    QRandomGenerator rng(20250314);
    constexpr int kIterations = 20000;
    int readable = 0;
    for (int i = 0; i < kIterations; ++i) {
        const QByteArray &seed = corpus.at(i % corpus.size());
        const QByteArray text = mutate(seed, rng, corpus);

        std::optional<WidgetPayload> payload = WidgetPayload::decode(text);
        // 97 is odd, so its multiples alternate between even and odd and both branches below get
        // their turn. The result read from the store then replaces the one decoded directly.
        if (i % 97 == 0) {
            // Through the store too, sometimes breaking the store file itself.
            if (i % 2 == 0)
                test::writePayload(root.path(), text);
            else
                test::writeStoreFile(root.path(), mutate(test::compact(QJsonObject{{QStringLiteral("events_widget_payload_v1"), QString::fromUtf8(seed)}}), rng, corpus));
            payload = loadPayload(root.path());
        }
        // Being refused is a valid outcome for a mutated text; only what was read goes on to the
        // checks below.
        if (!payload)
            continue;
        ++readable;
        // What is read once reads the same after encoding it again.
        const std::optional<WidgetPayload> again = WidgetPayload::decode(test::compact(payload->toJson()));
        // Compares the two decoded forms and not the input text, which may differ in whitespace or
        // escapes without meaning anything else.
        QVERIFY2(again && again->toJson() == payload->toJson(), qPrintable(QStringLiteral("iteration %1").arg(i)));

        const EventsWidgetEntry entry(entryDate, payload);
        for (const WidgetFamily family : {WidgetFamily::SystemSmall, WidgetFamily::SystemMedium, WidgetFamily::SystemLarge}) {
            const QList<StateItem> items = EventsWidgetView(entry, family).stateBlock();
            // There is always something to show: without rows for either day the view has to give
            // a message.
            QVERIFY(!items.isEmpty());
            for (const StateItem &item : items)
                QVERIFY(item.rows.size() <= rowCap(family));
        }
        // Counts readable payloads and not iterations, so one drawing is made for every fifty
        // survivors.
        if (readable % 50 == 0) {
            const QImage image = EventsWidgetView(entry, WidgetFamily::SystemLarge).render(familySize(WidgetFamily::SystemLarge), 1, QStringLiteral("en"));
            QVERIFY(!image.isNull());
        }
    }
    qInfo("%d of %d mutated payloads were readable", readable, kIterations);
    // Together the two bounds guard the test itself: mutations that ruin every text, or a decoder
    // that accepts everything, would make the loop meaningless.
    QVERIFY(readable > 0);
    QVERIFY(readable < kIterations);
}

QTEST_MAIN(PayloadFuzzTest)
#include "tst_payload_fuzz.moc"
