import QtQuick
import Quillora

OnboardingReviewPage { step: "subjects_selection" }
