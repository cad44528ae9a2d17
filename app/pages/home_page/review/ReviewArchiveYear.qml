import Quillora

// Review page: the home page with the archiveYear overlay on top.
HomeReviewPage { overlay: "archiveYear" }
