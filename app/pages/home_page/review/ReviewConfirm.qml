import Quillora

// Review page: the home page with the confirm overlay on top.
HomeReviewPage { overlay: "confirm" }
