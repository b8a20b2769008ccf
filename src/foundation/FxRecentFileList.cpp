/*
 * Keeps a fixed number of recent paths, newest first, and moves them to and from registry values,
 * one value for each slot. The constructor accepts a value-name format only after checking it, and
 * ReadList and WriteList do nothing unless store, section and format are all there. Changes made
 * by Add and Remove stay in memory until WriteList is called. FxRecentListPath separately maps a
 * folder to its counterpart in the user's exchange folder.
 */
#include "foundation/FxRecentFileList.h"

#include "foundation/FxExchangeFile.h"

#include "foundation/FxRegistry.h"

#include <cstring>

namespace {

// Read buffer for one value: every path Add admits fits with its terminating zero.
constexpr unsigned kReadBufferBytes = 261;

// True when the format holds exactly one integer conversion ("%d", "%02d", ...) and
// otherwise only literal text and "%%", so filling it with one int is well defined.
bool OneIntegerConversion(const char* format)
{
    int conversions = 0;
    for (const char* c = format; *c; ++c) {
        if (*c != '%')
            continue;
        ++c;
        if (*c == '%')
            continue;
        // The test for the end comes first because strchr also finds the terminating zero, which
        // would carry the loop past the string.
        while (*c && std::strchr("-+ 0#", *c))
            ++c;
        while (*c >= '0' && *c <= '9')
            ++c;
        // Length modifiers, precision and "*" are refused here too, since ValueName passes one
        // plain int: "File%d" passes, "%ld" and "%s" do not.
        if (!*c || !std::strchr("diuxX", *c))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

} // namespace

// The slots are sized from m_size, so that member must stay declared before m_slots. A refused
// format is not stored, which turns off reading and writing.
CFxRecentFileList::CFxRecentFileList(unsigned start, const char* section, const char* entryFormat, int size,
                                     CFxRegistry* store)
    : m_size(size < 0 ? 0 : size), m_slots(static_cast<size_t>(m_size)), m_section(section), m_start(start),
      m_store(store)
{
    if (entryFormat && OneIntegerConversion(entryFormat))
        m_entryFormat = entryFormat;
}

// Builds a list without a store, which therefore lives in memory only.
CFxRecentFileList::CFxRecentFileList(unsigned start, const char* section, const char* entryFormat, int size,
                                     int /*unused*/)
    : CFxRecentFileList(start, section, entryFormat, size, static_cast<CFxRegistry*>(nullptr))
{
}

void CFxRecentFileList::SetKey(const char* prefix)
{
    if (!prefix)
        return;
    m_keyPrefix = prefix;
    // The section is appended directly to the prefix, so a separator must end it; an empty prefix
    // gets none.
    if (!m_keyPrefix.IsEmpty() && m_keyPrefix[m_keyPrefix.GetLength() - 1] != '\\')
        m_keyPrefix = m_keyPrefix + '\\';
}

CFxString& CFxRecentFileList::operator[](int index)
{
    if (index < 0 || index >= m_size) {
        // Emptied on each such access, so text a caller wrote through an earlier out-of-range
        // reference does not show up again.
        m_outside.Empty();
        return m_outside;
    }
    return m_slots[static_cast<size_t>(index)];
}

void CFxRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_size)
        return;
    for (int j = index; j < m_size - 1; ++j)
        m_slots[static_cast<size_t>(j)] = m_slots[static_cast<size_t>(j) + 1];
    m_slots[static_cast<size_t>(m_size) - 1].Empty();
}

void CFxRecentFileList::Add(const char* path)
{
    // A list without slots has no top to put the path in.
    if (m_size == 0 || !path || std::strlen(path) > static_cast<size_t>(kMaxPathLength))
        return;
    // Starts at the last slot, the one to give up when the path is new. With A, B, C, adding B
    // gives B, A, C, and adding D gives D, A, B.
    int found = m_size - 1;
    for (int i = 0; i < m_size - 1; ++i) {
        if (m_slots[static_cast<size_t>(i)] == path) {
            found = i;
            break;
        }
    }
    for (int j = found; j > 0; --j)
        m_slots[static_cast<size_t>(j)] = m_slots[static_cast<size_t>(j) - 1];
    m_slots[0] = path;
}

bool CFxRecentFileList::CanMoveSlots() const
{
    return m_size > 0 && m_store && !m_section.IsEmpty() && !m_entryFormat.IsEmpty();
}

// Value names count from 1: slot 0 with "File%d" is "File1".
CFxString CFxRecentFileList::ValueName(int index) const
{
    CFxString name;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format was checked at construction to take exactly one int.
    name.Format(m_entryFormat, index + 1);
#pragma GCC diagnostic pop
    return name;
}

void CFxRecentFileList::ReadList()
{
    if (!CanMoveSlots())
        return;
    const CFxString key = m_keyPrefix + m_section;
    for (int i = 0; i < m_size; ++i) {
        char value[kReadBufferBytes];
        // A value that cannot be read leaves its slot as it was.
        if (m_store->ReadStringCU(key, ValueName(i), value, sizeof value))
            m_slots[static_cast<size_t>(i)] = value;
    }
}

void CFxRecentFileList::WriteList()
{
    if (!CanMoveSlots())
        return;
    const CFxString key = m_keyPrefix + m_section;
    for (int i = 0; i < m_size; ++i) {
        const CFxString& slot = m_slots[static_cast<size_t>(i)];
        if (!slot.IsEmpty())
            m_store->WriteStringCU(key, ValueName(i), slot);
        else
            m_store->DeleteValueCU(key, ValueName(i));
    }
}

int FxRecentListPath(const CFxString& folder, CFxString& recentPath)
{
    static const std::string marker = "/Velquin/Tavelline/";
    // The last marker in the path counts: "/a/Velquin/Tavelline/Presets" becomes "/Fx/Presets"
    // below the user's exchange folder. Without a marker, or without that folder, the result is 0
    // and recentPath is untouched.
    const size_t at = folder.str().rfind(marker);
    if (folder.IsEmpty() || at == std::string::npos)
        return 0;
    const std::string userFolder = FxUserExchangeFolder();
    if (userFolder.empty())
        return 0;
    // From the "/" that ends the marker.
    recentPath = (userFolder + "/Fx" + folder.str().substr(at + marker.size() - 1)).c_str();
    return 1;
}
