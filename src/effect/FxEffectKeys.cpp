// Key and key-line editing of the effect instance: copy the active key of the active
// parameter and paste it onto another key, copy a whole parameter group's key line and
// paste it onto another group (rescaled between value ranges), and reverse lines in time.
#include "effect/FxEffect.h"

#include <cstring>
#include <vector>

// Walks the whole parameter list, so the members of a group need not be adjacent; a group without
// members gives 0. The line paste chooses its branch by this count.
int CFxEffect::GroupSize(int group) const
{
    int members = 0;
    for (int i = 0; i < m_Data.GetParamCount(); ++i)
        if (m_Data.GetParamAtIndex(i)->GetGroupID() == group)
            ++members;
    return members;
}

// All checks come before the first write, so a refused copy leaves the earlier one in place. The
// key is kept in two forms: raw value bytes for pasting onto the same parameter, and a key point
// for pasting onto a different one.
int CFxEffect::CopyKey()
{
    const int id = m_Data.GetActiveParamID();
    const int key = m_Data.GetActiveKey(id);
    const unsigned char* value = m_Data.GetDataPtr(id, key);
    const int length = m_Data.GetValueSize(id);
    if (id <= 0 || length < 1 || length > kFxMaxValueSize || !value)
        return 0;
    if (m_Data.IsBezier(id))
        m_nKeyCopyWord = m_Data.GetKeyBezier(id, key);
    m_Data.GetKeyPoint(id, key, &m_KeyCopyPoint);
    std::memcpy(m_KeyCopyValue, value, static_cast<size_t>(length));
    m_nKeyCopyID = id;
    return 1;
}

// Mirrors the two routes of PasteKey: the same parameter matches whatever its data type, while two
// different parameters must both have data type 1.
int CFxEffect::HaveKeyCopy(int id)
{
    if (id == m_nKeyCopyID)
        return 1;
    return GetParamDataType(m_nKeyCopyID) == 1 && GetParamDataType(id) == 1 ? 1 : 0;
}

int CFxEffect::PasteKey()
{
    const int target = m_Data.GetActiveParamID();
    const int key = m_Data.GetActiveKey(target);
    // A key stores its time right behind its value, so copying exactly length bytes changes the
    // value and leaves the key at its own time.
    if (m_nKeyCopyID == target) {
        unsigned char* value = m_Data.GetDataPtr(target, key);
        const int length = m_Data.GetValueSize(target);
        if (target <= 0 || length < 1 || length > kFxMaxValueSize || !value)
            return 0;
        std::memcpy(value, m_KeyCopyValue, static_cast<size_t>(length));
        if (m_Data.IsBezier(target))
            m_Data.SetKeyBezier(target, key, m_nKeyCopyWord);
        return 1;
    }
    if (GetParamDataType(m_nKeyCopyID) != 1 || GetParamDataType(target) != 1)
        return 0;
    CFxKeyPoint point;
    // The target's own point is read first and only value and handles are replaced. Writing the
    // stored point whole would also move the key to the copied time.
    m_Data.GetKeyPoint(target, key, &point);
    point.m_Value = m_KeyCopyPoint.m_Value;
    point.m_Bezier = m_KeyCopyPoint.m_Bezier;
    m_Data.SetKeyPoint(target, key, &point);
    return 1;
}

void CFxEffect::ReleaseLineCopy()
{
    m_pLineCopy.reset();
    m_nLineCopyID = 0;
    m_nLineCopyKeys = 0;
    m_nLineCopyMembers = 0;
}

int CFxEffect::CopyKeyLine()
{
    const int source = m_Data.GetActiveParamID();
    if (source < 1 || GetParamDataType(source) != 1)
        return 0;
    const int group = m_Data.GetGroupID(source);
    const int keys = m_Data.GetKeyCount(source);
    std::vector<CFxParam*> members;
    for (int i = 0; i < m_Data.GetParamCount(); ++i) {
        CFxParam* p = m_Data.GetParamAtIndex(i);
        if (p->GetGroupID() != group)
            continue;
        // The copy is one flat block with the same number of points per member, so unequal key
        // counts are refused. This returns before the release below, which keeps the previous copy
        // usable.
        if (p->GetKeyCount() != keys)
            return 0;
        members.push_back(p);
    }
    const int total = static_cast<int>(members.size()) * keys;
    if (total < 1)
        return 0;
    ReleaseLineCopy();
    m_pLineCopy.reset(new CFxKeyPoint[static_cast<size_t>(total)]);
    // One row per member, in parameter order: key j of member m lands at m * keys + j. With 4
    // keys, key 1 of member 2 is at 2 * 4 + 1 = 9.
    for (size_t m = 0; m < members.size(); ++m)
        for (int j = 0; j < keys; ++j)
            members[m]->GetKeyPoint(j, &m_pLineCopy[m * static_cast<size_t>(keys) + static_cast<size_t>(j)]);
    m_nLineCopyID = source;
    m_nLineCopyKeys = keys;
    m_nLineCopyMembers = static_cast<int>(members.size());
    return 1;
}

// Follows the branches of PasteKeyLine without changing anything. Whether the copied block is long
// enough for the groups as they are now is tested only there, so a paste can still return 0 after
// a 1 from here.
int CFxEffect::HaveKeyLineCopy(int id)
{
    if (!m_pLineCopy || m_nLineCopyKeys == 0 || m_nLineCopyID == 0 || id <= 0 || GetParamDataType(id) != 1)
        return 0;
    const int targetGroup = m_Data.GetGroupID(id);
    const int sourceGroup = m_Data.GetGroupID(m_nLineCopyID);
    const int targetMembers = GroupSize(targetGroup);
    const int sourceMembers = GroupSize(sourceGroup);
    if (targetMembers == 1 || sourceMembers == 1)
        return 1;
    if (sourceMembers != targetMembers)
        return 0;
    if (sourceGroup != targetGroup)
        return 1;
    return m_Data.GetKeyCount(m_nLineCopyID) == m_nLineCopyKeys ? 1 : 0;
}

// base is an index into the copied points, not a key number: the first point of one member's row.
// The caller makes sure that m_nLineCopyKeys points follow it. The existing keys are lost, so
// every refusal must come before this call.
void CFxEffect::RebuildLine(int target, int base)
{
    // Down to one key per member, then the copied keys one by one: each appended at time 1
    // across the group and moved to its copied time.
    const int keys = m_Data.GetKeyCount(target);
    for (int i = 0; i < keys; ++i) {
        m_Data.SetParamActiveKey(target, 1);
        m_Data.DeleteActiveKey(target);
    }
    CFxKeyPoint point = m_pLineCopy[base];
    m_Data.SetKeyPoint(target, 0, &point);
    for (int j = 1; j < m_nLineCopyKeys; ++j) {
        // Time 1 puts the new key at the end of the line, which is why index j addresses it in the
        // call below.
        InsertKey(target, 1.0);
        point = m_pLineCopy[base + j];
        m_Data.SetKeyPoint(target, j, &point);
    }
}

// Four cases: a single-member target, a single-member source, two groups of equal size, and one
// group pasted within itself. The first three rebuild the target's keys with the copied times; the
// last replaces values and handles only.
int CFxEffect::PasteKeyLine()
{
    const int target = m_Data.GetActiveParamID();
    if (!m_pLineCopy || m_nLineCopyKeys == 0 || m_nLineCopyID == 0 || target <= 0 || GetParamDataType(target) != 1)
        return 0;
    const int keys = m_nLineCopyKeys;
    const int source = m_nLineCopyID;
    const int targetGroup = m_Data.GetGroupID(target);
    const int sourceGroup = m_Data.GetGroupID(source);
    const int targetMembers = GroupSize(targetGroup);
    const int sourceMembers = GroupSize(sourceGroup);
    int position = 0; // the copied parameter's place among its group's members
    for (int i = 0, m = 0; i < m_Data.GetParamCount(); ++i) {
        const CFxParam* p = m_Data.GetParamAtIndex(i);
        if (p->GetGroupID() != sourceGroup)
            continue;
        if (p->GetID() == source) {
            position = m;
            break;
        }
        ++m;
    }
    // The copy holds the lines of the members the group had when it was copied; a group
    // that has grown since must not lead the paste past them.
    auto copied = [this](int first, int count) { return first >= 0 && first + count <= m_nLineCopyMembers * m_nLineCopyKeys; };
    // Leaves the key times alone and adds no keys, so the parameter must already have the copied
    // number of keys.
    auto writeValues = [this, keys](int id, int first) {
        for (int j = 0; j < keys; ++j) {
            CFxKeyPoint point;
            m_Data.GetKeyPoint(id, j, &point);
            point.m_Value = m_pLineCopy[first + j].m_Value;
            point.m_Bezier = m_pLineCopy[first + j].m_Bezier;
            m_Data.SetKeyPoint(id, j, &point);
        }
    };

    if (targetMembers == 1) {
        // With 2 members of 4 keys copied, position 2 would start at 8 and need 12 points where
        // only 8 exist, so the paste is refused.
        if (!copied(position * keys, keys))
            return 0;
        RebuildLine(target, position * keys);
        return 1;
    }
    if (sourceMembers == 1) {
        // Gives the whole target group the copied key count and times; the loop below then sets
        // each member's values, the target's included, scaled to that member's own range.
        RebuildLine(target, 0);
        double sourceMin = 0, sourceMax = 0;
        m_Data.GetParamBounds(source, sourceMin, sourceMax);
        for (int i = 0; i < m_Data.GetParamCount(); ++i) {
            const CFxParam* p = m_Data.GetParamAtIndex(i);
            if (p->GetGroupID() != targetGroup)
                continue;
            double min, max;
            p->GetBounds(0, min, max);
            // A source that never goes below zero is fitted to the non-negative part of the range.
            // From 0..100 to -1..1 the scale is 1 / 100, so 50 becomes 0.5; the full width would
            // give 1.
            if (sourceMin >= 0 && min < 0)
                min = 0;
            // A source without a value range (an unbounded parameter reports 0..0) keeps
            // its values as they are.
            const double scale = sourceMax != sourceMin ? (max - min) / (sourceMax - sourceMin) : 1.0;
            for (int j = 0; j < keys; ++j) {
                CFxKeyPoint point;
                p->GetKeyPoint(j, &point);
                point.m_Value = m_pLineCopy[j].m_Value * scale;
                point.m_Bezier = m_pLineCopy[j].m_Bezier;
                m_Data.SetKeyPoint(p->GetID(), j, &point);
            }
        }
        return 1;
    }
    if (sourceMembers != targetMembers)
        return 0;
    if (sourceGroup != targetGroup) {
        // Both ranges are checked before the rebuild: the copied parameter's row, which supplies
        // the times, and the rows of all members, which supply the values.
        if (!copied(position * keys, keys) || !copied(0, targetMembers * keys))
            return 0;
        RebuildLine(target, position * keys);
        int m = 0;
        for (int i = 0; i < m_Data.GetParamCount(); ++i) {
            const CFxParam* p = m_Data.GetParamAtIndex(i);
            if (p->GetGroupID() != targetGroup)
                continue;
            // Members pair up by their order in the two groups. m is an offset into the copy and
            // advances by a whole row, so with 4 keys the members read from 0, 4, 8.
            writeValues(p->GetID(), m);
            m += keys;
        }
        return 1;
    }
    if (m_Data.GetKeyCount(source) != keys || !copied(position * keys, keys))
        return 0;
    writeValues(target, position * keys);
    return 1;
}

// Reverses every member of the parameter's group, because they share their key times. Fewer than
// two keys leave nothing to reverse.
int CFxEffect::FlipKeyLineH(int id)
{
    const CFxParam* named = m_Data.GetParam(id);
    if (!named || named->GetKeyCount() < 2)
        return 0;
    // A key at exactly 1 is needed so that the reversed line starts with a key at 0. The time is
    // read again after the insertion because the insertion may not have taken effect.
    if (named->GetTime(named->GetKeyCount() - 1) != 1.0) {
        InsertKey(id, 1.0);
        if (named->GetTime(named->GetKeyCount() - 1) != 1.0)
            return 0;
    }
    const int group = named->GetGroupID();
    for (int i = 0; i < m_Data.GetParamCount(); ++i) {
        CFxParam* p = m_Data.GetParamAtIndex(i);
        const int length = p->GetValueSize();
        if (p->GetGroupID() != group || length < 1 || length > kFxMaxValueSize || !p->HaveKeys())
            continue;
        // The keys are read back from a copy of the whole block (8192 bytes at most).
        tagPARAM_DEF saved;
        if (!p->GetData(&saved))
            continue;
        const size_t stride = static_cast<size_t>(FxDataStride(FxReadDataHeader(&saved)));
        const int keys = p->GetKeyCount();
        for (int j = 0; j < keys; ++j) {
            // Key j takes the contents of key keys - 1 - j, and its time becomes 1 - time, which
            // keeps the keys in ascending order: 0, 0.3, 1 turns into 0, 0.7, 1. Reading from the
            // live block would pick up keys already overwritten in the first half.
            const unsigned char* from = saved.keys + static_cast<size_t>(keys - 1 - j) * stride;
            double time;
            std::memcpy(&time, from + length, sizeof(time));
            std::memcpy(p->GetDataPtr(j), from, static_cast<size_t>(length));
            p->SetTime(j, 1.0 - time);
            if (p->IsBezier()) {
                // Reversed in time, the incoming and outgoing handles change places.
                unsigned word;
                std::memcpy(&word, from + length + 8, sizeof(word));
                // Swaps the 16-bit halves: 0x00010002 becomes 0x00020001.
                p->SetBezier(j, word >> 16 | word << 16);
            }
        }
    }
    return 1;
}

int CFxEffect::FlipKeyLines()
{
    const int count = GetNumParams();
    if (count < 1 || count >= kFxMaxParams)
        return 0;
    // Each group is reversed once, also when its members are not next to each other.
    std::vector<int> flipped;
    for (int i = 0; i < count; ++i) {
        const int id = m_Data.GetParamID(i);
        const int group = m_Data.GetGroupID(id);
        if (id == 0 || group <= 0)
            continue;
        bool done = false;
        for (int g : flipped)
            done = done || g == group;
        if (done)
            continue;
        // The result is ignored and the group is recorded either way, so a group that cannot be
        // reversed does not stop the others. A second call for the same group would turn its line
        // back.
        FlipKeyLineH(id);
        flipped.push_back(group);
    }
    return 1;
}
