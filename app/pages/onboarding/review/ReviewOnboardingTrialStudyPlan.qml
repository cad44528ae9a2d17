import QtQuick
import Quillora

OnboardingReviewPage { step: "trial_study_plan" }
