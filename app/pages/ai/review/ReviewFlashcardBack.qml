import QtQuick
import Quillora

// Review page: the first flashcard turned to its answer.
ReviewLearningCards {
    answer: true
}
