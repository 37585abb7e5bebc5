#pragma once

// The sweep's rows as a table for a view: the case, the varied values and the figures of
// each run. Rows arrive in blocks (one insertion per block, however many rows it holds), so
// that a sweep of 100,000 cases fills the table as fast as it is computed; the view asks only
// for the cells it shows.

#include <mutex>
#include <vector>

#include <QAbstractTableModel>

#include "app/Studies.h"

class SweepTableModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SweepTableModel)

public:
    explicit SweepTableModel(QObject* parent = nullptr);

    // Empties the table for a sweep of these axes.
    void reset(std::vector<velmora::SweepAxis> axes);
    // Adds the rows, in case order after those already in.
    void append(std::vector<velmora::SweepRow> rows);

    const std::vector<velmora::SweepAxis>& axes() const { return axes_; }
    const std::vector<velmora::SweepRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The table as text for a spreadsheet: a header line and a line a row, cells apart by
    // tabs, as the table shows them.
    QString shownText() const;

private:
    QString cell(const velmora::SweepRow& row, int column) const;

    std::vector<velmora::SweepAxis> axes_;
    std::vector<velmora::SweepRow> rows_;
};

// Rows handed over from the sweep's threads, taken out in one block by the window's thread.
class SweepRowInbox
{
public:
    void put(const velmora::SweepRow& row);
    std::vector<velmora::SweepRow> take();

private:
    std::mutex lock_;
    std::vector<velmora::SweepRow> rows_;
};
