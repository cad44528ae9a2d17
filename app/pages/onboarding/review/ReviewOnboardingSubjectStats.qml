import QtQuick
import Quillora

OnboardingReviewPage { step: "subject_statistics" }
