/*
 * Prepares a root folder, a test effect and frame buffers for render tests. Two functions work
 * below VELQUIN_ROOT: one links the built server and library into two bundles, the other writes
 * settings as registry-like text. HostFrame owns the pixel buffers of one frame; Record describes
 * them to a renderer by pointer, and Picture then reads the output back without row padding.
 */
#include "common/RendererInstall.h"

#include "common/TemporaryRoot.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

// VELQUIN_ROOT must be set, since a std::string cannot be built from a null pointer.
std::string Root() { return std::getenv("VELQUIN_ROOT"); }

}  // namespace

std::string InstallRenderers()
{
    namespace fs = std::filesystem;
    const std::string base = Root() + "/Library/Application Support/Velquin/Tavelline/System/CR";
    for (const char* renderer : {"/CG", "/OGL"}) {
        const std::string bundle = base + renderer + "/QivServer.bundle/Contents";
        fs::create_directories(bundle + "/MacOS");
        fs::create_directories(bundle + "/Frameworks");
        std::error_code ignored;
        // A link that already exists is reported in `ignored` and kept, so the function can run
        // more than once below the same root.
        fs::create_symlink(QIVSERVER_PATH, bundle + "/MacOS/QivServer", ignored);
        fs::create_symlink(QIVSERVER_LIBRARY_PATH, bundle + "/Frameworks/libQivServer.so", ignored);
    }
    return base;
}

std::string WriteRenderSettings(const std::map<std::string, uint32_t>& settings)
{
    const std::string folder = Root() + "/Users/Shared/Velquin/Tavelline/System/";
    std::filesystem::create_directories(folder);
    std::string text;
    // A setting A = 1 becomes KEY:SOFTWARE\Velquin Software\Virtuon\A and VAL:1 on two lines ended
    // by CR LF; entries come in name order, as the map sorts them.
    for (const auto& [name, value] : settings)
        text += "KEY:SOFTWARE\\Velquin Software\\Virtuon\\" + name + "\r\nVAL:" + std::to_string(value) + "\r\n";
    WriteWholeFile(folder + "lm.reg", text);
    return folder;
}

std::string ShowSecondSource()
{
    // With Amount at its default of 1.0 red passes unchanged; 0.5 would halve it.
    return "<Qivra><Effect><Globals><TilingCaps>any</TilingCaps><HostVersion>3</HostVersion><Type>transition</Type>"
           "<MediaCaps>video</MediaCaps></Globals><Parameters><Amount Type=\"float\"><UIWidget>slider</UIWidget>"
           "<Name>Amount</Name><Default v0=\"1.0\"/></Amount></Parameters><Code><Textures>"
           "<In1 Semantic=\"INPUTSTREAM0\"/><In2 Semantic=\"INPUTSTREAM1\"/><Result/></Textures><Samplers>"
           "<S1 Texture=\"In1\" AddressU=\"Clamp\" AddressV=\"Clamp\" MinFilter=\"Point\" MagFilter=\"Point\"/>"
           "<S2 Texture=\"In2\" AddressU=\"Clamp\" AddressV=\"Clamp\" MinFilter=\"Point\" MagFilter=\"Point\"/>"
           "</Samplers><Functions><PSShow><GLSLF>"
           "uniform sampler2D _S1;\nuniform sampler2D _S2;\nuniform float _Amount;\nvoid main() { "
           "vec4 a = texture2D(_S1, gl_TexCoord[0].xy); vec4 b = texture2D(_S2, gl_TexCoord[0].xy); "
           "gl_FragColor = vec4(a.r * _Amount, b.g, b.b, b.a); }</GLSLF></PSShow></Functions><Techniques>"
           "<Show output=\"Result\"><P0><PS ID=\"PSShow\"/></P0></Show></Techniques></Code></Effect></Qivra>";
}

HostFrame::HostFrame(int width_, int height_, int pixelSize_, int inputs_, uint32_t seed)
    : width(width_), height(height_), pixelSize(pixelSize_), inputs(inputs_), pitch(width_ * pixelSize_ + 48)
{
    const size_t bytes = size_t(pitch) * size_t(height);
    input1.resize(bytes);
    input2.resize(inputs == 2 ? bytes : 0);
    // A byte the renderer leaves alone still reads 0xCD.
    output.assign(bytes, 0xCD);
    std::mt19937 pattern(seed);
    for (std::vector<uint8_t>* input : {&input1, &input2}) {
        if (pixelSize == 16) {
            for (size_t i = 0; i + 4 <= input->size(); i += 4) {
                // Values run from 0 to 1 in steps of 1/4096, which a float holds exactly (2048
                // gives 0.5); raw random bits could form a NaN.
                const float value = float(pattern() % 4097) / 4096.0f;
                std::memcpy(input->data() + i, &value, 4);
            }
        } else {
            for (uint8_t& byte : *input)
                byte = uint8_t(pattern());
        }
    }
}

// The record borrows the frame's buffers and `block`, so both must outlive it.
tagDSADAPTER HostFrame::Record(const std::string& block)
{
    tagDSADAPTER record{};
    record.FilterMode = inputs == 2 ? 0x10008 : 0x10001;
    record.FrameRate = 30;
    record.Duration = 30;
    record.Frame = 15;
    record.PixelFormat = 3 | (pixelSize == 16 ? 0xA00u : pixelSize == 8 ? 0x100u : 0u);
    record.Unused40 = 3;
    record.Width = width;
    record.Height = height;
    record.Input1Pitch = pitch;
    record.Input2Pitch = pitch;
    record.OutputPitch = pitch;
    record.PixelAspect = 1.0;
    record.pInput1 = input1.data();
    // Without a second input this points at the first, as input2 is then empty.
    record.pInput2 = inputs == 2 ? input2.data() : input1.data();
    record.pOutput = output.data();
    record.pInstance = const_cast<char*>(block.data());
    return record;
}

std::vector<uint8_t> HostFrame::Picture() const
{
    std::vector<uint8_t> picture;
    picture.reserve(size_t(width) * size_t(height) * size_t(pixelSize));
    for (int y = 0; y < height; ++y) {
        // A 4 x 2 frame of 4-byte pixels has a pitch of 4 * 4 + 48 = 64, so rows start at 0 and 64
        // and 16 bytes are taken from each.
        const uint8_t* row = output.data() + size_t(y) * size_t(pitch);
        picture.insert(picture.end(), row, row + size_t(width) * size_t(pixelSize));
    }
    return picture;
}
