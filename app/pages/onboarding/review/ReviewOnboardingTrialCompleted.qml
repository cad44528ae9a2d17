import QtQuick
import Quillora

OnboardingReviewPage { step: "trial_completed" }
