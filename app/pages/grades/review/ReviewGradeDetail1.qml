import Quillora

// Review page: grades fixture "detail-1" with the detail sheet open.
GradesReviewPage { fixture: "detail-1"; sheet: "detail" }
