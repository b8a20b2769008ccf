/*
 * Probes one path with stat; a failed probe leaves the record cleared, while a null path keeps the
 * earlier result.
 */
#include "foundation/FxFileFind.h"

#include <cstring>

bool CFxFileFind::FindFile(const char* path)
{
    if (!path)
        return false;
    Close();
    struct stat status {};
    if (stat(path, &status) != 0)
        return false;
    m_path = path;
    m_status = status;
    m_found = 1;
    return true;
}

void CFxFileFind::Close()
{
    m_path.clear();
    std::memset(&m_status, 0, sizeof(m_status));
    m_found = 0;
}
