import Quillora

// Review page: grades fixture "add-percentage" with the add sheet open.
GradesReviewPage { fixture: "add-percentage"; sheet: "add" }
