// fxpackage: packages the effect sources with the engine itself, for the install step.
//
//   VELQUIN_ROOT=STAGE fxpackage EFFECTS_FOLDER PRESET_LIST
//
// Below STAGE, laid out as the install and shared folders are:
//   - the compiled-effect files of every source ("_C", "_U", "_A", "_N"), written by the
//     render library's compiler into the install folder's "System/Fx/Compiled";
//   - the compiled-effect file the engine looks for when a block carries no code of its own:
//     install folder + "/System/Fx" + the effect folder without its "[sys]" marker + "\" +
//     the effect's name + ".qivs";
//   - each plug-in build's resource file (signature field + instance block) in
//     "<build>.plugin/Contents/Resources" of the plug-in folder, where the plug-in loads it;
//   - the presets of the preset list in the shared folder's libraries, where the plug-in's
//     preset menus and the browser look for them: a transition's (effect type 16 or 2) as
//     ".qivt" in "Transitions", every other effect's as ".qiva" in "Effects", one library per
//     preset-folder name of the build, each preset in its category's folder of the library
//     (the browser lists a library's folders, not the library folder itself);
//   - the default preset of every effect and the default settings files, in the install
//     folder's "System/Default Settings".
//
// The engine never writes an effect's "Code" into a block's description on its own: the
// compiler's "_C" block carries the description without code, and the block writer copies the
// code only from an external compiled-effect file, for a header whose source mask has bit
// 0x40 (which is also the bit that routes a block to the OpenGL renderer under default render
// settings). This tool closes that gap: it writes the external file with the source's "Code"
// copied into its description, sets bit 0x40 in its header, and lets a fresh engine load that
// file and write the resource block, so the block's description carries the code and the
// block renders in an engine that has never seen the source.
//
// Preset list: one preset a line, "RESOURCE | CATEGORY | FILE NAME | NAME=V[,V...]; NAME=TEXT;
// ..."; '#' starts a comment line. The category and the file name are single folder and file
// names. A value of a gradient-map parameter is its file text.
// Before an effect is packaged, its block draws a trial frame on the OpenGL context: an effect
// with a shader function the driver refuses is not packaged, and the build fails naming the
// effect, the function and the compiler's words.
// A run that fails removes what it added below the stage. Exit status: 0 done, 1 a source or
// preset that does not package, 2 a wrong command line.
#include "effect/FxHostProfile.h"
#include "engine/FxEngine.h"
#include "engine/FxSettingsFile.h"
#include "foundation/FxBlock.h"
#include "foundation/FxRoot.h"
#include "foundation/FxXML.h"
#include "pictures/FxToolCommand.h"
#include "plugin/FxBuilds.h"
#include "server/FxLibraryEngine.h"
#include "shader/EffectParams.h"
#include "trialframe/FxTrialFrame.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kHost = 2;
constexpr uint32_t kOpenGLSourceBit = 0x40;
constexpr int kUsage = kFxToolUsage;
constexpr int kFailed = kFxToolFailed;

// The plug-in builds, from the build table: bundle name, resource effect file, and the
// preset-folder names the build uses in its two hosts (empty for the browser builds, which
// browse every product's library).
struct Build {
    std::string bundle;
    std::string resource;
    const char* presetsA;
    const char* presetsB;
};

std::vector<Build> Builds()
{
    std::vector<Build> builds;
    for (const FxBuild& row : kFxBuilds)
        builds.push_back({row.build, std::string(FxResourceFileName(row)), row.lpFxNamePP, row.lpFxNameAE});
    return builds;
}

const std::vector<Build> kBuilds = Builds();

// The default settings files name the effect that a host without a choice of its own starts
// with: a gradient-map transition, and for multi-effect hosts the browser builds' transition.
const char* const kDefaultTransition = "Tessaro.qivt";
const char* const kDefaultMultiEffect = "Transcope.qivt";

std::string Folder(const char* absolute) { return FxRootPath(absolute).str(); }
std::string InstallFolder() { return FxHostProfile::docPath.str(); }
std::string SharedFolder() { return Folder("/Users/Shared/Velquin/Tavelline"); }

bool ReadFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// The settings container: the 32-byte signature field, then the block.
std::string Container(const void* block, size_t size)
{
    std::string field(FX_SIGNATURE_SIZE, '\0');
    FxWriteSignature(field.data(), FX_SETTINGS_SIGNATURE);
    return field + std::string(static_cast<const char*>(block), size);
}

tagFX_FILE_HEADER HeaderOf(const std::string& block)
{
    tagFX_FILE_HEADER header{};
    std::memcpy(&header, block.data(), std::min(block.size(), sizeof header));
    return header;
}

// The compiled-effect file the engine reads for a block of this header: the effect name
// without its "[sys]" marker, backslashes turned into '/'.
std::string ExternalPath(const tagFX_FILE_HEADER& header)
{
    std::string name = FxGetEffectName(header).str();
    name = name.size() > 5 ? name.substr(5) : std::string();
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return InstallFolder() + "/System/Fx" + name + ".qivs";
}

// Compiles the source with the render library's compiler, in the compiled-effect folder (the
// engine names an effect after the file as it was given, so the source is compiled under its
// bare name there). The "_C" block, or empty.
std::string Compile(const fs::path& source)
{
    const std::string folder = InstallFolder() + "/System/Fx/Compiled";
    const std::string name = source.filename().string();
    std::error_code error;
    fs::create_directories(folder, error);
    fs::copy_file(source, folder + "/" + name, fs::copy_options::overwrite_existing, error);
    if (error)
        return std::string();
    const fs::path here = fs::current_path();
    fs::current_path(folder, error);
    if (error)
        return std::string();
    std::unique_ptr<CFxEngine> engine(FxOpenEngine(kHost));
    const int compiled = FxCompileEffect(*engine, name.c_str());
    engine.reset();
    fs::current_path(here, error);
    fs::remove(folder + "/" + name, error);
    std::string file;
    const std::string base = name.substr(0, name.size() - 5);
    if (compiled != 1 || !ReadFile(folder + "/" + base + "_C.qivs", file) || file.size() <= FX_SIGNATURE_SIZE)
        return std::string();
    return file.substr(FX_SIGNATURE_SIZE);
}

// The "_C" block with the source's "Code" copied into its description and bit 0x40 in its
// source mask; the source area stays as the compiler wrote it. Empty on failure.
std::string WithCode(CFxEngine& engine, std::string compiled, const std::string& source)
{
    unsigned int size = 0;
    char* text = static_cast<char*>(engine.GetUSrc(compiled.data(), size));
    if (!text)
        return std::string();
    CFxXML description;
    CFxXML effect;
    const bool loaded = description.Load(text) && effect.Load(source.c_str());
    std::free(text);
    std::string document;
    if (!loaded || !description.CopyCode(&effect, 0) || !description.GetText(&document))
        return std::string();

    const tagFX_FILE_HEADER header = HeaderOf(compiled);
    const std::string area = compiled.substr(FX_BLOCK_HEADER_SIZE + header.payloadStoredSize, header.sourceAreaSize);
    std::string block(FX_BLOCK_HEADER_SIZE + FX_BLOCK_PAYLOAD_ROOM + area.size(), '\0');
    tagFX_FILE_HEADER written = header;
    written.sourceMask |= kOpenGLSourceBit;
    written.flags &= ~FX_BLOCK_HAS_SOURCE;
    written.sourceAreaSize = 0;
    std::memcpy(block.data(), &written, sizeof written);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(block.data());
    if (FxStorePayload(bytes, document.data(), document.size(), false) <= 0)
        return std::string();
    // The compiled form keeps its source area whatever the block's size (as the compiler's).
    FxAppendSourceArea(bytes, area.data(), static_cast<uint32_t>(area.size()));
    block.resize(HeaderOf(block).totalSize);
    return block;
}

// Whole-instance block of the engine's effect, as the block writer makes it; empty on failure.
std::string InstanceBlock(CFxEngine& engine)
{
    std::vector<unsigned char> buffer(0x10000);
    const int size = engine.GetExtData(buffer.data(), nullptr, 0);
    return size > 0 ? std::string(reinterpret_cast<const char*>(buffer.data()), size_t(size)) : std::string();
}

bool CarriesCode(CFxEngine& engine, std::string block)
{
    unsigned int size = 0;
    char* text = static_cast<char*>(engine.GetUSrc(block.data(), size));
    const bool code = text && std::strstr(text, "<Code") != nullptr;
    std::free(text);
    return code;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(Trim(part));
    return parts;
}

struct Preset {
    std::string resource;
    std::string category;
    std::string file;
    std::vector<std::pair<std::string, std::string>> values;
};

// A name that stays one entry of its folder: not empty, no separator, not hidden.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name[0] != '.' && name.find_first_of("/\\") == std::string::npos;
}

bool ReadPresets(const std::string& path, std::vector<Preset>& presets)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "fxpackage: cannot read the preset list %s\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = Split(line, '|');
        if (fields.size() != 4 || fields[0].empty()) {
            std::fprintf(stderr, "fxpackage: %s:%d: expected RESOURCE | CATEGORY | FILE | VALUES\n",
                path.c_str(), number);
            return false;
        }
        if (!IsPlainName(fields[1]) || !IsPlainName(fields[2])) {
            std::fprintf(stderr,
                "fxpackage: %s:%d: a category and a file are names without '/' or a leading '.'\n",
                path.c_str(), number);
            return false;
        }
        Preset preset { fields[0], fields[1], fields[2], {} };
        for (const std::string& assignment : Split(fields[3], ';')) {
            const size_t equals = assignment.find('=');
            if (assignment.empty())
                continue;
            if (equals == std::string::npos) {
                std::fprintf(stderr, "fxpackage: %s:%d: expected NAME=VALUE\n", path.c_str(), number);
                return false;
            }
            preset.values.emplace_back(Trim(assignment.substr(0, equals)), Trim(assignment.substr(equals + 1)));
        }
        presets.push_back(std::move(preset));
    }
    return true;
}

bool ParseNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Sets a parameter by its variable name: numbers on consecutive IDs from the entry's, or the
// text of a gradient-map parameter.
bool SetParameter(CFxEngine& engine, const std::string& name, const std::string& value)
{
    CEffectParams* table = engine.GetRenderer().GetEffectParameters();
    if (!table)
        return false;
    for (uint64_t i = 0; i < table->GetParamsCount(); ++i) {
        const SParamInfo entry = table->GetParamAt(i);
        if (entry.varName.str() != name)
            continue;
        const int id = static_cast<int>(entry.id);
        if (entry.controlKind == kControlKind_CTarle || entry.controlKind == kControlKind_STarle) {
            std::string text = value;
            return engine.SetValue(id, 0, text.data()) != 0;
        }
        const std::vector<std::string> components = Split(value, ',');
        for (size_t k = 0; k < components.size(); ++k) {
            double number = 0;
            if (!ParseNumber(components[k], number))
                return false;
            const int component = id + static_cast<int>(k);
            const int type = engine.GetParamDataType(component);
            const bool set = type == 1 ? engine.SetValue(component, 0, number) != 0
                : type == 5 && number >= 0 ? engine.SetValue(component, 0, static_cast<unsigned int>(number + 0.5)) != 0
                                           : false;
            if (!set)
                return false;
        }
        return true;
    }
    return false;
}

// The library folders of a build's presets below the shared folder.
std::vector<std::string> PresetFolders(const Build& build, bool transition)
{
    const std::string kind = SharedFolder() + (transition ? "/Transitions/" : "/Effects/");
    std::vector<std::string> folders;
    for (const char* name : {build.presetsA, build.presetsB}) {
        const std::string folder = kind + (*name ? std::string(name) : build.bundle);
        if (folders.empty() || folders.back() != folder)
            folders.push_back(folder);
    }
    return folders;
}

int Package(const fs::path& sources, const std::vector<Preset>& presets)
{
    std::vector<std::pair<std::string, std::string>> resourceBlocks;
    for (const Build& build : kBuilds) {
        const fs::path source = sources / (std::string(build.resource) + ".pqiv");
        std::string text;
        if (!ReadFile(source.string(), text)) {
            std::error_code missing;
            std::fprintf(stderr, "fxpackage: cannot read %s: %s\n", source.c_str(),
                fs::exists(source, missing) ? "it cannot be opened" : "no such file");
            return kFailed;
        }
        const std::string compiled = Compile(source);
        CFxEngine engine;
        const std::string external = compiled.empty() ? std::string() : WithCode(engine, compiled, text);
        if (external.empty()) {
            std::fprintf(stderr, "fxpackage: %s does not compile\n", source.c_str());
            return kFailed;
        }
        const tagFX_FILE_HEADER header = HeaderOf(external);
        if (!WriteFile(ExternalPath(header), Container(external.data(), external.size()))) {
            std::fprintf(stderr, "fxpackage: cannot write %s\n", ExternalPath(header).c_str());
            return kFailed;
        }

        // The resource block: a fresh engine loads the effect from the external file's block
        // and writes its whole instance, code included.
        std::string loading = external;
        engine.SetData(loading.data(), loading.size(), nullptr, 0);
        const std::string resource = engine.IsEffectLoadedOK() ? InstanceBlock(engine) : std::string();
        if (resource.empty() || !CarriesCode(engine, resource)) {
            std::fprintf(stderr, "fxpackage: %s gives no resource block with code\n", build.resource.c_str());
            return kFailed;
        }
        // Every function compiles on the OpenGL context, as it will in the user's engine.
        std::string message;
        if (!FxDrawsTrialFrame(engine, message)) {
            std::fprintf(stderr, "fxpackage: effect %s does not compile: %s\n", source.c_str(), message.c_str());
            return kFailed;
        }
        const std::string container = Container(resource.data(), resource.size());
        const std::string bundle = Folder(kFxPluginFolder) + "/" + build.bundle + ".plugin/Contents/Resources/";
        // The plug-in lists the presets of a transition build, whatever its resource's
        // extension, from its "Transitions" library by ".QIVT", all others by ".QIVA".
        const bool transition = header.effectType == 16 || header.effectType == 2;
        const std::string presetExtension = transition ? ".qivt" : ".qiva";
        std::string name = engine.GetEffectFileName().str();
        name = name.substr(name.find_last_of("/\\") + 1);
        // The engine's default preset of the effect, under the extension of either mode the
        // host may run it in (".qiva" in filter mode, else ".qivt").
        const std::string defaults = InstallFolder() + "/System/Default Settings/" + name;
        if (!WriteFile(bundle + build.resource, container) || !WriteFile(defaults + ".qivt", container)
            || !WriteFile(defaults + ".qiva", container)) {
            std::fprintf(stderr, "fxpackage: cannot write the resource of %s\n", build.bundle.c_str());
            return kFailed;
        }
        resourceBlocks.emplace_back(build.resource, container);

        // Presets: the resource's values, then the preset's own.
        for (const Preset& preset : presets) {
            if (preset.resource != build.resource)
                continue;
            std::string defaults = resource;
            engine.SetData(defaults.data(), defaults.size(), nullptr, 0);
            for (const auto& [parameter, value] : preset.values) {
                if (!SetParameter(engine, parameter, value)) {
                    std::fprintf(stderr, "fxpackage: preset %s of %s: cannot set %s to %s\n", preset.file.c_str(),
                        build.resource.c_str(), parameter.c_str(), value.c_str());
                    return kFailed;
                }
            }
            const std::string block = InstanceBlock(engine);
            if (block.empty())
                return kFailed;
            for (const std::string& folder : PresetFolders(build, transition)) {
                const std::string file = folder + "/" + preset.category + "/" + preset.file + presetExtension;
                if (!WriteFile(file, Container(block.data(), block.size())))
                    return kFailed;
            }
        }
        std::printf("%s\n", build.resource.c_str());
    }
    for (const auto& [resource, container] : resourceBlocks) {
        const char* file = resource == kDefaultTransition ? "DefaultQIVSettings.qivt"
            : resource == kDefaultMultiEffect             ? "DefaultQIVSettings.qiva"
                                                          : nullptr;
        if (file && !WriteFile(InstallFolder() + "/System/Default Settings/" + file, container))
            return kFailed;
    }
    return 0;
}

// What a run leaves below the folders it writes into, so a failed run can take away again
// whatever it added: files and folders in them that were not there before, and the folders
// themselves (and their parents below the root) that it made.
struct StageSnapshot {
    std::vector<fs::path> outputs;
    std::vector<fs::path> existing;  // sorted
};

StageSnapshot TakeSnapshot()
{
    StageSnapshot snapshot;
    snapshot.outputs = {InstallFolder(), SharedFolder(), Folder(kFxPluginFolder)};
    const fs::path root = fs::path(FxRootPrefix()).lexically_normal();
    std::error_code error;
    for (const fs::path& output : snapshot.outputs) {
        for (fs::path folder = output.lexically_normal(); !folder.empty() && folder != root && folder != folder.parent_path();
             folder = folder.parent_path())
            if (fs::exists(fs::symlink_status(folder, error)))
                snapshot.existing.push_back(folder);
        if (!fs::is_directory(output, error))
            continue;
        for (fs::recursive_directory_iterator it(output, error), end; !error && it != end; it.increment(error))
            snapshot.existing.push_back(it->path().lexically_normal());
    }
    std::sort(snapshot.existing.begin(), snapshot.existing.end());
    return snapshot;
}

void RemoveAdded(const StageSnapshot& snapshot)
{
    const fs::path root = fs::path(FxRootPrefix()).lexically_normal();
    const auto existed = [&snapshot](const fs::path& path) {
        return std::binary_search(snapshot.existing.begin(), snapshot.existing.end(), path.lexically_normal());
    };
    std::error_code error;
    for (const fs::path& output : snapshot.outputs) {
        std::vector<fs::path> added;
        if (fs::is_directory(output, error))
            for (fs::recursive_directory_iterator it(output, error), end; !error && it != end; it.increment(error))
                if (!existed(it->path()))
                    added.push_back(it->path());
        // Deepest first: a folder is empty once what it holds is gone.
        for (auto path = added.rbegin(); path != added.rend(); ++path)
            fs::remove_all(*path, error);
        for (fs::path folder = output.lexically_normal(); !folder.empty() && folder != root && folder != folder.parent_path();
             folder = folder.parent_path())
            if (!existed(folder) && fs::is_empty(folder, error))
                fs::remove(folder, error);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const FxToolCommand command("fxpackage",
        "usage: VELQUIN_ROOT=STAGE fxpackage EFFECTS_FOLDER PRESET_LIST\n"
        "Packages the effect sources, their resource files and presets below STAGE, as installed.\n");
    if (command.AnswersHelp(argc, argv))
        return kFxToolDone;
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-')
        return command.Usage();
    std::vector<Preset> presets;
    std::error_code missing;
    if (!fs::exists(argv[2], missing)) {
        std::fprintf(stderr, "fxpackage: cannot read %s: no such file\n", argv[2]);
        return kFailed;
    }
    if (!ReadPresets(argv[2], presets))
        return kFailed;
    for (const Preset& preset : presets) {
        bool known = false;
        for (const Build& build : kBuilds)
            known = known || preset.resource == build.resource;
        if (!known) {
            std::fprintf(stderr, "fxpackage: preset %s names no build's resource %s\n", preset.file.c_str(),
                preset.resource.c_str());
            return kFailed;
        }
    }
    const StageSnapshot before = TakeSnapshot();
    const int status = Package(fs::absolute(argv[1]), presets);
    if (status != kFxToolDone)
        RemoveAdded(before);
    return status;
}
