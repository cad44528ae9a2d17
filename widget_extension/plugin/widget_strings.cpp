/*
 * Looks up the widget's interface texts in a compiled-in table of UTF-8 literals, one row per
 * language. A lookup first picks the row by language code, then the column by key, and neither
 * step can fail: an unmatched code falls back to a row, an unmatched key to itself. The device
 * locale is reduced to the bare lowercase code that the rows are matched on. Nothing here changes
 * after start-up, so calls need no particular order.
 */
#include "widget_strings.h"

#include <QLocale>

#include <array>
#include <cstring>

namespace vistrel {

namespace {

// Rows below fill these fields by position, and all are plain C strings, so reordering fields
// without reordering every row still compiles but shows texts under the wrong keys.
struct Texts {
    const char *language;
    const char *displayName;
    const char *description;
    const char *today;
    const char *tomorrow;
    const char *noEvents;
    const char *openAppToUpdate;
};

// The first row is the fallback for languages without a table of their own.
constexpr std::array kTables{
    Texts{"en", "Today/Tomorrow events", "Your diary's events for today and tomorrow at a glance.",
          "Today", "Tomorrow", "No events", "Open the app to update"},
    Texts{"it", "Eventi di oggi/domani", "Gli eventi del diario di oggi e domani a colpo d'occhio.",
          "Oggi", "Domani", "Nessun evento", "Apri l'app per aggiornare"},
    Texts{"es", "Eventos de hoy/mañana", "Los eventos de tu agenda de hoy y mañana de un vistazo.",
          "Hoy", "Mañana", "Sin eventos", "Abre la app para actualizar"},
    Texts{"fr", "Événements aujourd'hui/demain",
          "Les événements de ton agenda d'aujourd'hui et de demain en un coup d'œil.",
          "Aujourd'hui", "Demain", "Aucun événement", "Ouvre l'app pour mettre à jour"},
    Texts{"de", "Termine heute/morgen", "Die Einträge deines Hausaufgabenhefts für heute und morgen auf einen Blick.",
          "Heute", "Morgen", "Keine Termine", "Öffne die App zum Aktualisieren"},
    Texts{"pt", "Eventos de hoje/amanhã", "Os eventos de hoje e amanhã da sua agenda num relance.",
          "Hoje", "Amanhã", "Nenhum evento", "Abra o app para atualizar"},
    Texts{"nl", "Gebeurtenissen vandaag/morgen", "De gebeurtenissen van vandaag en morgen uit je agenda in één oogopslag.",
          "Vandaag", "Morgen", "Geen gebeurtenissen", "Open de app om bij te werken"},
    Texts{"ro", "Evenimente azi/mâine", "Evenimentele din agenda ta pentru azi și mâine, dintr-o privire.",
          "Azi", "Mâine", "Niciun eveniment", "Deschide aplicația pentru actualizare"},
    Texts{"tr", "Bugün/Yarın etkinlikleri", "Ajandandaki bugünün ve yarının etkinlikleri tek bakışta.",
          "Bugün", "Yarın", "Etkinlik yok", "Güncellemek için uygulamayı aç"},
    Texts{"ru", "События на сегодня/завтра", "События твоего дневника на сегодня и завтра с первого взгляда.",
          "Сегодня", "Завтра", "Нет событий", "Открой приложение, чтобы обновить"},
    Texts{"ar", "أحداث اليوم/الغد", "أحداث مفكرتك لليوم والغد في لمحة.",
          "اليوم", "غدًا", "لا توجد أحداث", "افتح التطبيق للتحديث"},
    Texts{"hi", "आज/कल के इवेंट", "आपकी डायरी के आज और कल के इवेंट एक नज़र में।",
          "आज", "कल", "कोई इवेंट नहीं", "अपडेट करने के लिए ऐप खोलें"},
    Texts{"id", "Acara hari ini/besok", "Acara buku harianmu untuk hari ini dan besok dalam sekilas.",
          "Hari ini", "Besok", "Tidak ada acara", "Buka aplikasi untuk memperbarui"},
    Texts{"ja", "今日/明日の予定", "今日と明日の予定をひと目で確認できます。",
          "今日", "明日", "予定はありません", "アプリを開いて更新してください"},
    Texts{"ko", "오늘/내일 일정", "오늘과 내일의 일정을 한눈에 확인하세요.",
          "오늘", "내일", "일정 없음", "업데이트하려면 앱을 여세요"},
    Texts{"zh", "今天/明天的事项", "一眼查看日记中今天和明天的事项。",
          "今天", "明天", "暂无事项", "打开应用以更新"},
};

// Scans the rows in order for an exact, case-sensitive match: "pt" finds its row, while "PT" or
// "pt_BR" ends at the fallback. The returned reference stays valid because the table has static
// storage.
const Texts &tableFor(const QString &languageCode)
{
    for (const Texts &t : kTables) {
        if (languageCode == QLatin1String(t.language))
            return t;
    }
    return kTables.front();
}

} // namespace

QString widgetText(const QString &key, const QString &languageCode)
{
    const Texts &t = tableFor(languageCode);
    // Stays null when no branch below recognises the key.
    const char *text = nullptr;
    if (key == QLatin1String("widget_display_name"))
        text = t.displayName;
    else if (key == QLatin1String("widget_description"))
        text = t.description;
    else if (key == QLatin1String("widget_today"))
        text = t.today;
    else if (key == QLatin1String("widget_tomorrow"))
        text = t.tomorrow;
    else if (key == QLatin1String("widget_no_events"))
        text = t.noEvents;
    else if (key == QLatin1String("widget_open_app_to_update"))
        text = t.openAppToUpdate;
    // The null test must come first, since strlen cannot take a null pointer. An unknown key such
    // as "widget_foo" comes back as "widget_foo".
    if (!text || std::strlen(text) == 0)
        return key;
    // The literals hold non-ASCII text such as "Mañana", which a Latin-1 conversion would garble.
    return QString::fromUtf8(text);
}

// The result may be a code without a row, such as "sv"; the fallback happens later, in the lookup.
QString deviceLanguage()
{
    const QString name = QLocale::system().name();  // "it_IT", "C"
    // Keeps what precedes the first underscore: "zh_CN" gives "zh", and "C", having none, gives
    // "c".
    const QString language = name.section(QLatin1Char('_'), 0, 0).toLower();
    return language == QLatin1String("c") ? QStringLiteral("en") : language;
}

bool isRightToLeft(const QString &languageCode)
{
    // Arabic is the only right-to-left language in the table. Others, such as "he", read the
    // English texts, so false suits them too.
    return languageCode == QLatin1String("ar");
}

} // namespace vistrel
