// The browser on a library folder of 2000 transition presets (the shipped ones copied over and
// over), rendered by the real render library at 640 x 360, the stock 16:9 preview pictures.
// window_ms: from creating the window until it is shown and painted with its list;
// view_filled_ms: until every thumbnail in view is made; rss_mb: the process's resident memory
// then; rss_all_mb: after scrolling through the whole list, so that every thumbnail was made;
// rss_peak_mb: the most it ever held (the kernel's high-water mark); thumbnails_per_s: the
// thumbnails made per second from the window's start until the last page was filled;
// event_gap_ms: the longest the window's thread went without handling a 10 ms timer while the
// list filled (the window's answer to input while previews render); listing_gap_ms: the same
// while the folder's 2000 presets were still being listed, and listed_ms: until they all were
// (the list is filled a slice at a time after the window shows); idle_cpu_percent: the
// processor the process uses once the preview animation has stopped and nothing changes.
// The browser keeps warm renderers for only a few effects, so a library of many effects (the
// shipped presets hold about 50, one after the other) makes a renderer for most thumbnails,
// where a library of one effect (FX_BENCH_EFFECTS=1) renders every thumbnail on a warm one.
// The baseline, measured in the same run, is the old way of listing: one thumbnail made before
// the window shows for every preset (ms_per_thumbnail x 2000); window_share is window_ms over it.
#include "browser_app/AppLocations.h"
#include "browser_app/Dialog.h"
#include "common/BrowserFixture.h"
#include "common/InstallStep.h"
#include "common/QtWidgetDriver.h"
#include "common/TemporaryRoot.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimeLine>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// The root comes first: every folder of the system is formed from it. It goes when the
// program ends.
TemporaryRoot* const g_root = new TemporaryRoot;
struct RootRemover {
    ~RootRemover() { delete g_root; }
} g_rootRemover;

constexpr int kPresets = 2000;

// A "Vm...:" figure of the process's status in megabytes.
double StatusMegabytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(field.size())) / 1024.0;
    return 0;
}

double ResidentMegabytes() { return StatusMegabytes("VmRSS:"); }

// The processor time the process has used, in seconds.
double ProcessorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The generated library: 2000 copies of the shipped transition presets in one folder.
QString MakeLibrary()
{
    TestApplication();
    if (RunInstallStep(FX_SOURCE_DIR, FX_BUILD_DIR).first != 0)
        return QString();
    QDirIterator files(QDir::cleanPath(SharedSystemFolder() + "/../Transitions"), { "*.qivt" }, QDir::Files,
                       QDirIterator::Subdirectories);
    std::vector<QString> shipped;
    while (files.hasNext())
        shipped.push_back(files.next());
    if (shipped.empty())
        return QString();
    // FX_BENCH_EFFECTS=n: only the first n shipped presets, so the library holds n effects.
    if (const char* effects = std::getenv("FX_BENCH_EFFECTS"))
        shipped.resize(std::min(shipped.size(), size_t(std::max(1, std::atoi(effects)))));
    const QString library = QDir::cleanPath(SharedSystemFolder() + "/../Transitions/Generated");
    QDir().mkpath(library + "/Many");
    QDir().mkpath(library + "/--My Favorites--");
    for (int i = 0; i < kPresets; ++i)
        QFile::copy(shipped[size_t(i) % shipped.size()], QString("%1/Many/%2 Preset.qivt").arg(library).arg(i, 4, 10, QChar('0')));
    return library;
}

std::unique_ptr<Dialog> Browser(const QString& library)
{
    auto dialog = std::make_unique<Dialog>();
    dialog->system_dir = SharedSystemFolder();
    dialog->install_dir = InstallFolder();
    dialog->lib_dir = library;
    dialog->mode = "TW";
    dialog->initFX();
    return dialog;
}

void LargeLibrary(benchmark::State& state)
{
    static const QString library = MakeLibrary();
    if (library.isEmpty()) {
        state.SkipWithError("the installed system is not available");
        return;
    }
    double windowMs = 0, filledMs = 0, rss = 0, rssAll = 0, rssBefore = 0, rssWindow = 0, rssPeak = 0, allMs = 0;
    double gapMs = 0, idleCpu = 0, listingGapMs = 0, listedMs = 0;
    for (auto _ : state) {
        rssBefore = ResidentMegabytes();
        const auto start = std::chrono::steady_clock::now();
        auto dialog = Browser(library);
        dialog->initUI();
        dialog->ui->treeView->setCurrentIndex(dialog->dir_model->index(library + "/Many"));
        dialog->show();
        // Shown and painted, with its list; what is left waits in the event loop.
        QCoreApplication::sendPostedEvents();
        dialog->repaint();
        windowMs = Milliseconds(start);
        rssWindow = ResidentMegabytes();
        QTimer ticker;
        auto lastTick = std::chrono::steady_clock::now();
        bool listing = dialog->listing();
        if (!listing)
            listedMs = Milliseconds(start);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double gap = Milliseconds(lastTick) - 10.0;
            gapMs = std::max(gapMs, gap);
            if (listing)
                listingGapMs = std::max(listingGapMs, gap);
            if (listing && !dialog->listing())
                listedMs = Milliseconds(start);
            listing = dialog->listing();
            lastTick = std::chrono::steady_clock::now();
        });
        ticker.start(10);
        while (!ThumbnailsInViewFilled(*dialog))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        filledMs = Milliseconds(start);
        rss = ResidentMegabytes();
        // Through the whole list, a page at a time, letting each page fill.
        QScrollBar* bar = dialog->ui->listView->verticalScrollBar();
        while (true) {
            while (!ThumbnailsInViewFilled(*dialog))
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (bar->value() >= bar->maximum())
                break;
            bar->setValue(bar->value() + bar->pageStep());
            QApplication::processEvents();
        }
        allMs = Milliseconds(start);
        ticker.stop();
        rssAll = ResidentMegabytes();
        rssPeak = StatusMegabytes("VmHWM:");
        // Once the animation has run its loops, the window only waits.
        const auto rested = std::chrono::steady_clock::now();
        while ((dialog->timeline->state() != QTimeLine::NotRunning || dialog->previews_busy()) && Milliseconds(rested) < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double cpuBefore = ProcessorSeconds();
        const auto idle = std::chrono::steady_clock::now();
        QEventLoop resting;
        QTimer::singleShot(2000, &resting, &QEventLoop::quit);
        resting.exec();
        idleCpu = 100.0 * (ProcessorSeconds() - cpuBefore) / (Milliseconds(idle) / 1000.0);
        state.SetIterationTime(windowMs / 1000.0);
    }
    // Baseline, after the measured run so that its renderer does not count in the memory: one thumbnail as the old listing made it for every preset, renderer warm.
    double thumbnailMs = 0;
    {
        auto warm = Browser(library);
        const QString first = QString("%1/Many/0000 Preset.qivt").arg(library);
        warm->update_icon(first);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            benchmark::DoNotOptimize(warm->update_icon(QString("%1/Many/%2 Preset.qivt").arg(library).arg(i, 4, 10, QChar('0'))));
        thumbnailMs = Milliseconds(start) / 20;
    }

    state.counters["window_ms"] = windowMs;
    state.counters["view_filled_ms"] = filledMs;
    state.counters["rss_before_mb"] = rssBefore;
    state.counters["rss_window_mb"] = rssWindow;
    state.counters["rss_mb"] = rss;
    state.counters["rss_all_mb"] = rssAll;
    state.counters["rss_peak_mb"] = rssPeak;
    state.counters["thumbnails_per_s"] = kPresets / (allMs / 1000.0);
    state.counters["ms_per_thumbnail"] = thumbnailMs;
    state.counters["window_share"] = windowMs / (thumbnailMs * kPresets);
    state.counters["event_gap_ms"] = gapMs;
    state.counters["listing_gap_ms"] = listingGapMs;
    state.counters["listed_ms"] = listedMs;
    state.counters["idle_cpu_percent"] = idleCpu;
}

} // namespace

BENCHMARK(LargeLibrary)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
