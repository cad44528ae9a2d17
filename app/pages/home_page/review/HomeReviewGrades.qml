import Quillora

// Review page: the home page on its grades tab.
HomeReviewPage { tab: 2 }
