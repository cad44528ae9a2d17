import Quillora

// Review page: grades fixture "detail-0" with the detail sheet open.
GradesReviewPage { fixture: "detail-0"; sheet: "detail" }
