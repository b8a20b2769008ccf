// Writes the seed corpora of the harnesses below the folder given: the project's effect files
// and sample documents, and instance blocks, preset files, parameter blocks, gradient-map
// files and render requests made from them by the project's own writers. The text seeds kept
// in fuzz/seeds are copied beside them by the run script.
#include "FuzzBlocks.h"

#include "effect/FxData.h"
#include "effect/FxParam.h"
#include "engine/FxBlock.h"
#include "engine/FxSettingsFile.h"
#include "support/RenderClient.h"
#include "tarle/FxGenData.h"
#include "tarle/FxTrgFile.h"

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
    return 0;
}
