import QtQuick
import Quillora

// Review page: the crop screen over a photo painted for the review.
Item {
    id: review
    ImageCropperPage {
        anchors.fill: parent
        imagePath: AiReviewFixture.reviewPhoto()
    }
    SheetLayer {}
    ToastLayer {}
}
