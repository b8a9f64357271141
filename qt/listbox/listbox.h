// ListBox: the window's list of lines on Qt, an item view of one column of
// rows of one height over the lines and rules both windows share
// (window_rules/list_rules.h): sorted mode, batches, Copy and "Copy all
// lines". Its keys and menu are the shared controller's
// (window_rules/list_controller.h); this view maps its events onto it.
//
// The view keeps nothing per row: every row is as high as the font's text
// cell, so where a row is follows from its number and the scroll position,
// which counts rows. A list of hundreds of millions of lines shows, scrolls and
// repaints as fast as one of ten. (Qt's list view keeps a table of row
// positions even for rows of one size and rebuilds it on every reset, which
// for a list that long keeps a refusal's box waiting unpainted.)
//
// Screen readers see a list (accessible role List) whose children are its
// rows, each named by its text (list_accessible.h). When the focus enters the
// list they are told of its current line: the line is where the user is.
#pragma once

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "listcore/line_list.h"
#include "window_rules/list_controller.h"
#include "window_rules/list_rules.h"
#include "window_rules/scaling.h"

class QFont;

namespace marrowick {
class LineModel;
}  // namespace marrowick

class ListBox : public QAbstractItemView, private marrowick::ListView {
  Q_OBJECT

 public:
  // `headroom`: the memory the lines may still take, as
  // marrowick::LineList has it.
  explicit ListBox(QWidget* parent = nullptr, marrowick::LineList::Headroom headroom = {});
  ~ListBox() override;

  // The lines (listcore/line_list.h), which the view shows as they change;
  // filled the fast way in a marrowick::LineList::Batch.
  marrowick::LineList& Lines();
  const marrowick::LineList& Lines() const;

  // The row height for a font: its ascent and descent each rounded up to whole
  // pixels, the text cell a hinted rasterizer lays a line out in.
  static int RowHeight(const QFont& font);

  // Type-ahead, as the controller has it.
  void keyboardSearch(const QString& search) override;

  // While the focus enters the list, up to the moment its current line is
  // told to screen readers (list_accessible.cpp).
  bool Entering() const { return entering_; }

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void reset() override;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int TopRow() const;
  // Rows that fit whole in the viewport; at least one.
  int FullRows() const;
  // The controller's view.
  int SelectedRow() const override;
  void SelectRow(int row) override;
  std::optional<marrowick::ScreenPoint> RowCentre(int row) const override;
  marrowick::ScreenPoint Corner() const override;
  std::optional<marrowick::ListCommand> ShowMenu(const marrowick::ListMenu& menu,
                                                 marrowick::ScreenPoint at) override;
  marrowick::ClipboardText& Clipboard() override;
  marrowick::CommandHost& Host() override;

  // Tells screen readers that the current line has the focus.
  void TellCurrentLine();
  // Ends Entering(), telling the current line; at the first input after
  // the focus came at the latest.
  void FinishEntering();
  marrowick::LineModel* model_;
  marrowick::ListController controller_;
  int row_height_;
  QElapsedTimer elapsed_;
  bool entering_ = false;
  bool in_focus_in_ = false;
};
