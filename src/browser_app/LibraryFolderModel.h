#pragma once
// LibraryFolderModel: the folders of a preset library for the browser's tree. A folder that has
// been read and holds no folder shows no expander, so the tree does not offer to open folders
// with nothing below them.
#include <QFileSystemModel>

class LibraryFolderModel : public QFileSystemModel {
    Q_OBJECT
public:
    using QFileSystemModel::QFileSystemModel;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
};
