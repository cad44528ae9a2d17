#include "pages/grades/grades_page_state.h"

#include "components/kit/sheet_host.h"

namespace {

QPointer<GradesPageState> &currentSlot()
{
    static QPointer<GradesPageState> state;
    return state;
}

} // namespace

GradesPageState::GradesPageState(QObject *parent)
    : QObject(parent)
{
    currentSlot() = this;
}

GradesPageState::~GradesPageState()
{
    if (currentSlot() == this)
        currentSlot() = nullptr;
}

GradesPageState *GradesPageState::current()
{
    return currentSlot();
}

QCoro::Task<void> GradesPageState::addGradeFromExternal()
{
    co_await AddGradeBottomSheet::show(this);
}

void GradesPageState::refreshAfterSync()
{
    ++m_refreshCount;
    emit refreshed();
}

QCoro::Task<AddGradeResult> AddGradeBottomSheet::show(QPointer<QObject>)
{
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kSheetUrl));
    AddGradeResult answer;
    if (result.metaType() == QMetaType::fromType<Vote>())
        answer.inserted = result.value<Vote>();
    else if (result.isValid())
        answer.saved = result.toBool();
    co_return answer;
}
