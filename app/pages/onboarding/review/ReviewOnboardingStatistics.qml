import QtQuick
import Quillora

OnboardingReviewPage { step: "statistics" }
