// fxgallery: renders packaged effects through the render server program, so a person can
// look at them.
//
//   fxgallery frames --input A.png --input B.png --frames N --output FOLDER BLOCK_FILE
//       N frames of the clip (completions 0 to 1) as FOLDER/frame_0000.png ..., and
//       FOLDER/contact_sheet.png with all of them in a grid
//   fxgallery sheets --input A.png --input B.png --output FOLDER BLOCK_FILE...
//       one contact sheet a block, FOLDER/<effect>.png (the effect as a user knows it: the
//       plug-in of a resource file, the file name of a preset): the first picture as it is, then
//       completions 0.25, 0.5 and 0.75 across (so a look's change shows beside its input),
//       8-bit and float down
//   fxgallery pictures --output SHEET.png PICTURE...
//       one contact sheet of pictures of one size that another program wrote (frames of a
//       clip), five across in the order given
//
// Contact sheets label each frame with its completion and depth ("0.25 8-bit"), and are made
// smaller to at most 2048 pixels wide unless --full is given.
//
// A block file is a resource, preset or settings file (signature field, then the instance
// block). The two pictures must have one size; an effect with one input takes the first.
// Before a block goes to the server, an engine of this program loads it and draws one small
// frame: a block that does not load or draw fails with the engine's message, and a gradient
// map it cannot find is named in a warning. Every file is written whole or not at all.
// Exit status: 0 done, 1 the work failed, 2 a wrong command line.
#include "common/ServerFrame.h"
#include "engine/FxEngine.h"
#include "fxgallery/FxSheetText.h"
#include "pictures/FxOutputFile.h"
#include "pictures/FxOutputFolder.h"
#include "pictures/FxToolCommand.h"
#include "pictures/FxToolPictures.h"
#include "trialframe/FxTrialFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>


namespace {

constexpr int kUsage = kFxToolUsage;
constexpr int kBadInput = kFxToolFailed;
constexpr int kFailed = kFxToolFailed;
constexpr size_t kSignatureSize = 32;
constexpr int kGap = 8;        // pixels between the frames of a contact sheet
constexpr int kGround = 32;    // grey level of a contact sheet's ground

const FxToolCommand kCommand("fxgallery",
    "usage: fxgallery frames --input A --input B --frames N --output FOLDER [--full] BLOCK_FILE\n"
    "       fxgallery sheets --input A --input B --output FOLDER [--full] BLOCK_FILE...\n"
    "       fxgallery pictures --output SHEET.png [--full] PICTURE...\n"
    "Renders resource, preset or settings files through the render server; N from 2 to 100.\n"
    "Contact sheets are at most 2048 pixels wide, at full size with --full.\n");

bool LoadBlock(const std::string& path, std::string& block)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string file = bytes.str();
    if (!in || file.size() <= kSignatureSize || file.compare(0, 5, "Qivra") != 0)
        return false;
    block = file.substr(kSignatureSize);
    return true;
}

// A grid of equally sized frames on a dark ground, `columns` across; opaque. A labelled sheet
// has a band above each frame for its label. Unless made at full size, a sheet is at most
// kSheetWidth pixels wide: its frames are made smaller (each pixel the mean of the pixels it
// covers), its labels keep their size.
class ContactSheet {
public:
    ContactSheet(int frameWidth, int frameHeight, int columns, int rows, bool labelled, bool full)
        : m_frameWidth(frameWidth), m_frameHeight(frameHeight), m_cellWidth(frameWidth), m_cellHeight(frameHeight),
          m_band(labelled ? kFxSheetTextHeight * kLabelScale + 2 * kLabelMargin : 0)
    {
        const int room = kSheetWidth - (columns + 1) * kGap;
        if (!full && columns * frameWidth > room) {
            m_cellWidth = std::max(1, room / columns);
            m_cellHeight = std::max(1, int(std::lround(double(frameHeight) * m_cellWidth / frameWidth)));
        }
        m_width = columns * (m_cellWidth + kGap) + kGap;
        m_height = rows * (m_band + m_cellHeight + kGap) + kGap;
        m_rgba.assign(size_t(m_width) * size_t(m_height) * 4, kGround);
        for (size_t i = 3; i < m_rgba.size(); i += 4)
            m_rgba[i] = 255;
    }

    // Places a frame, laid over black by its alpha (a transition may leave parts of the frame
    // transparent, as a turning card does around itself), with its label above it.
    void Place(int column, int row, const std::vector<uint8_t>& rgba, const std::string& label = std::string())
    {
        const int x = kGap + column * (m_cellWidth + kGap);
        const int y = kGap + row * (m_band + m_cellHeight + kGap) + m_band;
        for (int line = 0; line < m_cellHeight; ++line) {
            const int top = line * m_frameHeight / m_cellHeight;
            const int bottom = std::max(top + 1, (line + 1) * m_frameHeight / m_cellHeight);
            uint8_t* to = &m_rgba[(size_t(y + line) * size_t(m_width) + size_t(x)) * 4];
            for (int cell = 0; cell < m_cellWidth; ++cell) {
                const int left = cell * m_frameWidth / m_cellWidth;
                const int right = std::max(left + 1, (cell + 1) * m_frameWidth / m_cellWidth);
                uint64_t sum[3] = {0, 0, 0};
                for (int sy = top; sy < bottom; ++sy) {
                    const uint8_t* from = &rgba[(size_t(sy) * size_t(m_frameWidth) + size_t(left)) * 4];
                    for (int sx = left; sx < right; ++sx, from += 4)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += uint32_t((from[c] * from[3] + 127) / 255);
                }
                const uint64_t count = uint64_t(bottom - top) * uint64_t(right - left);
                for (int c = 0; c < 3; ++c)
                    to[cell * 4 + c] = uint8_t((sum[c] + count / 2) / count);
            }
        }
        if (m_band > 0)
            FxDrawSheetText(m_rgba, m_width, m_height, x, y - m_band + kLabelMargin, label, kLabelScale, kLabelLevel);
    }

    bool Write(const std::string& path, std::string& error) const
    {
        return FxWritePng(path, {m_width, m_height, m_rgba}, &error);
    }

private:
    static constexpr int kSheetWidth = 2048;
    static constexpr int kLabelScale = 2;
    static constexpr int kLabelMargin = 4;
    static constexpr uint8_t kLabelLevel = 224;
    int m_frameWidth;
    int m_frameHeight;
    int m_cellWidth;
    int m_cellHeight;
    int m_band;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_rgba;
};

// A completion as a label: up to three decimals, no trailing zeros.
std::string CompletionLabel(double completion)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", completion);
    std::string label = text;
    while (label.back() == '0')
        label.pop_back();
    if (label.back() == '.')
        label.pop_back();
    return label;
}

struct Options {
    std::string mode;
    std::vector<std::string> inputs;
    std::vector<std::string> blocks;
    std::string output;
    int frames = 5;
    bool full = false;  // contact sheets at full size
};

// False with the wrong option or value named in `problem` (empty when the command is incomplete).
bool ParseOptions(int argc, char** argv, Options& options, std::string& problem)
{
    if (argc < 2)
        return false;
    options.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--input" && hasValue)
            options.inputs.push_back(argv[++i]);
        else if (arg == "--output" && hasValue)
            options.output = argv[++i];
        else if (arg == "--full")
            options.full = true;
        else if (arg == "--frames" && hasValue) {
            char* end = nullptr;
            const char* value = argv[++i];
            const long frames = std::strtol(value, &end, 10);
            if (!*value || *end || frames < 2 || frames > 100) {
                problem = std::string("bad value --frames ") + value + ": give 2 to 100 frames";
                return false;
            }
            options.frames = static_cast<int>(frames);
        } else if (arg.rfind("--", 0) == 0) {
            problem = "bad option " + arg;
            return false;
        }
        else
            options.blocks.push_back(arg);
    }
    const bool frames = options.mode == "frames" && options.blocks.size() == 1 && options.frames >= 2
        && options.frames <= 100;
    const bool sheets = options.mode == "sheets" && !options.blocks.empty();
    if (options.mode == "pictures" && !FxOutputNameFits(options.output, {".png"})) {
        problem = "fxgallery writes PNG sheets (.png), not " + options.output;
        return false;
    }
    if (options.mode == "pictures")
        return !options.blocks.empty() && !options.output.empty() && options.inputs.empty();
    return (frames || sheets) && !options.output.empty() && !options.inputs.empty() && options.inputs.size() <= 2;
}

// Reads pictures that must all have the first one's size; false, with a message, at the first
// that cannot be read or differs.
bool ReadPictures(const std::vector<std::string>& paths, std::vector<FxToolPicture>& pictures)
{
    pictures.assign(paths.size(), FxToolPicture{});
    for (size_t i = 0; i < pictures.size(); ++i) {
        std::string error;
        if (!FxReadPicture(paths[i], pictures[i], &error)) {
            kCommand.Fail(error);
            return false;
        }
        if (pictures[i].width != pictures[0].width || pictures[i].height != pictures[0].height) {
            kCommand.Fail("picture " + paths[i] + " is " + std::to_string(pictures[i].width) + "x"
                + std::to_string(pictures[i].height) + ", not " + std::to_string(pictures[0].width) + "x"
                + std::to_string(pictures[0].height) + " as " + paths[0]);
            return false;
        }
    }
    return true;
}

// The pictures (here in `blocks`) on one sheet, five across.
int Pictures(const Options& options)
{
    std::vector<FxToolPicture> pictures;
    if (!ReadPictures(options.blocks, pictures))
        return kBadInput;
    const int count = static_cast<int>(pictures.size());
    const int columns = std::min(count, 5);
    ContactSheet sheet(pictures[0].width, pictures[0].height, columns, (count + columns - 1) / columns, false, options.full);
    for (int n = 0; n < count; ++n)
        sheet.Place(n % columns, n / columns, pictures[static_cast<size_t>(n)].rgba);
    std::string error;
    return sheet.Write(options.output, error) ? 0 : kCommand.Fail(error);
}

// Renders through one server a block: a server keeps the effect of the first block it
// renders, as the plug-in's one server per effect does.
class Renderer {
public:
    explicit Renderer(const std::vector<FxToolPicture>& pictures) : m_pictures(pictures) {}

    void NextEffect() { m_client = std::make_unique<RenderClient>(); }
    const std::vector<uint8_t>& FirstPicture() const { return m_pictures[0].rgba; }

    bool Render(const std::string& block, int depth, double completion, std::vector<uint8_t>& rgba)
    {
        std::vector<std::vector<uint8_t>>& sources = m_sources[depth == 4 ? 2 : depth - 1];
        if (sources.empty())
            for (const FxToolPicture& picture : m_pictures)
                sources.push_back(FxBgraAtDepth(FxSwapRedBlue(picture.rgba), depth));
        ServerFrame frame;
        frame.width = m_pictures[0].width;
        frame.height = m_pictures[0].height;
        frame.depth = depth;
        frame.completion = completion;
        for (const std::vector<uint8_t>& source : sources)
            frame.sources.push_back(source.data());
        std::vector<uint8_t> output;
        if (!m_client)
            NextEffect();
        if (!RenderThroughServer(*m_client, QIVSERVER_PATH, block, frame, output))
            return false;
        rgba = FxSwapRedBlue(FxBgraTo8Bit(output, depth));
        return true;
    }

private:
    const std::vector<FxToolPicture>& m_pictures;
    std::vector<std::vector<uint8_t>> m_sources[3];
    std::unique_ptr<RenderClient> m_client;
};

// The name a user knows an effect by: the plug-in whose resource file it is
// ("Aubrel.plugin/Contents/Resources/MBAU.qiva" is "Aubrel"), else the file's name without
// its extension ("01 Soft Wipe.qivt").
std::string EffectName(const std::string& path)
{
    const std::filesystem::path file(path);
    const std::filesystem::path bundle = file.parent_path().parent_path().parent_path();
    if (file.parent_path().filename() == "Resources" && file.parent_path().parent_path().filename() == "Contents"
        && bundle.extension() == ".plugin")
        return bundle.stem().string();
    return file.stem().string();
}

// Loads the block file into an engine of this program and draws a trial frame, as the server
// will: false with the engine's message when it does not load or draw.
bool BlockRenders(const std::string& path, std::string& message)
{
    CFxEngine engine;
    engine.SetFPS(25);
    engine.LoadPreset(path.c_str());
    return FxDrawsTrialFrame(engine, message);
}

// Loads a block file that renders; false after saying why not, naming the effect.
bool LoadRenderableBlock(const std::string& path, std::string& block)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        kCommand.Fail("cannot read " + path + ": no such file");
        return false;
    }
    if (!LoadBlock(path, block)) {
        kCommand.Fail(path + " is no block file");
        return false;
    }
    std::string message;
    if (!BlockRenders(path, message)) {
        kCommand.Fail(EffectName(path) + " (" + path + ") does not render: " + message);
        return false;
    }
    return true;
}

int Frames(const Options& options, Renderer& renderer, int width, int height)
{
    std::string block;
    if (!LoadRenderableBlock(options.blocks[0], block))
        return kBadInput;
    const int columns = std::min(options.frames, 5);
    ContactSheet sheet(width, height, columns, (options.frames + columns - 1) / columns, true, options.full);
    const std::string effect = EffectName(options.blocks[0]);
    for (int n = 0; n < options.frames; ++n) {
        std::vector<uint8_t> rgba;
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.png", n);
        if (!renderer.Render(block, 1, double(n) / (options.frames - 1), rgba))
            return kCommand.Fail(effect + ": frame " + std::to_string(n) + " did not render: the render server did not answer");
        std::string error;
        if (!FxWritePng(options.output + name, {width, height, rgba}, &error))
            return kCommand.Fail(error);
        sheet.Place(n % columns, n / columns, rgba, CompletionLabel(double(n) / (options.frames - 1)) + " 8-bit");
        kCommand.Progress(n + 1, options.frames);
    }
    std::string error;
    return sheet.Write(options.output + "/contact_sheet.png", error) ? 0 : kCommand.Fail(error);
}

int Sheets(const Options& options, Renderer& renderer, int width, int height)
{
    int done = 0;
    for (const std::string& path : options.blocks) {
        std::string block;
        if (!LoadRenderableBlock(path, block))
            return kBadInput;
        renderer.NextEffect();
        ContactSheet sheet(width, height, 4, 2, true, options.full);
        for (int row = 0; row < 2; ++row) {
            const std::string depth = row == 0 ? " 8-bit" : " float";
            sheet.Place(0, row, renderer.FirstPicture(), "input" + depth);
            for (int column = 1; column < 4; ++column) {
                std::vector<uint8_t> rgba;
                if (!renderer.Render(block, row == 0 ? 1 : 4, 0.25 * column, rgba))
                    return kCommand.Fail(EffectName(path) + " (" + path
                        + ") did not render: the render server did not answer");
                sheet.Place(column, row, rgba, CompletionLabel(0.25 * column) + depth);
                kCommand.Progress(++done, static_cast<int>(options.blocks.size()) * 6);
            }
        }
        const std::string sheetPath = options.output + "/" + EffectName(path) + ".png";
        std::string error;
        if (!sheet.Write(sheetPath, error))
            return kCommand.Fail(error);
        std::printf("%s\n", sheetPath.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (kCommand.AnswersHelp(argc, argv))
        return kFxToolDone;
    Options options;
    std::string problem;
    if (!ParseOptions(argc, argv, options, problem))
        return kCommand.Usage(problem);
    if (options.mode == "pictures")
        return Pictures(options);
    std::vector<FxToolPicture> pictures;
    if (!ReadPictures(options.inputs, pictures))
        return kBadInput;
    FxOutputFolder folder;
    std::string error;
    if (!folder.Make(options.output, error))
        return kCommand.Fail(error);
    Renderer renderer(pictures);
    const int width = pictures[0].width;
    const int height = pictures[0].height;
    const int status = options.mode == "frames" ? Frames(options, renderer, width, height)
                                                : Sheets(options, renderer, width, height);
    if (status == 0)
        folder.Keep();
    return status;
}
