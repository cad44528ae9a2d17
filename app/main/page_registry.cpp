/*
 * Keeps one fixed table that pairs a short page name with the address of a QML file inside the
 * app's resources, and answers lookups on it. Both the search by name and the listing of names
 * read the table through the same accessor, so a row added there is found and listed without any
 * other change. Nothing is loaded or shown here: a caller gets an address and opens it itself. The
 * table is built at the first call of whichever method comes first, and no call order is needed.
 */
#include "main/page_registry.h"

namespace quillora {

// Hands out a reference to the one list of the process instead of a copy, so repeated calls cost
// nothing after the first. The const keeps callers from adding or changing rows at run time; the
// set of pages is settled by the source alone. Callers may keep the reference as long as the app
// runs, but not use it from code that runs while static objects are being destroyed.
const QList<RegisteredPage> &PageRegistry::pages()
{
    // Each row fills RegisteredPage by position, name first and address second, so a change of the
    // field order there must be made here as well. Names must stay unique, because the search
    // stops at the first match. The name is free text and not derived from the path: "event-new"
    // lies under pages/diary, "plan-loading" under pages/ai and "file-picker" under
    // components/common. Apart from "app" and "kit", the rows point into review folders. An
    // address is not checked against the resources here, so when a QML file is moved or renamed
    // its row has to follow by hand.
    static const QList<RegisteredPage> list = {
        {QStringLiteral("app"), QUrl(QStringLiteral("qrc:/Quillora/main/Main.qml"))},
        {QStringLiteral("kit"), QUrl(QStringLiteral("qrc:/Quillora/components/kit/KitReviewPage.qml"))},
        {QStringLiteral("home-diary"), QUrl(QStringLiteral("qrc:/Quillora/pages/home_page/review/HomeReviewDiary.qml"))},
        {QStringLiteral("home-schedule"), QUrl(QStringLiteral("qrc:/Quillora/pages/home_page/review/HomeReviewSchedule.qml"))},
        {QStringLiteral("home-grades"), QUrl(QStringLiteral("qrc:/Quillora/pages/home_page/review/HomeReviewGrades.qml"))},
        {QStringLiteral("home-profile"), QUrl(QStringLiteral("qrc:/Quillora/pages/home_page/review/HomeReviewProfile.qml"))},
        {QStringLiteral("dialog-mascot"), QUrl(QStringLiteral("qrc:/Quillora/pages/home_page/review/ReviewMascot.qml"))},
        {QStringLiteral("dialog-confirm"), QUrl(QStringLiteral("qrc:/Quillora/pages/home_page/review/ReviewConfirm.qml"))},
        {QStringLiteral("dialog-info"), QUrl(QStringLiteral("qrc:/Quillora/pages/home_page/review/ReviewInfo.qml"))},
        {QStringLiteral("dialog-archive-year"), QUrl(QStringLiteral("qrc:/Quillora/pages/home_page/review/ReviewArchiveYear.qml"))},
        {QStringLiteral("dialog-app"), QUrl(QStringLiteral("qrc:/Quillora/pages/home_page/review/ReviewAppDialog.qml"))},
        {QStringLiteral("toasts"), QUrl(QStringLiteral("qrc:/Quillora/pages/home_page/review/ReviewToasts.qml"))},
        {QStringLiteral("grades-page"), QUrl(QStringLiteral("qrc:/Quillora/pages/grades/review/ReviewGradesPage.qml"))},
        {QStringLiteral("grades-empty"), QUrl(QStringLiteral("qrc:/Quillora/pages/grades/review/ReviewGradesEmpty.qml"))},
        {QStringLiteral("grade-add-decimal10"), QUrl(QStringLiteral("qrc:/Quillora/pages/grades/review/ReviewGradeAddDecimal10.qml"))},
        {QStringLiteral("grade-add-letters"), QUrl(QStringLiteral("qrc:/Quillora/pages/grades/review/ReviewGradeAddLetters.qml"))},
        {QStringLiteral("grade-add-percentage"), QUrl(QStringLiteral("qrc:/Quillora/pages/grades/review/ReviewGradeAddPercentage.qml"))},
        {QStringLiteral("grade-detail-0"), QUrl(QStringLiteral("qrc:/Quillora/pages/grades/review/ReviewGradeDetail0.qml"))},
        {QStringLiteral("grade-detail-1"), QUrl(QStringLiteral("qrc:/Quillora/pages/grades/review/ReviewGradeDetail1.qml"))},
        {QStringLiteral("grade-detail-3"), QUrl(QStringLiteral("qrc:/Quillora/pages/grades/review/ReviewGradeDetail3.qml"))},
        {QStringLiteral("grade-detail-8"), QUrl(QStringLiteral("qrc:/Quillora/pages/grades/review/ReviewGradeDetail8.qml"))},
        {QStringLiteral("diary-day"), QUrl(QStringLiteral("qrc:/Quillora/pages/diary/review/DiaryReviewDay.qml"))},
        {QStringLiteral("diary-empty"), QUrl(QStringLiteral("qrc:/Quillora/pages/diary/review/DiaryReviewEmpty.qml"))},
        {QStringLiteral("diary-month"), QUrl(QStringLiteral("qrc:/Quillora/pages/diary/review/DiaryReviewMonth.qml"))},
        {QStringLiteral("event-new"), QUrl(QStringLiteral("qrc:/Quillora/pages/diary/review/EventSheetReviewNew.qml"))},
        {QStringLiteral("event-edit"), QUrl(QStringLiteral("qrc:/Quillora/pages/diary/review/EventSheetReviewEdit.qml"))},
        {QStringLiteral("event-study"), QUrl(QStringLiteral("qrc:/Quillora/pages/diary/review/EventSheetReviewStudy.qml"))},
        {QStringLiteral("event-attachments"), QUrl(QStringLiteral("qrc:/Quillora/pages/diary/review/EventSheetReviewAttachments.qml"))},
        {QStringLiteral("file-picker"), QUrl(QStringLiteral("qrc:/Quillora/components/common/review/ReviewFilePicker.qml"))},
        {QStringLiteral("plan-config-weekend"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewStudyPlanConfigWeekend.qml"))},
        {QStringLiteral("plan-config-short"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewStudyPlanConfigShort.qml"))},
        {QStringLiteral("plan-config-refusal"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewStudyPlanConfigRefusal.qml"))},
        {QStringLiteral("plan-loading"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewStudyPlanLoading.qml"))},
        {QStringLiteral("plan-preview"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewStudyPlanPreview.qml"))},
        {QStringLiteral("plan-manager"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewStudyPlanManager.qml"))},
        {QStringLiteral("periods"), QUrl(QStringLiteral("qrc:/Quillora/pages/settings/review/ReviewManagePeriods.qml"))},
        {QStringLiteral("period-sheet"), QUrl(QStringLiteral("qrc:/Quillora/pages/settings/review/ReviewAddPeriod.qml"))},
        {QStringLiteral("scholastic-gate"), QUrl(QStringLiteral("qrc:/Quillora/pages/grades/review/ReviewScholasticGate.qml"))},
        {QStringLiteral("settings"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewSettings.qml"))},
        {QStringLiteral("settings-language"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewLanguageSheet.qml"))},
        {QStringLiteral("settings-grade-system"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewGradeSystemSheet.qml"))},
        {QStringLiteral("subjects"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewSubjects.qml"))},
        {QStringLiteral("subject-sheet"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewSubjectSheet.qml"))},
        {QStringLiteral("subject-new"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewSubjectNew.qml"))},
        {QStringLiteral("profile-root"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewProfileRoot.qml"))},
        {QStringLiteral("profile-child"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewProfileChild.qml"))},
        {QStringLiteral("profile-edit-child"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewProfileEditChild.qml"))},
        {QStringLiteral("profile-new"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewProfileNew.qml"))},
        {QStringLiteral("profile-switcher"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewProfileSwitcher.qml"))},
        {QStringLiteral("profile-subjects"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewSelectSubjects.qml"))},
        {QStringLiteral("profiles-manage"), QUrl(QStringLiteral("qrc:/Quillora/pages/profile/review/ReviewManageProfiles.qml"))},
        {QStringLiteral("schedule-day"), QUrl(QStringLiteral("qrc:/Quillora/pages/schedule/review/ReviewScheduleDay.qml"))},
        {QStringLiteral("schedule-week"), QUrl(QStringLiteral("qrc:/Quillora/pages/schedule/review/ReviewScheduleWeek.qml"))},
        {QStringLiteral("lesson-sheet"), QUrl(QStringLiteral("qrc:/Quillora/pages/schedule/review/ReviewLessonSheet.qml"))},
        {QStringLiteral("onboarding-school-level"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingSchoolLevel.qml"))},
        {QStringLiteral("onboarding-statistics"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingStatistics.qml"))},
        {QStringLiteral("onboarding-subjects"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingSubjects.qml"))},
        {QStringLiteral("onboarding-subject-stats"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingSubjectStats.qml"))},
        {QStringLiteral("onboarding-reviews"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingReviews.qml"))},
        {QStringLiteral("onboarding-goals"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingGoals.qml"))},
        {QStringLiteral("onboarding-feature-study-plan"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingFeatureStudyPlan.qml"))},
        {QStringLiteral("onboarding-feature-tasks"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingFeatureTasks.qml"))},
        {QStringLiteral("onboarding-feature-ai"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingFeatureAi.qml"))},
        {QStringLiteral("onboarding-trial-event"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingTrialEvent.qml"))},
        {QStringLiteral("onboarding-trial-study-plan"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingTrialStudyPlan.qml"))},
        {QStringLiteral("onboarding-trial-ai"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingTrialAi.qml"))},
        {QStringLiteral("onboarding-trial-completed"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingTrialCompleted.qml"))},
        {QStringLiteral("onboarding-trial-failed"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingTrialFailed.qml"))},
        {QStringLiteral("onboarding-trial-skipped"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingTrialSkipped.qml"))},
        {QStringLiteral("onboarding-rate-app"), QUrl(QStringLiteral("qrc:/Quillora/pages/onboarding/review/ReviewOnboardingRateApp.qml"))},
        {QStringLiteral("account-link"), QUrl(QStringLiteral("qrc:/Quillora/pages/account/review/ReviewAccountLink.qml"))},
        {QStringLiteral("account-login"), QUrl(QStringLiteral("qrc:/Quillora/pages/account/review/ReviewAccountLogin.qml"))},
        {QStringLiteral("account-email"), QUrl(QStringLiteral("qrc:/Quillora/pages/account/review/ReviewAccountEmail.qml"))},
        {QStringLiteral("image-cropper"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewImageCropper.qml"))},
        {QStringLiteral("camera-no-camera"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewCameraNoCamera.qml"))},
        {QStringLiteral("ai-summary"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewSummary.qml"))},
        {QStringLiteral("ai-exercise"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewExercise.qml"))},
        {QStringLiteral("ai-learning-map"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewLearningMap.qml"))},
        {QStringLiteral("ai-learning-cards"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewLearningCards.qml"))},
        {QStringLiteral("ai-flashcard-back"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewFlashcardBack.qml"))},
        {QStringLiteral("ai-carousel"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewCarousel.qml"))},
        {QStringLiteral("ai-chat-empty"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewAiChatEmpty.qml"))},
        {QStringLiteral("ai-chat-waiting"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewAiChatWaiting.qml"))},
        {QStringLiteral("ai-chat-documents"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewAiChatDocuments.qml"))},
        {QStringLiteral("ai-history"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewAiHistory.qml"))},
        {QStringLiteral("ai-documents"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewAiDocuments.qml"))},
        {QStringLiteral("ai-tutor"), QUrl(QStringLiteral("qrc:/Quillora/pages/ai/review/ReviewTutorAi.qml"))},
    };
    // Returning a reference is sound because the list is a function-local static that outlives the
    // call. C++ guarantees that its construction runs once, even if two threads make the first
    // call together, so no lock is needed.
    return list;
}

// Turns a page name into its address by walking the table from the top. The match is exact and
// case-sensitive: "kit" gives KitReviewPage.qml, while "Kit", " kit" and "ki" give nothing. The
// caller gets its own QUrl, which shares its data with the row until one of them is changed, so
// the copy is cheap and changing it leaves the table as it is.
std::optional<QUrl> PageRegistry::find(const QString &name)
{
    // A linear scan is enough for a table of this size. The first equal name wins, so a second row
    // with the same name could never be reached from here, although names() would still list it.
    // Rows are read by const reference, which avoids copying a string and an address at every
    // step.
    for (const RegisteredPage &page : pages())
        if (page.name == name)
            return page.url;
    // An unknown name ends here, and so does an empty one, since no row has an empty name. For
    // example "grade-detail-2" is not found, because the numbers in the table are 0, 1, 3 and 8.
    // The empty optional keeps "no such page" apart from an address, so callers must test it
    // before they use the value.
    return std::nullopt;
}

// Lists the names in table order, neither sorted nor filtered, so "app" comes first and "ai-tutor"
// last. Moving rows therefore changes the order in which a caller that goes through all pages
// meets them. Each string returned here is accepted by find().
QStringList PageRegistry::names()
{
    // A new list is filled at every call, so the caller owns the result and may sort or shorten it
    // without touching the table.
    QStringList out;
    // The addresses are left out on purpose of the result; a caller that needs both parts should
    // go through pages() rather than call find() once for each name.
    for (const RegisteredPage &page : pages())
        out << page.name;
    return out;
}

} // namespace quillora
