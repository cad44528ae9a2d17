import QtQuick
import Quillora

OnboardingReviewPage { step: "feature_ai" }
