import Quillora

// Review page: the home page with the toasts overlay on top.
HomeReviewPage { overlay: "toasts" }
