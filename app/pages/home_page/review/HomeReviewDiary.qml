import Quillora

// Review page: the home page on its diary tab.
HomeReviewPage { tab: 0 }
