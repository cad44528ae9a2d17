import Quillora

// Review page: the home page with the info overlay on top.
HomeReviewPage { overlay: "info" }
