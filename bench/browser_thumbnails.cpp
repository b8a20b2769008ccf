// A browser listing of 50 transition presets at 640 x 360 (the stock 16:9 preview pictures):
// each thumbnail is the preset merged into nothing (no current effect), frame 15 of 30,
// rendered through the browser's render front, once in library mode and once with the render
// server program. In the same loop the same 50 blocks go straight through the render library's
// frame entry: the engine's own cost. ms_per_thumbnail is the browser's time per preset,
// outside_renderer the share of it spent outside the engine (merging, the front's copies,
// premultiplying, the icon).
#include "browser_app/AppLocations.h"
#include "browser_app/Dialog.h"
#include "common/InstallStep.h"
#include "common/PreviewFrameRecord.h"
#include "common/QtWidgetDriver.h"
#include "common/TemporaryRoot.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>

#include <chrono>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace {

// The root comes first: every folder of the system is formed from it.
TemporaryRoot* const g_root = new TemporaryRoot;

struct Library {
    Library()
    {
        TestApplication();
        installed = RunInstallStep(FX_SOURCE_DIR, FX_BUILD_DIR).first == 0;
        QDirIterator files(QDir::cleanPath(SharedSystemFolder() + "/../Transitions"), { "*.qivt" }, QDir::Files,
                           QDirIterator::Subdirectories);
        std::vector<QString> found;
        while (files.hasNext())
            found.push_back(files.next());
        for (size_t i = 0; !found.empty() && presets.size() < 50; ++i)
            presets.push_back(found[i % found.size()]);
        const QByteArray path =
            QFile::encodeName(InstallFolder() + "/System/CR/OGL/QivServer.bundle/Contents/Frameworks/libQivServer.so");
        handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    }
    bool installed = false;
    std::vector<QString> presets;
    void* handle = nullptr;
};

Library& Shared()
{
    static Library library;
    return library;
}

std::unique_ptr<Dialog> Browser(bool server)
{
    const std::string store = std::string("KEY:SOFTWARE\\Velquin Software\\Virtuon\\RenderServer\r\nVAL:") +
                              (server ? "0" : "1") + "\r\n";
    WriteWholeFile((SharedSystemFolder() + "/lm.reg").toStdString(), store);
    auto dialog = std::make_unique<Dialog>();
    dialog->system_dir = SharedSystemFolder();
    dialog->install_dir = InstallFolder();
    dialog->lib_dir = QDir::cleanPath(SharedSystemFolder() + "/../Transitions");
    dialog->mode = "TW";
    dialog->initFX();
    return dialog;
}

// The same frame through the render library's frame entry.
void EngineFrame(void* handle, void* engine, const Dialog& dialog, QByteArray& block, QImage& output)
{
    using Process = void (*)(void*, void*, int);
    static const auto process = reinterpret_cast<Process>(dlsym(handle, "ProcessFrame"));
    output = dialog.src_image1.copy();
    tagDSADAPTER record = PreviewFrameRecord(dialog.src_image1, dialog.src_image2, output, block.data() + 32, true, 15);
    process(engine, &record, 1);
}

void Thumbnails(benchmark::State& state)
{
    Library& library = Shared();
    if (!library.installed || !library.handle || library.presets.empty()) {
        state.SkipWithError("the installed system is not available");
        return;
    }
    auto dialog = Browser(state.range(0) != 0);
    std::vector<QByteArray> blocks;
    for (const QString& path : library.presets) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.read(32 + 65536);
        bytes.append(QByteArray(32 + 65536 - bytes.size(), '\0'));
        blocks.push_back(bytes);
    }
    using Open = void* (*)(int);
    using Close = void (*)(void*, int);
    void* engine = reinterpret_cast<Open>(dlsym(library.handle, "OpenEffect"))(1);
    for (const QString& path : library.presets) // warm both paths: first renders start renderers
        dialog->update_icon(path);

    double browserSeconds = 0, engineSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const QString& path : library.presets)
            benchmark::DoNotOptimize(dialog->update_icon(path));
        browserSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        QImage output;
        for (QByteArray& block : blocks)
            EngineFrame(library.handle, engine, *dialog, block, output);
        engineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reinterpret_cast<Close>(dlsym(library.handle, "CloseEffect"))(engine, 1);
    const double presets = double(library.presets.size()) * double(state.iterations());
    state.counters["ms_per_thumbnail"] = 1000.0 * browserSeconds / presets;
    state.counters["engine_ms"] = 1000.0 * engineSeconds / presets;
    state.counters["outside_renderer"] = browserSeconds > 0 ? 1.0 - engineSeconds / browserSeconds : 0.0;
}

} // namespace

BENCHMARK(Thumbnails)->ArgName("server")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
