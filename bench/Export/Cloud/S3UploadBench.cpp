// Upload throughput of the storage client to the S3-compatible server of the tests on loopback, end to end: the
// file streamed from disk, signed, sent and stored. Reports bytes per second and the process's peak resident
// memory, which must stay within 64 MB whatever the file's size.
#include "Export/Cloud/S3Client.h"

#include "Export/Cloud/S3ServerFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <sys/resource.h>

namespace vorlen {
namespace {

double s3UploadBenchPeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void S3UploadSparseFile(benchmark::State& state)
{
    qputenv("VORLEN_TEST_DATA", VORLEN_TESTS_DIR "/data");
    S3ServerFixture server;
    if (server.endpoint().isEmpty()) {
        state.SkipWithError(server.error().toStdString().c_str());
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("upload.mp4"));
    QFile file(path);
    const qint64 size = state.range(0) << 20;
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
        state.SkipWithError("cannot make the input file");
        return;
    }
    file.close();
    S3Config config;
    config.provider = S3Provider::minio;
    config.endpoint = server.endpoint();
    config.bucket = QStringLiteral("clips");
    config.accessKeyID = QStringLiteral("S3RVER");
    config.secretAccessKey = QStringLiteral("S3RVER");
    QNetworkAccessManager network;
    const auto client = S3Client::make(config, network);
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
