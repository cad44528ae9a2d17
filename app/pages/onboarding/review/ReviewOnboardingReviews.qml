import QtQuick
import Quillora

OnboardingReviewPage { step: "reviews" }
