import Quillora

// Review page: grades fixture "add-letters" with the add sheet open.
GradesReviewPage { fixture: "add-letters"; sheet: "add" }
