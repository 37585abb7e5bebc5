#pragma once

#include <QListWidget>
#include <QString>
#include <QTreeWidget>

// The directory list: the chosen directory's ancestors from the root down, the directory
// itself (open folder) and its subdirectories. A double click or Enter on an entry
// chooses that directory.
class DirectoryList final : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DirectoryList)

public:
    explicit DirectoryList(QWidget* parent = nullptr);

    QString directory() const { return directory_; }
    // Shows path; emits directoryChanged when that is another directory than before.
    void setDirectory(const QString& path);

signals:
    void directoryChanged(const QString& path);

protected:
    // The entries are indented by depth only, without expand and collapse marks.
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    void choose(QTreeWidgetItem* item);
    void fill();

    QString directory_;
};

// The files (not the directories) of one directory, by name.
class FileList final : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileList)

public:
    explicit FileList(QWidget* parent = nullptr);

    QString directory() const { return directory_; }
    void setDirectory(const QString& path);
    // Reads the directory again.
    void refresh();

private:
    QString directory_;
};
