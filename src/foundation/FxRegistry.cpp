/*
 * Holds two sets of named text values in memory and moves each set as a whole between memory and
 * its own file. SetMode attaches the files and has Check and Load read them; the Public helpers
 * then test arguments and mode and pass on to the File workers, which search the entry list.
 * Writes and deletes change memory and mark the store dirty; the file changes when a Save call or
 * the destructor runs. Entries alternate key and value, and lookup, deletion and saving all rely
 * on that pairing.
 */
#include "foundation/FxRegistry.h"

#include "foundation/FxExchangeFile.h"
#include "foundation/FxFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kKeyPrefix[] = "KEY:";
constexpr char kValuePrefix[] = "VAL:";
// Both prefixes must keep this length: the loader skips this many bytes for either, and
// LongestText in the header subtracts the same 4.
constexpr size_t kPrefixLength = 4;

bool AcceptedPath(const char* path)
{
    CFxString upper(path);
    upper.MakeUpper();
    return upper.Find(CFxString("VELQUIN")) >= 0;
}

bool HoldsLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

bool StartsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, kPrefixLength) == 0; }

// The join cannot be undone: subkey "A\B" with name "C" and subkey "A" with name "B\C" both give
// "A\B\C" and address the same value.
std::string FullKey(const char* subkey, const char* name)
{
    std::string key(subkey);
    key += '\\';
    key += name;
    return key;
}

// Position of the key entry, or the entry count when the key is not stored.
size_t FindKey(const std::vector<std::string>& entries, const std::string& key)
{
    // Steps over the values, so a value whose text equals a key is not taken for one. If a file
    // holds a key twice, the first wins.
    for (size_t i = 0; i + 1 < entries.size(); i += 2)
        if (entries[i] == key)
            return i;
    return entries.size();
}

template <typename Number> std::string NumberText(Number value)
{
    // The longest text is the 11 characters of -2147483648. to_chars writes no terminating zero,
    // so the end pointer it returns sets the length.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Says once in the life of the process that a store file is taken as absent, and why.
void WarnOnce(const std::string& path, const std::string& why)
{
    // Shared by all registry objects in the process, hence the lock. A second, different reason
    // for the same path is not printed.
    static std::mutex guard;
    static std::set<std::string> warned;
    const std::lock_guard<std::mutex> lock(guard);
    if (warned.insert(path).second)
        std::fprintf(stderr, "warning: settings file \"%s\" is taken as absent: %s\n", path.c_str(), why.c_str());
}

} // namespace

CFxRegistry::CFxRegistry(unsigned lineBufferBytes)
    // A buffer too small to hold a prefix and a zero would never make progress.
    : m_lineBufferBytes(std::max(lineBufferBytes, static_cast<unsigned>(kPrefixLength + 2)))
{
    m_lm.readOnly = 1;
}

// Saving must come before Clear, which drops the paths and entries a save needs. The results are
// ignored here, so a program that must know whether its settings reached the file has to call
// SaveLM or SaveCU first.
CFxRegistry::~CFxRegistry()
{
    if (m_cu.dirty)
        SaveCU();
    if (m_lm.dirty)
        SaveLM();
    Clear();
}

void CFxRegistry::Clear()
{
    m_lm = Store();
    m_cu = Store();
    // A fresh Store starts in stateToLoad; stateNone instead makes Check refuse file-mode
    // operations until SetMode names a file.
    m_lm.state = stateNone;
    m_cu.state = stateNone;
    m_lm.readOnly = 1;
    m_mode = 0;
}

// The machine path is handled before the user path, so when the user path is refused the call
// answers 0 with the machine store already attached and read.
unsigned CFxRegistry::SetMode(int mode, int lmReadOnly, int cuReadOnly, const char* lmPath, const char* cuPath)
{
    Clear();
    if (mode != 0) {
        m_lm.readOnly = lmReadOnly;
        m_cu.readOnly = cuReadOnly;
        m_mode = mode;
        return 1;
    }
    struct Configure {
        Store& store;
        int readOnly;
        const char* path;
    };
    for (const Configure& c : { Configure{ m_lm, lmReadOnly, lmPath }, Configure{ m_cu, cuReadOnly, cuPath } }) {
        if (!c.path)
            continue;
        if (!AcceptedPath(c.path))
            return 0;
        try {
            c.store.path = c.path;
        } catch (const std::exception&) {
            return 0;
        }
        // Set only once the path is in place, and before Check, which reads the file only in this
        // state.
        c.store.state = stateToLoad;
        c.store.readOnly = c.readOnly;
        Check(c.store);
    }
    return 1;
}

unsigned CFxRegistry::CheckLM() { return Check(m_lm); }
unsigned CFxRegistry::CheckCU() { return Check(m_cu); }
unsigned CFxRegistry::LoadLM() { return Load(m_lm); }
unsigned CFxRegistry::LoadCU() { return Load(m_cu); }
unsigned CFxRegistry::SaveLM() { return Save(m_lm); }
unsigned CFxRegistry::SaveCU() { return Save(m_cu); }

unsigned CFxRegistry::Check(Store& store)
{
    // Must come before the state test, because memory-only stores sit in stateNone and would be
    // refused there. Unknown modes pass here too; ModeServesValues turns them away in the Public
    // helpers.
    if (m_mode != 0)
        return 1;
    switch (store.state) {
    case stateToLoad:
        return Load(store);
    case stateMissing:
    case stateLoaded:
        return 1;
    default:
        return 0;
    }
}

// Once a read has settled the state as missing or loaded, further calls answer 1 without touching
// the file. Changes another program makes meanwhile are not seen until SetMode attaches the file
// again.
unsigned CFxRegistry::Load(Store& store)
{
    if (store.state == stateNone)
        return 0;
    if (store.state != stateToLoad)
        return 1;
    // Store files lie in folders every user writes to: the file is opened once, never through
    // a link and never waiting on a pipe, and read from that descriptor. Anything else at the
    // name counts as no file at all.
    std::string bytes;
    std::string why;
    if (store.path.empty() || !FxReadRegularFile(store.path.c_str(), static_cast<size_t>(kMaxFileBytes) + 1, bytes, &why)) {
        if (!store.path.empty() && why != "missing")
            WarnOnce(store.path, why);
        store.state = stateMissing;
        return 1;
    }
    // Lines are collected apart from the store, so running out of memory midway leaves its entries
    // and stateToLoad as they were, and the next Check tries again.
    std::vector<std::string> entries;
    bool readWhole = true;
    bool valueExpected = false;
    try {
        // Read up to one byte more than the loader takes, so that a longer file is noticed, and
        // cut into lines here.
        readWhole = bytes.size() <= static_cast<size_t>(kMaxFileBytes);
        // The cut can fall inside a line, so the last entry may be incomplete.
        if (!readWhole)
            bytes.resize(static_cast<size_t>(kMaxFileBytes));
        // Each read takes what a line buffer holds: up to its first line feed, at most one byte
        // less than the buffer; the text stops at a zero byte and at the first CR or LF.
        const size_t piece = m_lineBufferBytes - 1;
        // With the 268-byte buffer a piece is 267 bytes. A line of "KEY:" and 263 bytes fills one
        // piece exactly; its CR LF then comes as a piece without text, which matches neither
        // prefix.
        for (size_t at = 0; at < bytes.size();) {
            const size_t room = std::min(piece, bytes.size() - at);
            const char* text = bytes.data() + at;
            const void* feed = std::memchr(text, '\n', room);
            const size_t length = feed ? static_cast<size_t>(static_cast<const char*>(feed) - text) + 1 : room;
            size_t textLength = 0;
            while (textLength < length && text[textLength] != 0 && text[textLength] != '\r' && text[textLength] != '\n')
                ++textLength;
            at += length;
            if (textLength >= kPrefixLength && StartsWith(text, kKeyPrefix)) {
                // A key line where a value was due leaves the pending key with an empty
                // value, so every key keeps exactly one value entry.
                if (valueExpected)
                    entries.emplace_back();
                entries.emplace_back(text + kPrefixLength, textLength - kPrefixLength);
                valueExpected = true;
            } else if (valueExpected && textLength >= kPrefixLength && StartsWith(text, kValuePrefix)) {
                entries.emplace_back(text + kPrefixLength, textLength - kPrefixLength);
                // Further "VAL:" lines are skipped until the next key, since a second value would
                // break the pairing.
                valueExpected = false;
            }
        }
        // A file that ends on a key line gets an empty value too, so the entry after a found key
        // is there to be read.
        if (valueExpected)
            entries.emplace_back();
    } catch (const std::exception&) {
        return 0;
    }
    store.entries.swap(entries);
    store.readWhole = readWhole;
    store.state = stateLoaded;
    store.dirty = 0;
    return 1;
}

unsigned CFxRegistry::Save(Store& store)
{
    if (store.state == stateNone)
        return 0;
    // Answers success without writing, so deletes made in a read-only store stay in memory.
    if (store.readOnly)
        return 1;
    if (store.path.empty())
        return 0;
    if (!store.readWhole) {
        std::fprintf(stderr, "settings store %s is larger than %ld bytes and was not read whole; not saved\n",
                     store.path.c_str(), kMaxFileBytes);
        return 0;
    }
    try {
        // The whole text is built before the file is touched, so running out of memory here leaves
        // the file as it was.
        std::string bytes;
        for (size_t i = 0; i < store.entries.size(); ++i) {
            bytes += i % 2 == 0 ? kKeyPrefix : kValuePrefix;
            bytes += store.entries[i];
            bytes += "\r\n";
        }
        // A store of another user in a sticky folder is rewritten in place, never left cut short.
        if (!FxReplaceFile(store.path.c_str(), bytes.data(), bytes.size(), static_cast<mode_t>(m_fileMode)))
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    // A store that was missing counts as loaded from now on. Dirty is cleared only after the
    // write, so a failed save leaves it set and the destructor tries again.
    store.state = stateLoaded;
    store.dirty = 0;
    return 1;
}

unsigned CFxRegistry::FileWrite(Store& store, const char* subkey, const char* name, const std::string& value)
{
    if (!Check(store) || store.readOnly)
        return 0;
    // Stored text is not escaped: a line break would plant other keys when read back.
    if (HoldsLineBreak(subkey) || HoldsLineBreak(name) || value.find_first_of("\r\n") != std::string::npos)
        return 0;
    try {
        const std::string key = FullKey(subkey, name);
        // Nor may a line be longer than one read of the loader takes: the rest would be read
        // as a line of its own, and could plant or shadow a key.
        if (key.size() > LongestText() || value.size() > LongestText())
            return 0;
        const size_t at = FindKey(store.entries, key);
        if (at < store.entries.size()) {
            store.entries[at + 1] = value;
        } else {
            // Room for both halves is made first, so growing the list cannot fail between key and
            // value.
            store.entries.reserve(store.entries.size() + 2);
            store.entries.push_back(key);
            store.entries.push_back(value);
        }
    } catch (const std::exception&) {
        return 0;
    }
    return 1;
}

// Tests for null itself because the FxFileRead methods come here without a Public helper. The
// value is assigned only on success, so a caller's default survives a failed lookup.
unsigned CFxRegistry::FileRead(Store& store, const char* subkey, const char* name, std::string& value, size_t limit)
{
    if (!subkey || !name || !Check(store))
        return 0;
    try {
        const size_t at = FindKey(store.entries, FullKey(subkey, name));
        // Strictly shorter than the limit leaves room for a terminating zero: a 6-byte buffer
        // takes a 5-byte value but not a 6-byte one.
        if (at >= store.entries.size() || store.entries[at + 1].size() >= limit)
            return 0;
        value = store.entries[at + 1];
    } catch (const std::exception&) {
        return 0;
    }
    return 1;
}

unsigned CFxRegistry::FileDelete(Store& store, const char* subkey, const char* name)
{
    if (!Check(store))
        return 0;
    try {
        const size_t at = FindKey(store.entries, FullKey(subkey, name));
        if (at >= store.entries.size())
            return 0;
        const auto first = store.entries.begin() + static_cast<std::ptrdiff_t>(at);
        // Key and value go together; erasing one alone would turn later values into keys.
        store.entries.erase(first, first + 2);
    } catch (const std::exception&) {
        return 0;
    }
    return 1;
}

unsigned CFxRegistry::PublicWrite(Store& store, const char* subkey, const char* name, const std::string& value)
{
    if (!subkey || !name || store.readOnly || !ModeServesValues())
        return 0;
    if (!FileWrite(store, subkey, name, value))
        return 0;
    // Set even when the new value equals the old one, so the next save still rewrites the file.
    store.dirty = 1;
    return 1;
}

unsigned CFxRegistry::PublicReadString(Store& store, const char* subkey, const char* name, char* buffer, unsigned size)
{
    if (!subkey || !name || !buffer || size > kValueLimit || !ModeServesValues())
        return 0;
    std::string value;
    if (!FileRead(store, subkey, name, value, size))
        return 0;
    // FileRead passed only a value shorter than size, so the copy fits and at least one zero byte
    // follows it. A failed read returns earlier and leaves the buffer alone.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, value.data(), value.size());
    return 1;
}

unsigned CFxRegistry::PublicReadDWORD(Store& store, const char* subkey, const char* name, uint32_t& value)
{
    if (!subkey || !name || !ModeServesValues())
        return 0;
    std::string text;
    if (!FileRead(store, subkey, name, text, kValueLimit))
        return 0;
    // Text that does not start with a number gives 0 and still counts as success. A stored "-5"
    // wraps to 4294967291.
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
    return 1;
}

unsigned CFxRegistry::PublicWriteBin(Store& store, const char* subkey, const char* name, const void* bytes,
                                     unsigned count)
{
    // FileWrite also limits the letter text, at two letters a byte: with the 268-byte buffer 131
    // bytes (262 letters) fit, while 132 bytes need 264 letters and are refused.
    if (!bytes || count > kValueLimit)
        return 0;
    CFxString text;
    if (!toHEX(text, bytes, count))
        return 0;
    return PublicWrite(store, subkey, name, text.str());
}

unsigned CFxRegistry::PublicReadBin(Store& store, const char* subkey, const char* name, void* buffer, unsigned size)
{
    if (!subkey || !name || !buffer || size > kValueLimit || !ModeServesValues())
        return 0;
    // The text must be shorter than 1024 letters, so the largest block read back is 511 bytes.
    std::string text;
    if (!FileRead(store, subkey, name, text, kValueLimit))
        return 0;
    // An empty block reads as nothing; a buffer too small for the block is a failure.
    return text.empty() ? 1 : fromHEX(buffer, text.c_str(), size);
}

unsigned CFxRegistry::PublicDelete(Store& store, const char* subkey, const char* name)
{
    if (!subkey || !name || !ModeServesValues())
        return 0;
    if (!FileDelete(store, subkey, name))
        return 0;
    store.dirty = 1;
    return 1;
}

unsigned CFxRegistry::WriteStringLM(const char* subkey, const char* name, const char* value)
{
    return value ? PublicWrite(m_lm, subkey, name, value) : 0;
}
unsigned CFxRegistry::WriteStringCU(const char* subkey, const char* name, const char* value)
{
    return value ? PublicWrite(m_cu, subkey, name, value) : 0;
}

unsigned CFxRegistry::ReadStringLM(const char* subkey, const char* name, char* buffer, unsigned size)
{
    return PublicReadString(m_lm, subkey, name, buffer, size);
}
unsigned CFxRegistry::ReadStringCU(const char* subkey, const char* name, char* buffer, unsigned size)
{
    return PublicReadString(m_cu, subkey, name, buffer, size);
}
unsigned CFxRegistry::ReadStringLM64(const char* subkey, const char* name, char* buffer, unsigned size)
{
    return PublicReadString(m_lm, subkey, name, buffer, size);
}

// These two skip the mode test and the 1024-byte cap; the caller's limit alone bounds the length.
unsigned CFxRegistry::FxFileReadStringLM(const char* subkey, const char* name, std::string& value, size_t limit)
{
    return FileRead(m_lm, subkey, name, value, limit);
}
unsigned CFxRegistry::FxFileReadStringCU(const char* subkey, const char* name, std::string& value, size_t limit)
{
    return FileRead(m_cu, subkey, name, value, limit);
}

unsigned CFxRegistry::WriteDWORDLM(const char* subkey, const char* name, uint32_t value)
{
    return PublicWrite(m_lm, subkey, name, NumberText(value));
}
unsigned CFxRegistry::WriteDWORDCU(const char* subkey, const char* name, uint32_t value)
{
    return PublicWrite(m_cu, subkey, name, NumberText(value));
}
unsigned CFxRegistry::ReadDWORDLM(const char* subkey, const char* name, uint32_t& value)
{
    return PublicReadDWORD(m_lm, subkey, name, value);
}
unsigned CFxRegistry::ReadDWORDCU(const char* subkey, const char* name, uint32_t& value)
{
    return PublicReadDWORD(m_cu, subkey, name, value);
}

unsigned CFxRegistry::WriteIntLM(const char* subkey, const char* name, int value)
{
    return PublicWrite(m_lm, subkey, name, NumberText(value));
}

unsigned CFxRegistry::ReadIntLM(const char* subkey, const char* name, int& value, int /*unused*/)
{
    if (!subkey || !name || !ModeServesValues())
        return 0;
    std::string text;
    if (!FileRead(m_lm, subkey, name, text, kValueLimit))
        return 0;
    // Base 10 reads "010" as 10, where ReadDWORDLM gives 8.
    value = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    return 1;
}

unsigned CFxRegistry::WriteBinLM(const char* subkey, const char* name, const void* bytes, unsigned count)
{
    return PublicWriteBin(m_lm, subkey, name, bytes, count);
}
unsigned CFxRegistry::WriteBinCU(const char* subkey, const char* name, const void* bytes, unsigned count)
{
    return PublicWriteBin(m_cu, subkey, name, bytes, count);
}
unsigned CFxRegistry::ReadBinLM(const char* subkey, const char* name, void* buffer, unsigned size)
{
    return PublicReadBin(m_lm, subkey, name, buffer, size);
}
unsigned CFxRegistry::ReadBinCU(const char* subkey, const char* name, void* buffer, unsigned size)
{
    return PublicReadBin(m_cu, subkey, name, buffer, size);
}

unsigned CFxRegistry::DeleteValueLM(const char* subkey, const char* name) { return PublicDelete(m_lm, subkey, name); }
unsigned CFxRegistry::DeleteValueCU(const char* subkey, const char* name) { return PublicDelete(m_cu, subkey, name); }

// A count of 0 gives empty text and success, which PublicReadBin accepts as an empty block. The
// output is assigned last, so a failed allocation leaves it unchanged.
unsigned CFxRegistry::toHEX(CFxString& text, const void* bytes, unsigned count)
{
    if (!bytes)
        return 0;
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string letters;
    try {
        letters.resize(size_t{ count } * 2);
    } catch (const std::exception&) {
        return 0;
    }
    for (unsigned i = 0; i < count; ++i) {
        // The low half comes first: 0xA5 gives 'A' + 5 and then 'A' + 10, so "FK".
        letters[2 * i] = static_cast<char>('A' + (in[i] & 0x0F));
        letters[2 * i + 1] = static_cast<char>('A' + (in[i] >> 4));
    }
    text = letters;
    return 1;
}

// Empty text fails here, which is why PublicReadBin answers for empty values itself. The size is
// compared before the first byte is written; bytes past the decoded ones are not cleared.
unsigned CFxRegistry::fromHEX(void* buffer, const char* text, unsigned size)
{
    if (!buffer || size == 0 || !text || !*text)
        return 0;
    const size_t count = std::strlen(text) / 2;
    if (size < count)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < count; ++i) {
        // Letters outside A to P go through the same formula; the result keeps 8 bits.
        const unsigned low = static_cast<unsigned>(text[2 * i] - 'A');
        const unsigned high = static_cast<unsigned>(text[2 * i + 1] - 'A');
        out[i] = static_cast<unsigned char>(low | (high << 4));
    }
    return 1;
}
