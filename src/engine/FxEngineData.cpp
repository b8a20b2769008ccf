// Instance blocks in and out of the engine. The writers put the description document behind a
// copy of the loaded effect's header, raw or compressed, and may append the effect's source
// area; the readers apply a block to the loaded effect, compiling the block's own effect first
// when the engine holds another one (or none). Every block from outside is checked whole by
// FxReadBlock against the bytes actually held before any part of it is used.
#include "engine/FxEngine.h"

#include "effect/FxHostProfile.h"
#include "effect/FxParam.h"
#include "engine/FxEngineFiles.h"
#include "engine/FxSettingsFile.h"
#include "foundation/FxBlockReader.h"
#include "foundation/FxXML.h"
#include "foundation/FxZLib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

// A stored payload that GetUSrc unpacks is 1 byte up to the largest payload a block holds.
constexpr uint32_t FX_PAYLOAD_MAX = FX_BLOCK_PAYLOAD_ROOM;
// The effect folder of every effect with an external compiled file begins with this marker.
constexpr size_t FX_SYSTEM_FOLDER_MARKER = 5;  // "[sys]"
// Room for the raw description text of GetExtDataCL's blocks.
constexpr size_t FX_CL_TEXT_ROOM = 65252;
// Largest file taken for a compiled effect: its signature and the largest block GetFullData
// writes (a 64 KB block and a source area of at most 512 KB).
constexpr int64_t FX_LARGEST_CONTAINER = FX_SIGNATURE_SIZE + FX_BLOCK_LIMIT + FX_BLOCK_MAX_SOURCE_AREA;

bool Failed(long result) { return (static_cast<uint32_t>(result) & 0x80000000u) != 0; }

const char* const kLoadedLine = "Debug output LoadFX";

bool HasMagic(const void* block) { return FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, magic)) == kFxFileMagic; }

// The description text of a checked full-form block with flags 0x002 and 0x010 and a stored
// payload the writers can produce; false otherwise.
bool SourceBlockText(const FxBlockView& view, std::string& text)
{
    const uint32_t flags = view.header.flags;
    if (view.shortForm || !(flags & FX_BLOCK_HAS_SOURCE) || !(flags & FX_BLOCK_TEXT))
        return false;
    if (view.payloadSize < 1 || view.payloadSize > FX_PAYLOAD_MAX)
        return false;
    if (!(flags & FX_BLOCK_COMPRESSED)) {
        text.assign(reinterpret_cast<const char*>(view.payload), view.payloadSize);
        return true;
    }
    return FxGetPayloadText(view, text);
}

// Whether an effect text has a technique to draw.
bool HoldsTechniques(const std::string& text)
{
    CFxXML document;
    if (!document.Load(text.c_str()))
        return false;
    void* code = document.GetChildElement(document.GetEffectElement(), "Code");
    void* techniques = code ? document.GetChildElement(code, "Techniques") : nullptr;
    return techniques && document.GetElementChildsNum(techniques) > 0;
}

// The source text of slot 0 in the source area of a checked full-form block.
bool SlotZeroText(const FxBlockView& view, std::string& text)
{
    size_t at = 0;
    while (view.sourceArea && at < view.sourceAreaSize) {
        FxSourceRecord record;
        if (!FxReadSourceRecord(view.sourceArea + at, view.sourceAreaSize - at, record))
            return false;
        if (record.words.slotBit == 1)
            return FxUnpackSourceRecord(record, true, text) && !text.empty();
        if (record.words.flags & FX_SLOT_LAST)
            return false;
        at += sizeof(tagFX_SOURCE_RECORD) + record.words.storedSize;
    }
    return false;
}

// The effect text a block of another effect is compiled from: its payload when that holds
// the effect's code (a shipped or compiled block); else, as the description an engine writes
// holds no code, the effect's own text in slot 0 of the source area. False when neither has a
// technique: compiled, such a text gives an effect that an engine holding no other cannot
// draw, so the block is refused instead.
bool EffectTextOf(const FxBlockView& source, std::string& text)
{
    if (!SourceBlockText(source, text))
        return false;
    return HoldsTechniques(text) || (SlotZeroText(source, text) && HoldsTechniques(text));
}

void* MallocCopy(const void* bytes, size_t size, bool terminate)
{
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(size + (terminate ? 1 : 0)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, bytes, size);
    if (terminate)
        copy[size] = 0;
    return copy;
}

} // namespace

uint64_t CFxEngine::CodeFingerprint(const char* text, size_t length)
{
    if (!text || length == 0)
        return 0;
    CFxXML document;
    try {
        if (!document.Load(std::string(text, strnlen(text, length)).c_str()))
            return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    void* code = document.GetChildElement(document.GetEffectElement(), "Code");
    if (!code)
        return 0;
    // The code element as printed without layout: the same code gives the same print from an
    // effect file and from a description that carries it.
    struct Writer : pugi::xml_writer {
        uint64_t hash = 0xcbf29ce484222325ull;
        void write(const void* data, size_t size) override
        {
            const auto* bytes = static_cast<const unsigned char*>(data);
            for (size_t i = 0; i < size; ++i)
                hash = (hash ^ bytes[i]) * 0x100000001b3ull;
        }
    } writer;
    pugi::xml_node(static_cast<pugi::xml_node_struct*>(code)).print(writer, "", pugi::format_raw);
    return writer.hash ? writer.hash : 1;
}

bool CFxEngine::CarriesOtherCode(const FxBlockView& view) const
{
    // The code the block would be compiled from: its description when that holds techniques,
    // else slot 0 of its own source area. A block that carries neither (its code lies in a
    // compiled-effect file) is told by its effect's name alone.
    std::string text;
    if (!SourceBlockText(view, text) || !HoldsTechniques(text)) {
        if (!(view.header.flags & FX_BLOCK_HAS_SOURCE) || !SlotZeroText(view, text) || !HoldsTechniques(text))
            return false;
    }
    return CodeFingerprint(text.data(), text.size()) != m_nCodeFingerprint;
}

size_t CFxEngine::AssumedBlockSize(const void* block)
{
    // A block handed over without its size lies in a 64 KB slot (a render request, a host's
    // instance buffer); whatever its header states, nothing beyond the slot is read.
    if (!block)
        return 0;
    return HasMagic(block) ? FX_BLOCK_LIMIT : sizeof(uint32_t);
}

// ---- Writers ---------------------------------------------------------------------------

int CFxEngine::GetExtData(void* out, int* ids, int n)
{
    if (!out)
        return 0;
    unsigned char* block = static_cast<unsigned char*>(out);
    const bool whole = !ids && n == 0;
    tagFX_FILE_HEADER header = m_Header;
    header.flags &= FX_BLOCK_MULTI_FX;
    std::memcpy(block, &header, sizeof header);

    CFxXML document;
    GetEffectXML(document, ids, n);
    if (whole && (header.sourceMask & 0x60)) {
        // The effect's code lives in its external compiled file: the block carries it in its
        // description instead of a source area.
        std::vector<unsigned char> external;
        FxBlockView view;
        std::string code;
        if (ReadExternalSource(header, external, view) && SourceBlockText(view, code)) {
            // Only a whole document's code: a text that does not parse carries none.
            CFxXML other;
            if (other.Load(code.c_str()))
                document.CopyCode(&other, 0);
        }
    }
    std::string text;
    try {
        document.GetText(&text);
    } catch (const std::exception&) {
        return 0;
    }
    if (text.empty())
        return 0;
    // A block that cannot carry its description is a failure, not a bare header that reads
    // like an empty instance.
    const int stored = FxStorePayload(block, text.data(), text.size(), FxHostProfile::g_NLE == 8);
    if (stored <= 0)
        return 0;
    if (m_nSourceAreaSize == 0 || !m_pSource || ids)
        return FX_BLOCK_HEADER_SIZE + stored;
    if (FxHostProfile::g_NLE != 8 && n == 0 &&
        FxSourceAreaFits(static_cast<uint32_t>(stored), m_nSourceAreaSize))
        FxAppendSourceArea(block, m_pSource, m_nSourceAreaSize);
    return static_cast<int>(FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, totalSize)));
}

void* CFxEngine::GetFullData(unsigned int& size)
{
    if (!m_pSource || m_nSourceAreaSize == 0 || m_nSourceAreaSize > FX_BLOCK_MAX_SOURCE_AREA)
        return nullptr;
    unsigned char* block = static_cast<unsigned char*>(std::malloc(m_nSourceAreaSize + FX_BLOCK_LIMIT));
    if (!block)
        return nullptr;
    if (GetExtData(block, nullptr, 0) == 0) {
        std::free(block);
        return nullptr;
    }
    if (!(FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, flags)) & FX_BLOCK_HAS_SOURCE))
        FxAppendSourceArea(block, m_pSource, m_nSourceAreaSize);
    size = FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, totalSize));
    return block;
}

void CFxEngine::SaveExtSrc() {}

int CFxEngine::GetExtDataCL(void* out, int* ids, int n)
{
    if (!out)
        return 0;
    unsigned char* block = static_cast<unsigned char*>(out);
    tagFX_FILE_HEADER header;
    FillFileHeader(&header);
    CFxXML document;
    GetEffectXML(document, ids, n);
    std::string text;
    try {
        document.GetText(&text);
    } catch (const std::exception&) {
        return 0;
    }
    if (text.empty() || text.size() + 1 > FX_CL_TEXT_ROOM)
        return 0;
    const uint32_t stored = static_cast<uint32_t>(text.size() + 1);
    std::memcpy(block + FX_BLOCK_HEADER_SIZE, text.c_str(), stored);
    header.flags |= FX_BLOCK_HAS_PAYLOAD | FX_BLOCK_TEXT;
    header.payloadStoredSize = header.payloadTextLength = stored;
    header.totalSize = FX_BLOCK_HEADER_SIZE + stored;

    // Only a source text kept whole (m_pSource holding m_nSourceSize bytes) is appended; a
    // source area taken over from a block holds packed slots of another size.
    if (m_pSource && m_nSourceSize && m_nSourceAreaSize == 0) {
        // One record in the short form's layout: the text itself when it fits, else its zlib
        // stream; a record that would take the block to 64 KB is left out.
        const uint32_t at = FX_BLOCK_HEADER_SIZE + stored;
        const uint32_t room = FX_BLOCK_LIMIT - 8 - at - sizeof(tagFX_SOURCE_RECORD);
        tagFX_SOURCE_RECORD record{FX_SOURCE_MARKER, 0, 0, m_nSourceSize, m_nSourceSize};
        bool written = false;
        if (uint64_t(at) + sizeof record + m_nSourceSize + 8 < FX_BLOCK_LIMIT) {
            std::memcpy(block + at + sizeof record, m_pSource, m_nSourceSize);
            written = true;
        } else {
            unsigned int capacity = room;
            if (FxCompress(block + at + sizeof record, &capacity, m_pSource, m_nSourceSize) == 0) {
                record.flags = FX_SLOT_ZLIB;
                record.storedSize = capacity;
                header.flags |= FX_BLOCK_SOURCE_PACKED;
                written = true;
            }
        }
        if (written) {
            std::memcpy(block + at, &record, sizeof record);
            header.flags |= FX_BLOCK_HAS_SOURCE;
            header.sourceSize = m_nSourceSize;
            header.sourceChecksum = m_nSourceCheckSum;
            header.totalSize = at + sizeof record + record.storedSize;
        }
    }
    std::memcpy(block, &header, sizeof header);
    return static_cast<int>(header.totalSize);
}

// ---- Compiled-effect files and payload text ----------------------------------------------

bool CFxEngine::ReadExternalSource(const tagFX_FILE_HEADER& asking, std::vector<unsigned char>& bytes,
    FxBlockView& view)
{
    if (asking.magic != kFxFileMagic || asking.hostVersion <= FX_BLOCK_SHORT_HOST_VERSION)
        return false;
    const std::string name = FxGetEffectName(asking).str();
    if (name.size() <= FX_SYSTEM_FOLDER_MARKER)
        return false;
    CFxString path = FxHostProfile::docPath + FxHostProfile::lpDataSysFxFolder +
        name.substr(FX_SYSTEM_FOLDER_MARKER).c_str() + ".qivs";
    path.Replace("\\", "/");
    // The name comes from a block: it may not lead out of the compiled-effect folder.
    if (FxPathLeavesFolder(path))
        return false;
    if (!FxReadContainerFile(path, FX_LARGEST_CONTAINER, bytes) || bytes.size() <= FX_SIGNATURE_SIZE)
        return false;
    if (FxReadBlock(bytes.data() + FX_SIGNATURE_SIZE, bytes.size() - FX_SIGNATURE_SIZE, view) != FX_BLOCK_OK)
        return false;
    return !view.shortForm && (view.header.flags & FX_BLOCK_HAS_SOURCE) && view.header.nameHash == asking.nameHash;
}

bool CFxEngine::IsEffectFolderPath(const CFxString& path)
{
    // A block names its effect by a path of the machine it was written on: only a file in the
    // engine's effect folder is loaded for it, and the path may not lead out of that folder.
    std::string text = path.str();
    std::replace(text.begin(), text.end(), '\\', '/');
    std::string folder = (FxHostProfile::docPath + FxHostProfile::lpDataSysFxFolder).str();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    folder += '/';
    return text.size() > folder.size() && text.compare(0, folder.size(), folder) == 0
        && !FxPathLeavesFolder(text.c_str());
}

void* CFxEngine::GetExtSrc(void* block)
{
    if (!block || !HasMagic(block))
        return nullptr;
    tagFX_FILE_HEADER header;
    std::memcpy(&header, block, sizeof header);
    std::vector<unsigned char> bytes;
    FxBlockView view;
    if (!ReadExternalSource(header, bytes, view))
        return nullptr;
    return MallocCopy(view.block, view.header.totalSize, false);
}

void* CFxEngine::GetUSrc(void* block, unsigned int& size)
{
    // Only the header and the payload are read: both lie within the first 64 KB of any block
    // and within the size the block states, so a compiled block larger than 64 KB (as
    // GetExtSrc returns it) is read as safely as a request's.
    if (!block || !HasMagic(block))
        return nullptr;
    FxBlockView view;
    std::memcpy(&view.header, block, sizeof view.header);
    const tagFX_FILE_HEADER& header = view.header;
    if (header.hostVersion <= FX_BLOCK_SHORT_HOST_VERSION || header.hostVersion > kFxMaxHostVersion
        || header.payloadStoredSize > FX_PAYLOAD_MAX
        || uint64_t(FX_BLOCK_HEADER_SIZE) + header.payloadStoredSize > header.totalSize)
        return nullptr;
    view.block = static_cast<const unsigned char*>(block);
    view.payload = view.block + FX_BLOCK_HEADER_SIZE;
    view.payloadSize = header.payloadStoredSize;
    std::string text;
    if (!SourceBlockText(view, text))
        return nullptr;
    void* copy = MallocCopy(text.data(), text.size(), true);
    if (copy)
        size = static_cast<unsigned int>(text.size());
    return copy;
}

// ---- Readers ---------------------------------------------------------------------------

void CFxEngine::SetData(void* block, int* ids, int n) { SetData(block, AssumedBlockSize(block), ids, n); }

bool CFxEngine::SetData(const void* block, size_t held, int* ids, int n)
{
    if (!block || held < sizeof(uint32_t) || !HasMagic(block) || held < FX_BLOCK_SHORT_HEADER_SIZE)
        return false;
    const uint32_t flags = FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, flags));
    if (m_bMultiFx && !(flags & FX_BLOCK_MULTI_FX))
        return false;
    if (FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, hostVersion)) <= FX_BLOCK_SHORT_HOST_VERSION)
        return SetDataCL(block, held, ids, n);

    FxBlockView view;
    if (FxReadBlock(block, held, view) != FX_BLOCK_OK)
        return false;
    const tagFX_FILE_HEADER& header = view.header;
    const bool sameName = !m_strEffectPath.IsEmpty() && header.nameHash == GetFileNameHash(m_strEffectPath);
    if (IsEffectLoadedOK() && !sameName && !m_bImporting) {
        // Another effect's block: in multi-effect mode its effect replaces the loaded one.
        if (!(m_bMultiFx && (header.flags & FX_BLOCK_MULTI_FX)))
            return false;
        m_strEffectPath.Empty();
    }

    bool applied = false;
    if (header.flags & FX_BLOCK_TEXT) {
        std::string text;
        if (!FxGetPayloadText(view, text))
            return false;
        bool apply = true;
        bool takenOver = false;
        // A block of the loaded effect whose code differs from what the engine compiled (an
        // earlier copy of the effect was damaged, or the effect changed) is compiled anew.
        const bool same = sameName && (m_bImporting || !IsEffectLoadedOK() || !CarriesOtherCode(view));
        if ((!IsEffectLoadedOK() || !same) && !m_bImporting) {
            apply = false;
            std::vector<unsigned char> external;
            FxBlockView source = view;
            const bool found = (header.flags & FX_BLOCK_HAS_SOURCE) || ReadExternalSource(header, external, source);
            std::string code;
            if (found && EffectTextOf(source, code)) {
                const long result = LoadEffectFromMemory(code.data(), static_cast<unsigned int>(code.size()));
                std::printf("%s\n", kLoadedLine);
                std::fflush(stdout);
                if (result == 0) {
                    apply = true;
                    const tagFX_FILE_HEADER& sourceHeader = source.header;
                    if (source.sourceArea && sourceHeader.sourceAreaSize && sourceHeader.sourceChecksum) {
                        unsigned char* area = static_cast<unsigned char*>(std::malloc(sourceHeader.sourceAreaSize));
                        if (area) {
                            std::memcpy(area, source.sourceArea, sourceHeader.sourceAreaSize);
                            std::free(m_pSource);
                            m_pSource = area;
                            m_nSourceSize = sourceHeader.sourceSize;
                            m_nSourceCheckSum = sourceHeader.sourceChecksum;
                            m_nSourceAreaSize = sourceHeader.sourceAreaSize;
                            takenOver = true;
                        }
                    }
                    m_Header = header;
                }
            }
        }
        if (apply) {
            SetXMLData(text.data(), ids, n);
            applied = true;
            if (takenOver) {
                m_strEffectPath = TextValueAt0(FX_PARAM_EFFECT_FILE).c_str();
                StoreEffectIdentity(m_strEffectPath, m_nSourceCheckSum);
                SaveExtSrc();
            }
        }
    }
    m_bLoadForRetry = false;
    return applied;
}

void CFxEngine::ImportData(void* block, int* ids, int n)
{
    m_bImporting = true;
    SetData(block, ids, n);
    m_bImporting = false;
}

int CFxEngine::IsDifferentEffect(void* block, int*, int)
{
    if (!block)
        return 1;
    if (!HasMagic(block))
        return IsEffectLoadedOK() ? 1 : 0;
    // A text block is told by its name hash alone, whatever its size.
    if (FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, flags)) & FX_BLOCK_TEXT)
        return FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, nameHash)) == GetFileNameHash(m_strEffectPath) ? 0 : 1;
    FxBlockView view;
    if (FxReadBlock(block, AssumedBlockSize(block), view) != FX_BLOCK_OK)
        return 1;
    return IsDifferentBlock(view);
}

int CFxEngine::IsDifferentBlock(const FxBlockView& view)
{
    if (view.header.flags & FX_BLOCK_TEXT)
        return view.header.nameHash == GetFileNameHash(m_strEffectPath) ? 0 : 1;

    // A legacy parameter block: it names its effect in parameter 1. It is read into a scratch
    // set holding the engine's own parameters 1 and 2 at their defaults (an empty path and 0),
    // so a block without parameter 1 names no effect.
    const unsigned char* legacy = view.payload;
    const size_t held = view.shortForm ? view.payloadSize : view.header.totalSize - FX_BLOCK_HEADER_SIZE;
    if (!legacy || held < size_t(kFxLegacyHeaderSize))
        return 1;
    const int32_t version = static_cast<int32_t>(FxHeaderWord(legacy, 0));
    if (version == 0 || version > GetVersion())
        return 1;
    CFxData scratch;
    for (int id : {FX_PARAM_EFFECT_FILE, FX_PARAM_CHECKSUM}) {
        const CFxParam* own = m_Data.GetParam(id);
        CFxParam* copy = own ? new (std::nothrow) CFxParam : nullptr;
        if (copy && copy->Create(own->GetDataBlock(), own->GetUIRecord()) && copy->GetDataPtr(0)) {
            std::memset(copy->GetDataPtr(0), 0, static_cast<size_t>(copy->GetValueSize()));
            copy->UpdateValue(1);
            if (scratch.AddParam(copy))
                continue;
        }
        delete copy;
    }
    const int only[] = {FX_PARAM_EFFECT_FILE, FX_PARAM_CHECKSUM};
    scratch.SetData(legacy, static_cast<int>(std::min<size_t>(held, kFxMaxLegacyBlock)), only, 2);
    const CFxParam* named = scratch.GetParam(FX_PARAM_EFFECT_FILE);
    if (!named || named->GetDataType() != 11)
        return 1;
    const char* text = reinterpret_cast<const char*>(scratch.GetValuePtr(FX_PARAM_EFFECT_FILE));
    const CFxString path(std::string(text, strnlen(text, static_cast<size_t>(named->GetValueSize()))));
    if (path == m_strEffectPath)
        return 0;
    m_strPendingEffect = path;
    return 1;
}

int CFxEngine::SetDataCL(void* block, int* ids, int n) { return SetDataCL(block, AssumedBlockSize(block), ids, n) ? 1 : 0; }

bool CFxEngine::SetDataCL(const void* block, size_t held, int* ids, int n)
{
    if (!block)
        return false;
    FxBlockView view;
    const FxBlockResult read = FxReadBlock(block, held, view);
    if (read == FX_BLOCK_BAD_MAGIC || read == FX_BLOCK_BAD_VERSION) {
        if (IsEffectLoadedOK())
            ReleaseEffect();
        return false;
    }
    if (read != FX_BLOCK_OK || !view.shortForm)
        return false;
    const tagFX_FILE_HEADER& header = view.header;
    bool applied = false;

    // The text of the block's source record; false when it has none.
    const auto recordText = [&](bool xorFirstWord, std::string& text) {
        FxSourceRecord record;
        return view.sourceRecord && FxReadSourceRecord(view.sourceRecord, view.sourceRecordAvailable, record)
            && FxUnpackSourceRecord(record, xorFirstWord, text) && !text.empty();
    };
    // The effect of a source record, compiled from its text; true when it loaded.
    const auto compileRecord = [&](bool xorFirstWord) {
        std::string text;
        if (!recordText(xorFirstWord, text))
            return false;
        return !Failed(LoadEffectFromMemoryCL(text.data(), static_cast<unsigned int>(text.size())));
    };
    const int legacyHeld = static_cast<int>(std::min<size_t>(view.payloadSize, kFxMaxLegacyBlock));

    if (header.flags & FX_BLOCK_TEXT) {
        const bool xorFirstWord = (header.flags & FX_BLOCK_SOURCE_XOR) != 0;
        bool same = !m_strEffectPath.IsEmpty() && header.nameHash == GetFileNameHash(m_strEffectPath)
            && header.sourceSize == m_nSourceSize && header.sourceChecksum == m_nSourceCheckSum;
        // The header's numbers may match a record whose code differs from what the engine
        // compiled (a damaged copy came first): the record's code decides.
        std::string held;
        if (same && IsEffectLoadedOK() && recordText(xorFirstWord, held)
            && CodeFingerprint(held.data(), held.size()) != m_nCodeFingerprint)
            same = false;
        if (!same)
            same = compileRecord(xorFirstWord);
        if (same) {
            std::string text;
            if (!(header.flags & FX_BLOCK_COMPRESSED) && FxGetPayloadText(view, text)) {
                SetXMLData(text.data(), ids, n);
                applied = true;
            }
            m_strEffectPath = TextValueAt0(FX_PARAM_EFFECT_FILE).c_str();
            m_Header = header;
        }
    } else {
        const int32_t version = static_cast<int32_t>(FxHeaderWord(view.payload, 0));
        if (version == 0 || version > GetVersion()) {
            ReleaseEffect();
            return false;
        }
        if (IsDifferentBlock(view) == 0) {
            m_Data.SetData(view.payload, legacyHeld, ids, n);
            applied = true;
        } else if (FxHeaderWord(view.payload, 4) & 1) {
            // The legacy block says its effect's source record follows its data.
            if (compileRecord(false)) {
                m_Data.SetData(view.payload, legacyHeld, ids, n);
                applied = true;
                m_strEffectPath = TextValueAt0(FX_PARAM_EFFECT_FILE).c_str();
            }
        } else if (m_strPendingEffect.IsEmpty()) {
            ReleaseEffect();
        } else if (m_strPendingEffect != m_strEffectPath && IsEffectFolderPath(m_strPendingEffect)) {
            // LoadEffect empties the effect path first: it is handed its own copy.
            const CFxString path = m_strPendingEffect;
            m_strEffectPath = path;
            if (LoadEffect(path)) {
                m_Data.SetData(view.payload, legacyHeld, ids, n);
                applied = true;
            }
        }
        m_strPendingEffect.Empty();
    }
    m_bLoadForRetry = false;
    if (!m_strEffectPath.IsEmpty())
        StoreEffectIdentity(m_strEffectPath, m_nSourceCheckSum);
    return applied;
}
