import Quillora

// Review page: the home page on its schedule tab.
HomeReviewPage { tab: 1 }
