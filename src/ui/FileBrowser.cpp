/*
 * Shows a directory's place in the tree and the files in a directory. In the tree an activated
 * entry leads through choose() to setDirectory(), which rebuilds all entries and then signals a
 * change of directory. The file list compares names first and rebuilds itself on a difference.
 */
#include "FileBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>

namespace {

// Holds an entry's full path, since its text is just the last part of it.
constexpr int PathRole = Qt::UserRole;

QTreeWidgetItem* addEntry(QTreeWidget& tree, QTreeWidgetItem* parent, const QString& text, const QString& path,
                          QStyle::StandardPixmap icon)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
    item->setText(0, text);
    item->setData(0, PathRole, path);
    item->setIcon(0, tree.style()->standardIcon(icon));
    return item;
}

}  // namespace

DirectoryList::DirectoryList(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(8);
    setIconSize(QSize(14, 14));
    connect(this, &QTreeWidget::itemActivated, this, &DirectoryList::choose);
}

void DirectoryList::setDirectory(const QString& path)
{
    // Made absolute so that a relative and an absolute spelling of one directory compare equal.
    const QString dir = QDir(path).absolutePath();
    const bool changed = dir != directory_;
    directory_ = dir;
    // Filled even when the directory is the same, which picks up subdirectories made or removed
    // since; listeners hear of a change after the tree shows it.
    fill();
    if (changed) {
        emit directoryChanged(directory_);
    }
}

void DirectoryList::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}

void DirectoryList::choose(QTreeWidgetItem* item)
{
    // The path is read out first: fill() clears the tree and deletes this item, so it must not be
    // used afterwards.
    setDirectory(item->data(0, PathRole).toString());
}

void DirectoryList::fill()
{
    clear();
    // The ancestors, root first, each one level deeper than the one before.
    QStringList chain{directory_};
    // cdUp() fails at the root, which ends the loop.
    for (QDir dir(directory_); dir.cdUp();) {
        chain.prepend(dir.absolutePath());
    }
    QTreeWidgetItem* current = nullptr;
    for (const QString& path : chain) {
        // A root has no file name, so its path stands in for it.
        const QString name = QFileInfo(path).fileName();
        current = addEntry(*this, current, name.isEmpty() ? QDir::toNativeSeparators(path) : name, path,
                           QStyle::SP_DirOpenIcon);
    }
    const QFileInfoList subdirectories =
        QDir(directory_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : subdirectories) {
        addEntry(*this, current, sub.fileName(), sub.absoluteFilePath(), QStyle::SP_DirClosedIcon);
    }
    // The user can't expand entries here, so they must all be opened by code.
    expandAll();
    setCurrentItem(current);
    scrollToItem(current);
}

FileList::FileList(QWidget* parent)
    : QListWidget(parent)
{
}

void FileList::setDirectory(const QString& path)
{
    directory_ = path;
    refresh();
}

void FileList::refresh()
{
    const QStringList files = QDir(directory_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QStringList shown;
    for (int i = 0; i < count(); ++i) {
        shown << item(i)->text();
    }
    if (files == shown) {
        return;  // unchanged: keep the selection and the scroll position as the user left them
    }
    // Taken as text before clear() deletes the item; a file that has gone leaves nothing selected.
    const QString current = currentItem() != nullptr ? currentItem()->text() : QString();
    clear();
    addItems(files);
    const QList<QListWidgetItem*> again = findItems(current, Qt::MatchExactly);
    if (!current.isEmpty() && !again.isEmpty()) {
        setCurrentItem(again.front());
    }
}
