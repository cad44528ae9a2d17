#pragma once

#include <QObject>
#include <QTime>
#include <QtQml/qqmlregistration.h>

// The state of a 24-hour time picker with hour and minute wheels. Like the date picker it clamps:
// the selection stays within [minimumTime, maximumTime] (defaults 00:00 and 23:59), a minimum after
// the maximum is taken as equal to the maximum, and hours and minutes outside the range are
// disabled. Seconds are dropped. Bounds and selection may be set in any order.
class TimePickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QTime minimumTime READ minimumTime WRITE setMinimumTime NOTIFY rangeChanged)
    Q_PROPERTY(QTime maximumTime READ maximumTime WRITE setMaximumTime NOTIFY rangeChanged)
    Q_PROPERTY(QTime selectedTime READ selectedTime WRITE setSelectedTime NOTIFY selectedTimeChanged)
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY selectedTimeChanged)
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY selectedTimeChanged)
    // The same as "HH:mm" text (empty for none), the form QML hands over and the sheets hand back.
    Q_PROPERTY(QString minimumText READ minimumText WRITE setMinimumText NOTIFY rangeChanged)
    Q_PROPERTY(QString maximumText READ maximumText WRITE setMaximumText NOTIFY rangeChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY selectedTimeChanged)
    // A language tag for the texts shown: the time in the locale's digits, and the wheels' numbers.
    Q_PROPERTY(QString localeTag READ localeTag WRITE setLocaleTag NOTIFY localeTagChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY displayTextChanged)
public:
    explicit TimePickerModel(QObject *parent = nullptr);

    QTime minimumTime() const;
    QTime maximumTime() const;
    void setMinimumTime(const QTime &time);
    void setMaximumTime(const QTime &time);
    // The requested time clamped into the range; an invalid request means the current time.
    QTime selectedTime() const;
    void setSelectedTime(const QTime &time);
    int hour() const { return selectedTime().hour(); }
    int minute() const { return selectedTime().minute(); }
    // Changing the hour keeps the minute where the range allows it.
    void setHour(int hour);
    void setMinute(int minute);
    QString text() const { return selectedTime().toString(QStringLiteral("HH:mm")); }
    QString minimumText() const { return minimumTime().toString(QStringLiteral("HH:mm")); }
    QString maximumText() const { return maximumTime().toString(QStringLiteral("HH:mm")); }
    // "H:mm" or "HH:mm"; any other text counts as no value (now, or no bound).
    void setText(const QString &text) { setSelectedTime(parse(text)); }
    void setMinimumText(const QString &text) { setMinimumTime(parse(text)); }
    void setMaximumText(const QString &text) { setMaximumTime(parse(text)); }
    static QTime parse(const QString &text);
    QString localeTag() const { return m_localeTag; }
    void setLocaleTag(const QString &tag);
    QString displayText() const;
    // A wheel's number, two digits in the locale's digits.
    Q_INVOKABLE QString twoDigits(int value) const;

    // Whether some minute of `hour` lies in the range.
    Q_INVOKABLE bool hourEnabled(int hour) const;
    // Whether `minute` of the selected hour lies in the range.
    Q_INVOKABLE bool minuteEnabled(int minute) const;

    static QTime clamp(const QTime &time, const QTime &minimum, const QTime &maximum);

signals:
    void rangeChanged();
    void selectedTimeChanged();
    void localeTagChanged();
    void displayTextChanged();

private:
    void update();

    QTime m_requestedMinimum;
    QTime m_requestedMaximum;
    QTime m_requested;
    QString m_localeTag = QStringLiteral("en");
    QTime m_lastMinimum, m_lastMaximum, m_lastSelection;
};
