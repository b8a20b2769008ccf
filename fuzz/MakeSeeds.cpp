// Writes the seed corpora of the harnesses below the folder given: the project's effect files
// and sample documents, and instance blocks, preset files, parameter blocks, gradient-map
// files and render requests made from them by the project's own writers. The text seeds kept
// in fuzz/seeds are copied beside them by the run script.
#include "FuzzBlocks.h"
#include "FuzzProject.h"

#include "common/RenderClient.h"
#include "effect/FxData.h"
#include "effect/FxParam.h"
#include "engine/FxSettingsFile.h"
#include "foundation/FxBlock.h"
#include "foundation/FxRecentFileList.h"
#include "foundation/FxRegistry.h"
#include "pictures/FxToolPictures.h"
#include "plugin/helpers/FxMenuClient.h"
#include "renderlink/FxAdapter.h"
#include "tarle/FxGenData.h"
#include "tarle/FxTrgFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path g_out;

void Put(const std::string& harness, const std::string& name, const void* bytes, size_t size)
{
    fs::create_directories(g_out / harness);
    std::ofstream(g_out / harness / name, std::ios::binary).write(static_cast<const char*>(bytes), std::streamsize(size));
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A full-form block with the document as its payload (raw, or packed as the small-block host
// packs it) and, when asked, the effect text in a source area.
std::vector<unsigned char> Block(const std::string& document, bool smallBlocks, bool withSource)
{
    std::vector<unsigned char> block(FX_BLOCK_LIMIT + FX_BLOCK_MAX_SOURCE_AREA, 0);
    tagFX_FILE_HEADER header;
    FxInitBlockHeader(&header);
    std::memcpy(block.data(), &header, sizeof header);
    if (FxStorePayload(block.data(), document.data(), document.size(), smallBlocks) <= 0)
        return {};
    if (withSource) {
        FxSourceSlot slots[FX_SOURCE_SLOTS];
        if (FxPackSourceSlot(document.data(), static_cast<unsigned>(document.size()), slots[0])) {
            std::vector<unsigned char> area(FxSourceAreaSize(slots));
            std::memcpy(&header, block.data(), sizeof header);
            FxWriteSourceArea(slots, area.data(), &header);
            std::memcpy(block.data(), &header, sizeof header);
            const uint32_t stored = header.payloadStoredSize;
            if (FxSourceAreaFits(stored, static_cast<uint32_t>(area.size())))
                FxAppendSourceArea(block.data(), area.data(), static_cast<uint32_t>(area.size()));
        }
    }
    std::memcpy(&header, block.data(), sizeof header);
    block.resize(header.totalSize);
    return block;
}

std::string Text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A file made by one of the project's writers, read back whole.
template <typename Write>
std::string Written(const std::string& name, Write write)
{
    const fs::path folder = g_out / "VelquinSeedScratch";
    fs::create_directories(folder);
    const std::string path = (folder / name).string();
    write(path);
    std::string bytes = Read(path);
    fs::remove_all(folder);
    return bytes;
}

// A preset file: the signature, then the block.
std::string PresetFile(const std::vector<unsigned char>& block)
{
    std::vector<unsigned char> preset(FX_SIGNATURE_SIZE, 0);
    FxWriteSignature(preset.data(), FX_SETTINGS_SIGNATURE);
    preset.insert(preset.end(), block.begin(), block.end());
    return Text(preset);
}

// Seeds of the harnesses that read the programs' command lines, folders, exchange files and
// engine requests, from the project's documents, pictures and writers.
void ProgramSeeds(const fs::path& source)
{
    const std::string document = Read(source / "effects" / "samples" / "CrossDissolve.xml");
    std::vector<std::vector<unsigned char>> blocks;
    for (const auto& entry : fs::directory_iterator(source / "effects")) {
        if (entry.path().extension() != ".pqiv")
            continue;
        std::vector<unsigned char> block = Block(Read(entry.path()), false, true);
        if (!block.empty() && block.size() <= kInstanceBlockSize)
            blocks.push_back(block);
    }

    // Pictures and generator files as gradient maps (and as the files map presets name).
    FxToolPicture ramp;
    ramp.width = 16;
    ramp.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 4; ++c)
                ramp.rgba.push_back(static_cast<uint8_t>(c == 3 ? 255 : x * 16 + y));
    const std::string png = Written("ramp.png", [&](const std::string& path) { FxWritePng(path, ramp); });
    std::vector<uint16_t> levels(12 * 6);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint16_t>(i * 900);
    const std::string png16 = Written("deep.png", [&](const std::string& path) { FxWriteGreyPng16(path, 12, 6, levels); });
    Put("gradient_map", "ramp.png", png.data(), png.size());
    Put("gradient_map", "deep.png", png16.data(), png16.size());
    std::string trg;
    for (int kind = 0; kind < 4; ++kind) {
        tagFULL_GEN_DATA generator;
        fFullFillDefault(&generator);
        generator.two1.gen1.gen.nType = static_cast<uint32_t>(kind);
        fGenFillDefault(&generator.two1.gen1.gen);
        trg.assign(32, '\0');
        std::memcpy(trg.data(), kind % 2 ? sgGGHeader2 : sgGGHeader1, std::strlen(kind % 2 ? sgGGHeader2 : sgGGHeader1));
        trg.append(reinterpret_cast<const char*>(&generator), sizeof generator);
        Put("gradient_map", "kind" + std::to_string(kind) + ".trg", trg.data(), trg.size());
    }

    // Settings stores and recent lists as the settings store writes them.
    const std::string store = Written("lm.reg", [](const std::string& path) {
        CFxRegistry registry;
        registry.SetMode(0, 0, 1, path.c_str(), nullptr);
        registry.WriteStringLM("SOFTWARE\\Velquin Software\\Virtuon", "Renderer", "OpenGL");
        registry.WriteDWORDLM("SOFTWARE\\Velquin Software\\Virtuon", "TileSize8", 2048);
        const unsigned char bytes[] = {0, 1, 2, 254, 255};
        registry.WriteBinLM("SOFTWARE\\Velquin Software\\Virtuon\\Data", "Bytes", bytes, sizeof bytes);
        registry.SaveLM();
    });
    Put("settings_store", "written.reg", store.data(), store.size());
    std::string recent = Written("Transitions.mru", [](const std::string& path) {
        CFxRegistry registry;
        registry.SetMode(0, 1, 0, nullptr, path.c_str());
        CFxRecentFileList list(0, "MRU_Transitions", "file%d", 10, &registry);
        list.ReadList();
        list.Add("/Users/Shared/Velquin/Tavelline/Presets/Transitions/Soft/01 Blend.qivt");
        list.Add("/Users/Shared/Velquin/Tavelline/Presets/Transitions/02 Wipe.qivt");
        list.WriteList();
    });
    std::replace(recent.begin(), recent.end(), '\n', '|');

    // The menu helper: the plug-in's commands, the preset folders, a recent list, installed products.
    const std::string tree = "Presets/Transitions/Soft/\nPresets/Transitions/Soft/01 Blend.qivt\n"
        "Presets/Transitions/--My Favorites--/02 Wipe.qivt\nPresets/Transitions/3 Cut.QIVT\n"
        "System/Fx/Presets/Transitions.mru=" + recent + "\n"
        "/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/Velquin/fxp/TessaroG.plugin/\n";
    const struct {
        const char* letters;
        bool position;
        const char* target;
        const char* answer;
    } menus[] = {
        {"TS", true, "Presets/Transitions", "Soft/Blend"},
        {"TM", true, "Presets/Transitions", "Soft/Blend"},
        {"EM", false, "Presets/Effects", ""},
        {"UR", true, "Presets/Transitions", "02 Wipe"},
        {"TP", true, "Presets", "TessaroG"},
        {"TL", false, "Presets/Transitions", "Presets/Transitions/3 Cut.QIVT"},
        {"SL", false, "Presets/Maps", "Presets/Maps/ramp.png"},
        {"TW", false, "Presets/Transitions", "Presets/Transitions/New.qivt"},
    };
    int m = 0;
    for (const auto& menu : menus) {
        const std::string seed = FxMenuCommandText(menu.letters, menu.position, 500, 600) + "\n" + menu.target + "\n" +
            menu.answer + "\n" + tree;
        Put("menu_helper", "menu" + std::to_string(m++) + ".txt", seed.data(), seed.size());
    }

    // The browser: its command lines, a map library and an effect library, and the hand-off.
    const std::string handOff = blocks.empty() ? std::string() : PresetFile(blocks.front());
    const struct {
        std::string name;
        std::string text;
    } browsers[] = {
        {"maps.txt", "lib\nSW\n\nlib/Maps/\nlib/Maps/01 Ramp.qivs=lib/ramp.png\nlib/Maps/.02 Kind.qivs=lib/kind.trg\n"
                     "lib/ramp.png\n\n" + png},
        {"generated.txt", "lib\nSW\n\nlib/01 Kind.qivs=lib/kind.trg\nlib/kind.trg\n\n" + trg},
        {"effects.txt", "lib\nTW\n\nlib/Soft/\nlib/Soft/01 Blend.qivt\nlib/--My Favorites--/Blend.qivt\n\n" + handOff},
        {"controller.txt", "AP\n"},
        {"nothing.txt", ""},
        {"notafolder.txt", "missing\nFW\n"},
    };
    for (const auto& browser : browsers)
        Put("browser_args", browser.name, browser.text.data(), browser.text.size());

    // Exchange files: the hand-off as the plug-in writes it, and the helpers' answers.
    for (size_t b = 0; b < blocks.size() && b < 4; ++b) {
        const std::string preset = PresetFile(blocks[b]);
        Put("exchange_file", "preset" + std::to_string(b) + ".qivi", preset.data(), preset.size());
    }
    for (const std::string& answer : {std::string("Command:0103"), std::string("/Users/Shared/Velquin/Tavelline/Presets/a.qivt")}) {
        const std::string file = answer + '\0';
        Put("exchange_file", answer[0] == 'C' ? "command.qivo" : "path.qivo", file.data(), file.size());
    }
    Put("preset_apply", "dissolve.xml", document.data(), document.size());

    // Engine requests: command word, the request's first bytes, the block's length and the
    // block, then the planes; each block of a packaged effect with its source, at each depth.
    constexpr size_t kHead = offsetof(tagDSADAPTER64, Instance);
    int r = 0;
    for (const std::vector<unsigned char>& block : blocks) {
        const int inputs = r % 3;
        const int pixelSize = r % 4 == 3 ? 16 : r % 4 == 2 ? 8 : 4;
        const uint32_t command = RenderCommand(inputs, pixelSize);
        const std::vector<uint8_t> request = MakeRenderRequest(6, 4, inputs, pixelSize, 11u + static_cast<uint32_t>(r));
        std::string seed(reinterpret_cast<const char*>(&command), 4);
        seed.append(reinterpret_cast<const char*>(request.data()), kHead);
        seed += static_cast<char>(block.size() & 0xFF);
        seed += static_cast<char>(block.size() >> 8);
        seed += Text(block);
        seed.append(reinterpret_cast<const char*>(request.data()) + kRequestPlanesOffset, request.size() - kRequestPlanesOffset);
        Put("server_engine", "effect" + std::to_string(r++) + ".req", seed.data(), seed.size());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source folder> <corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path source = argv[1];
    g_out = argv[2];

    // Effect files and sample documents.
    int n = 0;
    for (const fs::path& folder : {source / "effects", source / "effects" / "samples"})
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || (name.find(".pqiv") == std::string::npos && name.find(".xml") == std::string::npos))
                continue;
            const std::string text = Read(entry.path());
            Put("effect_file", name, text.data(), text.size());
            Put("xml_document", name, text.data(), text.size());
            // Instance blocks and preset files that carry the document.
            for (int kind = 0; kind < 3; ++kind) {
                const std::vector<unsigned char> block = Block(text, kind == 1, kind == 2);
                if (block.empty())
                    continue;
                const std::string base = std::to_string(n) + "-" + std::to_string(kind);
                Put("instance_block", base + ".blk", block.data(), block.size());
                std::vector<unsigned char> preset(FX_SIGNATURE_SIZE, 0);
                FxWriteSignature(preset.data(), FX_SETTINGS_SIGNATURE);
                preset.insert(preset.end(), block.begin(), block.end());
                Put("settings_file", base + ".qivs", preset.data(), preset.size());
            }
            ++n;
        }

    // Legacy parameter blocks: the records of a set with a value of each kind, keyed or not.
    for (int keyed = 0; keyed < 2; ++keyed) {
        CFxData set;
        FuzzAddParameters(set);
        if (keyed) {
            set.SetKeysState(1, 3);
            for (int k = 1; k < 4; ++k) {
                CFxKeyPoint point(k / 4.0, k * 0.5, 0x11223344u);
                set.SetKeyPoint(1, k, &point);
            }
        }
        std::vector<unsigned char> bytes(set.GetDataSize(nullptr, 0));
        int written = 0;
        if (set.GetData(bytes.data(), written, nullptr, 0) > 0)
            Put("legacy_params", "set" + std::to_string(keyed) + ".bin", bytes.data(), bytes.size());
    }

    // Gradient maps: a generator file and a small picture.
    tagFULL_GEN_DATA generator;
    fFullFillDefault(&generator);
    std::string trg(32, '\0');
    std::memcpy(trg.data(), sgGGHeader1, std::strlen(sgGGHeader1));
    trg.append(reinterpret_cast<const char*>(&generator), sizeof generator);
    Put("gradient_map", "default.trg", trg.data(), trg.size());
    std::string pgm = "P5\n8 4\n255\n";
    for (int i = 0; i < 32; ++i)
        pgm += static_cast<char>(i * 8);
    Put("gradient_map", "ramp.pgm", pgm.data(), pgm.size());

    // Render requests: the command word, then the request as a client lays it out.
    for (int inputs = 0; inputs <= 2; ++inputs) {
        const uint32_t command = RenderCommand(inputs, 4);
        std::vector<uint8_t> request = MakeRenderRequest(8, 4, inputs, 4, 7u + static_cast<uint32_t>(inputs));
        std::vector<uint8_t> seed(4);
        std::memcpy(seed.data(), &command, 4);
        seed.insert(seed.end(), request.begin(), request.end());
        Put("server_request", "inputs" + std::to_string(inputs) + ".req", seed.data(), seed.size());
    }
    ProgramSeeds(source);

    // Reopened projects: sequence records a plug-in build flattened.
    if (FuzzProject* project = FuzzOpenProject()) {
        int r = 0;
        for (const std::vector<uint8_t>& record : FuzzProjectRecords(*project))
            Put("reopened_project", "record" + std::to_string(r++) + ".seq", record.data(), record.size());
    }
    return 0;
}
