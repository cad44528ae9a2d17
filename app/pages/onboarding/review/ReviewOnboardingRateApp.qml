import QtQuick
import Quillora

OnboardingReviewPage { step: "rate_app" }
