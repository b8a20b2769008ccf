// What a frame costs on each way the engine can be reached, side by side: the packaged preset
// "01 Soft Wipe" (the Tessaro gradient-map wipe) through the render library's ProcessFrame and
// through the render server program, taking turns in the timed loop, against
//   - a bare frame: our own EGL context that uploads the two pictures, draws the same fragment
//     shader over a gradient map it keeps, and reads the picture back (the least any engine
//     could spend on the frame). Of the channel orders the driver takes and gives (RGBA or
//     BGRA, each way), the row uses the fastest on this machine, and
//   - memcpy of the request's bytes there and back, against a round trip of a request of the
//     same size that the server takes and returns without drawing (its transfer alone).
// The library and the server are reached through the plug-in's render client, as a frame of
// the plug-in reaches them. Every row takes one size, depth and row order, and a fixed number
// of iterations (24 at 720p, 12 at 1080p, 8 at 4K), run once: a row's set-up is not repeated
// while the run looks for its iteration count, and a busy machine's bursts average out over
// enough frames. Each contender has drawn the row's frame twice before timing starts, so only
// steady-state frames count. A server that its idle limit ended between rows is started again
// by its client; an iteration in which a render server was started (or replaced) is counted
// in "restarted" and left out of every contender's time.
//
// The bare frame takes turns with the library in a loop of its own after the timed one, as
// many rounds long: drawn in between, it would give the process that holds the library most
// of the machine's drawing, which slows the server's frames.
//
// Counters: *_ms a frame for each contender; library_vs_bare, server_vs_library (ratios of the
// times summed over the iterations), server_vs_library_median (the median of the iterations'
// own server-to-library ratios, which a load burst on a busy machine moves least), and
// transfer_vs_memcpy (memcpy time over transfer time: the share of memcpy bandwidth the
// transfer reaches). Library and server take turns at going first.
#include "common/ChildProcesses.h"
#include "common/LoadedLibrary.h"
#include "common/RenderClient.h"
#include "common/TemporaryRoot.h"
#include "renderlink/client/FxServer.h"
#include "renderlink/FxAdapter.h"
#include "shader/gl/FxGL.h"
#include "shader/gl/FxOGLContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kPreset[]
    = FX_PACKAGE_DIR "/Users/Shared/Velquin/Tavelline/Transitions/Tessaro/Wipes/01 Soft Wipe.qivt";
const char kEffectSource[] = FX_EFFECTS_DIR "/Tessaro.qivt.pqiv";
const char kStockMap[] = FX_STOCK_DIR "/pictures/Wipes/Wipe From Left.png";
// The file name of the render server program, as its child processes show it.
const std::string kServerProgram = std::filesystem::path(QIVSERVER_PATH).filename().string();

// Pixels of one source at a depth: a smooth ramp and bands, different per source.
std::vector<uint8_t> Picture(int width, int height, int depth, int which)
{
    const size_t channels = size_t(width) * size_t(height) * 4;
    std::vector<uint8_t> bytes(channels * size_t(depth));
    for (size_t i = 0; i < channels; ++i) {
        const size_t pixel = i / 4;
        const int x = int(pixel % size_t(width)), y = int(pixel / size_t(width));
        const double level = i % 4 == 3 ? 1.0
            : which == 0 ? double((x + 3 * y + int(i % 4) * 40) % 256) / 255.0
                         : ((x / 32 + y / 32) % 2 ? 0.85 : 0.15);
        if (depth == 1)
            bytes[i] = uint8_t(std::lround(level * 255));
        else if (depth == 2)
            reinterpret_cast<uint16_t*>(bytes.data())[i] = uint16_t(std::lround(level * 65535));
        else
            reinterpret_cast<float*>(bytes.data())[i] = float(level);
    }
    return bytes;
}

// ---- The bare frame -----------------------------------------------------------------------

const char kVertexShader[] =
    "void main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; }\n";

// The fragment shader of the effect source, as its function text stands.
std::string EffectFragmentShader()
{
    const std::string source = ReadWholeFile(kEffectSource);
    const std::string open = "<![CDATA[", close = "]]>";
    const size_t start = source.find(open);
    const size_t end = start == std::string::npos ? start : source.find(close, start);
    return end == std::string::npos ? std::string() : source.substr(start + open.size(), end - start - open.size());
}

GLuint Compile(GLenum kind, const std::string& text)
{
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

struct GLFormat {
    GLint internalFormat;
    GLenum type;
};

GLFormat FormatOf(int depth)
{
    return depth == 2 ? GLFormat{GL_RGBA16, GL_UNSIGNED_SHORT}
        : depth == 4  ? GLFormat{GL_RGBA32F_ARB, GL_FLOAT}
                      : GLFormat{GL_RGBA8, GL_UNSIGNED_BYTE};
}

// The least a frame can cost: sources uploaded into storage allocated once, one draw of the
// effect's shader with the preset's values over the whole target, a read-back into a buffer
// kept; the channel orders of upload and read-back are the driver's fastest.
class BareFrame {
public:
    bool Prepare(int width, int height, int depth)
    {
        if (!Allocate(width, height, depth))
            return false;
        // Each pair of orders draws once to settle and then three times; the pair with the
        // fastest single draw stays.
        const GLenum orders[] = {GL_RGBA, GL_BGRA};
        const std::vector<uint8_t> source(m_readBack.size(), 0x40);
        double best = 0;
        GLenum upload = GL_RGBA, read = GL_RGBA;
        for (GLenum u : orders)
            for (GLenum r : orders) {
                m_upload = u;
                m_read = r;
                Draw(source.data(), source.data());
                double spent = 0;
                for (int i = 0; i < 3; ++i) {
                    const Clock::time_point start = Clock::now();
                    Draw(source.data(), source.data());
                    const double draw = std::chrono::duration<double>(Clock::now() - start).count();
                    spent = i == 0 ? draw : std::min(spent, draw);
                }
                if (best == 0 || spent < best) {
                    best = spent;
                    upload = u;
                    read = r;
                }
            }
        m_upload = upload;
        m_read = read;
        return true;
    }

    // The orders in use, as "RGBA>BGRA" (upload, read-back).
    std::string Orders() const
    {
        return std::string(m_upload == GL_BGRA ? "BGRA" : "RGBA") + ">" + (m_read == GL_BGRA ? "BGRA" : "RGBA");
    }

private:
    bool Allocate(int width, int height, int depth)
    {
        if (!m_context.HasContext() && m_context.Init() != 0)
            return false;
        CFxOGLContext::CScope bound(m_context);
        if (!m_program && !Link())
            return false;
        Release();
        m_width = width;
        m_height = height;
        m_depth = depth;
        const GLFormat format = FormatOf(depth);
        glGenTextures(4, m_textures);
        // Sources, the gradient map (at 16 bits or in floats, as the engine makes it), target.
        for (int i = 0; i < 4; ++i) {
            glBindTexture(GL_TEXTURE_2D, m_textures[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            const GLFormat mapFormat = FormatOf(depth == 4 ? 4 : 2);
            const GLFormat& used = i == 2 ? mapFormat : format;
            glTexImage2D(GL_TEXTURE_2D, 0, used.internalFormat, width, height, 0, GL_RGBA, used.type, nullptr);
        }
        std::vector<uint8_t> map = Picture(width, height, depth == 4 ? 4 : 2, 0);
        glBindTexture(GL_TEXTURE_2D, m_textures[2]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, FormatOf(depth == 4 ? 4 : 2).type, map.data());
        glGenFramebuffersEXT(1, &m_framebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_textures[3], 0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        m_readBack.assign(size_t(width) * size_t(height) * 4 * size_t(depth), 0);
        return true;
    }

public:
    void Draw(const uint8_t* source1, const uint8_t* source2)
    {
        CFxOGLContext::CScope scope(m_context);
        const GLFormat format = FormatOf(m_depth);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        for (int i = 0; i < 2; ++i) {
            glBindTexture(GL_TEXTURE_2D, m_textures[i]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, m_upload, format.type, i ? source2 : source1);
        }
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
        glViewport(0, 0, m_width, m_height);
        glUseProgram(m_program);
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + GLenum(i));
            glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        }
        glActiveTexture(GL_TEXTURE0);
        auto uniform = [&](const char* name) { return glGetUniformLocation(m_program, name); };
        glUniform1i(uniform("_sSource1"), 0);
        glUniform1i(uniform("_sSource2"), 1);
        glUniform1i(uniform("_sTarle"), 2);
        glUniform1f(uniform("_a_fCompletion"), 0.5f);
        glUniform2f(uniform("_a_f2TileOffset"), 0, 0);
        glUniform2f(uniform("_a_f2TileSize"), 1, 1);
        glUniform2f(uniform("_a_f2AutoRatio"), float(m_width) / float(m_height), 1);
        glUniform1f(uniform("_g_fSoftness"), 0.15f);
        glUniform2f(uniform("_g_f2Position"), 0.5f, 0.5f);
        glUniform1f(uniform("_g_fZoom"), 1);
        glUniform1f(uniform("_g_fGlow"), 0.35f);
        glUniform1f(uniform("_g_fGlowWidth"), 0.1f);
        glUniform3f(uniform("_g_f3GlowColor"), 1, 0.75f, 0.35f);
        FxDrawFullFrameQuad();
        glUseProgram(0);
        glReadPixels(0, 0, m_width, m_height, m_read, format.type, m_readBack.data());
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }

    ~BareFrame()
    {
        {
            CFxOGLContext::CScope scope(m_context);
            Release();
            if (m_program)
                glDeleteProgram(m_program);
        }
        m_context.Free();
    }

private:
    bool Link()
    {
        const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, EffectFragmentShader());
        if (!vertex || !fragment)
            return false;
        m_program = glCreateProgram();
        glAttachShader(m_program, vertex);
        glAttachShader(m_program, fragment);
        glLinkProgram(m_program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint ok = 0;
        glGetProgramiv(m_program, GL_LINK_STATUS, &ok);
        return ok != 0;
    }

    void Release()
    {
        if (m_framebuffer)
            glDeleteFramebuffersEXT(1, &m_framebuffer);
        if (m_textures[0])
            glDeleteTextures(4, m_textures);
        m_framebuffer = 0;
        std::fill(std::begin(m_textures), std::end(m_textures), 0u);
    }

    CFxOGLContext m_context;
    GLuint m_program = 0;
    GLuint m_textures[4] = {0, 0, 0, 0};
    GLuint m_framebuffer = 0;
    int m_width = 0, m_height = 0, m_depth = 1;
    GLenum m_upload = GL_RGBA, m_read = GL_RGBA;
    std::vector<uint8_t> m_readBack;
};

// ---- The engine's ways ----------------------------------------------------------------------

// The plug-in's own render client in its two modes, as a render of the plug-in reaches the
// engine: the render library loaded into this process, and the render server program fed
// through the shared segment (a ping, the request out, the result back). A second server
// takes the undrawn requests that measure the transfer alone.
// The root comes first: the library forms its folders from it when it is loaded.
struct Contenders {
    Contenders()
    {
        namespace fs = std::filesystem;
        const std::string preset = ReadWholeFile(kPreset);
        const std::string folder = EngineRoot() + "/System/Tf/Wipes";
        std::error_code error;
        fs::create_directories(folder, error);
        fs::copy_file(kStockMap, folder + "/Wipe From Left.png", fs::copy_options::overwrite_existing, error);
        if (preset.size() > 32 && !error)
            block = preset.substr(32);
        for (CFxServer* client : {&library, &server, &transfer}) {
            client->SetServer(QIVSERVER_PATH);
            client->SetDll(QIVSERVER_LIBRARY_PATH);
            client->SetServerMode(client == &library ? CFxServer::modeLibrary : CFxServer::modeProcess);
        }
    }

    TemporaryRoot root;
    std::string block;
    CFxServer library, server, transfer;
    BareFrame bare;
};

// Made on first use and destroyed at the end of main, while the GL driver the library loaded
// is still whole (its own clean-up runs at exit).
std::unique_ptr<Contenders> shared;

Contenders& Shared()
{
    if (!shared)
        shared = std::make_unique<Contenders>();
    return *shared;
}

// A request for the row: the preset's block, both pictures, half-way through a clip of 1001
// frames at 25 a second, in the row's order.
std::vector<uint8_t> Request(const std::string& block, int width, int height, int depth, bool topDown,
    const std::vector<uint8_t>& first, const std::vector<uint8_t>& second)
{
    std::vector<uint8_t> request = MakeRenderRequest(width, height, 2, 4 * depth, 1);
    const size_t record = offsetof(tagDSADAPTER64, FrameHead);
    PutWord(request, record + offsetof(tagDSADAPTER, FrameRate), 25);
    PutWord(request, record + offsetof(tagDSADAPTER, Duration), 1001);
    PutWord(request, record + offsetof(tagDSADAPTER, Frame), 500);
    PutWord(request, record + offsetof(tagDSADAPTER, TopDown), topDown ? 1 : 0);
    uint8_t* instance = request.data() + offsetof(tagDSADAPTER64, Instance);
    std::memset(instance, 0, kInstanceBlockSize);
    std::memcpy(instance, block.data(), std::min(block.size(), kInstanceBlockSize));
    const size_t plane = first.size();
    std::memcpy(request.data() + kRequestPlanesOffset + plane, first.data(), plane);
    std::memcpy(request.data() + kRequestPlanesOffset + 2 * plane, second.data(), plane);
    return request;
}

// A request of at least `bytes` that the server receives and returns unchanged, drawing
// nothing: its frame is wider than the server draws.
std::vector<uint8_t> UndrawnRequest(size_t bytes, int depth)
{
    const int width = 8193;
    const size_t rowBytes = size_t(width) * 4 * size_t(depth) * 3;
    const int height = int((bytes - kRequestPlanesOffset + rowBytes - 1) / rowBytes);
    std::vector<uint8_t> request = MakeRenderRequest(width, std::max(height, 1), 2, 4 * depth, 7);
    PutWord(request, offsetof(tagDSADAPTER64, Rendered), 0);  // as the server answers it
    return request;
}

// One undrawn request through the transfer contender: the server refuses it (Process gives 0)
// and answers so in the request, over the word set here; false when the answer did not come.
bool Transferred(CFxServer& transfer, uint8_t* request)
{
    uint32_t answer = 1;
    std::memcpy(request + offsetof(tagDSADAPTER64, Rendered), &answer, sizeof answer);
    const bool refused = transfer.Process() == 0;
    std::memcpy(&answer, request + offsetof(tagDSADAPTER64, Rendered), sizeof answer);
    return refused && answer == 0;
}

// Lays a request into the client's view block, as the render front does; the request bytes
// (the view without its client header), or null when the client has no view to give.
uint8_t* LayRequest(CFxServer& client, const std::vector<uint8_t>& request, int pixelSize)
{
    uint8_t* view = client.GetView(unsigned(kViewHeaderSize + request.size()));
    if (!view)
        return nullptr;
    std::memcpy(view + kViewHeaderSize, request.data(), request.size());
    client.SetNumInputs(2);
    client.SetBpp(unsigned(pixelSize));
    return view + kViewHeaderSize;
}

double Milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

void SoftWipeFrame(benchmark::State& state, int width, int height, int depth, bool topDown)
{
    Contenders& c = Shared();
    if (c.block.empty()) {
        state.SkipWithError("the preset or the stock map is missing");
        return;
    }
    const int pixelSize = 4 * depth;
    const std::vector<uint8_t> first = Picture(width, height, depth, 0);
    const std::vector<uint8_t> second = Picture(width, height, depth, 1);
    const size_t plane = first.size();
    const std::vector<uint8_t> request = Request(c.block, width, height, depth, topDown, first, second);
    const std::vector<uint8_t> undrawn = UndrawnRequest(request.size(), depth);
    uint8_t* libraryRequest = LayRequest(c.library, request, pixelSize);
    uint8_t* serverRequest = LayRequest(c.server, request, pixelSize);
    uint8_t* transferRequest = LayRequest(c.transfer, undrawn, pixelSize);
    std::vector<uint8_t> copy(undrawn.size());
    if (!libraryRequest || !serverRequest || !transferRequest || !c.bare.Prepare(width, height, depth)) {
        state.SkipWithError("the bare frame or a render client could not be set up (no GL device?)");
        return;
    }
    // Two frames each before timing: effect load, texture storage, first-use costs.
    bool failed = false;
    for (int warm = 0; warm < 2; ++warm) {
        c.bare.Draw(first.data(), second.data());
        failed = !c.library.Process() || !c.server.Process() || !Transferred(c.transfer, transferRequest) || failed;
    }
    const uint8_t* drawn = libraryRequest + kRequestPlanesOffset;
    if (failed || std::equal(first.begin(), first.end(), drawn) || std::equal(second.begin(), second.end(), drawn)
        || !std::equal(drawn, drawn + plane, serverRequest + kRequestPlanesOffset)
        || !std::equal(undrawn.begin(), undrawn.end(), transferRequest)) {
        state.SkipWithError("a contender did not draw the frame, or the server's picture differs from the library's");
        return;
    }

    double bare = 0, library = 0, server = 0, transfer = 0, memcpyTime = 0;
    int64_t restarted = 0;
    int64_t iteration = 0;
    std::vector<double> serverRatios;
    std::vector<pid_t> servers = ChildProcesses(kServerProgram);
    std::sort(servers.begin(), servers.end());
    for (auto _ : state) {
        double spent[4];  // library, server, transfer, memcpy
        Clock::time_point at = Clock::now();
        Clock::time_point next = at;
        // Library and server take turns at going first, so that neither always meets the
        // machine as the one before it left it.
        for (int turn = 0; turn < 2; ++turn) {
            const bool library = (turn == 0) == (iteration % 2 == 0);
            failed = !(library ? c.library : c.server).Process() || failed;
            next = Clock::now();
            spent[library ? 0 : 1] = Milliseconds(next - at);
            at = next;
        }
        ++iteration;
        failed = !Transferred(c.transfer, transferRequest) || failed;
        next = Clock::now();
        spent[2] = Milliseconds(next - at);
        at = next;
        std::memcpy(copy.data(), transferRequest, copy.size());
        benchmark::ClobberMemory();
        std::memcpy(transferRequest, copy.data(), copy.size());
        benchmark::ClobberMemory();
        spent[3] = Milliseconds(Clock::now() - at);
        // A server started in this iteration spent its start on it: the iteration is left out.
        state.PauseTiming();
        std::vector<pid_t> now = ChildProcesses(kServerProgram);
        std::sort(now.begin(), now.end());
        const bool same = now == servers;
        servers = std::move(now);
        state.ResumeTiming();
        if (!same) {
            ++restarted;
            continue;
        }
        library += spent[0];
        server += spent[1];
        serverRatios.push_back(spent[1] / spent[0]);
        transfer += spent[2];
        memcpyTime += spent[3];
    }
    // The bare frame against the library, in rounds of their own after the timed loop (see the
    // top of the file); they too take turns at going first.
    double libraryBeside = 0;
    int64_t besideFrames = 0;
    for (int64_t round = 0; round < state.iterations() && !failed; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool drawBare = (turn == 0) == (round % 2 == 0);
            const Clock::time_point at = Clock::now();
            if (drawBare)
                c.bare.Draw(first.data(), second.data());
            else
                failed = !c.library.Process() || failed;
            (drawBare ? bare : libraryBeside) += Milliseconds(Clock::now() - at);
        }
        ++besideFrames;
    }
    if (failed) {
        state.SkipWithError("a request through a render client failed");
        return;
    }
    state.counters["restarted"] = double(restarted);
    const double n = double(state.iterations() - restarted);
    if (n <= 0) {
        state.SkipWithError("a render server was started in every iteration");
        return;
    }
    state.SetLabel("bare frame " + c.bare.Orders());
    state.counters["bare_ms"] = bare / double(besideFrames);
    state.counters["library_ms"] = library / n;
    state.counters["server_ms"] = server / n;
    state.counters["transfer_ms"] = transfer / n;
    state.counters["memcpy_ms"] = memcpyTime / n;
    state.counters["library_vs_bare"] = libraryBeside / bare;
    state.counters["server_vs_library"] = server / library;
    // The middle of the iterations' own ratios: a load burst that hits one contender in one
    // iteration moves the sums above, but not this.
    std::nth_element(serverRatios.begin(), serverRatios.begin() + std::ptrdiff_t(serverRatios.size() / 2), serverRatios.end());
    state.counters["server_vs_library_median"] = serverRatios[serverRatios.size() / 2];
    state.counters["transfer_vs_memcpy"] = memcpyTime / transfer;
}

const bool kRegistered = [] {
    const struct {
        int width, height;
    } sizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};
    for (const auto& size : sizes)
        for (int depth : {1, 2, 4})
            for (int topDown : {1, 0}) {
                const std::string name = "SoftWipe/" + std::to_string(size.width) + "x" + std::to_string(size.height)
                    + "/depth:" + std::to_string(depth) + (topDown ? "/top-down" : "/bottom-up");
                benchmark::RegisterBenchmark(name.c_str(), SoftWipeFrame, size.width, size.height, depth, topDown != 0)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(size.width > 2000 ? 8 : size.width > 1500 ? 12 : 24);
            }
    return true;
}();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
