#pragma once
// CFxRecentFileList: a short most-recent-first list of file paths (the presets a user loaded
// last), kept in one section of a settings store's user file (the list's ".mru" file). The
// plug-in reads a list, puts a path it has just loaded at the top and writes it back; the
// menu helper only reads lists to build its recent menus. The list moves its slots to and
// from the store it is given; opening and saving the file is the store's business, and the
// store stays with its owner.
//
// In the store the slots are the values "file1" (most recent) to "file10" below the key
// "MRU_" + list name: full paths of at most 259 bytes, stored unchanged.
#include "foundation/FxString.h"

#include <vector>

class CFxRegistry;

// The recent-list path of a preset folder: the current user's folder of exchange files
// (FxUserExchangeFolder) + "/Fx" + the folder's rest from the '/' that ends the last
// "/Velquin/Tavelline/" in it; the list's file is that path + ".mru". 0 and the output
// unchanged for an empty folder, one outside the shared tree, or when the user's folder
// cannot be had. The plug-in that writes the lists and the menu helper that reads them both
// map folders here.
int FxRecentListPath(const CFxString& folder, CFxString& recentPath);

class CFxRecentFileList {
public:
    // Longest path the list keeps, in bytes; Add ignores longer ones.
    static constexpr int kMaxPathLength = 259;

    // A negative slot count counts as 0. The entry-name format holds one integer conversion
    // (the slot number + 1, "file%d"); any other format names no values, so the list then
    // neither reads nor writes.
    CFxRecentFileList(unsigned start, const char* section, const char* entryFormat, int size, CFxRegistry* store);
    // The same with the store left unset (the int is ignored): see SetFxReg.
    CFxRecentFileList(unsigned start, const char* section, const char* entryFormat, int size, int unused);
    virtual ~CFxRecentFileList() = default;
    CFxRecentFileList(const CFxRecentFileList&) = delete;
    CFxRecentFileList& operator=(const CFxRecentFileList&) = delete;

    void SetFxReg(CFxRegistry* store) { m_store = store; }
    // Text put before the section name in the store key; a "\" is appended unless the text
    // is empty or ends in one already. A null prefix changes nothing.
    void SetKey(const char* prefix);

    int GetSize() const { return m_size; }
    // The slot at an index from 0 to GetSize() - 1; any other index gives an empty scratch
    // string that belongs to no slot.
    CFxString& operator[](int index);

    // Takes the slot out and closes the gap; an index outside the slots changes nothing.
    virtual void Remove(int index);
    // Puts the path at the top: an equal path (exact bytes) moves up without a duplicate,
    // otherwise the oldest slot falls off. Null paths and paths longer than kMaxPathLength
    // change nothing.
    virtual void Add(const char* path);
    // Fills the slots from the store; a value that is missing or too long leaves its slot.
    virtual void ReadList();
    // Writes the non-empty slots into the store and removes the values of the empty ones,
    // so a path taken out of the list stays out when the list is read again.
    virtual void WriteList();

    const CFxString& GetKeyPrefix() const { return m_keyPrefix; }

private:
    bool CanMoveSlots() const;
    CFxString ValueName(int index) const;

    int m_size = 0;
    std::vector<CFxString> m_slots;
    CFxString m_keyPrefix;
    CFxString m_section;
    CFxString m_entryFormat;
    [[maybe_unused]] unsigned m_start = 0; // kept as given; nothing reads it
    CFxRegistry* m_store = nullptr;
    CFxString m_outside;
};
