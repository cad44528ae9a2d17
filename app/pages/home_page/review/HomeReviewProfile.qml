import Quillora

// Review page: the home page on its profile tab.
HomeReviewPage { tab: 3 }
