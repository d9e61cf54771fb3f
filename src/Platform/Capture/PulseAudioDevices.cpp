#include "Platform/Capture/PulseAudioDevices.h"

#include "Platform/Capture/PulseAudioCapture.h"
#include "Platform/Capture/PulseConnection.h"

#include <pulse/introspect.h>

namespace vorlen {

namespace {

constexpr double kQueryTimeoutSeconds = 5;

struct Query {
    PulseConnection* connection = nullptr;
    AudioDeviceList list;
    int pending = 0;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    if (info != nullptr) {
        query->list.defaultSinkID = QString::fromUtf8(info->default_sink_name);
        query->list.defaultSourceID = QString::fromUtf8(info->default_source_name);
    }
    --query->pending;
    query->connection->signal();
}

// A source's or sink's common description; false at the end of the list, which counts as one answer.
template <class Info> bool describe(const Info* info, int eol, Query& query, AudioDevice& device)
{
    if (eol != 0 || info == nullptr) {
        --query.pending;
        query.connection->signal();
        return false;
    }
    device.id = QString::fromUtf8(info->name);
    device.description = QString::fromUtf8(info->description);
    device.channels = info->sample_spec.channels;
    device.sampleRate = int(info->sample_spec.rate);
    return true;
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    AudioDevice device;
    if (describe(info, eol, *query, device)) {
        device.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        (device.isMonitor ? query->list.monitors : query->list.microphones).push_back(device);
    }
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    AudioDevice device;
    if (describe(info, eol, *query, device)) {
        device.monitorID = QString::fromUtf8(info->monitor_source_name);
        query->list.sinks.push_back(device);
    }
}

Error listError(const QString& detail)
{
    return Error::make(Error::Code::io, QStringLiteral("The sound server did not list its devices."), detail);
}

} // namespace

PulseAudioDevices::PulseAudioDevices(QString server) : server_(std::move(server)) {}

Result<AudioDeviceList> PulseAudioDevices::list()
{
    auto connection = PulseConnection::connect(server_, "Vorlen devices");
    if (!connection) {
        return connection.error();
    }
    Query query{connection->get(), {}, 3};
    PulseLock lock(**connection);
    pa_context* context = (*connection)->context();
    const PulseOperationPtr server(pa_context_get_server_info(context, onServerInfo, &query));
    const PulseOperationPtr sources(pa_context_get_source_info_list(context, onSourceInfo, &query));
    const PulseOperationPtr sinks(pa_context_get_sink_info_list(context, onSinkInfo, &query));
    if (!server || !sources || !sinks) {
        return listError((*connection)->lastError());
    }
    if (!(*connection)->waitLocked([&query] { return query.pending == 0; }, kQueryTimeoutSeconds)) {
        return listError(QStringLiteral("no answer within %1 s").arg(kQueryTimeoutSeconds));
    }
    return query.list;
}

Result<std::unique_ptr<AudioCapture>> PulseAudioDevices::openMicrophone(const QString& id, bool stereo)
{
    const auto devices = list();
    if (!devices) {
        return devices.error();
    }
    const auto device = devices->microphone(id);
    if (!device) {
        return Error::make(Error::Code::notFound, QStringLiteral("No microphone is connected."),
                           QStringLiteral("asked for “%1”").arg(id));
    }
    return std::unique_ptr<AudioCapture>(std::make_unique<PulseAudioCapture>(server_, *device, stereo ? 2 : 1));
}

Result<std::unique_ptr<AudioCapture>> PulseAudioDevices::openSystemAudio()
{
    const auto devices = list();
    if (!devices) {
        return devices.error();
    }
    const auto device = devices->systemAudio();
    if (!device) {
        return Error::make(Error::Code::notFound, QStringLiteral("No audio output is available to record."),
                           QStringLiteral("default sink “%1”").arg(devices->defaultSinkID));
    }
    return std::unique_ptr<AudioCapture>(std::make_unique<PulseAudioCapture>(server_, *device, 2));
}

} // namespace vorlen
