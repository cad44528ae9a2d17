#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The state of the colour picker: a preset palette plus a hue / saturation / value area. Colours
// are exchanged as positive 32-bit ARGB numbers (0xFFE53935 = 4293212469) and are always opaque:
// an incoming alpha is replaced by 0xFF, and a negative number (the same 32 bits read as signed)
// is taken by its bit pattern.
//
// Hue, saturation and value are kept apart from the colour so that the area's thumbs stay where
// the user left them: a grey has no hue and black has no saturation, yet moving through them must
// not make the hue slider jump.
class ColorPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double argb READ argb WRITE setArgb NOTIFY colorChanged)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(qreal hue READ hue WRITE setHue NOTIFY colorChanged)
    Q_PROPERTY(qreal saturation READ saturation NOTIFY colorChanged)
    Q_PROPERTY(qreal value READ value NOTIFY colorChanged)
    // The palette entry equal to the colour, or -1.
    Q_PROPERTY(int paletteIndex READ paletteIndex NOTIFY colorChanged)
    Q_PROPERTY(QVariantList palette READ paletteValues CONSTANT)
    // The colour's components for the value labels: "229, 57, 53", "1°, 77%, 90%", "1°, 77%, 55%".
    Q_PROPERTY(QString rgbText READ rgbText NOTIFY colorChanged)
    Q_PROPERTY(QString hsvText READ hsvText NOTIFY colorChanged)
    Q_PROPERTY(QString hslText READ hslText NOTIFY colorChanged)
public:
    explicit ColorPickerModel(QObject *parent = nullptr);

    // The eighteen preset tones, in grid order.
    static const QList<quint32> &palette();
    // A number as an opaque ARGB value (see the class comment); nullopt for no number at all.
    static std::optional<quint32> normalized(double number);
    static QColor toColor(quint32 argb) { return QColor::fromRgba(argb | 0xFF000000u); }
    static quint32 toArgb(const QColor &color) { return color.rgba() | 0xFF000000u; }

    double argb() const { return double(m_argb); }
    quint32 argbValue() const { return m_argb; }
    // Ignores NaN and infinities.
    void setArgb(double number);
    QColor color() const { return toColor(m_argb); }
    qreal hue() const { return m_hue; }
    qreal saturation() const { return m_saturation; }
    qreal value() const { return m_value; }
    int paletteIndex() const { return int(palette().indexOf(m_argb)); }
    QVariantList paletteValues() const;
    QString rgbText() const;
    QString hsvText() const;
    QString hslText() const;

    // Hue in [0, 1] (wrapping), keeping saturation and value.
    void setHue(qreal hue);
    // Saturation and value in [0, 1] (clamped), keeping the hue.
    Q_INVOKABLE void setSaturationValue(qreal saturation, qreal value);
    Q_INVOKABLE void pickPreset(int index);

signals:
    void colorChanged();

private:
    void setHsv(qreal hue, qreal saturation, qreal value);

    quint32 m_argb = 0xFF2196F3u;
    qreal m_hue = 0;
    qreal m_saturation = 0;
    qreal m_value = 0;
};
