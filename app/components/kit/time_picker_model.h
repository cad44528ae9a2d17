#pragma once

#include <QObject>
#include <QStringList>
#include <QTime>
#include <QtQml/qqmlregistration.h>

// The state of a time picker with hour and minute wheels, and a day-period wheel (AM / PM) where
// the locale's clock has twelve hours, as the app's time fields write times ("8:00 AM" in English,
// "08:00" in Italian). Like the date picker it clamps: the selection stays within [minimumTime,
// maximumTime] (defaults 00:00 and 23:59), a minimum after the maximum is taken as equal to the
// maximum, and hours, minutes and periods outside the range are disabled. Seconds are dropped.
// Bounds and selection may be set in any order. The value handed over is always "HH:mm".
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
    // A language tag for the texts shown: the time in the locale's clock and digits, and the
    // wheels' numbers.
    Q_PROPERTY(QString localeTag READ localeTag WRITE setLocaleTag NOTIFY localeTagChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY displayTextChanged)
    // The hour wheel: 12 values (12, 1 .. 11) on a twelve-hour clock, else 24 (0 .. 23); its
    // index, and the period wheel's (0 before noon, 1 after).
    Q_PROPERTY(bool twelveHour READ twelveHour NOTIFY localeTagChanged)
    Q_PROPERTY(bool periodFirst READ periodFirst NOTIFY localeTagChanged)
    Q_PROPERTY(bool periodOnLeft READ periodOnLeft NOTIFY localeTagChanged)
    Q_PROPERTY(int hourCount READ hourCount NOTIFY localeTagChanged)
    Q_PROPERTY(int hourIndex READ hourIndex WRITE setHourIndex NOTIFY selectedTimeChanged)
    Q_PROPERTY(int period READ period WRITE setPeriod NOTIFY selectedTimeChanged)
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

    // Whether the locale writes times with a day period ("h:mm a"), and whether the period comes
    // before the hour ("a h:mm" in Japanese).
    bool twelveHour() const { return m_twelveHour; }
    bool periodFirst() const { return m_periodFirst; }
    // Whether the period wheel stands left of the hours: on the side where the time's text shows
    // the period, which is the side of the period before the hour in a left-to-right language and
    // of the period after it in a right-to-left one ("9:30 م" reads with "م" on the left).
    bool periodOnLeft() const;
    int hourCount() const { return m_twelveHour ? 12 : 24; }
    int hourIndex() const { return m_twelveHour ? hour() % 12 : hour(); }
    // Keeps the period on a twelve-hour clock.
    void setHourIndex(int index);
    int period() const { return hour() < 12 ? 0 : 1; }
    // Keeps the hour of the clock face (3 PM becomes 3 AM).
    void setPeriod(int period);
    // The label of the hour wheel's `index` ("12", "1" .. "11", or "00" .. "23").
    Q_INVOKABLE QString hourLabel(int index) const;
    // The locale's name of period 0 or 1 ("AM", "PM"; "午前", "午後").
    Q_INVOKABLE QString periodLabel(int period) const;
    // Whether some minute of the hour at wheel `index` (in the selected period) lies in the range.
    Q_INVOKABLE bool hourIndexEnabled(int index) const;
    // Whether some time of `period` lies in the range.
    Q_INVOKABLE bool periodEnabled(int period) const;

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
    bool m_twelveHour = true;
    bool m_periodFirst = false;
    QStringList m_periodNames{QStringLiteral("AM"), QStringLiteral("PM")};
    QTime m_lastMinimum, m_lastMaximum, m_lastSelection;
};
