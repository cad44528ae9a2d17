/*
 * Checks the colour picker's model without a window: how numbers become opaque ARGB colours, which
 * preset counts as selected, and how hue, saturation and value behave where the colour itself no
 * longer determines them. Tests set a colour through setArgb, a preset or the HSV setters and read
 * it back through the other views of the same state.
 */
#include "components/kit/color_picker_model.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>

class TestColorPickerModel : public QObject {
    Q_OBJECT

private slots:
    void numbersBecomeOpaqueArgb_data()
    {
        QTest::addColumn<double>("number");
        // 64 bits wide, so that -1 stays distinct from 0xFFFFFFFF, which is a real colour.
        QTest::addColumn<qint64>("argb"); // -1: no colour
        QTest::newRow("positive ARGB") << 4293212469.0 << qint64(0xFFE53935);
        // As a signed 32-bit number the same bits are -1754827; both forms must give the same
        // colour.
        QTest::newRow("same bits read as signed") << double(qint32(0xFFE53935)) << qint64(0xFFE53935);
        QTest::newRow("transparent becomes opaque") << double(0x0043A047) << qint64(0xFF43A047);
        QTest::newRow("half alpha becomes opaque") << double(0x801E88E5) << qint64(0xFF1E88E5);
        QTest::newRow("minus one is white") << -1.0 << qint64(0xFFFFFFFF);
        QTest::newRow("zero is black") << 0.0 << qint64(0xFF000000);
        QTest::newRow("fraction dropped") << 4293212469.75 << qint64(0xFFE53935);
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(-1);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << qint64(-1);
    }

    void numbersBecomeOpaqueArgb()
    {
        QFETCH(double, number);
        QFETCH(qint64, argb);
        const auto value = ColorPickerModel::normalized(number);
        QCOMPARE(value.has_value(), argb >= 0);
        if (value)
            QCOMPARE(qint64(*value), argb);

        ColorPickerModel model;
        model.setArgb(number);
        // The model hands the colour out as a positive double, even when it was set from a
        // negative number.
        if (argb >= 0) {
            QCOMPARE(model.argb(), double(argb));
            QVERIFY(model.argb() > 0);
            QCOMPARE(model.color().alpha(), 255);
        } else {
            QCOMPARE(model.argb(), double(0xFF2196F3)); // unchanged
        }
    }

    void paletteHoldsTheSubjectColours()
    {
        const QList<quint32> &palette = ColorPickerModel::palette();
        QCOMPARE(palette.size(), 18);
        for (quint32 subject : {0xFFE53935u, 0xFF43A047u, 0xFFFB8C00u, 0xFF1E88E5u, 0xFF8E24AAu, 0xFF00ACC1u,
                 0xFFD81B60u, 0xFF5E35B1u})
            QVERIFY2(palette.contains(subject), qPrintable(QString::number(subject, 16)));
        for (quint32 tone : palette)
            QCOMPARE(tone >> 24, 0xFFu);
        // A set drops duplicates, so 18 entries left means no tone occurs twice and paletteIndex
        // is unambiguous.
        QCOMPARE(QSet<quint32>(palette.begin(), palette.end()).size(), 18);
    }

    void presetIsMarkedOnlyWhenEqual()
    {
        ColorPickerModel model;
        QCOMPARE(model.paletteIndex(), -1); // the start colour is no preset
        model.pickPreset(9);
        QCOMPARE(model.argb(), double(0xFF43A047));
        QCOMPARE(model.paletteIndex(), 9);
        model.setArgb(double(0x0043A047)); // the same tone with alpha 0 is the same opaque colour
        QCOMPARE(model.paletteIndex(), 9);
        model.setArgb(double(0xFF43A048));
        QCOMPARE(model.paletteIndex(), -1);
        // Valid indexes run from 0 to 17; one past either end leaves the colour as it was.
        model.pickPreset(18);
        model.pickPreset(-1);
        QCOMPARE(model.argb(), double(0xFF43A048));
    }

    void areaKeepsItsHueThroughGreysAndBlack()
    {
        ColorPickerModel model;
        model.setArgb(double(0xFFE53935));
        model.setHue(0.5); // cyan-ish, same saturation and value
        const qreal saturation = model.saturation();
        QVERIFY(qAbs(model.color().hsvHueF() - 0.5) < 0.01);

        // The exact comparison works because the hue is remembered, not computed back from the
        // 8-bit colour. Otherwise the marker would jump when dragged through grey.
        model.setSaturationValue(0, 0.5); // a grey has no hue of its own
        QCOMPARE(model.hue(), 0.5);
        model.setSaturationValue(saturation, 0); // black has no saturation either
        QCOMPARE(model.hue(), 0.5);
        // The saturation survives black, so raising the value again returns to the same tone.
        QCOMPARE(model.saturation(), saturation);
        QCOMPARE(model.argb(), double(0xFF000000));

        // Unlike black, a grey does determine its saturation, so that is replaced while the hue
        // stays.
        model.setArgb(double(0xFF808080)); // a grey set from outside keeps hue and takes s = 0
        QCOMPARE(model.hue(), 0.5);
        QCOMPARE(model.saturation(), 0.0);

        model.setSaturationValue(2, -1); // clamped into the area
        QCOMPARE(model.saturation(), 1.0);
        QCOMPARE(model.value(), 0.0);
        model.setHue(1.25); // wraps
        QCOMPARE(model.hue(), 0.25);
    }

    void valueLabels()
    {
        ColorPickerModel model;
        QSignalSpy changed(&model, &ColorPickerModel::colorChanged);
        model.setArgb(4293212469.0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.rgbText(), QStringLiteral("229, 57, 53"));
        // The largest channel is 229 and the smallest 53: value 229/255 is 90%, saturation 176/229
        // is 77%, and hue 60 * (57 - 53) / 176 rounds to 1°. In HSL the lightness is 141/255, or
        // 55%.
        QCOMPARE(model.hsvText(), QStringLiteral("1°, 77%, 90%"));
        QCOMPARE(model.hslText(), QStringLiteral("1°, 77%, 55%"));
        model.setArgb(4293212469.0);
        QCOMPARE(changed.count(), 1); // no change, no signal
    }
};

// Colours need no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestColorPickerModel)
#include "tst_color_picker_model.moc"
