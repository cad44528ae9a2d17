import QtQuick

// Sample generated documents for the review pages, shaped as the relay writes them.
QtObject {
    readonly property var learning: ({
        "learning_materials": {
            "title": "Quadratic equations",
            "flashcards": [
                { "question": "What is the discriminant of \\(ax^2 + bx + c = 0\\)?",
                  "answer": "\\[\\Delta = b^2 - 4ac\\]" },
                { "question": "How many real roots when the discriminant is **negative**?",
                  "answer": "**None**: the parabola does not cross the x-axis." },
                { "question": "Solve $x^2 = 9$", "answer": "$x = \\pm 3$" }
            ],
            "mind_map": {
                "central_topic": "Quadratic equations",
                "branches": [
                    { "topic": "Discriminant",
                      "concepts": [ { "text": "Δ = b² − 4ac", "related_flashcards": [0] },
                                    { "text": "Sign decides the roots", "related_flashcards": [1] } ] },
                    { "topic": "Solving",
                      "concepts": [ { "text": "Quadratic formula", "related_flashcards": [] },
                                    { "text": "Square roots", "related_flashcards": [2] } ],
                      "sub_branches": [ { "topic": "Factoring", "concepts": [ { "text": "Product is zero" } ] } ] }
                ]
            }
        }
    })

    readonly property var exercise: ({
        "title": "Solve x² − 5x + 6 = 0",
        "introduction": "We solve the equation \\(x^2 - 5x + 6 = 0\\) with the **quadratic formula**.",
        "steps": [
            { "step_number": 1, "description": "Read the coefficients: a = 1, b = −5, c = 6.",
              "calculation": "\\Delta = b^2 - 4ac = 25 - 24 = 1" },
            { "step_number": 2, "description": "Apply the formula \\(x = \\frac{-b \\pm \\sqrt{\\Delta}}{2a}\\).",
              "calculation": "x_{1,2} = \\frac{5 \\pm 1}{2}" },
            { "step_number": 3, "description": "The two roots are x_1 and x_2.",
              "calculation": "$x_1 = 3$ and $x_2 = 2$" }
        ],
        "conclusion": "**The solutions are x = 2 and x = 3.**"
    })

    readonly property var summary: ({
        "title": "The French Revolution",
        "introduction": "A decade of upheaval (1789–1799) that ended the absolute monarchy in France.",
        "sections": [
            { "title": "Causes", "icon": "lightbulb",
              "content": "Debt from wars, bad harvests and the ideas of the Enlightenment." },
            { "icon": "history",
              "content": "The Estates-General met in May 1789; the Bastille fell on 14 July." },
            { "title": "Growth of the debt", "icon": "calculate",
              "content": "If the debt grows by a rate $r$ each year, after $n$ years it is $D_n = D_0 (1 + r)^n$." }
        ],
        "key_points": [ "The monarchy fell in 1792", "The Declaration of the Rights of Man", "Napoleon took power in 1799" ],
        "conclusion": "The Revolution spread the ideas of liberty and equality across Europe."
    })
}
