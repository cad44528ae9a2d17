#pragma once

// Awaiting coroutines in tests: runs the event loop until the task ends and gives its result or
// rethrows its exception (QCoro::waitFor of this QCoro version never returns when the task throws).

#include "platform/cloud/cloud_types.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

namespace quillora::test {

using namespace quillora::platform;

// Runs the event loop until the task ends and gives its result or rethrows its exception
// (QCoro::waitFor of this QCoro version never returns when the task throws).
template<typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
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
    return std::move(*result);
}

inline void await(QCoro::Task<> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await task;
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
