/*
 * Makes up a display name for a model student from one adjective and one noun in the asked
 * language. The language code is cut down to its bare language, that language's word bank is
 * looked up, with English standing in for an unknown one, and two independent random picks fill
 * the bank's template. The table is built once and only read afterwards; each call has its own
 * random generator, so calls share no changing state. Nothing remembers the names given out, so
 * two calls can return the same one.
 */
#include "utils/student_name_generator.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Word material of one language: 12 adjectives, 12 nouns and a template with "{adj}" and "{noun}".
struct WordBank {
    // The template sets word order and spacing for its language: most put the adjective first with
    // a space between, Japanese and Chinese join the two words without a space, and Arabic puts
    // the noun first. Both markers must be spelled exactly as generateModelStudentName() searches
    // for them, or they stay in the finished name.
    QString nameTemplate;
    // Neither list may be empty, because a word is taken by index without a check. The lengths are
    // read at each pick, so a list can grow or shrink without a change elsewhere, and the two need
    // not be equally long.
    QStringList adjectives;
    QStringList nouns;
};

// The table is a local static, so it is built at the first call, and C++ guarantees that this
// happens once even when several threads arrive together. It is handed out by reference and never
// changes, so iterators and references into it stay good after the function returns.
const QHash<QString, WordBank> &banks()
{
    // Keys are lower-case language codes without a region, the form normalizeLang() produces; a
    // key such as "pt-BR" or "EN" would never be found. A new language needs only an entry here.
    // The "en" entry must stay, because every unknown language falls back to it. With 12
    // adjectives and 12 nouns a language has 144 pairings.
    static const QHash<QString, WordBank> table = {
        {QStringLiteral("it"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("Saggio"), QStringLiteral("Curioso"), QStringLiteral("Brillante"), QStringLiteral("Tenace"),
           QStringLiteral("Preciso"), QStringLiteral("Creativo"), QStringLiteral("Pronto"), QStringLiteral("Calmo"),
           QStringLiteral("Attento"), QStringLiteral("Costante"), QStringLiteral("Organizzato"), QStringLiteral("Motivato")},
          {
           QStringLiteral("Quaderno"), QStringLiteral("Matita"), QStringLiteral("Evidenziatore"), QStringLiteral("Libro"),
           QStringLiteral("Zaino"), QStringLiteral("Lavagna"), QStringLiteral("Appunto"), QStringLiteral("Lezione"),
           QStringLiteral("Verifica"), QStringLiteral("Tema"), QStringLiteral("Formula"), QStringLiteral("Progetto")}}},
        {QStringLiteral("en"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("Smart"), QStringLiteral("Curious"), QStringLiteral("Brave"), QStringLiteral("Focused"),
           QStringLiteral("Calm"), QStringLiteral("Bright"), QStringLiteral("Steady"), QStringLiteral("Creative"),
           QStringLiteral("Quick"), QStringLiteral("Patient"), QStringLiteral("Organized"), QStringLiteral("Motivated")},
          {
           QStringLiteral("Notebook"), QStringLiteral("Pencil"), QStringLiteral("Highlighter"), QStringLiteral("Textbook"),
           QStringLiteral("Backpack"), QStringLiteral("Whiteboard"), QStringLiteral("Homework"), QStringLiteral("Lesson"),
           QStringLiteral("Quiz"), QStringLiteral("Essay"), QStringLiteral("Formula"), QStringLiteral("Project")}}},
        {QStringLiteral("es"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("Sabio"), QStringLiteral("Curioso"), QStringLiteral("Brillante"), QStringLiteral("Constante"),
           QStringLiteral("Atento"), QStringLiteral("Creativo"), QStringLiteral("Rápido"), QStringLiteral("Calmado"),
           QStringLiteral("Enfocado"), QStringLiteral("Ordenado"), QStringLiteral("Motivado"), QStringLiteral("Tenaz")},
          {
           QStringLiteral("Cuaderno"), QStringLiteral("Lápiz"), QStringLiteral("Subrayador"), QStringLiteral("Libro"),
           QStringLiteral("Mochila"), QStringLiteral("Pizarra"), QStringLiteral("Apunte"), QStringLiteral("Lección"),
           QStringLiteral("Examen"), QStringLiteral("Ensayo"), QStringLiteral("Fórmula"), QStringLiteral("Proyecto")}}},
        {QStringLiteral("fr"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("Sage"), QStringLiteral("Curieux"), QStringLiteral("Brillant"), QStringLiteral("Motivé"),
           QStringLiteral("Attentif"), QStringLiteral("Créatif"), QStringLiteral("Calme"), QStringLiteral("Organisé"),
           QStringLiteral("Patient"), QStringLiteral("Rapide"), QStringLiteral("Assidu"), QStringLiteral("Ingénieux")},
          {
           QStringLiteral("Cahier"), QStringLiteral("Crayon"), QStringLiteral("Surligneur"), QStringLiteral("Livre"),
           QStringLiteral("Sac"), QStringLiteral("Tableau"), QStringLiteral("Note"), QStringLiteral("Leçon"),
           QStringLiteral("Quiz"), QStringLiteral("Devoir"), QStringLiteral("Formule"), QStringLiteral("Projet")}}},
        {QStringLiteral("de"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("Klug"), QStringLiteral("Neugierig"), QStringLiteral("Fleißig"), QStringLiteral("Konzentriert"),
           QStringLiteral("Ruhig"), QStringLiteral("Kreativ"), QStringLiteral("Schnell"), QStringLiteral("Geduldig"),
           QStringLiteral("Organisiert"), QStringLiteral("Motiviert"), QStringLiteral("Präzise"), QStringLiteral("Stark")},
          {
           QStringLiteral("Heft"), QStringLiteral("Bleistift"), QStringLiteral("Marker"), QStringLiteral("Buch"),
           QStringLiteral("Rucksack"), QStringLiteral("Tafel"), QStringLiteral("Notiz"), QStringLiteral("Lektion"),
           QStringLiteral("Test"), QStringLiteral("Aufsatz"), QStringLiteral("Formel"), QStringLiteral("Projekt")}}},
        {QStringLiteral("pt"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("Sábio"), QStringLiteral("Curioso"), QStringLiteral("Brilhante"), QStringLiteral("Focado"),
           QStringLiteral("Calmo"), QStringLiteral("Criativo"), QStringLiteral("Rápido"), QStringLiteral("Paciente"),
           QStringLiteral("Organizado"), QStringLiteral("Motivado"), QStringLiteral("Persistente"), QStringLiteral("Atento")},
          {
           QStringLiteral("Caderno"), QStringLiteral("Lápis"), QStringLiteral("Marcador"), QStringLiteral("Livro"),
           QStringLiteral("Mochila"), QStringLiteral("Quadro"), QStringLiteral("Anotação"), QStringLiteral("Lição"),
           QStringLiteral("Teste"), QStringLiteral("Redação"), QStringLiteral("Fórmula"), QStringLiteral("Projeto")}}},
        {QStringLiteral("nl"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("Slim"), QStringLiteral("Nieuwsgierig"), QStringLiteral("Dapper"), QStringLiteral("Gefocust"),
           QStringLiteral("Kalm"), QStringLiteral("Creatief"), QStringLiteral("Snel"), QStringLiteral("Geduldig"),
           QStringLiteral("Georganiseerd"), QStringLiteral("Gemotiveerd"), QStringLiteral("Vastberaden"), QStringLiteral("Helder")},
          {
           QStringLiteral("Notitieboek"), QStringLiteral("Potlood"), QStringLiteral("Markeerstift"), QStringLiteral("Boek"),
           QStringLiteral("Rugzak"), QStringLiteral("Bord"), QStringLiteral("Aantekening"), QStringLiteral("Les"),
           QStringLiteral("Toets"), QStringLiteral("Opstel"), QStringLiteral("Formule"), QStringLiteral("Project")}}},
        {QStringLiteral("ru"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("Умный"), QStringLiteral("Любознательный"), QStringLiteral("Смелый"), QStringLiteral("Внимательный"),
           QStringLiteral("Спокойный"), QStringLiteral("Терпеливый"), QStringLiteral("Точный"), QStringLiteral("Творческий"),
           QStringLiteral("Быстрый"), QStringLiteral("Организованный"), QStringLiteral("Мотивированный"), QStringLiteral("Упорный")},
          {
           QStringLiteral("Тетрадь"), QStringLiteral("Карандаш"), QStringLiteral("Маркер"), QStringLiteral("Учебник"),
           QStringLiteral("Рюкзак"), QStringLiteral("Доска"), QStringLiteral("Конспект"), QStringLiteral("Урок"),
           QStringLiteral("Тест"), QStringLiteral("Сочинение"), QStringLiteral("Формула"), QStringLiteral("Проект")}}},
        {QStringLiteral("tr"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("Zeki"), QStringLiteral("Meraklı"), QStringLiteral("Cesur"), QStringLiteral("Dikkatli"),
           QStringLiteral("Sakin"), QStringLiteral("Yaratıcı"), QStringLiteral("Hızlı"), QStringLiteral("Sabırlı"),
           QStringLiteral("Düzenli"), QStringLiteral("Motivasyonlu"), QStringLiteral("Azimli"), QStringLiteral("Parlak")},
          {
           QStringLiteral("Defter"), QStringLiteral("Kalem"), QStringLiteral("Fosforlu"), QStringLiteral("Kitap"),
           QStringLiteral("Çanta"), QStringLiteral("Tahta"), QStringLiteral("Not"), QStringLiteral("Ders"),
           QStringLiteral("Test"), QStringLiteral("Ödev"), QStringLiteral("Formül"), QStringLiteral("Proje")}}},
        {QStringLiteral("ja"), {QStringLiteral("{adj}{noun}"),
          {
           QStringLiteral("賢い"), QStringLiteral("好奇心"), QStringLiteral("集中"), QStringLiteral("落ち着き"),
           QStringLiteral("粘り強い"), QStringLiteral("几帳面"), QStringLiteral("創造的"), QStringLiteral("素早い"),
           QStringLiteral("前向き"), QStringLiteral("丁寧"), QStringLiteral("真面目"), QStringLiteral("やる気")},
          {
           QStringLiteral("ノート"), QStringLiteral("えんぴつ"), QStringLiteral("教科書"), QStringLiteral("リュック"),
           QStringLiteral("黒板"), QStringLiteral("宿題"), QStringLiteral("授業"), QStringLiteral("小テスト"),
           QStringLiteral("レポート"), QStringLiteral("公式"), QStringLiteral("プロジェクト"), QStringLiteral("勉強")}}},
        {QStringLiteral("ko"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("똑똑한"), QStringLiteral("호기심많은"), QStringLiteral("집중하는"), QStringLiteral("차분한"),
           QStringLiteral("끈기있는"), QStringLiteral("꼼꼼한"), QStringLiteral("창의적인"), QStringLiteral("민첩한"),
           QStringLiteral("긍정적인"), QStringLiteral("성실한"), QStringLiteral("정리잘하는"), QStringLiteral("의욕적인")},
          {
           QStringLiteral("노트"), QStringLiteral("연필"), QStringLiteral("형광펜"), QStringLiteral("교과서"),
           QStringLiteral("가방"), QStringLiteral("칠판"), QStringLiteral("숙제"), QStringLiteral("수업"),
           QStringLiteral("퀴즈"), QStringLiteral("리포트"), QStringLiteral("공식"), QStringLiteral("프로젝트")}}},
        {QStringLiteral("zh"), {QStringLiteral("{adj}{noun}"),
          {
           QStringLiteral("聪明"), QStringLiteral("好奇"), QStringLiteral("专注"), QStringLiteral("沉稳"),
           QStringLiteral("勤奋"), QStringLiteral("细心"), QStringLiteral("创意"), QStringLiteral("敏捷"),
           QStringLiteral("耐心"), QStringLiteral("自律"), QStringLiteral("有序"), QStringLiteral("上进")},
          {
           QStringLiteral("笔记本"), QStringLiteral("铅笔"), QStringLiteral("荧光笔"), QStringLiteral("课本"),
           QStringLiteral("书包"), QStringLiteral("黑板"), QStringLiteral("作业"), QStringLiteral("课堂"),
           QStringLiteral("测验"), QStringLiteral("作文"), QStringLiteral("公式"), QStringLiteral("项目")}}},
        {QStringLiteral("id"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("Cerdas"), QStringLiteral("Penasaran"), QStringLiteral("Fokus"), QStringLiteral("Tenang"),
           QStringLiteral("Gigih"), QStringLiteral("Teliti"), QStringLiteral("Kreatif"), QStringLiteral("Cepat"),
           QStringLiteral("Sabar"), QStringLiteral("Rapi"), QStringLiteral("Termotivasi"), QStringLiteral("Tekun")},
          {
           QStringLiteral("BukuCatatan"), QStringLiteral("Pensil"), QStringLiteral("Stabilo"), QStringLiteral("Buku"),
           QStringLiteral("Tas"), QStringLiteral("PapanTulis"), QStringLiteral("Catatan"), QStringLiteral("Pelajaran"),
           QStringLiteral("Kuis"), QStringLiteral("PR"), QStringLiteral("Rumus"), QStringLiteral("Proyek")}}},
        {QStringLiteral("hi"), {QStringLiteral("{adj} {noun}"),
          {
           QStringLiteral("होशियार"), QStringLiteral("जिज्ञासु"), QStringLiteral("एकाग्र"), QStringLiteral("शांत"),
           QStringLiteral("मेहनती"), QStringLiteral("सटीक"), QStringLiteral("रचनात्मक"), QStringLiteral("तेज़"),
           QStringLiteral("धैर्यवान"), QStringLiteral("अनुशासित"), QStringLiteral("व्यवस्थित"), QStringLiteral("प्रेरित")},
          {
           QStringLiteral("कॉपी"), QStringLiteral("पेंसिल"), QStringLiteral("हाइलाइटर"), QStringLiteral("किताब"),
           QStringLiteral("बैग"), QStringLiteral("ब्लैकबोर्ड"), QStringLiteral("नोट्स"), QStringLiteral("कक्षा"),
           QStringLiteral("क्विज़"), QStringLiteral("निबंध"), QStringLiteral("सूत्र"), QStringLiteral("प्रोजेक्ट")}}},
        {QStringLiteral("ar"), {QStringLiteral("{noun} {adj}"),
          {
           QStringLiteral("ذكي"), QStringLiteral("فضولي"), QStringLiteral("مركّز"), QStringLiteral("هادئ"),
           QStringLiteral("مجتهد"), QStringLiteral("دقيق"), QStringLiteral("مبدع"), QStringLiteral("سريع"),
           QStringLiteral("صبور"), QStringLiteral("منظّم"), QStringLiteral("متحمّس"), QStringLiteral("مثابر")},
          {
           QStringLiteral("دفتر"), QStringLiteral("قلم"), QStringLiteral("محدد"), QStringLiteral("كتاب"),
           QStringLiteral("حقيبة"), QStringLiteral("لوح"), QStringLiteral("ملاحظة"), QStringLiteral("درس"),
           QStringLiteral("اختبار"), QStringLiteral("واجب"), QStringLiteral("معادلة"), QStringLiteral("مشروع")}}},
    };
    return table;
}

// Brings a language tag to the form of the table's keys: " pt_BR " becomes "pt", "EN-us" becomes
// "en", and "zh-Hant-TW" becomes "zh". It does not check that the language is in the table; the
// caller deals with that.
QString normalizeLang(const QString &languageCode)
{
    // QString::toLower() does not depend on the system's locale, so "ID" becomes "id" on a Turkish
    // system too, where local rules would give a dotless i.
    const QString code = languageCode.trimmed().toLower();
    // Blank or empty input is taken as English here, before the split.
    if (code.isEmpty())
        return QStringLiteral("en");
    // Accepts both the hyphen of language tags and the underscore of locale names. Being static,
    // the expression is set up once and not at each call.
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    // Splitting text that is not empty gives at least one part, so first() always has something to
    // return. A code that starts with a separator, such as "-US", gives an empty first part, which
    // matches no key and so ends in English as well.
    return code.split(separator).first();
}

} // namespace

// Takes any language tag and always returns a name, since every code that is not found leads to
// the English bank. Region and script have no influence: "en-GB" and "en-US" draw from the same
// words.
QString generateModelStudentName(const QString &languageCode)
{
    auto found = banks().constFind(normalizeLang(languageCode));
    // Three-letter codes such as "ita" are not keys either and come out in English.
    if (found == banks().cend())
        found = banks().constFind(QStringLiteral("en"));
    // The iterator is followed without another check, which holds only as long as the table has
    // its "en" entry. The bank is a reference, so no word list is copied.
    const WordBank &bank = *found;
    // A fresh generator seeded from the system's random source, so the names do not repeat in the
    // same sequence from one run of the program to the next.
    QRandomGenerator random = QRandomGenerator::securelySeeded();
    // bounded(n) gives 0 to n - 1, which is exactly the range of valid indices: 0 to 11 for twelve
    // words. The noun is drawn separately, so any adjective can meet any noun of the same
    // language.
    const QString adjective = bank.adjectives.at(random.bounded(int(bank.adjectives.size())));
    const QString noun = bank.nouns.at(random.bounded(int(bank.nouns.size())));
    // Works on its own copy of the template, because replace() changes the string it is called on
    // and the table must stay as it is.
    QString name = bank.nameTemplate;
    // For English with "Calm" and "Quiz", "{adj} {noun}" becomes "Calm {noun}" and then "Calm
    // Quiz". Since each marker is found by its name and not by its place, the same line serves the
    // templates that put the noun first.
    name.replace(QStringLiteral("{adj}"), adjective).replace(QStringLiteral("{noun}"), noun);
    // The present templates and words have no blanks at their ends, so this matters only for an
    // entry that brings some.
    return name.trimmed();
}
