import Quillora

// Review page: grades fixture "empty".
GradesReviewPage { fixture: "empty"; sheet: "" }
