#include "platform/cloud/local/document_values.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>
#include <cmath>
#include <limits>

namespace quillora::platform::localcloud {

namespace {

// CBOR tag under which a timestamp is kept as [seconds, nanoseconds]; outside the registered range.
constexpr QCborTag timestampTag = QCborTag(0x51540001);

CloudException invalidArgument(CloudService service, const QString &message)
{
    return CloudException(service, QStringLiteral("invalid-argument"), message);
}

bool isFieldValue(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<CloudFieldValue>();
}

int kindRank(ValueKind kind)
{
    return int(kind);
}

int sign(auto a, auto b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareNumbers(const QVariant &a, const QVariant &b)
{
    if (isIntegerValue(a) && isIntegerValue(b))
        return sign(a.toLongLong(), b.toLongLong());
    const double x = a.toDouble();
    const double y = b.toDouble();
    // NaN sorts before every other number and equals itself.
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    return sign(x, y);
}

QVariant increment(const QVariant &existing, const QVariant &operand)
{
    if (kindOf(existing) != ValueKind::Number)
        return operand;
    if (isIntegerValue(existing) && isIntegerValue(operand)) {
        qint64 sum = 0;
        if (__builtin_add_overflow(existing.toLongLong(), operand.toLongLong(), &sum))
            sum = operand.toLongLong() > 0 ? std::numeric_limits<qint64>::max()
                                           : std::numeric_limits<qint64>::min();
        return QVariant(sum);
    }
    return QVariant(existing.toDouble() + operand.toDouble());
}

// A value written where no earlier value counts: timestamps resolve, increments give their
// amount, deletes are misplaced. Nested maps resolve the same way; lists may not hold field values.
QVariant resolveNew(const QVariant &raw, const CloudTimestamp &now, bool inList)
{
    const QVariant v = normalized(raw);
    if (isFieldValue(v)) {
        if (inList)
            throw invalidArgument(CloudService::Documents,
                                  QStringLiteral("Field values cannot be used inside lists."));
        const auto fv = v.value<CloudFieldValue>();
        switch (fv.kind()) {
        case CloudFieldValue::Kind::ServerTimestamp:
            return QVariant::fromValue(now);
        case CloudFieldValue::Kind::Increment:
            return fv.operand();
        case CloudFieldValue::Kind::Delete:
            throw invalidArgument(
                CloudService::Documents,
                QStringLiteral("Deleting a field works only in an update or a merge."));
        }
    }
    if (kindOf(v) == ValueKind::Map) {
        QVariantMap out;
        const QVariantMap in = v.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            out.insert(it.key(), resolveNew(it.value(), now, inList));
        return out;
    }
    if (kindOf(v) == ValueKind::Array) {
        QVariantList out;
        for (const QVariant &item : v.toList())
            out.append(resolveNew(item, now, true));
        return out;
    }
    return v;
}

// Applies one field of a merge or update to target. deepMaps merges nested maps field by field.
void applyField(QVariantMap &target, const QString &key, const QVariant &raw,
                const CloudTimestamp &now, bool deepMaps)
{
    const QVariant v = normalized(raw);
    if (isFieldValue(v)) {
        const auto fv = v.value<CloudFieldValue>();
        switch (fv.kind()) {
        case CloudFieldValue::Kind::Delete:
            target.remove(key);
            return;
        case CloudFieldValue::Kind::ServerTimestamp:
            target.insert(key, QVariant::fromValue(now));
            return;
        case CloudFieldValue::Kind::Increment:
            target.insert(key, increment(target.value(key), fv.operand()));
            return;
        }
    }
    if (deepMaps && kindOf(v) == ValueKind::Map) {
        const QVariant current = target.value(key);
        QVariantMap merged = kindOf(current) == ValueKind::Map ? current.toMap() : QVariantMap();
        const QVariantMap patch = v.toMap();
        for (auto it = patch.cbegin(); it != patch.cend(); ++it)
            applyField(merged, it.key(), it.value(), now, true);
        target.insert(key, merged);
        return;
    }
    target.insert(key, resolveNew(v, now, false));
}

QCborValue toCbor(const QVariant &v)
{
    switch (kindOf(v)) {
    case ValueKind::Null:
        return QCborValue(nullptr);
    case ValueKind::Bool:
        return QCborValue(v.toBool());
    case ValueKind::Number:
        return isIntegerValue(v) ? QCborValue(v.toLongLong()) : QCborValue(v.toDouble());
    case ValueKind::Timestamp: {
        const auto ts = v.value<CloudTimestamp>();
        return QCborValue(timestampTag, QCborArray{ts.seconds(), ts.nanoseconds()});
    }
    case ValueKind::String:
        return QCborValue(v.toString());
    case ValueKind::Bytes:
        return QCborValue(v.toByteArray());
    case ValueKind::Array: {
        QCborArray array;
        for (const QVariant &item : v.toList())
            array.append(toCbor(item));
        return array;
    }
    case ValueKind::Map: {
        QCborMap map;
        const QVariantMap in = v.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            map.insert(it.key(), toCbor(it.value()));
        return map;
    }
    case ValueKind::FieldValue:
        break;
    }
    return QCborValue(nullptr);
}

QVariant fromCbor(const QCborValue &c)
{
    if (c.isTag() && c.tag() == timestampTag) {
        const QCborArray parts = c.taggedValue().toArray();
        return QVariant::fromValue(
            CloudTimestamp(parts.at(0).toInteger(), int(parts.at(1).toInteger())));
    }
    if (c.isBool())
        return QVariant(c.toBool());
    if (c.isInteger())
        return QVariant(qint64(c.toInteger()));
    if (c.isDouble())
        return QVariant(c.toDouble());
    if (c.isString())
        return QVariant(c.toString());
    if (c.isByteArray())
        return QVariant(c.toByteArray());
    if (c.isArray()) {
        QVariantList list;
        for (const QCborValue &item : c.toArray())
            list.append(fromCbor(item));
        return list;
    }
    if (c.isMap()) {
        QVariantMap map;
        const QCborMap in = c.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            map.insert(it.key().toString(), fromCbor(it.value()));
        return map;
    }
    return QVariant();
}

bool sameOrderClass(const QVariant &a, const QVariant &b)
{
    return kindOf(a) == kindOf(b);
}

} // namespace

QStringList pathSegments(const QString &path, CloudService service)
{
    if (path.isEmpty())
        throw invalidArgument(service, QStringLiteral("A path must not be empty."));
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        const bool reserved = part.size() >= 4 && part.startsWith(QLatin1String("__"))
            && part.endsWith(QLatin1String("__"));
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || reserved
            || part.contains(QChar(0)) || part.toUtf8().size() > 1500)
            throw invalidArgument(service, QStringLiteral("Invalid path \"%1\".").arg(path));
    }
    return parts;
}

QStringList documentSegments(const QString &path)
{
    QStringList parts = pathSegments(path, CloudService::Documents);
    if (parts.size() % 2 != 0)
        throw invalidArgument(CloudService::Documents,
                              QStringLiteral("\"%1\" is not a document path.").arg(path));
    return parts;
}

QStringList collectionSegments(const QString &path)
{
    QStringList parts = pathSegments(path, CloudService::Documents);
    if (parts.size() % 2 != 1)
        throw invalidArgument(CloudService::Documents,
                              QStringLiteral("\"%1\" is not a collection path.").arg(path));
    return parts;
}

QStringList objectSegments(const QString &path)
{
    if (path.toUtf8().size() > 1024)
        throw invalidArgument(CloudService::Storage, QStringLiteral("Object path too long."));
    return pathSegments(path, CloudService::Storage);
}

ValueKind kindOf(const QVariant &value)
{
    if (!value.isValid())
        return ValueKind::Null;
    if (isIntegerValue(value))
        return ValueKind::Number;
    switch (value.metaType().id()) {
    case QMetaType::Nullptr:
        return ValueKind::Null;
    case QMetaType::Bool:
        return ValueKind::Bool;
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Number;
    case QMetaType::QString:
        return ValueKind::String;
    case QMetaType::QByteArray:
        return ValueKind::Bytes;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return ValueKind::Array;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return ValueKind::Map;
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<CloudTimestamp>())
        return ValueKind::Timestamp;
    if (isFieldValue(value))
        return ValueKind::FieldValue;
    return ValueKind::Null;
}

QVariant normalized(const QVariant &value, CloudService service)
{
    if (!value.isValid())
        return QVariant();
    const int type = value.metaType().id();
    switch (type) {
    case QMetaType::Nullptr:
        return QVariant();
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            throw invalidArgument(service, QStringLiteral("Integer out of range."));
        return QVariant(value.toLongLong());
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QChar:
        return QVariant(QString(value.toChar()));
    case QMetaType::QDateTime:
        return QVariant::fromValue(CloudTimestamp::fromDate(value.toDateTime()));
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QJsonArray: {
        QVariantList out;
        for (const QVariant &item : value.toList())
            out.append(normalized(item, service));
        return out;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonObject: {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            out.insert(it.key(), normalized(it.value(), service));
        return out;
    }
    case QMetaType::QJsonValue:
        return normalized(value.toJsonValue().toVariant(), service);
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<CloudTimestamp>() || isFieldValue(value))
        return value;
    throw invalidArgument(service, QStringLiteral("Unsupported field value of type %1.")
                                       .arg(QString::fromLatin1(value.metaType().name())));
}

int compareValues(const QVariant &a, const QVariant &b)
{
    const ValueKind ka = kindOf(a);
    const ValueKind kb = kindOf(b);
    if (ka != kb)
        return sign(kindRank(ka), kindRank(kb));
    switch (ka) {
    case ValueKind::Null:
    case ValueKind::FieldValue:
        return 0;
    case ValueKind::Bool:
        return sign(int(a.toBool()), int(b.toBool()));
    case ValueKind::Number:
        return compareNumbers(a, b);
    case ValueKind::Timestamp:
        return sign(a.value<CloudTimestamp>(), b.value<CloudTimestamp>());
    case ValueKind::String:
        return sign(QString::compare(a.toString(), b.toString(), Qt::CaseSensitive), 0);
    case ValueKind::Bytes:
        return sign(a.toByteArray().compare(b.toByteArray()), 0);
    case ValueKind::Array: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        for (qsizetype i = 0; i < qMin(x.size(), y.size()); ++i) {
            if (const int c = compareValues(x.at(i), y.at(i)))
                return c;
        }
        return sign(x.size(), y.size());
    }
    case ValueKind::Map: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        auto i = x.cbegin();
        auto j = y.cbegin();
        for (; i != x.cend() && j != y.cend(); ++i, ++j) {
            if (const int c = sign(QString::compare(i.key(), j.key()), 0))
                return c;
            if (const int c = compareValues(i.value(), j.value()))
                return c;
        }
        return sign(x.size(), y.size());
    }
    }
    return 0;
}

bool valuesEqual(const QVariant &a, const QVariant &b)
{
    return compareValues(a, b) == 0;
}

QByteArray encodeDocument(const QVariantMap &data)
{
    return toCbor(QVariant(data)).toCbor();
}

std::optional<QVariantMap> decodeDocument(const QByteArray &bytes)
{
    // A value that failed to parse may lack the data its type promises (a string running past
    // the end has none): it is never read.
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return std::nullopt;
    return fromCbor(value).toMap();
}

QVariantMap applySet(const QVariantMap &data, const CloudTimestamp &now)
{
    QVariantMap out;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        out.insert(it.key(), resolveNew(it.value(), now, false));
    return out;
}

QVariantMap applyMerge(const QVariantMap &existing, const QVariantMap &data,
                       const CloudTimestamp &now)
{
    QVariantMap out = existing;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        applyField(out, it.key(), it.value(), now, true);
    return out;
}

QVariantMap applyUpdate(const QVariantMap &existing, const QVariantMap &fields,
                        const CloudTimestamp &now)
{
    QVariantMap out = existing;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        applyField(out, it.key(), it.value(), now, false);
    return out;
}

CloudQuery normalizedQuery(const CloudQuery &query)
{
    collectionSegments(query.collectionPath());
    CloudQuery out(query.collectionPath());
    for (const CloudFilter &f : query.filters()) {
        if (f.field.isEmpty())
            throw invalidArgument(CloudService::Documents, QStringLiteral("Empty field name."));
        const QVariant value = normalized(f.value);
        if (kindOf(value) == ValueKind::FieldValue)
            throw invalidArgument(CloudService::Documents,
                                  QStringLiteral("Field values cannot be compared."));
        switch (f.op) {
        case CloudFilter::Op::Equal:
            out = out.whereEqualTo(f.field, value);
            break;
        case CloudFilter::Op::GreaterThan:
            out = out.whereGreaterThan(f.field, value);
            break;
        case CloudFilter::Op::LessThan:
            out = out.whereLessThan(f.field, value);
            break;
        case CloudFilter::Op::In:
            if (kindOf(value) != ValueKind::Array || value.toList().isEmpty())
                throw invalidArgument(CloudService::Documents,
                                      QStringLiteral("\"in\" needs a non-empty list."));
            out = out.whereIn(f.field, value.toList());
            break;
        }
    }
    if (!query.orderField().isEmpty())
        out = out.orderBy(query.orderField(), query.descending());
    return out.limit(query.limitCount());
}

bool matchesQuery(const CloudQuery &query, const QVariantMap &data)
{
    for (const CloudFilter &f : query.filters()) {
        const auto it = data.constFind(f.field);
        if (it == data.cend())
            return false;
        switch (f.op) {
        case CloudFilter::Op::Equal:
            if (!valuesEqual(it.value(), f.value))
                return false;
            break;
        case CloudFilter::Op::GreaterThan:
            if (!sameOrderClass(it.value(), f.value) || compareValues(it.value(), f.value) <= 0)
                return false;
            break;
        case CloudFilter::Op::LessThan:
            if (!sameOrderClass(it.value(), f.value) || compareValues(it.value(), f.value) >= 0)
                return false;
            break;
        case CloudFilter::Op::In: {
            const QVariantList candidates = f.value.toList();
            if (std::none_of(candidates.cbegin(), candidates.cend(),
                             [&](const QVariant &c) { return valuesEqual(it.value(), c); }))
                return false;
            break;
        }
        }
    }
    return query.orderField().isEmpty() || data.contains(query.orderField());
}

bool comesBefore(const CloudQuery &query, const QVariant &aOrder, const QString &aId,
                 const QVariant &bOrder, const QString &bId)
{
    int c = query.orderField().isEmpty() ? 0 : compareValues(aOrder, bOrder);
    if (c == 0)
        c = sign(QString::compare(aId, bId), 0);
    return query.descending() ? c > 0 : c < 0;
}

QString randomId(int length)
{
    static const QLatin1String alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString id;
    id.reserve(length);
    for (int i = 0; i < length; ++i)
        id.append(QChar(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size())))));
    return id;
}

QString randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 8);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenHash(const QString &token)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace quillora::platform::localcloud
