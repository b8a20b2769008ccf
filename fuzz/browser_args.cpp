// The browser application's command line and library folders: what it reads from them, not its
// windows. The input is three parts separated by empty lines: the arguments (one a line, after
// the program name), the library tree (one entry a line: a name ending in "/" is a folder,
// "name=text" a file holding the text, as a gradient-map preset holds its picture's path, any
// other name a file holding the third part), and the third part, the bytes of those files and
// of the plug-in's hand-off. Tree entries lie in the scratch root (".." is dropped from them),
// and so does the first argument when it is a relative name of an entry there. For a library folder every file is named as the
// list shows it, checked for the hidden mark, merged with the hand-off as an effect preset,
// and, for gradient-map presets, resolved to its picture or generator file and drawn as an icon.
#include "FuzzInput.h"

#include "browser_app/Dialog.h"
#include "browser_app/VelquinFxApp.h"

#include <QApplication>
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMostEntries = 64;
constexpr int kPresetBytes = 32 + 65536;

Dialog* g_maps = nullptr;
Dialog* g_effects = nullptr;

// The next part of the input: the text up to an empty line (or the end), split into lines.
std::vector<std::string> Part(const std::string& text, size_t& at)
{
    std::vector<std::string> lines;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (end == at) {
            ++at;
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

void MakeEntry(std::string line, const std::string& bytes)
{
    const size_t equals = line.find('=');
    std::string name = line.substr(0, equals);
    for (size_t at; (at = name.find("..")) != std::string::npos;)
        name.erase(at, 2);
    while (!name.empty() && name[0] == '/')
        name.erase(0, 1);
    if (name.empty())
        return;
    name = FuzzScratchRoot() + "/" + name;
    std::error_code ignored;
    if (equals == std::string::npos && name.back() == '/') {
        fs::create_directories(name, ignored);
        return;
    }
    fs::create_directories(fs::path(name).parent_path(), ignored);
    std::ofstream(name, std::ios::binary) << (equals == std::string::npos ? bytes : line.substr(equals + 1));
}

Dialog* MakeBrowser(const char* mode)
{
    auto* dialog = new Dialog();
    dialog->system_dir = QString::fromStdString(FuzzScratchRoot() + "/System");
    dialog->install_dir = QString::fromStdString(FuzzScratchRoot() + "/Install");
    dialog->lib_dir = QString::fromStdString(FuzzScratchRoot() + "/lib");
    dialog->mode = mode;
    dialog->initFX();
    return dialog;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzScratchRoot();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "Velquin FX";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    g_maps = MakeBrowser("SW");
    g_effects = MakeBrowser("TW");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = FuzzText(data, size);
    size_t at = 0;
    const std::vector<std::string> arguments = Part(text, at);
    std::vector<std::string> tree = Part(text, at);
    const std::string bytes = text.substr(std::min(at, text.size()));
    if (tree.size() > kMostEntries)
        tree.resize(kMostEntries);

    std::error_code ignored;
    for (const char* top : {"lib", "Maps", "Effects"})
        fs::remove_all(FuzzScratchRoot() + "/" + top, ignored);
    for (const std::string& line : tree)
        MakeEntry(line, bytes);

    QStringList list{"Velquin FX"};
    bool first = true;
    for (const std::string& argument : arguments) {
        QString text = QString::fromUtf8(argument.data(), static_cast<int>(argument.size()));
        if (first && !text.startsWith('-')) {
            first = false;
            const std::string inRoot = FuzzScratchRoot() + "/" + argument;
            if (!text.isEmpty() && !text.startsWith('/') && fs::exists(inRoot, ignored))
                text = QString::fromStdString(inRoot);
        }
        list << text;
    }
    const VelquinFxStart start = ReadVelquinFxArguments(list);
    const QString folder = QFileInfo(start.folder).absoluteFilePath();
    if (start.kind != VelquinFxStart::Browser || !folder.startsWith(QString::fromStdString(FuzzScratchRoot() + "/")))
        return 0;

    const QByteArray handOff = QByteArray::fromStdString(bytes);
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    for (size_t n = 0; n < kMostEntries && files.hasNext(); ++n) {
        const QString path = files.next();
        Dialog::display_name(files.fileName(), path);
        Dialog::is_hidden(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray preset = file.read(kPresetBytes);
        preset.append(QByteArray(kPresetBytes - preset.size(), '\0'));
        auto* own = reinterpret_cast<unsigned char*>(preset.data());
        unsigned char* block = g_effects->get_preset_data(handOff, own);
        if (block != own + 32)
            std::free(block);
        if (path.endsWith(".qivs", Qt::CaseInsensitive))
            g_maps->update_icon(path);
    }
    return 0;
}
