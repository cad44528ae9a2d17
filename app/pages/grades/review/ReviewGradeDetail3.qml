import Quillora

// Review page: grades fixture "detail-3" with the detail sheet open.
GradesReviewPage { fixture: "detail-3"; sheet: "detail" }
