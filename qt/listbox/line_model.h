// The list's lines and rules (window_rules/list_rules.h) as a Qt model: one
// row per line the view has been told of, its text converted from the code
// page only when a row is asked for.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <string_view>

#include "listcore/line_list.h"
#include "window_rules/list_rules.h"

namespace marrowick {

// A line's code page bytes as text (text/codepage.h: the code page, and
// TextChar for control codes): what is copied and what screen readers get.
QString LineText(std::string_view bytes);
// The same bytes as the row draws them (DrawnChar for control codes).
QString DrawnText(std::string_view bytes);

class LineModel : public QAbstractListModel, private LineListObserver {
  Q_OBJECT

 public:
  explicit LineModel(QObject* parent = nullptr, LineList::Headroom headroom = {});

  ListRules& Rules() { return rules_; }
  const ListRules& Rules() const { return rules_; }
  LineList& Lines() { return rules_.Lines(); }
  const LineList& Lines() const { return rules_.Lines(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void BeginReset() override { beginResetModel(); }
  void EndReset() override { endResetModel(); }
  void BeginInsert(int row) override { beginInsertRows(QModelIndex(), row, row); }
  void EndInsert() override { endInsertRows(); }

  ListRules rules_;
};

}  // namespace marrowick
