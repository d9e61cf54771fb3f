#include "Editor/Window/EditorWindowController.h"

#include "Core/ScopedPrefsFile.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Player/PreviewPlayer.h"
#include "Editor/Window/EditorApplication.h"
#include "Editor/Window/StandardEditorParts.h"
#include "Platform/Capture/PulseServerFixture.h"
#include "Services/SampleProject.h"
#include "Shell/AppRouter.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QSizeF>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLEN_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORLEN_TEST_ASAN 1
#endif

#ifdef VORLEN_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace vorlen {
namespace {

using editor_fixtures::waitUntil;

int entriesOf(const char* folder)
{
    return int(
        QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// Bytes the program holds on its heap: what it allocated and has not freed (freed memory that the sanitizer
// keeps in quarantine does not count).
qint64 heapBytes()
{
#ifdef VORLEN_TEST_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

struct Footprint {
    int threads = 0;
    int descriptors = 0;
    qint64 heap = 0;

    static Footprint now() { return {entriesOf("/proc/self/task"), entriesOf("/proc/self/fd"), heapBytes()}; }
};

std::string describe(const std::vector<Footprint>& footprints)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < footprints.size(); ++i) {
        text << "after editor " << i + 1 << ": " << footprints[i].threads << " threads, " << footprints[i].descriptors
             << " descriptors, " << footprints[i].heap / 1024 / 1024 << " MB on the heap\n";
    }
    return text.str();
}

// A person opens a take in the editor, plays it a moment and closes the window, ten times in one run of the
// application: each closed editor gives back what it took (the player with its sound stream and decoders, the
// analyses' threads, the caches), so the program does not grow with every take. The editors are the
// application's own (its router, the standard panels and player) playing through a private sound server.
class EditorWindowResourcesTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString failure;
        server_ = test::PulseServer::start(&failure).release();
        if (server_ == nullptr) {
            skipReason_ = new QString(failure);
        }
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
        delete skipReason_;
        skipReason_ = nullptr;
    }

    void SetUp() override
    {
        if (skipReason_ != nullptr) {
            GTEST_SKIP() << skipReason_->toStdString();
        }
        previousServer_ = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", server_->address().toUtf8());
        Result<QString> bundle = SampleProject::create(folder_.filePath(QStringLiteral("takes")),
                                                       QStringLiteral("Take"), 4, QSizeF(640, 400), 30, true, false);
        ASSERT_TRUE(bundle.has_value()) << bundle.error().message.toStdString();
        bundle_ = *bundle;
        installEditorApplicationParts(standardEditorParts());
    }

    void TearDown() override
    {
        installEditorOpener({});
        installEditorApplicationParts({});
        if (skipReason_ == nullptr) {
            qputenv("PULSE_SERVER", previousServer_);
        }
    }

    // Opens the take, plays it for a second and closes the window; true once the window is gone.
    bool openPlayAndClose(AppRouter& router)
    {
        router.openEditor(bundle_);
        if (!waitUntil([&] { return router.editorFor(bundle_) != nullptr && router.editorFor(bundle_)->isVisible(); },
                       60)) {
            ADD_FAILURE() << "the editor never opened";
            return false;
        }
        QPointer<EditorWindowController> window = router.editorFor(bundle_);
        EditorModel& model = window->model();
        if (!waitUntil([&] { return model.built() != nullptr; }, 60)) {
            ADD_FAILURE() << "the preview was never built";
            return false;
        }
        model.togglePlay();
        QTest::qWait(1000);
        if (model.isPlaying()) {
            model.togglePlay();
        }
        window->close();
        return waitUntil([&] { return window.isNull() && router.editorCount() == 0; }, 30);
    }

    static inline test::PulseServer* server_ = nullptr;
    static inline QString* skipReason_ = nullptr;
    ScopedPrefsFile prefs_;
    QTemporaryDir folder_;
    QString bundle_;
    QByteArray previousServer_;
};

TEST_F(EditorWindowResourcesTest, TenEditorsOpenedAndClosedLeaveNothingBehind)
{
    AppRouter router(AppRouter::Parts{});
    installEditorOpener([&router](const QString& bundle, EditorOpenedBy by) { router.openEditor(bundle, by); });

    constexpr int kEditors = 10;
    // The first two fill what the process keeps for any editor (fonts, shared caches, the worker pool's threads).
    constexpr int kWarmUp = 2;
    std::vector<Footprint> footprints;
    for (int i = 0; i < kEditors; ++i) {
        ASSERT_TRUE(openPlayAndClose(router)) << "editor " << i + 1 << " did not close";
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(200);
        footprints.push_back(Footprint::now());
    }
    const Footprint& base = footprints[kWarmUp - 1];
    // What eight editors' worth of growth would be: about 19 threads, 7 descriptors and 20 MB each.
    constexpr int kSpareThreads = 3;
    constexpr int kSpareDescriptors = 3;
    constexpr qint64 kSpareHeap = qint64(24) << 20;
    const auto settled = [&] {
        const Footprint now = Footprint::now();
        footprints.back() = now;
        return now.threads <= base.threads + kSpareThreads && now.descriptors <= base.descriptors + kSpareDescriptors &&
               now.heap <= base.heap + kSpareHeap;
    };
    // Threads that finished work end a moment later; the pool's idle ones after its expiry time.
    EXPECT_TRUE(waitUntil(settled, 45)) << describe(footprints);
}

} // namespace
} // namespace vorlen
