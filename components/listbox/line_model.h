// The list's lines (listcore/line_list.h) as a Qt model: one row per line the
// view has been told of, its text converted from the code page only when a
// row is asked for.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <string_view>

#include "listcore/line_list.h"

namespace marrowick {

// The text a row shows for a line's code page bytes (text/codepage.h: the
// code page, and ShownChar for control codes).
QString ShownText(std::string_view bytes);

class LineModel : public QAbstractListModel, private LineListObserver {
  Q_OBJECT

 public:
  explicit LineModel(QObject* parent = nullptr, LineList::Headroom headroom = {});

  LineList& Lines() { return lines_; }
  const LineList& Lines() const { return lines_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void BeginReset() override { beginResetModel(); }
  void EndReset() override { endResetModel(); }
  void BeginInsert(int row) override { beginInsertRows(QModelIndex(), row, row); }
  void EndInsert() override { endInsertRows(); }

  LineList lines_;
};

}  // namespace marrowick
