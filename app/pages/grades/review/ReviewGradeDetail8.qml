import Quillora

// Review page: grades fixture "detail-8" with the detail sheet open.
GradesReviewPage { fixture: "detail-8"; sheet: "detail" }
