import QtQuick
import Quillora

OnboardingReviewPage { step: "school_level" }
