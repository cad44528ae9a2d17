import Quillora

// Review page: grades fixture "add-decimal10" with the add sheet open.
GradesReviewPage { fixture: "add-decimal10"; sheet: "add" }
