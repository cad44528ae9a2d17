import QtQuick
import Quillora

OnboardingReviewPage { step: "feature_study_plan" }
