// Upload throughput of the storage client to the S3-compatible server of the tests on loopback, end to end: the
// file streamed from disk, signed, sent and stored. Reports bytes per second and the process's peak resident
// memory, which must stay within 64 MB whatever the file's size. S3UploadToSink sends to a server that stores
// nothing, to tell the client's own limit from the storage server's.
#include "Export/Cloud/S3Client.h"

#include "BuiltFile.h"
#include "Export/Cloud/S3ServerFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

namespace vorlen {
namespace {

double s3UploadBenchPeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// An HTTP server on loopback of the bench's own that reads every request body and throws it away, answering 200:
// it checks nothing, so the client's own throughput shows apart from the storage server's.
class S3UploadBenchSink {
public:
    S3UploadBenchSink()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { acceptLoop(); });
    }
    ~S3UploadBenchSink()
    {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        if (thread_.joinable()) {
            thread_.join();
        }
        for (std::thread& connection : connections_) {
            connection.join();
        }
    }
    int port() const { return port_; }

private:
    void acceptLoop()
    {
        while (!stopping_) {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            connections_.emplace_back([connection] { serve(connection); });
        }
    }
    static void serve(int connection)
    {
        std::vector<char> buffer(1 << 20);
        std::string head;
        for (;;) {
            // Headers, then exactly Content-Length bytes of body.
            std::size_t end = std::string::npos;
            while ((end = head.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t got = recv(connection, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    close(connection);
                    return;
                }
                head.append(buffer.data(), std::size_t(got));
            }
            long long remaining = 0;
            std::string lower = head.substr(0, end);
            for (char& c : lower) {
                c = char(std::tolower(static_cast<unsigned char>(c)));
            }
            const std::size_t field = lower.find("content-length:");
            if (field != std::string::npos) {
                remaining = std::stoll(lower.substr(field + 15));
            }
            remaining -= static_cast<long long>(head.size() - end - 4);
            head.clear();
            while (remaining > 0) {
                const ssize_t got = recv(connection, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    close(connection);
                    return;
                }
                remaining -= got;
            }
            static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            if (send(connection, answer, sizeof(answer) - 1, MSG_NOSIGNAL) < 0) {
                close(connection);
                return;
            }
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;
};

// Uploads the file at `path` (`size` bytes) once per iteration with a client of `config`, counting bytes and the
// peak memory of the process.
void s3UploadBenchRun(benchmark::State& state, const S3Config& config, const QString& path, qint64 size)
{
    QNetworkAccessManager network;
    const auto client = S3Client::make(config, network);
    // The process's peak before any upload (libraries, the client, the sink): what an upload adds shows against it.
    const double beforeMB = s3UploadBenchPeakMegabytes();
    for (auto _ : state) {
        bool uploaded = false;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            uploaded =
                (co_await client.value()->putObject(QStringLiteral("bench.mp4"), path, std::nullopt)).has_value();
        }());
        if (!uploaded) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peakMB"] = s3UploadBenchPeakMegabytes();
    state.counters["beforeMB"] = beforeMB;
}

// A file of `size` bytes that holds no blocks on disk, so the upload reads zeros as fast as the kernel makes them.
bool s3UploadBenchSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

void S3UploadToSink(benchmark::State& state)
{
    S3UploadBenchSink sink;
    if (sink.port() == 0) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("upload.mp4"));
    const qint64 size = state.range(0) << 20;
    if (!s3UploadBenchSparseFile(path, size)) {
        state.SkipWithError("cannot make the input file");
        return;
    }
    S3Config config;
    config.provider = S3Provider::minio;
    config.endpoint = QStringLiteral("http://127.0.0.1:%1").arg(sink.port());
    config.bucket = QStringLiteral("clips");
    config.accessKeyID = QStringLiteral("KEY");
    config.secretAccessKey = QStringLiteral("SECRET");
    config.pathStyle = true;
    s3UploadBenchRun(state, config, path, size);
}
BENCHMARK(S3UploadToSink)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void S3UploadSparseFile(benchmark::State& state)
{
    qputenv("VORLEN_TEST_DATA", builtFile(VORLEN_TESTS_DIR "/data").toLocal8Bit());
    S3ServerFixture server;
    if (server.endpoint().isEmpty()) {
        state.SkipWithError(server.error().toStdString().c_str());
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("upload.mp4"));
    const qint64 size = state.range(0) << 20;
    if (!s3UploadBenchSparseFile(path, size)) {
        state.SkipWithError("cannot make the input file");
        return;
    }
    S3Config config;
    config.provider = S3Provider::minio;
    config.endpoint = server.endpoint();
    config.bucket = QStringLiteral("clips");
    config.accessKeyID = QStringLiteral("S3RVER");
    config.secretAccessKey = QStringLiteral("S3RVER");
    s3UploadBenchRun(state, config, path, size);
}
BENCHMARK(S3UploadSparseFile)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace
} // namespace vorlen

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
