#pragma once

// Awaiting coroutines in tests: runs the event loop until the task ends and gives its result or
// rethrows its exception (QCoro::waitFor of this QCoro version never returns when the task throws).

#include "platform/cloud/cloud_types.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace quillora::test {

using namespace quillora::platform;

// Runs the event loop until the task ends and gives its result or rethrows its exception
// (QCoro::waitFor of this QCoro version never returns when the task throws).
template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    // A task without a result stores nothing.
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// The code of the CloudException the call fails with; empty when it succeeds.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const CloudException &e) {
        return e.code();
    }
    return QString();
}

} // namespace quillora::test
