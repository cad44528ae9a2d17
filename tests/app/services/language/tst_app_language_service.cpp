/*
 * Checks how AppLanguageService turns raw language codes into the form it stores and returns.
 * Table-driven slots feed normalizeLanguageCode and the saving path, and a last slot writes the
 * preference directly so that reading is tested on its own. The saved code lives under "app_lang"
 * in the shared Preferences instance, which lets the tests look at it from both sides.
 */
#include "platform/prefs/preferences.h"
#include "services/language/app_language_service.h"

#include <QTest>

using quillora::platform::MemoryPreferences;
using quillora::platform::Preferences;

class TestAppLanguageService : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each row of a data-driven test too, so a code stored by one row
    // cannot leak into the next.
    void init() { Preferences::setInstance(std::make_unique<MemoryPreferences>()); }

    void normalization_data()
    {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("blank") << std::optional<QString>("  ") << std::optional<QString>();
        QTest::newRow("underscore region") << std::optional<QString>("pt_BR") << std::optional<QString>("pt");
        QTest::newRow("hyphen, case, blanks") << std::optional<QString>(" PT-br ") << std::optional<QString>("pt");
        QTest::newRow("script and region") << std::optional<QString>("zh_Hant_TW") << std::optional<QString>("zh");
        // The text before the first separator is kept, so "-it" gives an empty string. That is a
        // present value, unlike the blank row above, which gives no value.
        QTest::newRow("leading hyphen") << std::optional<QString>("-it") << std::optional<QString>("");
    }

    void normalization()
    {
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(AppLanguageService::normalizeLanguageCode(code), expected);
    }

    void savedCodesAreLimitedToTheSupportedOnes_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("supported") << "it_IT" << "it";
        QTest::newRow("unsupported") << "xx" << "en";
        QTest::newRow("blank") << "  " << "en";
        // Normalizing leaves an empty code here, which is not a supported one, so English is
        // stored.
        QTest::newRow("leading hyphen") << "-fr" << "en";
    }

    void savedCodesAreLimitedToTheSupportedOnes()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        const AppLanguageService service;
        service.setSavedLanguageCode(given);
        QCOMPARE(Preferences::instance().getString("app_lang"), stored);
        QCOMPARE(service.getSavedLanguageCode(), std::optional<QString>(stored));
    }

    void readingNormalizesAndRejects()
    {
        const AppLanguageService service;
        QCOMPARE(service.getSavedLanguageCode(), std::nullopt);
        Preferences::instance().setString("app_lang", "IT");
        QCOMPARE(service.getSavedLanguageCode(), std::optional<QString>("it"));
        Preferences::instance().setString("app_lang", "sv");
        // Reading does not fall back as saving does: an unsupported "sv" already in the store
        // gives no value, not "en".
        QCOMPARE(service.getSavedLanguageCode(), std::nullopt);
        QCOMPARE(AppLanguageService::supportedLanguages().size(), 16);
    }
};

QTEST_GUILESS_MAIN(TestAppLanguageService)
#include "tst_app_language_service.moc"
