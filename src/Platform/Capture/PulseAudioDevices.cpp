#include "Platform/Capture/PulseAudioDevices.h"

#include "Platform/Capture/PulseAudioCapture.h"
#include "Platform/Capture/PulseConnection.h"

#include <algorithm>
#include <map>

#include <pulse/introspect.h>
#include <pulse/proplist.h>

namespace vorlen {

namespace {

constexpr double kQueryTimeoutSeconds = 5;

// A playback stream of a client program, before its sink's monitor is known.
struct PlayingStream {
    AudioApplication application; // without streams
    AudioApplication::Stream stream;
    std::uint32_t sinkIndex = PA_INVALID_INDEX;
};

struct Query {
    PulseConnection* connection = nullptr;
    AudioDeviceList list;
    std::map<std::uint32_t, QString> sinkMonitors; // by sink index
    std::vector<PlayingStream> streams;
    int pending = 0;
};

QString property(const pa_proplist* properties, const char* key)
{
    const char* value = pa_proplist_gets(properties, key);
    return value != nullptr ? QString::fromUtf8(value).trimmed() : QString();
}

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
        query->sinkMonitors[info->index] = device.monitorID;
    }
}

void onSinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    if (eol != 0 || info == nullptr) {
        --query->pending;
        query->connection->signal();
        return;
    }
    // The server's own streams (loopbacks, tone generators) belong to no program.
    if (info->client == PA_INVALID_INDEX) {
        return;
    }
    PlayingStream playing;
    AudioApplication& application = playing.application;
    for (const char* key : {PA_PROP_APPLICATION_ID, "pipewire.access.portal.app_id", PA_PROP_APPLICATION_NAME,
                            PA_PROP_APPLICATION_PROCESS_BINARY}) {
        application.id = property(info->proplist, key);
        if (!application.id.isEmpty()) {
            break;
        }
    }
    if (application.id.isEmpty()) {
        return;
    }
    application.name = property(info->proplist, PA_PROP_APPLICATION_NAME);
    if (application.name.isEmpty()) {
        application.name = application.id;
    }
    application.iconName = property(info->proplist, PA_PROP_APPLICATION_ICON_NAME);
    application.pid = property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID).toInt();
    playing.stream.index = info->index;
    playing.stream.isPaused = info->corked != 0;
    playing.sinkIndex = info->sink;
    query->streams.push_back(std::move(playing));
}

// One application per program, in the order of its first stream.
std::vector<AudioApplication> applicationsOf(const Query& query)
{
    std::vector<AudioApplication> applications;
    for (const PlayingStream& playing : query.streams) {
        auto application = std::find_if(applications.begin(), applications.end(), [&](const AudioApplication& each) {
            return each.id == playing.application.id;
        });
        if (application == applications.end()) {
            application = applications.insert(applications.end(), playing.application);
        }
        AudioApplication::Stream stream = playing.stream;
        if (const auto monitor = query.sinkMonitors.find(playing.sinkIndex); monitor != query.sinkMonitors.end()) {
            stream.monitorID = monitor->second;
        }
        application->streams.push_back(stream);
    }
    return applications;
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
    Query query{connection->get(), {}, {}, {}, 4};
    PulseLock lock(**connection);
    pa_context* context = (*connection)->context();
    const PulseOperationPtr server(pa_context_get_server_info(context, onServerInfo, &query));
    const PulseOperationPtr sources(pa_context_get_source_info_list(context, onSourceInfo, &query));
    const PulseOperationPtr sinks(pa_context_get_sink_info_list(context, onSinkInfo, &query));
    const PulseOperationPtr inputs(pa_context_get_sink_input_info_list(context, onSinkInputInfo, &query));
    if (!server || !sources || !sinks || !inputs) {
        return listError((*connection)->lastError());
    }
    if (!(*connection)->waitLocked([&query] { return query.pending == 0; }, kQueryTimeoutSeconds)) {
        return listError(QStringLiteral("no answer within %1 s").arg(kQueryTimeoutSeconds));
    }
    query.list.applications = applicationsOf(query);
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

Result<std::unique_ptr<AudioCapture>> PulseAudioDevices::openApplicationAudio(const QString& id)
{
    const auto devices = list();
    if (!devices) {
        return devices.error();
    }
    const auto device = devices->applicationAudio(id);
    if (!device) {
        return Error::make(Error::Code::notFound, QStringLiteral("“%1” plays no sound now.").arg(id),
                           QStringLiteral("no playback stream of “%1”").arg(id));
    }
    return std::unique_ptr<AudioCapture>(std::make_unique<PulseAudioCapture>(server_, *device, 2));
}

} // namespace vorlen
