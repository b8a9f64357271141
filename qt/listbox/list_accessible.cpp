/*
 * Answers a screen reader's questions about a ListBox from the live widget, its model and its
 * selection, keeping no copy of text or state. Qt calls the factory when it wants an interface for
 * a widget; the list's interface then makes one for a row when first asked, registers it with
 * QAccessible and finds it again by row number. Rows and the label hold guarded pointers to the
 * list, so they turn invalid once it is gone. A row's interface is bound to a number, not to a
 * line, which is why changes in the rows drop them.
 */
#include "qt/listbox/list_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QPointer>
#include <algorithm>
#include <deque>
#include <unordered_map>

#include "qt/listbox/listbox.h"

namespace marrowick {

namespace {

// One row, known by its number alone: its text, place and state are looked up at each call, so it
// tells of whichever line has that number now.
class RowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  RowAccessible(ListBox* list, int row) : list_(list), row_(row) {}

  // With 5 rows, number 4 is valid and 5 is not. text(), rect(), state() and isSelected() ask this
  // before they call Index().
  bool isValid() const override { return list_ != nullptr && row_ < list_->model()->rowCount(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(list_);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text type) const override {
    if (!isValid() || type != QAccessible::Name) {
      return {};
    }
    // The accessible role gives the text as it is copied; the display role would give the signs
    // drawn for control codes.
    return Index().data(Qt::AccessibleTextRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) {
      return {};
    }
    const QRect rect = list_->visualRect(Index());
    // visualRect counts from the viewport's corner, while readers expect places on the screen.
    return {list_->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      return state;
    }
    state.selectable = true;
    state.focusable = true;
    state.selected = isSelected();
    state.focused = list_->currentIndex() == Index();
    // A row scrolled out of view stays valid and is only marked invisible. One partly shown still
    // counts as visible: in a viewport 110 high with rows of 20, row 5 from the top starts at 100
    // and intersects it.
    state.invisible = !list_->viewport()->rect().intersects(list_->visualRect(Index()));
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast must come before the pointer turns into void*: the cell base lies at another
    // address than the first base, and the caller casts straight back to the cell type.
    return type == QAccessible::TableCellInterface
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
  }

  bool isSelected() const override {
    return isValid() && list_->selectionModel()->isSelected(Index());
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return 0; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  // Lets indexOfChild tell this list's rows from another's; null once the list is gone.
  const ListBox* list() const { return list_.data(); }

 private:
  // Uses list_ unchecked, so callers test isValid() first.
  QModelIndex Index() const { return list_->model()->index(row_, 0); }

  QPointer<ListBox> list_;
  int row_;
};

// The list's name as a label of it. Braille shows a list by its label and
// its current line ("Rooms Room 05: Alpha list"); with no label, the line
// alone stood for the list. Not on screen.
class NameLabel : public QAccessibleInterface {
 public:
  explicit NameLabel(ListBox* list) : list_(list) {}

  bool isValid() const override { return list_ != nullptr; }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    // The label stands under the list's parent, not under the list, whose children are rows only
    // and numbered from 0.
    return list_ == nullptr ? nullptr
                            : QAccessible::queryAccessibleInterface(list_->parentWidget());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text type) const override {
    return type == QAccessible::Name && list_ != nullptr ? list_->accessibleName() : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = true;
    return state;
  }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    // The other half of the pair in ListAccessible::relations: the list points to its label with
    // Label, the label back to the list with Labelled. `match` is a mask, so it is tested by bit.
    if (list_ == nullptr || (match & QAccessible::Labelled) == 0) {
      return {};
    }
    return {{QAccessible::queryAccessibleInterface(list_), QAccessible::Labelled}};
  }

 private:
  QPointer<ListBox> list_;
};

// The list as widget and table at once. Its queries are const yet fill the store of rows and the
// label, hence the mutable members.
class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit ListAccessible(ListBox* list) : QAccessibleWidget(list, QAccessible::List) {}
  // QAccessible holds the registered interfaces by id, so they would outlive this one if they were
  // not deleted here.
  ~ListAccessible() override {
    Forget();
    if (label_ != 0) {
      QAccessible::deleteAccessibleInterface(label_);
    }
  }
  // A copy would delete the same ids a second time.
  ListAccessible(const ListAccessible&) = delete;
  ListAccessible& operator=(const ListAccessible&) = delete;

  // Silent about itself while the focus enters (ListBox::focusInEvent): Qt's
  // own word that the list has the focus goes nowhere, as an event on an
  // invalid interface does, and the list tells its current line instead.
  bool isValid() const override { return QAccessibleWidget::isValid() && !List()->Entering(); }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    // Qt may have found a label already, such as a QLabel with the list as its buddy. NameLabel is
    // added only when there is none, or the list would be labelled twice.
    const bool labelled = std::any_of(found.begin(), found.end(), [](const auto& relation) {
      return (relation.second & QAccessible::Label) != 0;
    });
    if ((match & QAccessible::Label) != 0 && !labelled && !List()->accessibleName().isEmpty()) {
      // Made at first need and kept: it reads the name at each call, so a new name needs no new
      // label.
      if (label_ == 0) {
        label_ = QAccessible::registerAccessibleInterface(new NameLabel(List()));
      }
      found.append({QAccessible::accessibleInterface(label_), QAccessible::Label});
    }
    return found;
  }

  int childCount() const override { return rowCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= rowCount()) {
      return nullptr;
    }
    // While a row is kept, asking again gives the same interface and id, so a reader can recognise
    // it.
    if (const auto known = rows_.find(index); known != rows_.end()) {
      return QAccessible::accessibleInterface(known->second);
    }
    auto* row = new RowAccessible(List(), index);
    rows_.emplace(index, QAccessible::registerAccessibleInterface(row));
    asked_.push_back(index);
    // The new row is already at the back of asked_, so older ones go first and `row` is still
    // alive to be returned.
    ForgetOldest();
    return row;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    // Gives -1 for another kind of interface, another list's row or a number now past the end.
    return row != nullptr && row->list() == List() && row->isValid() ? row->rowIndex() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The point comes in screen coordinates. Below the last row indexAt finds nothing, and the
    // answer is null.
    const QModelIndex index = List()->indexAt(List()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = List()->currentIndex();
    return current.isValid() ? child(current.row()) : nullptr;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) {
      return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    // With one column, cell and child numbers agree: cellAt(7, 0) is child(7). child() checks the
    // row's range.
    return column == 0 ? child(row) : nullptr;
  }
  int selectedCellCount() const override { return selectedRowCount(); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows()) {
      cells.append(child(row));
    }
    return cells;
  }
  QString columnDescription(int) const override { return {}; }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  int columnCount() const override { return 1; }
  int rowCount() const override { return List()->model()->rowCount(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    // One row at most: the list selects single rows.
    QList<int> rows;
    // A range includes both its ends: with row 5 selected, top and bottom are both 5 and the
    // result is {5}.
    for (const QItemSelectionRange& range : List()->selectionModel()->selection()) {
      for (int row = range.top(); row <= range.bottom(); ++row) {
        rows.append(row);
      }
    }
    return rows;
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override {
    return List()->selectionModel()->isRowSelected(row, QModelIndex());
  }
  bool selectRow(int row) override {
    if (row < 0 || row >= rowCount()) {
      return false;
    }
    // Moves the current row along with the selection, so ListBox::currentChanged can tell the
    // reader of the new line. ClearAndSelect drops the row selected before.
    List()->selectionModel()->setCurrentIndex(List()->model()->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect);
    return true;
  }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }  // a list box keeps its one selected row
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override {
    // Rows came or went, so the rows asked for may have other numbers now;
    // readers ask again.
    if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) {
      // Text changed in place needs none of this, as a row reads its text at each call.
      Forget();
    }
  }

 private:
  // The constructor takes nothing but a ListBox, so the static cast holds.
  ListBox* List() const { return static_cast<ListBox*>(widget()); }
  // Empties both containers together, as they must name the same rows. The label stays, since it
  // depends on no row.
  void Forget() const {
    for (const auto& [row, id] : rows_) {
      QAccessible::deleteAccessibleInterface(id);
    }
    rows_.clear();
    asked_.clear();
  }
  // A reader that walks every row (Orca counts a list's items one by one)
  // would otherwise leave hundreds of bytes a row behind. The current row is
  // kept: it is where the reader is.
  void ForgetOldest() const {
    // This is -1 when there is no current row, which equals no number in asked_.
    const int current = List()->currentIndex().row();
    // With 4097 rows known and the current one in front, that one moves to the back, the next is
    // deleted and 4096 remain. Only one row can be current, so the loop always gets to one it can
    // drop.
    while (asked_.size() > kKeptRows) {
      const int row = asked_.front();
      asked_.pop_front();
      if (row == current) {
        asked_.push_back(row);
        continue;
      }
      if (const auto known = rows_.find(row); known != rows_.end()) {
        QAccessible::deleteAccessibleInterface(known->second);
        rows_.erase(known);
      }
    }
  }

  static constexpr std::size_t kKeptRows = 4096;
  mutable std::unordered_map<int, QAccessible::Id> rows_;
  // The rows in rows_, the longest known first.
  mutable std::deque<int> asked_;
  mutable QAccessible::Id label_ = 0;
};

// Qt tries an object's own class name and then those of its base classes, so a class derived from
// ListBox is described here too. Null leaves the object to other factories.
QAccessibleInterface* Describe(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("ListBox")) {
    if (auto* list = qobject_cast<ListBox*>(object)) {
      return new ListAccessible(list);
    }
  }
  return nullptr;
}

}  // namespace

void InstallListAccessibility() {
  // Each ListBox calls this as it is made; a static's initialiser runs once, so the factory is
  // installed by the first.
  static const bool installed = [] {
    QAccessible::installFactory(&Describe);
    return true;
  }();
  (void)installed;
}

}  // namespace marrowick
