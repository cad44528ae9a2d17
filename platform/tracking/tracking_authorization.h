#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>

namespace quillora::platform {

// The system's question whether the app may track the user across other companies' apps.
class TrackingAuthorization {
public:
    enum class Status { NotDetermined, Restricted, Denied, Authorized, NotSupported };

    virtual ~TrackingAuthorization() = default;
    // May raise std::runtime_error.
    virtual Status status() = 0;
    // Shows the system question when it has not been answered; gives the resulting status.
    virtual QCoro::Task<Status> request() = 0;

    static TrackingAuthorization &instance();
    // Replaces the process-wide one (tests); nullptr restores the desktop one.
    static void setInstance(std::unique_ptr<TrackingAuthorization> tracking);
};

// The desktop has no cross-app tracking and no such question: the status is "not supported" and a
// request changes nothing.
class DesktopTrackingAuthorization final : public TrackingAuthorization {
public:
    Status status() override { return Status::NotSupported; }
    QCoro::Task<Status> request() override { co_return Status::NotSupported; }
};

// The fake for tests: answers the configured status, records calls, can fail.
class FakeTrackingAuthorization final : public TrackingAuthorization {
public:
    Status status() override
    {
        calls.append(QStringLiteral("status"));
        if (fail)
            throw std::runtime_error("tracking status failed");
        return current;
    }
    QCoro::Task<Status> request() override
    {
        calls.append(QStringLiteral("request"));
        if (fail)
            throw std::runtime_error("tracking request failed");
        if (current == Status::NotDetermined)
            current = answer;
        co_return current;
    }

    Status current = Status::NotDetermined;
    Status answer = Status::Denied;
    bool fail = false;
    QStringList calls;
};

} // namespace quillora::platform
