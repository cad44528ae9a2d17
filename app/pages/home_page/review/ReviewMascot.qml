import Quillora

// Review page: the home page with the mascot overlay on top.
HomeReviewPage { overlay: "mascot" }
