import QtQuick
import Quillora

OnboardingReviewPage { step: "goals_picker" }
