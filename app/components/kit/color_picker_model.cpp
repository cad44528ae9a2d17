/*
 * Keeps one opaque ARGB colour in step with its hue, saturation and value, whichever side is
 * edited. Whole colours enter through setArgb, which has normalized turn the number into a colour
 * and then derives the three parts from it. The slider and the area go through setHsv, which
 * stores the parts as given and derives the colour. Both ways end in colorChanged, the one signal
 * behind the numbers, the palette index and the texts.
 */
#include "components/kit/color_picker_model.h"

#include <QtMath>
#include <cmath>

ColorPickerModel::ColorPickerModel(QObject *parent) : QObject(parent)
{
    const QColor start = color();
    // hsvHueF gives -1 for a grey, which is no slider position, so 0 takes its place.
    m_hue = qMax<qreal>(0, start.hsvHueF());
    m_saturation = start.hsvSaturationF();
    m_value = start.valueF();
}

const QList<quint32> &ColorPickerModel::palette()
{
    static const QList<quint32> tones = {
        0xFFE53935, 0xFFD81B60, 0xFF8E24AA, 0xFF5E35B1, 0xFF3949AB, 0xFF1E88E5,
        0xFF039BE5, 0xFF00ACC1, 0xFF00897B, 0xFF43A047, 0xFF7CB342, 0xFFC0CA33,
        0xFFFDD835, 0xFFFFB300, 0xFFFB8C00, 0xFFF4511E, 0xFF6D4C41, 0xFF757575,
    };
    return tones;
}

std::optional<quint32> ColorPickerModel::normalized(double number)
{
    if (!std::isfinite(number))
        return std::nullopt;
    // Whole numbers only; the low 32 bits carry the colour whatever the sign.
    const qint64 whole = qint64(std::llround(std::fmod(std::trunc(number), 4294967296.0)));
    // Masking takes a negative number by its bits: -1754827 becomes 4293212469, which is
    // 0xFFE53935. The fmod above keeps huge doubles within the range of qint64.
    return quint32(whole & 0xFFFFFFFF) | 0xFF000000u;
}

QVariantList ColorPickerModel::paletteValues() const
{
    QVariantList out;
    for (quint32 tone : palette())
        out << double(tone);
    return out;
}

void ColorPickerModel::setArgb(double number)
{
    const auto argb = normalized(number);
    // Being handed the current colour again leaves the kept hue and saturation alone.
    if (!argb || *argb == m_argb)
        return;
    m_argb = *argb;
    const QColor c = color();
    // A grey keeps the hue, black keeps hue and saturation.
    if (c.hsvHueF() >= 0)
        m_hue = c.hsvHueF();
    if (c.valueF() > 0)
        m_saturation = c.hsvSaturationF();
    m_value = c.valueF();
    emit colorChanged();
}

void ColorPickerModel::setHsv(qreal hue, qreal saturation, qreal value)
{
    m_hue = hue;
    m_saturation = saturation;
    m_value = value;
    // The parts are not read back from this colour, since its 8-bit channels would round them and
    // shift the thumbs.
    m_argb = toArgb(QColor::fromHsvF(float(hue), float(saturation), float(value)));
    // Sent even when the colour stays equal: on a grey, a new hue changes only m_hue.
    emit colorChanged();
}

void ColorPickerModel::setHue(qreal hue)
{
    if (!std::isfinite(hue))
        return;
    // The result lies in [0, 1): -0.25 becomes 0.75 and 1.0 becomes 0.
    qreal wrapped = std::fmod(hue, 1.0);
    if (wrapped < 0)
        wrapped += 1.0;
    setHsv(wrapped, m_saturation, m_value);
}

void ColorPickerModel::setSaturationValue(qreal saturation, qreal value)
{
    if (!std::isfinite(saturation) || !std::isfinite(value))
        return;
    setHsv(m_hue, qBound<qreal>(0, saturation, 1), qBound<qreal>(0, value, 1));
}

void ColorPickerModel::pickPreset(int index)
{
    if (index >= 0 && index < palette().size())
        setArgb(double(palette().at(index)));
}

QString ColorPickerModel::rgbText() const
{
    const QColor c = color();
    return QStringLiteral("%1, %2, %3").arg(c.red()).arg(c.green()).arg(c.blue());
}

QString ColorPickerModel::hsvText() const
{
    // A hue of 0.999 rounds to 360 degrees, which the remainder turns into 0.
    return QStringLiteral("%1°, %2%, %3%")
        .arg(qRound(m_hue * 360) % 360)
        .arg(qRound(m_saturation * 100))
        .arg(qRound(m_value * 100));
}

QString ColorPickerModel::hslText() const
{
    const QColor c = color();
    const qreal lightness = c.lightnessF();
    return QStringLiteral("%1°, %2%, %3%")
        .arg(qRound(m_hue * 360) % 360)
        .arg(qRound(c.hslSaturationF() * 100))
        .arg(qRound(lightness * 100));
}
