/*
 * Converts a worked solution and its steps to and from QVariantMap. The solution's reader hands
 * each element of "steps" to ExerciseStep::fromJson through generated_io::records. Nothing here
 * catches a RecordFormatError, so one malformed step fails the whole solution.
 */
#include "models/exercise_solution.h"

#include "models/generated_document_io.h"

ExerciseStep ExerciseStep::fromJson(const QVariantMap &json)
{
    ExerciseStep s;
    const QString key = QStringLiteral("step_number");
    const QVariant number = json.value(key);
    // The null test comes first because whole() raises an error for anything that is no number. A
    // step without a number therefore reads as 0, the same as a stored 0.
    s.step_number = record_values::isNull(number) ? 0 : generated_io::whole(number, key);
    s.description = generated_io::text(json, QStringLiteral("description"));
    s.calculation = generated_io::text(json, QStringLiteral("calculation"));
    return s;
}

QVariantMap ExerciseStep::toJson() const
{
    return {
        {QStringLiteral("step_number"), step_number},
        {QStringLiteral("description"), description},
        {QStringLiteral("calculation"), calculation},
    };
}

ExerciseSolution ExerciseSolution::fromJson(const QVariantMap &json)
{
    ExerciseSolution s;
    s.introduction = generated_io::text(json, QStringLiteral("introduction"));
    s.conclusion = generated_io::text(json, QStringLiteral("conclusion"));
    // Steps stay in list order; step_number is not used to sort them.
    s.steps = generated_io::records<ExerciseStep>(json, QStringLiteral("steps"));
    return s;
}

QVariantMap ExerciseSolution::toJson() const
{
    return {
        {QStringLiteral("introduction"), introduction},
        {QStringLiteral("conclusion"), conclusion},
        {QStringLiteral("steps"), generated_io::toJsonList(steps)},
    };
}
