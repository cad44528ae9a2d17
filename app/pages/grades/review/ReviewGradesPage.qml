import Quillora

// Review page: grades fixture "page".
GradesReviewPage { fixture: "page"; sheet: "" }
