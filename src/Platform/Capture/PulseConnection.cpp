#include "Platform/Capture/PulseConnection.h"

#include "Platform/Process/HostClock.h"

#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <ctime>

namespace vorlen {

namespace {

constexpr double kConnectTimeoutSeconds = 5;

struct Timeout {
    PulseConnection* connection = nullptr;
    bool expired = false;
};

void onContextState(pa_context*, void* userdata)
{
    static_cast<PulseConnection*>(userdata)->signal();
}

} // namespace

double pulseReportHostTime(const timeval& wallClock)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double wallNow = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    return hostTimeNow() - (wallNow - (double(wallClock.tv_sec) + double(wallClock.tv_usec) * 1e-6));
}

void PulseOperationDeleter::operator()(pa_operation* operation) const noexcept
{
    if (operation != nullptr) {
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
    }
}

Result<std::unique_ptr<PulseConnection>> PulseConnection::connect(const QString& server, const char* clientName)
{
    std::unique_ptr<PulseConnection> connection(new PulseConnection());
    connection->mainloop_ = pa_threaded_mainloop_new();
    if (connection->mainloop_ == nullptr) {
        return Error::make(Error::Code::generic, QStringLiteral("The sound server could not be reached."),
                           QStringLiteral("pa_threaded_mainloop_new failed"));
    }
    pa_threaded_mainloop_set_name(connection->mainloop_, "vorlen-pulse");
    connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->mainloop_), clientName);
    if (connection->context_ == nullptr || pa_threaded_mainloop_start(connection->mainloop_) < 0) {
        return Error::make(Error::Code::generic, QStringLiteral("The sound server could not be reached."),
                           QStringLiteral("pa_context_new or the loop's thread failed"));
    }
    PulseLock lock(*connection);
    pa_context* context = connection->context_;
    pa_context_set_state_callback(context, onContextState, connection.get());
    const QByteArray serverName = server.toUtf8();
    if (pa_context_connect(context, server.isEmpty() ? nullptr : serverName.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
        return Error::make(Error::Code::notFound, QStringLiteral("The sound server could not be reached."),
                           connection->lastError());
    }
    const auto settled = [context] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (!connection->waitLocked(settled, kConnectTimeoutSeconds) || pa_context_get_state(context) != PA_CONTEXT_READY) {
        return Error::make(Error::Code::notFound, QStringLiteral("The sound server could not be reached."),
                           connection->lastError());
    }
    return connection;
}

PulseConnection::~PulseConnection()
{
    if (mainloop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(mainloop_);
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
    }
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    if (context_ != nullptr) {
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(mainloop_);
}

QString PulseConnection::lastError() const
{
    return QString::fromUtf8(pa_strerror(context_ != nullptr ? pa_context_errno(context_) : PA_ERR_UNKNOWN));
}

void PulseConnection::signal() const
{
    pa_threaded_mainloop_signal(mainloop_, 0);
}

bool PulseConnection::waitLocked(const std::function<bool()>& isDone, double timeoutSeconds)
{
    Timeout timeout{this, false};
    pa_time_event* event = pa_context_rttime_new(
        context_, pa_rtclock_now() + pa_usec_t(timeoutSeconds * PA_USEC_PER_SEC),
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* expired = static_cast<Timeout*>(userdata);
            expired->expired = true;
            expired->connection->signal();
        },
        &timeout);
    while (!isDone() && !timeout.expired) {
        pa_threaded_mainloop_wait(mainloop_);
    }
    pa_threaded_mainloop_get_api(mainloop_)->time_free(event);
    return isDone();
}

Result<pa_stream*> PulseConnection::openPlaybackLocked(const char* name, const pa_sample_spec& sampleSpec,
                                                       double targetSeconds, double requestSeconds,
                                                       pa_stream_flags_t extraFlags, pa_stream_request_cb_t write,
                                                       void* userdata, const QString& failure, double timeoutSeconds)
{
    pa_stream* stream = pa_stream_new(context_, name, &sampleSpec, nullptr);
    if (stream == nullptr) {
        return Error::make(Error::Code::notFound, failure, lastError());
    }
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* connection) { static_cast<PulseConnection*>(connection)->signal(); }, this);
    pa_stream_set_write_callback(stream, write, userdata);
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = std::uint32_t(pa_usec_to_bytes(pa_usec_t(targetSeconds * PA_USEC_PER_SEC), &sampleSpec));
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(pa_usec_to_bytes(pa_usec_t(requestSeconds * PA_USEC_PER_SEC), &sampleSpec));
    attributes.fragsize = std::uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE | extraFlags);
    const auto settled = [stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    };
    if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0 ||
        !waitLocked(settled, timeoutSeconds) || pa_stream_get_state(stream) != PA_STREAM_READY) {
        Error error = Error::make(Error::Code::notFound, failure, lastError());
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        return error;
    }
    return stream;
}

} // namespace vorlen
