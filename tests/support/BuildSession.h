#pragma once
// A plug-in build driven through the simulated host as the host drives it. The build's object
// is taken from the build tree's bundles (FX_PLUGIN_DIR); a test can give it a resource effect
// of its own by copying the object into a fresh bundle of the same name below the test's root
// with a resource file made from a description (MakeBundle), so the plug-in finds that file
// the way it finds its shipped one.
#include "common/TemporaryRoot.h"
#include "foundation/FxBlock.h"
#include "engine/FxSettingsFile.h"
#include "foundation/FxFileHeader.h"
#include "foundation/FxRoot.h"
#include "foundation/FxZLib.h"
#include "fxhost/FxHost.h"
#include "plugin/FxBuilds.h"
#include "plugin/params/FxGlobalData.h"
#include "plugin/commands/FxSequenceData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The build tree's bundle of a build.
inline std::string BuiltBundle(const std::string& build) { return std::string(FX_PLUGIN_DIR) + "/" + build + ".plugin"; }

// A resource file: the settings signature field, then an instance block of the effect type
// holding the description as text (zlib-compressed when `compress`).
inline std::string ResourceFile(const std::string& description, uint32_t effectType = 16, bool compress = false)
{
    std::string payload = description + '\0';
    tagFX_FILE_HEADER header{};
    header.magic = kFxFileMagic;
    header.flags = FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_TEXT;
    header.hostVersion = 0x30000;
    header.effectType = effectType;
    header.payloadTextLength = static_cast<uint32_t>(payload.size());
    if (compress) {
        std::string packed(FxCompressBound(static_cast<unsigned>(payload.size())), '\0');
        unsigned size = static_cast<unsigned>(packed.size());
        FxCompress(reinterpret_cast<unsigned char*>(packed.data()), &size,
            reinterpret_cast<const unsigned char*>(payload.data()), static_cast<unsigned>(payload.size()));
        packed.resize(size);
        payload = packed;
        header.flags |= FX_BLOCK_COMPRESSED;
    }
    header.payloadStoredSize = static_cast<uint32_t>(payload.size());
    header.totalSize = static_cast<uint32_t>(sizeof header + payload.size());
    std::string file(FX_SETTINGS_SIGNATURE);
    file.resize(FX_SIGNATURE_SIZE, '\0');
    file.append(reinterpret_cast<const char*>(&header), sizeof header);
    return file + payload;
}

// A description document with the globals and parameter elements given as XML text.
inline std::string Description(const std::string& parameters, const std::string& globals = "")
{
    return "<Qivra><Effect><Globals>" + globals + "</Globals><Parameters>" + parameters +
           "</Parameters></Effect></Qivra>";
}

// A fresh bundle of the build below the test root holding a copy of the build's object and
// the given resource file bytes (none when empty); the bundle's path.
inline std::string MakeBundle(const std::string& build, const std::string& resourceBytes)
{
    namespace fs = std::filesystem;
    static int made = 0;
    const FxBuild* row = FxFindBuild(build);
    const fs::path bundle = fs::path(FxRootPrefix()) / "bundles" / std::to_string(++made) / (build + ".plugin");
    fs::create_directories(bundle / "Contents" / "MacOS");
    fs::copy_file(fs::path(BuiltBundle(build)) / "Contents" / "MacOS" / (build + ".so"),
        bundle / "Contents" / "MacOS" / (build + ".so"));
    if (!resourceBytes.empty())
        WriteWholeFile(bundle.string() + row->lpFxResource, resourceBytes);
    return bundle.string();
}

// A picture of one colour in the host's current format.
inline FxHostWorld Solid(const FxHost& host, int width, int height, const FxHostColor& color)
{
    FxHostWorld world(width, height, host.Format(), host.Premiere(), 12);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            FxHostWritePixel(world.World(), x, y, color);
    return world;
}

struct BuildSession {
    explicit BuildSession(FxHostKind kind, const std::string& bundle) : host(kind)
    {
        host.SetClip(100);
        loaded = host.Load(bundle);
    }
    // Every command of the session left the handles it locked unlocked.
    ~BuildSession()
    {
        for (const FxHostLogEntry& entry : host.Log().Of("unbalanced_handle_locks"))
            ADD_FAILURE() << "command " << entry.Number("cmd") << " left " << entry.Number("outstanding")
                          << " handle locks";
    }
    BuildSession(const BuildSession&) = delete;
    BuildSession& operator=(const BuildSession&) = delete;

    // Global set-up, then one instance's parameter and sequence set-up.
    PF_Err SetUp()
    {
        if (const PF_Err err = host.GlobalSetup())
            return err;
        instance = host.NewInstance();
        if (const PF_Err err = host.ParamsSetup(instance))
            return err;
        return host.SequenceSetup(instance);
    }

    // A copy of the global data record.
    my_global_data Global() const
    {
        my_global_data global;
        std::memset(&global, 0, sizeof global);
        const std::vector<uint8_t> bytes = host.HandleBytes(host.GlobalData());
        std::memcpy(&global, bytes.data(), std::min(bytes.size(), sizeof global));
        return global;
    }
    std::vector<uint8_t> Sequence() const { return host.HandleBytes(instance->sequenceData); }

    FxHost host;
    bool loaded = false;
    FxHostInstance* instance = nullptr;
};
