#include "pages/schedule/schedule_page_state.h"

#include "components/kit/sheet_host.h"

namespace {

QPointer<SchedulePageState> &currentSlot()
{
    static QPointer<SchedulePageState> state;
    return state;
}

} // namespace

SchedulePageState::SchedulePageState(QObject *parent)
    : QObject(parent)
{
    currentSlot() = this;
}

SchedulePageState::~SchedulePageState()
{
    if (currentSlot() == this)
        currentSlot() = nullptr;
}

SchedulePageState *SchedulePageState::current()
{
    return currentSlot();
}

QCoro::Task<void> SchedulePageState::addLessonFromExternal()
{
    co_await SheetHost::instance()->open(QUrl(kAddLessonSheetUrl));
}

void SchedulePageState::refreshAfterSync()
{
    ++m_refreshCount;
    emit refreshed();
}
