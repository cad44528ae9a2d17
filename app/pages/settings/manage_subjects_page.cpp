/*
 * Lists the subjects of the local database as cards and runs the form that adds or edits one. The
 * page state keeps the raw rows in m_rows and derives the card maps from them; a card's text id
 * leads back to its row. The sheet receives only an id, reads the stored row and remembers the
 * values it opened with, so that saving can tell the student's edits from changes made elsewhere.
 * A sheet closed with true, or a confirmed deletion, makes the page load again.
 */
#include "pages/settings/manage_subjects_page.h"

#include "utils/shown_state.h"
#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/picker_dialogs.h"
#include "components/kit/sheet_host.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "services/database/subject_catalog_matcher.h"
#include "utils/qml_values.h"
#include "utils/row_merge.h"
#include "utils/ui/ui_texts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSubjects, "quillora.subjects")

using ui_texts::texts;

namespace {

QString subjectsErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

std::optional<QString> rowStableId(const QVariantMap &row)
{
    // A missing column and an empty text both read as an empty string, so either one counts as
    // having no stable id.
    const QString stable = row.value(QStringLiteral("stableId")).toString();
    return stable.isEmpty() ? std::nullopt : std::optional<QString>(stable);
}

} // namespace

ManageSubjectsPageState::ManageSubjectsPageState(QObject *parent)
    : QObject(parent)
{
    // Subjects changed here or pulled from the cloud show at once.
    StoreChanges::followActive(this, {"subjects"}, [this] { loadSubjects(); });
}

QCoro::Task<void> ManageSubjectsPageState::show(QPointer<QObject>)
{
    // The context argument is not used; the shared sheet host opens the page.
    co_await SheetHost::instance()->open(QUrl(kPageUrl), QVariantMap(), SheetOptions::fullScreenPage());
}

QVariantList ManageSubjectsPageState::subjects() const
{
    QVariantList list;
    for (const QVariantMap &row : m_rows) {
        const QString stored = row.value(QStringLiteral("subject")).toString();
        const QString shown = localizedSubjectName(texts(), stored, rowStableId(row));
        // The mask brings a colour stored as a negative 32-bit number back to its unsigned form:
        // -14575885 becomes 4280391411, which is 0xFF2196F3. It travels as a double because an
        // opaque ARGB value does not fit QML's signed 32-bit int.
        list << QVariantMap{
            {QStringLiteral("id"), qml_values::idText(row.value(QStringLiteral("id")).toLongLong())},
            {QStringLiteral("stored"), stored},
            {QStringLiteral("name"), shown},
            // A name that arrived empty from elsewhere shows a neutral mark.
            {QStringLiteral("initial"), shown.isEmpty() ? QStringLiteral("·") : subjectAvatarLetter(shown)},
            {QStringLiteral("color"), double(row.value(QStringLiteral("color")).toLongLong() & 0xFFFFFFFFLL)},
            {QStringLiteral("stableId"), row.value(QStringLiteral("stableId")).toString()},
        };
    }
    return list;
}

void ManageSubjectsPageState::loadSubjects()
{
    // Loading shows only until the first load; a reload keeps the list on screen, each subject's
    // card in its row (see RecordListModel).
    const ShownState shown(this, &ManageSubjectsPageState::subjectsChanged);
    try {
        // If this throws, m_rows is left as it was, so the cards of the last good load stay.
        m_rows = LocalDatabaseService::instance().getSubjects();
    } catch (const std::exception &e) {
        qCDebug(lcSubjects).noquote() << QStringLiteral("Errore caricamento materie: ") + subjectsErrorText(e);
    }
    m_loading = false;
    m_subjects.setRows(subjects());
    // Compared last, once m_loading and the model are up to date, because subjectsChanged also
    // announces the end of loading.
    if (shown.changed())
        emit subjectsChanged();
}

void ManageSubjectsPageState::addSubject()
{
    // The coroutine goes on after its Task is dropped here and resumes when the sheet closes.
    auto adding = addOrEditSubject(std::nullopt);
}

std::optional<QVariantMap> ManageSubjectsPageState::rowWithId(const QString &id) const
{
    const std::optional<qint64> wanted = qml_values::idFrom(id);
    if (!wanted)
        return std::nullopt;
    // The row is returned as a copy, so the sheet or dialog that works with it does not depend on
    // m_rows staying unchanged.
    for (const QVariantMap &row : m_rows)
        if (row.value(QStringLiteral("id")).toLongLong() == *wanted)
            return row;
    return std::nullopt;
}

void ManageSubjectsPageState::editSubject(const QString &id)
{
    if (const std::optional<QVariantMap> row = rowWithId(id))
        auto editing = addOrEditSubject(*row);
}

void ManageSubjectsPageState::deleteSubject(const QString &id)
{
    if (const std::optional<QVariantMap> row = rowWithId(id))
        auto deleting = deleteSubjectRow(*row);
}

QCoro::Task<void> ManageSubjectsPageState::addOrEditSubject(std::optional<QVariantMap> row)
{
    QPointer<ManageSubjectsPageState> self(this);
    QVariantMap properties;
    // Only the id is handed over; the sheet reads the row again through setSubjectId(), so it
    // starts from what is stored at that moment and not from the listed copy.
    if (row)
        properties.insert(QStringLiteral("subjectId"), qml_values::idText(row->value(QStringLiteral("id")).toLongLong()));
    // As high as the form (scrolling on a phone too small for it).
    const SheetOptions options = SheetOptions::fitted();
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kSheetUrl), properties, options);
    // Anything but a real bool true, such as the empty value of a dismissed sheet, means nothing
    // was saved and needs no reload.
    if (self && result.metaType() == QMetaType::fromType<bool>() && result.toBool())
        loadSubjects();
}

// Taken by value because deleteSubject() has returned, and its local row is gone, by the time the
// dialog is answered.
QCoro::Task<void> ManageSubjectsPageState::deleteSubjectRow(QVariantMap row)
{
    QPointer<ManageSubjectsPageState> self(this);
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(texts().manageSubjectsDeleteDialogTitle(),
        texts().manageSubjectsDeleteDialogMessage(row.value(QStringLiteral("subject")).toString()), texts().delete_(),
        texts().cancel());
    // No answer counts as a refusal. Nothing below waits again, so this one check of the page
    // covers the rest of the function.
    if (!self || confirmed != true)
        co_return;
    try {
        LocalDatabaseService::instance().deleteSubject(row.value(QStringLiteral("id")).toLongLong());
    } catch (const std::exception &e) {
        qCWarning(lcSubjects).noquote() << QStringLiteral("Errore eliminazione materia: ") + subjectsErrorText(e);
        AppToast::error(this, texts().manageSubjectsDeleteError());
        co_return;
    }
    AppToast::success(this, texts().manageSubjectsDeletedToast());
    loadSubjects();
}

// ---------------------------------------------------------------------------------------------

AddSubjectSheetState::AddSubjectSheetState(QObject *parent)
    : QObject(parent)
{
}

QVariant AddSubjectSheetState::subjectId() const
{
    return qml_values::idText(m_id);
}

void AddSubjectSheetState::setSubjectId(const QVariant &id)
{
    // The id crosses QML as text.
    const std::optional<qint64> value = qml_values::idFrom(id);
    if (!value)
        return;
    // A failed read is only logged, and the form keeps the state it had.
    try {
        if (const auto row = LocalDatabaseService::instance().getSubject(*value))
            setRow(*row);
    } catch (const std::exception &e) {
        qCWarning(lcSubjects).noquote() << QStringLiteral("Errore lettura materia: ") + subjectsErrorText(e);
    }
}

void AddSubjectSheetState::setRow(const QVariantMap &row)
{
    m_id = row.value(QStringLiteral("id")).toLongLong();
    m_name = row.value(QStringLiteral("subject")).toString();
    m_color = quint32(row.value(QStringLiteral("color")).toLongLong() & 0xFFFFFFFFLL);
    // Uses the same keys as the record in saveSubject(), with the colour as qint64 in both, so
    // that the merge compares like with like. It reads m_name and m_color, which must be set
    // first.
    m_opened = QVariantMap{
        {QStringLiteral("subject"), m_name},
        {QStringLiteral("color"), qint64(m_color)},
        {QStringLiteral("weight"), row.value(QStringLiteral("weight"))},
    };
    emit formChanged();
}

void AddSubjectSheetState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // A name of only spaces keeps the error on, matching the trimmed check in saveSubject().
    if (!name.trimmed().isEmpty())
        m_nameError = false;
    emit formChanged();
}

void AddSubjectSheetState::setColor(double argb)
{
    // Goes through qint64 because converting a negative double straight to an unsigned type is
    // undefined in C++. From QML, 4280391411.0 arrives as 0xFF2196F3.
    const quint32 value = quint32(qint64(argb) & 0xFFFFFFFFLL);
    if (value == m_color)
        return;
    m_color = value;
    emit formChanged();
}

QString AddSubjectSheetState::preview() const
{
    return m_name.isEmpty() ? QStringLiteral("?") : subjectAvatarLetter(m_name);
}

void AddSubjectSheetState::pickCustomColor()
{
    auto picking = chooseCustomColor();
}

QCoro::Task<void> AddSubjectSheetState::chooseCustomColor()
{
    QPointer<AddSubjectSheetState> self(this);
    const std::optional<quint32> picked = co_await PickerDialogs::pickColor(m_color, texts().addSubjectChooseColorDialogTitle(),
        texts().addSubjectChooseColorSelect());
    // A cancelled picker returns nothing and keeps the colour. The detour through double loses
    // nothing, since a double holds every 32-bit value exactly.
    if (self && picked)
        setColor(double(*picked));
}

void AddSubjectSheetState::save()
{
    auto saving = saveSubject();
}

// Unlike the period form, this save never waits, so it runs from start to end in one call and
// needs no QPointer.
QCoro::Task<bool> AddSubjectSheetState::saveSubject()
{
    if (m_saving)
        co_return false;
    if (m_name.trimmed().isEmpty()) {
        m_nameError = true;
        emit formChanged();
        co_return false;
    }
    // Raised only after the name check, so a refused name does not leave the form marked as
    // saving.
    m_saving = true;
    emit formChanged();
    // The name is stored trimmed, while the form keeps the text as typed.
    const QVariantMap record{
        {QStringLiteral("subject"), m_name.trimmed()},
        {QStringLiteral("color"), qint64(m_color)},
        {QStringLiteral("weight"), 1},
    };
    try {
        LocalDatabaseService &db = LocalDatabaseService::instance();
        // m_id is set only by setRow(), so a form that never loaded a stored subject takes the
        // insert branch.
        if (m_id) {
            // Another device may have changed the subject while the sheet was open: only the
            // fields the student changed here go over the stored row, so a colour set elsewhere
            // survives a rename made here. A subject deleted meanwhile stays deleted.
            if (const std::optional<QVariantMap> stored = db.getSubject(*m_id)) {
                const QVariantMap merged = row_merge::editedOnto(m_opened, record, *stored);
                QVariantMap changes;
                // Only the form's three columns are passed to the update; anything else in the
                // merged row is left out, so this save does not write it back.
                for (auto it = record.cbegin(); it != record.cend(); ++it)
                    changes.insert(it.key(), merged.value(it.key()));
                db.updateSubject(*m_id, changes);
            }
        } else {
            db.insertSubject(record);
        }
    } catch (const std::exception &e) {
        AppToast::error(this, texts().managePeriodsGenericError(subjectsErrorText(e)));
        // Cleared on failure too, so the student can try again with the form still filled in.
        m_saving = false;
        emit formChanged();
        co_return false;
    }
    m_saving = false;
    emit formChanged();
    // Sent after the form has left its saving state, and only when no database call threw.
    emit saved();
    co_return true;
}
