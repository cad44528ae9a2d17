import Quillora

// Review page: the home page with the appDialog overlay on top.
HomeReviewPage { overlay: "appDialog" }
