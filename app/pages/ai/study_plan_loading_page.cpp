/*
 * Runs the loading page's looping console of typed lines and provides the controller that closes
 * the page. showNext() reveals one line and arms the timer for the next call; m_visible is the
 * only record of progress, and after the last line it returns to 0 and the loop begins again.
 * lines() gives the page the visible texts with their typing times, while typedLength() and
 * lineOpacity() turn elapsed time into what is drawn. push() opens the page and returns the
 * controller.
 */
#include "pages/ai/study_plan_loading_page.h"

#include "components/kit/sheet_host.h"
#include "utils/ui/ui_texts.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

using ui_texts::texts;

StudyPlanLoadingPageState::StudyPlanLoadingPageState(QObject *parent) : QObject(parent)
{
    // Single shot, because each line sets its own delay and showNext() re-arms the timer.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &StudyPlanLoadingPageState::showNext);
}

void StudyPlanLoadingPageState::setSubjectName(const QString &name)
{
    m_subjectName = name;
    emit changed();
}

QStringList StudyPlanLoadingPageState::messages() const
{
    // The texts are built on each call, so a new subject name reaches the first line even when it
    // is already visible.
    const AppLocalizations &t = texts();
    return {t.studyPlanLoadingAnalyze(m_subjectName), t.studyPlanLoadingCalculateDays(), t.studyPlanLoadingBalanceWorkload(),
        t.studyPlanLoadingInsertReviews(), t.studyPlanLoadingRefineDetails()};
}

QVariantList StudyPlanLoadingPageState::lines() const
{
    const QStringList all = messages();
    QVariantList out;
    for (int i = 0; i < m_visible && i < all.size(); ++i)
        out << QVariantMap{{QStringLiteral("text"), all.at(i)},
            {QStringLiteral("duration"), typingDurationMs(int(all.at(i).size()))}};
    return out;
}

QString StudyPlanLoadingPageState::title() const
{
    return texts().studyPlanLoadingTitle();
}

QString StudyPlanLoadingPageState::subtitle() const
{
    return texts().studyPlanLoadingSubtitle();
}

int StudyPlanLoadingPageState::typedLength(int length, int elapsedMs)
{
    // progress = (elapsed / total - 0.2) / 0.8, kept in whole numbers so exact fractions stay exact.
    const qint64 total = typingDurationMs(length);
    // Nothing is typed in the first fifth of the time, then characters appear evenly. With 10
    // characters and a total of 1000 ms, 600 ms gives (3000 - 1000) * 10 / 4000 = 5. Before 200 ms
    // the value is negative, and the clamp makes it 0.
    const qint64 typed = (5 * qint64(elapsedMs) - total) * length / (4 * total);
    return int(std::clamp<qint64>(typed, 0, length));
}

qreal StudyPlanLoadingPageState::lineOpacity(int length, int elapsedMs)
{
    // The fade takes the first 40 % of the typing time. With a total of 1000 ms, 200 ms is
    // progress 0.5, which the curve raises to 0.875.
    const double progress = std::clamp(elapsedMs / (typingDurationMs(length) * 0.4), 0.0, 1.0);
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
}

void StudyPlanLoadingPageState::start()
{
    // The timer check covers the restart pause, when m_visible is 0 but the loop is still running.
    if (m_timer.isActive() || m_visible > 0)
        return;
    showNext();
}

void StudyPlanLoadingPageState::stop()
{
    m_timer.stop();
}

void StudyPlanLoadingPageState::showNext()
{
    const QStringList all = messages();
    if (m_visible >= all.size()) {
        // The pause after the last line has run: clear the console and begin again shortly.
        m_visible = 0;
        emit changed();
        m_timer.start(kRestartDelayMs);
        return;
    }
    // Read before the increment, while m_visible is still the index of the line about to appear.
    const int length = int(all.at(m_visible).size());
    ++m_visible;
    emit changed();
    m_timer.start(m_visible == all.size() ? nextMessageDelayMs(length) + kPauseAfterLastMs : nextMessageDelayMs(length));
}

StudyPlanLoadingController::StudyPlanLoadingController(int sheetId, bool shown, QObject *parent)
    : QObject(parent), m_sheetId(sheetId), m_shown(shown)
{
    // The page may close by other means (a profile switch tearing the window down): then the
    // controller has nothing left to close.
    connect(SheetHost::instance(), &SheetHost::closed, this, [this](int id, const QVariant &) {
        // The signal reports other sheets too, so the id has to match.
        if (id == m_sheetId)
            m_shown = false;
    });
}

void StudyPlanLoadingController::dismiss()
{
    if (!m_shown)
        return;
    // Cleared before the close, so a second dismiss() does nothing, even one made while the sheet
    // is closing.
    m_shown = false;
    SheetHost::instance()->close(m_sheetId);
}

std::unique_ptr<StudyPlanLoadingController> StudyPlanLoadingPage::push(QPointer<QObject>, const QColor &accentColor,
    const QString &subjectName)
{
    SheetHost *host = SheetHost::instance();
    // Taken before open(), since only a rise in the count shows that a page really appeared.
    const int before = host->openCount();
    SheetOptions options = SheetOptions::fullScreenPage();
    options.cornerRadius = 0;
    const int id = host->open(QVariant(QUrl(kPageUrl)),
        {{QStringLiteral("accentColor"), accentColor}, {QStringLiteral("subjectName"), subjectName}}, QJSValue(),
        options.toMap());
    // Without a sheet layer the request was answered at once: nothing is shown to close.
    return std::make_unique<StudyPlanLoadingController>(id, host->openCount() > before);
}
