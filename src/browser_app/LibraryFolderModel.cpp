#include "browser_app/LibraryFolderModel.h"

bool LibraryFolderModel::hasChildren(const QModelIndex& parent) const
{
    if (!QFileSystemModel::hasChildren(parent))
        return false;
    // Not read yet: it may have some.
    return !parent.isValid() || canFetchMore(parent) || rowCount(parent) > 0;
}
