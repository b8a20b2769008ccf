// One 1920 x 1080 frame of every shipped look, at its default settings and at each of its
// presets (effects/Presets.txt), the 3D transition and the browser builds' default effects
// through the renderer, at depths 1 and 4: the inputs set (the sample picture, the noise picture
// and a gradient map where the effect reads them, the flat mesh for the 3D transition), the frame
// rendered and read back. Two baselines in the same run:
//   - x_dissolve: the same frame of the sample cross-dissolve, the least any effect costs,
//     alternated with every frame;
//   - x_ffmpeg (8-bit looks): the nearest ffmpeg filter chain on the same picture, timed in
//     rounds between the look's frames. Blurs compare with gblur at the blur's sigma, glows and
//     the haze with gblur and a screen blend, sharpening with unsharp, and every other look with
//     the engine's own frame of the Soft Wipe transition. ffmpeg's time is that of the chain
//     less that of the same command without it (reading the input and converting its pixels
//     are not counted). ffmpeg is Debian's, which scripts/setup installs for the benchmarks;
//     without it the benchmark says so and skips those comparisons.
#include "AlternateTiming.h"
#include "effect/FxGeometry.h"
#include "shader/DXEffectRender.h"
#include "shader/EffectParams.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
const std::string kEffects = FX_EFFECTS_DIR;

// The shipped looks, with the ffmpeg chain each is compared with: "blur", "glow", "sharpen"
// or "" for the Soft Wipe transition.
struct SLook {
    const char* resource;
    const char* kind;
};
const SLook kLooks[] = {{"MBMV.qiva", "blur"}, {"MBFZ.qiva", "blur"}, {"MBAU.qiva", "glow"},
    {"KenloPro.qiva", "sharpen"}, {"HazwitPro.qiva", "glow"}, {"MBRL.qiva", ""}, {"MBMR.qiva", ""},
    {"Effscope.qiva", ""}, {"TessaroF.qiva", ""}, {"TessaroG.qiva", ""}, {"Cubrix.qivt", ""},
    {"Transcope.qivt", ""}};

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// One setting of a look: its name and the values it sets ("g_fRadius=8").
struct SSetting {
    std::string name;
    std::vector<std::pair<std::string, std::vector<float>>> values;
};

// The default setting and the presets of a resource, as effects/Presets.txt lists them.
// Gradient-map choices are left out: the frame feeds its own gradient map.
std::vector<SSetting> Settings(const std::string& resource)
{
    std::vector<SSetting> settings{{"default", {}}};
    std::istringstream lines(ReadText(kEffects + "/Presets.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, '|');)
            fields.push_back(Trim(field));
        if (fields.size() < 4 || fields[0] != resource)
            continue;
        SSetting setting{fields[2], {}};
        std::istringstream pairs(fields[3]);
        for (std::string pair; std::getline(pairs, pair, ';');) {
            pair = Trim(pair);
            const size_t equals = pair.find('=');
            if (equals == std::string::npos || pair.rfind("g_nTarle", 0) == 0)
                continue;
            std::vector<float> numbers;
            std::istringstream list(pair.substr(equals + 1));
            for (std::string number; std::getline(list, number, ',');)
                numbers.push_back(std::strtof(number.c_str(), nullptr));
            setting.values.emplace_back(pair.substr(0, equals), numbers);
        }
        settings.push_back(setting);
    }
    return settings;
}

float Value(const SSetting& setting, const std::string& name, float fallback)
{
    for (const auto& [variable, numbers] : setting.values)
        if (variable == name && !numbers.empty())
            return numbers[0];
    return fallback;
}

// A float default of the effect file's parameter, or the fallback.
float Default(const std::string& text, const std::string& name, float fallback)
{
    const size_t at = text.find("<" + name + " ");
    const size_t value = at == std::string::npos ? at : text.find("<Default v0=\"", at);
    return value == std::string::npos ? fallback : std::strtof(text.c_str() + value + 13, nullptr);
}

// One effect loaded into its own renderer, fed as the engine feeds a whole frame.
class LookFrame {
public:
    LookFrame(const std::string& text, uint32_t depth, const std::vector<uint8_t>& picture, const SSetting& setting = {})
        : m_depth(depth), m_frame(size_t(kWidth) * kHeight * 4 * depth), m_out(m_frame.size()), m_noise(256 * 256 * 4)
    {
        for (size_t i = 0; i < m_noise.size(); ++i)
            m_noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        for (size_t i = 0; i < size_t(kWidth) * kHeight * 4; ++i) {
            const uint8_t level = picture.empty() ? static_cast<uint8_t>((i * 37 + i / 7680) & 0x7F) : picture[i];
            if (depth == 4)
                reinterpret_cast<float*>(m_frame.data())[i] = float(level) / 255.0f;
            else
                m_frame[i] = level;
        }
        m_renderer.Init();
        m_loaded = m_renderer.LoadEffect(text.c_str(), static_cast<uint32_t>(text.size())) == 0;
        if (!m_loaded)
            return;
        m_renderer.Prepare();
        CEffectParams* table = m_renderer.GetEffectParameters();
        table->SetVariable("a_fCompletion", D3DXVECTOR4(0.5f, 0, 0, 0));
        table->SetVariable("a_fTime", D3DXVECTOR4(2.0f, 0, 0, 0));
        for (const auto& [name, numbers] : setting.values) {
            if (name.rfind("g_n", 0) == 0) {
                table->SetVariable(name.c_str(), static_cast<int>(numbers.empty() ? 0 : numbers[0]));
                continue;
            }
            D3DXVECTOR4 value(0, 0, 0, 0);
            for (size_t k = 0; k < numbers.size() && k < 4; ++k)
                static_cast<float*>(value)[k] = numbers[k];
            table->SetVariable(name.c_str(), value);
        }
        m_renderer.SetOutputDimensions(kWidth, kHeight, depth);
        const uint32_t pitch = kWidth * 4 * depth;
        for (uint32_t slot = 0; slot < m_renderer.GetMaxInputsCount(); ++slot) {
            if (!m_renderer.IsInputAvailable(slot))
                continue;
            if (m_renderer.GetInputType(slot) == 1)
                m_renderer.SetStaticInput(slot, 256, 256, 1024, m_noise.data(), 0, 1);
            else if (m_renderer.GetInputType(slot) == 2)
                m_renderer.SetStaticInput(slot, kWidth, kHeight, pitch, m_frame.data(), 0, depth);
        }
        if (m_renderer.GetEffectGeometry() == 1) {
            std::vector<FX_POINT_3D> grid(2 * 128 * 96, FX_POINT_3D{0, 0, 0});
            for (int r = 0; r < 96; ++r)
                for (int c = 0; c < 128; ++c)
                    grid[r * 128 + c] = {1.7785f * (c / 127.0f - 0.5f), r / 95.0f - 0.5f, 0.0f};
            m_renderer.SetGeometry(128, 96, 1, grid.data(), 0, 1, 0.5f, 0, 0, 0, 0, 0);
        }
    }

    bool Run()
    {
        if (!m_loaded)
            return false;
        const uint32_t pitch = kWidth * 4 * m_depth;
        m_renderer.Prepare();
        for (uint32_t slot = 0; slot < 2; ++slot)
            if (m_renderer.IsInputAvailable(slot) &&
                m_renderer.SetInput(slot, kWidth, kHeight, pitch, m_frame.data(), m_depth) != 0)
                return false;
        return m_renderer.Render() == 0 && m_renderer.GetOutput(kWidth, kHeight, pitch, m_out.data()) == 0;
    }

    const std::vector<uint8_t>& Output() const { return m_out; }

private:
    uint32_t m_depth;
    std::vector<uint8_t> m_frame, m_out, m_noise;
    CDXEffectRender m_renderer;
    bool m_loaded = false;
};

// The sample picture at 1920 x 1080 in 8-bit BGRA, drawn by its generator effect.
const std::vector<uint8_t>& SamplePicture()
{
    static const std::vector<uint8_t> picture = [] {
        LookFrame generator(ReadText(kEffects + "/samples/SamplePictureA.xml"), 1, {});
        return generator.Run() ? generator.Output() : std::vector<uint8_t>();
    }();
    return picture;
}

// ---- ffmpeg ---------------------------------------------------------------------------------

const std::string& Ffmpeg()
{
    static const std::string path = access("/usr/bin/ffmpeg", X_OK) == 0 ? "/usr/bin/ffmpeg" : "";
    return path;
}

// The sample picture as a raw BGRA file for ffmpeg, in a folder of its own that goes when the
// benchmark ends; empty when it cannot be written.
class CPictureFile {
public:
    CPictureFile()
    {
        char folder[] = "/tmp/effect_looks.XXXXXX";
        if (!mkdtemp(folder))
            return;
        m_folder = folder;
        const std::string file = m_folder + "/picture.bgra";
        if (SamplePicture().empty())
            return;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(SamplePicture().data()), std::streamsize(SamplePicture().size()));
        if (out.flush())
            m_path = file;
    }
    ~CPictureFile()
    {
        if (m_folder.empty())
            return;
        unlink((m_folder + "/picture.bgra").c_str());
        rmdir(m_folder.c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder, m_path;
};

const std::string& PictureFile()
{
    static const CPictureFile file;
    return file.Path();
}

// Milliseconds that ffmpeg takes for `frames` frames of the picture through the filter graph;
// a negative number when it did not run.
double RunFfmpeg(const std::string& graph, int frames)
{
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string loops = std::to_string(frames - 1);
    const std::string count = std::to_string(frames);
    std::vector<std::string> args = {Ffmpeg(), "-nostdin", "-v", "error", "-stream_loop", loops, "-f", "rawvideo",
        "-pix_fmt", "bgra", "-s", size, "-i", PictureFile(), "-filter_complex", graph, "-frames:v", count, "-f", "null",
        "-"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The ffmpeg graph of a kind of look at a setting: the pixel conversion the filter needs, then
// the filter. `text` is the effect file, for the defaults the setting leaves alone.
std::pair<std::string, std::string> FfmpegGraphs(const std::string& kind, const SSetting& setting, const std::string& text)
{
    char sigma[32];
    const float radius = Value(setting, "g_fRadius", Default(text, "g_fRadius", 10));
    std::snprintf(sigma, sizeof(sigma), "%.3f", std::max(radius / 2.5f, 0.1f));
    if (kind == "blur") {
        // The blur's direction and stretch give each axis its own sigma. gblur passes a picture
        // through untouched when its first sigma is 0, so an axis left alone gets a sigma too
        // small to change a level instead.
        const int direction = static_cast<int>(Value(setting, "g_nDirection", Default(text, "g_nDirection", 0)));
        const float stretch = Value(setting, "g_fStretch", Default(text, "g_fStretch", 0));
        const float across = direction == 2 ? 0.01f : std::max(radius / 2.5f * (1 + std::min(stretch, 0.0f)), 0.01f);
        const float down = direction == 1 ? 0.01f : std::max(radius / 2.5f * (1 - std::max(stretch, 0.0f)), 0.01f);
        char sigmas[64];
        std::snprintf(sigmas, sizeof(sigmas), "sigma=%.3f:sigmaV=%.3f", across, down);
        return {"format=gbrap", std::string("format=gbrap,gblur=") + sigmas};
    }
    if (kind == "glow")
        return {"format=gbrap", std::string("format=gbrap,split[a][b];[b]gblur=sigma=") + sigma +
                                    "[g];[a][g]blend=all_mode=screen"};
    char amount[32];
    const float strength = Value(setting, "g_fAmount", Default(text, "g_fAmount", 1));
    std::snprintf(amount, sizeof(amount), "%.3f", std::clamp(strength, -2.0f, 5.0f));
    return {"format=yuv444p", std::string("format=yuv444p,unsharp=5:5:") + amount};
}

void Look(benchmark::State& state, std::string resource, std::string kind, SSetting setting)
{
    const uint32_t depth = static_cast<uint32_t>(state.range(0));
    const std::string text = ReadText(kEffects + "/" + resource + ".pqiv");
    LookFrame look(text, depth, SamplePicture(), setting);
    LookFrame dissolve(ReadText(kEffects + "/samples/CrossDissolve.xml"), depth, SamplePicture());
    if (!look.Run() || !dissolve.Run()) {
        state.SkipWithError("the renderer did not render the frame");
        return;
    }
    TimeAgainstBaseline(
        state, [&] { dissolve.Run(); }, [&] { benchmark::DoNotOptimize(look.Run()); }, "x_dissolve");
    if (depth != 1)
        return;

    // Rounds of the look's frames and of its baseline, so both meet the same load.
    constexpr int kRounds = 3;
    constexpr int kFrames = 8;
    double lookMs = 0;
    double baselineMs = 0;
    if (kind.empty()) {
        LookFrame wipe(ReadText(kEffects + "/samples/SoftWipe.xml"), depth, SamplePicture());
        for (int round = 0; round < kRounds; ++round)
            for (int frame = 0; frame < kFrames; ++frame) {
                auto start = std::chrono::steady_clock::now();
                wipe.Run();
                auto middle = std::chrono::steady_clock::now();
                look.Run();
                auto end = std::chrono::steady_clock::now();
                baselineMs += std::chrono::duration<double, std::milli>(middle - start).count();
                lookMs += std::chrono::duration<double, std::milli>(end - middle).count();
            }
        state.counters["x_softwipe"] = lookMs / baselineMs;
        return;
    }
    if (Ffmpeg().empty() || PictureFile().empty()) {
        state.SetLabel("no ffmpeg: scripts/setup installs Debian's ffmpeg for this comparison");
        return;
    }
    const auto [plain, graph] = FfmpegGraphs(kind, setting, text);
    for (int round = 0; round < kRounds; ++round) {
        const double without = RunFfmpeg(plain, kFrames);
        const double with = RunFfmpeg(graph, kFrames);
        if (without < 0 || with < 0) {
            state.SetLabel("ffmpeg did not run the chain " + graph);
            return;
        }
        baselineMs += std::max(with - without, 0.01);
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame)
            look.Run();
        lookMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ffmpeg_ms"] = baselineMs / (kRounds * kFrames);
    state.counters["x_ffmpeg"] = lookMs / baselineMs;
}

const bool kRegistered = [] {
    if (Ffmpeg().empty())
        std::fputs("effect_looks: /usr/bin/ffmpeg not found (scripts/setup installs Debian's ffmpeg for the "
                   "benchmarks); the comparisons with ffmpeg are skipped\n",
            stderr);
    for (const SLook& look : kLooks)
        for (const SSetting& setting : Settings(look.resource))
            benchmark::RegisterBenchmark(("Look1080/" + std::string(look.resource) + "/" + setting.name).c_str(), Look,
                std::string(look.resource), std::string(look.kind), setting)
                ->Arg(1)
                ->Arg(4)
                ->ArgName("depth")
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3);
    return true;
}();

} // namespace
