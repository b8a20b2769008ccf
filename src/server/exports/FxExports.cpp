/*
 * Turns plain C calls into work on CFxEngine objects, which travel through the interface as
 * untyped handles. A handle is cast back without a check, so it must point to a live CFxEngine.
 * The caller owns an engine from OpenEffect or OpenEffectFile until it passes it to CloseEffect,
 * while engines made by MenageFx sit in the caller's slot array and are deleted there once they
 * have gone unused too long. The host code goes to SetNLE before the work, since later steps read
 * the profile's globals.
 */
#include "server/exports/FxExports.h"

#include "effect/FxHostProfile.h"
#include "engine/FxEngine.h"
#include "engine/FxSettingsFile.h"
#include "foundation/FxFile.h"
#include "foundation/FxFileHeader.h"
#include "server/FxFrameEntry.h"
#include "server/FxLibraryEngine.h"

#include <cstring>
#include <string>

namespace {

CFxEngine* Engine(void* handle)
{
    return static_cast<CFxEngine*>(handle);
}

// Ages past which MenageFx hands a cached engine to another effect, and deletes it.
constexpr uint32_t kStaleAge = 8;
// Both limits are exclusive: an engine is stale from age 9 and deleted at age 17.
constexpr uint32_t kEvictAge = 16;

}  // namespace

void* OpenEffect(int host)
{
    return FxOpenEngine(host);
}

void* OpenEffectFile(int host, void*)
{
    SetNLE(static_cast<unsigned>(host));
    return new CFxEngine();
}

void CloseEffect(void* engine, int host)
{
    SetNLE(static_cast<unsigned>(host));
    delete Engine(engine);
}

void ReleaseFrameMemory(void* engine)
{
    ReleaseEngineFrameMemory(engine);
}

int ProcessFrame(void* engine, void* record, int host)
{
    return RenderFrameRecord(Engine(engine), static_cast<tagDSADAPTER*>(record), host);
}

void* MenageFx(tagFX_ENGINE_SLOT* slots, void* record)
{
    if (!slots)
        return nullptr;
    for (int i = 0; i < kEngineSlots; ++i)
        slots[i].age = slots[i].engine ? slots[i].age + 1 : 0;

    void* block = record ? static_cast<tagDSADAPTER*>(record)->pInstance : nullptr;
    void* chosen = nullptr;
    // The match is sought before the eviction below: its age drops to 0, so a matching engine that
    // has just reached 17 is kept.
    for (int i = 0; i < kEngineSlots && !chosen; ++i) {
        if (slots[i].engine && Engine(slots[i].engine)->IsDifferentEffect(block, nullptr, 0) == 0) {
            chosen = slots[i].engine;
            slots[i].age = 0;
        }
    }
    for (int i = 0; i < kEngineSlots; ++i) {
        if (slots[i].engine && slots[i].age > kEvictAge) {
            delete Engine(slots[i].engine);
            slots[i].engine = nullptr;
            slots[i].age = 0;
        }
    }
    if (chosen)
        return chosen;

    for (int i = 0; i < kEngineSlots; ++i) {
        if (slots[i].engine && slots[i].age > kStaleAge) {
            slots[i].age = 0;
            chosen = slots[i].engine;
        }
    }
    // Runs only when no engine matched and none was stale. Slots emptied by the eviction above
    // count as free here.
    for (int i = 0; i < kEngineSlots && !chosen; ++i) {
        if (!slots[i].engine) {
            slots[i].engine = new CFxEngine();
            slots[i].age = 0;
            chosen = slots[i].engine;
        }
    }
    for (int i = 0; i < kEngineSlots && !chosen; ++i) {
        if (slots[i].engine) {
            slots[i].age = 0;
            chosen = slots[i].engine;
        }
    }
    return chosen;
}

int GetDefaultData(void* buffer, int host)
{
    SetNLE(static_cast<unsigned>(host));
    if (!buffer)
        return 0;
    auto* firstWord = static_cast<uint32_t*>(buffer);
    if (FxHostProfile::g_NLE != 1) {
        *firstWord = 0;
        return 1;
    }
    // From here on a result of 1 does not mean that settings were read: with no folder or no
    // acceptable file the buffer keeps what the caller had in it.
    if (FxHostProfile::docPath.IsEmpty())
        return 1;
    const CFxString path = FxHostProfile::docPath + "/System/Default Settings/DefaultQIVSettings" +
        (FxHostProfile::g_MFX != 0 ? ".qiva" : ".qivt");
    std::string bytes;
    if (!FxReadRegularFile(path, FX_SIGNATURE_SIZE + kDefaultDataSize, bytes) || bytes.size() < FX_SIGNATURE_SIZE ||
        !FxSignatureMatches(bytes.data(), FX_SETTINGS_SIGNATURE))
        return 1;
    // The copy has no bound of its own and relies on the size limit given to the read above. A
    // shorter file leaves the tail of the buffer untouched.
    std::memcpy(buffer, bytes.data() + FX_SIGNATURE_SIZE, bytes.size() - FX_SIGNATURE_SIZE);
    // A block without the expected magic is marked by zeroing its first word only; the other
    // copied bytes stay.
    if (*firstWord != kFxFileMagic)
        *firstWord = 0;
    return 1;
}

int CompileEffect(void* engine, const char* path, int host)
{
    SetNLE(static_cast<unsigned>(host));
    if (!engine || !path)
        return 0;
    return FxCompileEffect(*Engine(engine), path);
}

int DoUI(void*, void*, int host)
{
    SetNLE(static_cast<unsigned>(host));
    return 0;
}

int DoExtDialog(void*, void*, int host)
{
    SetNLE(static_cast<unsigned>(host));
    return 0;
}

void* OpenExtDialog(void*, void*, int host)
{
    SetNLE(static_cast<unsigned>(host));
    return nullptr;
}

int CloseExtDialog(void*, int host)
{
    return SetNLE(static_cast<unsigned>(host));
}

int GetData(void*, void*, int host)
{
    SetNLE(static_cast<unsigned>(host));
    return 0;
}

int SetData(void*, void*, int, int host)
{
    return SetNLE(static_cast<unsigned>(host));
}
