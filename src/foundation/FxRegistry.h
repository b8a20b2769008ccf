#pragma once
// CFxRegistry: the settings store every program of the system shares. It keeps named values
// the way a registry of keys would, in two small text files: a machine-wide store (LM) and a
// per-user store (CU). A value is addressed by a subkey such as
// "SOFTWARE\Velquin Software\Virtuon" and a value name, joined with one backslash into the
// full key. A store file is read whole when it is configured, changed in memory and written
// back whole; numbers and byte blocks travel as text. Every operation exists twice, one twin
// per store, and answers 1 for success and 0 for failure.
//
// The file is one item a line with CR LF ends: "KEY:" and the full key, then "VAL:" and the
// value. Nothing is quoted, so a key or value holding CR or LF is refused on write.
#include "foundation/FxString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CFxRegistry {
public:
    // The loader's line buffer, terminating zero included: one read takes at most one byte
    // less, and a longer line is read in pieces, each taken as a line of its own. The shared
    // programs use 268 bytes; a program may choose a longer buffer. A key or value longer
    // than one read takes after its prefix (263 bytes with 268) is refused when written, so
    // every stored value reads back whole and none can plant or shadow a key.
    static constexpr unsigned kLineBufferBytes = 268;
    // Longest text a number or byte-block read accepts, and the largest buffer a read fills.
    static constexpr unsigned kValueLimit = 1024;
    // Store files are writable by every user, so the loader stops after this many bytes; a
    // store that was not read whole is never saved, so the part not read is not lost.
    static constexpr long kMaxFileBytes = 16L << 20;

    // State of one store: no file attached, file to be read on first use, file missing when
    // it was to be read, file read (or written).
    enum { stateNone = 0, stateToLoad = 1, stateMissing = 2, stateLoaded = 3 };

    explicit CFxRegistry(unsigned lineBufferBytes = kLineBufferBytes);
    // Saves a changed user store, then a changed machine store.
    ~CFxRegistry();
    CFxRegistry(const CFxRegistry&) = delete;
    CFxRegistry& operator=(const CFxRegistry&) = delete;

    // Mode 0 keeps the stores in files, mode 1 in memory only; any other mode refuses every
    // value operation. In mode 0 a path is accepted only when its upper-case form contains
    // "VELQUIN"; an accepted store is read at once. A null path leaves that store unusable.
    unsigned SetMode(int mode, int lmReadOnly, int cuReadOnly, const char* lmPath, const char* cuPath);
    // Forgets paths and values (unsaved changes are dropped); the machine store becomes read-only.
    void Clear();

    unsigned CheckLM();
    unsigned CheckCU();
    unsigned LoadLM();
    unsigned LoadCU();
    unsigned SaveLM();
    unsigned SaveCU();

    unsigned WriteStringLM(const char* subkey, const char* name, const char* value);
    unsigned WriteStringCU(const char* subkey, const char* name, const char* value);
    // Fails for a size above 1024, and when the value has size bytes or more. On success the
    // buffer holds the value padded with zero bytes to the size.
    unsigned ReadStringLM(const char* subkey, const char* name, char* buffer, unsigned size);
    unsigned ReadStringCU(const char* subkey, const char* name, char* buffer, unsigned size);
    unsigned ReadStringLM64(const char* subkey, const char* name, char* buffer, unsigned size);
    // The lookup behind every read: copies a value shorter than the limit.
    unsigned FxFileReadStringLM(const char* subkey, const char* name, std::string& value, size_t limit);
    unsigned FxFileReadStringCU(const char* subkey, const char* name, std::string& value, size_t limit);

    // Unsigned numbers are stored as decimal text and read back in base 0 ("0x10" is 16,
    // "010" is 8), kept to 32 bits.
    unsigned WriteDWORDLM(const char* subkey, const char* name, uint32_t value);
    unsigned WriteDWORDCU(const char* subkey, const char* name, uint32_t value);
    unsigned ReadDWORDLM(const char* subkey, const char* name, uint32_t& value);
    unsigned ReadDWORDCU(const char* subkey, const char* name, uint32_t& value);
    // Signed numbers are read as decimal from the leading blanks, sign and digits: "0x10" is 0.
    // The fourth argument of ReadIntLM has no effect.
    unsigned WriteIntLM(const char* subkey, const char* name, int value);
    unsigned ReadIntLM(const char* subkey, const char* name, int& value, int unused);

    // Byte blocks of up to 1024 bytes, stored as letter text (toHEX).
    unsigned WriteBinLM(const char* subkey, const char* name, const void* bytes, unsigned count);
    unsigned WriteBinCU(const char* subkey, const char* name, const void* bytes, unsigned count);
    // Fails when the buffer cannot hold the stored bytes, and leaves it alone then.
    unsigned ReadBinLM(const char* subkey, const char* name, void* buffer, unsigned size);
    unsigned ReadBinCU(const char* subkey, const char* name, void* buffer, unsigned size);

    // Deletes are allowed on a read-only store; they last until the store is read again.
    unsigned DeleteValueLM(const char* subkey, const char* name);
    unsigned DeleteValueCU(const char* subkey, const char* name);

    // Each byte becomes two capital letters: 'A' plus its low four bits, then 'A' plus its
    // high four bits (0x1F becomes "PB").
    static unsigned toHEX(CFxString& text, const void* bytes, unsigned count);
    // Decodes half the text's length in bytes; an odd last letter is ignored.
    static unsigned fromHEX(void* buffer, const char* text, unsigned size);

    // Permissions of the files a save writes: 0666 (the shared stores every user's programs
    // write) unless set otherwise, such as 0600 for a user's own recent lists.
    void SetFileMode(unsigned mode) { m_fileMode = mode; }

    int GetStateLM() const { return m_lm.state; }
    int GetStateCU() const { return m_cu.state; }

private:
    struct Store {
        std::string path;
        std::vector<std::string> entries; // key, value, key, value, ...
        int state = stateToLoad;
        int readOnly = 0;
        int dirty = 0;
        bool readWhole = true;
    };

    // The longest key or value a reload reads back whole: one read less its "KEY:" or "VAL:".
    size_t LongestText() const { return m_lineBufferBytes - 1 - 4; }

    // The public operations: argument checks, read-only and mode rules, dirty marking.
    bool ModeServesValues() const { return m_mode == 0 || m_mode == 1; }
    unsigned PublicWrite(Store& store, const char* subkey, const char* name, const std::string& value);
    unsigned PublicReadString(Store& store, const char* subkey, const char* name, char* buffer, unsigned size);
    unsigned PublicReadDWORD(Store& store, const char* subkey, const char* name, uint32_t& value);
    unsigned PublicWriteBin(Store& store, const char* subkey, const char* name, const void* bytes, unsigned count);
    unsigned PublicReadBin(Store& store, const char* subkey, const char* name, void* buffer, unsigned size);
    unsigned PublicDelete(Store& store, const char* subkey, const char* name);

    // The workers behind them, one set for both stores.
    unsigned Check(Store& store);
    unsigned Load(Store& store);
    unsigned Save(Store& store);
    unsigned FileWrite(Store& store, const char* subkey, const char* name, const std::string& value);
    unsigned FileRead(Store& store, const char* subkey, const char* name, std::string& value, size_t limit);
    unsigned FileDelete(Store& store, const char* subkey, const char* name);

    Store m_lm;
    Store m_cu;
    int m_mode = 0;
    unsigned m_lineBufferBytes;
    unsigned m_fileMode = 0666;
};
