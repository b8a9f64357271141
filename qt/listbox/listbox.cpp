#include "qt/listbox/listbox.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "qt/application.h"
#include "qt/keys.h"
#include "qt/listbox/line_model.h"
#include "qt/listbox/list_accessible.h"

namespace {

// Every row is one line of text, as high as the font needs and no higher.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // No width of its own: rows take the view's width and long lines are
    // elided, as there is no horizontal scroll bar.
    return {0, ListBox::RowHeight(option.font)};
  }
};

// The application's style, except that a menu's disabled items take the
// highlight too.
class MenuStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_Menu_AllowActiveAndDisabled) {
      return 1;
    }
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// The system's clipboard, taking the text as UTF-8, the form programs on the
// desktop ask for: Qt then hands it over as it is, where a string would be
// converted, on the window's thread, for every program that pastes, and most
// names take a byte a character, not two.
class SystemClipboard final : public marrowick::ClipboardText {
 public:
  void Put(const marrowick::CopiedText& text, const std::function<void()>& /*wait*/) override {
    QByteArray utf8(static_cast<qsizetype>(text.Utf8Bytes()), Qt::Uninitialized);
    text.WriteUtf8(utf8.data());
    auto* data = new QMimeData;
    // Shared, not copied: both names are the text in UTF-8.
    data->setData(QStringLiteral("text/plain;charset=utf-8"), utf8);
    data->setData(QStringLiteral("text/plain"), utf8);
    QGuiApplication::clipboard()->setMimeData(data);
  }
};

// A pixel offset that may not fit an int (hundreds of millions of rows) kept in
// range; only rows near the viewport are ever drawn.
int ClampToInt(qint64 value) {
  return static_cast<int>(std::clamp<qint64>(value, INT_MIN / 2, INT_MAX / 2));
}

}  // namespace

ListBox::ListBox(QWidget* parent, marrowick::LineList::Headroom headroom)
    : QAbstractItemView(parent),
      model_(new marrowick::LineModel(this, std::move(headroom))),
      controller_(model_->Rules(), *this),
      row_height_(RowHeight(font())) {
  marrowick::InstallListAccessibility();
  setModel(model_);
  setItemDelegate(new RowDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setTextElideMode(Qt::ElideRight);
  // The type-ahead pause's clock.
  elapsed_.start();
}

ListBox::~ListBox() = default;

marrowick::LineList& ListBox::Lines() {
  return model_->Lines();
}

const marrowick::LineList& ListBox::Lines() const {
  return model_->Lines();
}

int ListBox::RowHeight(const QFont& font) {
  const QFontMetricsF metrics(font);
  return marrowick::RowHeight(metrics.ascent(), metrics.descent());
}

int ListBox::TopRow() const {
  return verticalScrollBar()->value();
}

int ListBox::FullRows() const {
  return std::max(1, viewport()->height() / row_height_);
}

QRect ListBox::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model_ || index.row() >= model_->rowCount()) {
    return {};
  }
  const qint64 top = (qint64{index.row()} - TopRow()) * row_height_;
  return {0, ClampToInt(top), viewport()->width(), row_height_};
}

void ListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != model_) {
    return;
  }
  const int row = index.row();
  const int rows = FullRows();
  int top = TopRow();
  switch (hint) {
    case EnsureVisible:
      if (row < top) {
        top = row;
      } else if (row >= top + rows) {
        top = row - rows + 1;
      }
      break;
    case PositionAtTop:
      top = row;
      break;
    case PositionAtBottom:
      top = row - rows + 1;
      break;
    case PositionAtCenter:
      top = row - rows / 2;
      break;
  }
  verticalScrollBar()->setValue(top);  // the bar keeps it in range
}

QModelIndex ListBox::indexAt(const QPoint& point) const {
  if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) {
    return {};
  }
  const qint64 row = TopRow() + qint64{point.y() / row_height_};
  if (row >= model_->rowCount()) {
    return {};
  }
  return model_->index(static_cast<int>(row));
}

void ListBox::reset() {
  QAbstractItemView::reset();
  updateGeometries();
  // A reset replaces every line: a new list starts at its top.
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

QModelIndex ListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int rows = model_->rowCount();
  if (rows == 0) {
    return {};
  }
  const QModelIndex current = currentIndex();
  if (!current.isValid()) {
    return model_->index(action == MoveEnd ? rows - 1 : 0);
  }
  qint64 row = current.row();
  const int page = std::max(1, FullRows() - 1);
  switch (action) {
    case MoveUp:
    case MovePrevious:
      --row;
      break;
    case MoveDown:
    case MoveNext:
      ++row;
      break;
    case MovePageUp:
      row -= page;
      break;
    case MovePageDown:
      row += page;
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = rows - 1;
      break;
    case MoveLeft:
    case MoveRight:
      return current;
  }
  return model_->index(static_cast<int>(std::clamp<qint64>(row, 0, rows - 1)));
}

int ListBox::horizontalOffset() const {
  return 0;
}

int ListBox::verticalOffset() const {
  return ClampToInt(qint64{TopRow()} * row_height_);
}

bool ListBox::isIndexHidden(const QModelIndex&) const {
  return false;
}

void ListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const int rows = model_->rowCount();
  const QRect area = rect.normalized();
  const qint64 first = TopRow() + qint64{std::max(0, area.top()) / row_height_};
  const qint64 last = std::min<qint64>(rows - 1, TopRow() + qint64{area.bottom() / row_height_});
  QItemSelection selection;
  if (rows > 0 && area.bottom() >= 0 && first <= last) {
    selection.select(model_->index(static_cast<int>(first)), model_->index(static_cast<int>(last)));
  }
  selectionModel()->select(selection, command);
}

QRegion ListBox::visualRegionForSelection(const QItemSelection& selection) const {
  const int top = TopRow();
  const int bottom = top + FullRows();  // the row partly shown below the full ones
  QRegion region;
  for (const QItemSelectionRange& range : selection) {
    const int first = std::max(range.top(), top);
    const int last = std::min(range.bottom(), bottom);
    if (range.isValid() && first <= last) {
      region += QRect(0, (first - top) * row_height_, viewport()->width(),
                      (last - first + 1) * row_height_);
    }
  }
  return region;
}

void ListBox::updateGeometries() {
  const int rows = model_->rowCount();
  const int full = FullRows();
  // The bar counts rows: at its end the last row is the bottom one shown
  // whole. It shows only when there are more rows than fit.
  verticalScrollBar()->setRange(0, std::max(0, rows - full));
  verticalScrollBar()->setPageStep(full);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setRange(0, 0);
  QAbstractItemView::updateGeometries();
}

void ListBox::scrollContentsBy(int, int dy) {
  // dy counts rows.
  if (std::abs(dy) <= FullRows()) {
    viewport()->scroll(0, dy * row_height_);
  } else {
    viewport()->update();
  }
}

void ListBox::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  updateGeometries();
  viewport()->update();
}

void ListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The line made current as the focus comes is told once it has come.
  if (!in_focus_in_) {
    entering_ = false;
    if (current.isValid() && hasFocus()) {
      TellCurrentLine();
    }
  }
  QAbstractItemView::currentChanged(current, previous);
}

void ListBox::TellCurrentLine() {
  const QModelIndex current = currentIndex();
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
  }
}

void ListBox::focusInEvent(QFocusEvent* event) {
  // Qt tells screen readers of the list's own focus after this event, which
  // makes the current line (set here when there was none) current. A reader
  // then takes the list for where the user is and drops the line it was
  // just told of, so the line goes unheard. The list stays silent about
  // itself while it has a current line (list_accessible.cpp), and the line
  // is told once this event is done.
  in_focus_in_ = true;
  QAbstractItemView::focusInEvent(event);
  in_focus_in_ = false;
  entering_ = currentIndex().isValid();
  if (entering_) {
    QMetaObject::invokeMethod(this, &ListBox::FinishEntering, Qt::QueuedConnection);
  }
}

void ListBox::FinishEntering() {
  if (entering_) {
    entering_ = false;
    TellCurrentLine();
  }
}

bool ListBox::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      // A key may be on its way before the line was told.
      FinishEntering();
      break;
    default:
      break;
  }
  return QAbstractItemView::event(event);
}

void ListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (QAccessible::isActive()) {
    // The first row of each change, as a list of single rows has no more.
    if (!selected.isEmpty()) {
      QAccessibleEvent event(this, QAccessible::SelectionAdd);
      event.setChild(selected.front().top());
      QAccessible::updateAccessibility(&event);
    }
    if (!deselected.isEmpty()) {
      QAccessibleEvent event(this, QAccessible::SelectionRemove);
      event.setChild(deselected.front().top());
      QAccessible::updateAccessibility(&event);
    }
  }
  QAbstractItemView::selectionChanged(selected, deselected);
}

void ListBox::paintEvent(QPaintEvent* event) {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QStyle::State state = option.state;
  const QModelIndex current = currentIndex();
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  const qint64 top = TopRow();
  const QRect area = event->rect();
  const qint64 first = top + std::max(0, area.top()) / row_height_;
  const qint64 last = std::min<qint64>(model_->rowCount() - 1, top + area.bottom() / row_height_);

  QPainter painter(viewport());
  for (qint64 row = first; row <= last; ++row) {
    const QModelIndex index = model_->index(static_cast<int>(row));
    option.rect = visualRect(index);
    option.state = state;
    if (selectionModel()->isSelected(index)) {
      option.state |= QStyle::State_Selected;
    }
    if (focus && current == index) {
      option.state |= QStyle::State_HasFocus;
    }
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}

void ListBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    row_height_ = RowHeight(font());
    updateGeometries();
  }
  QAbstractItemView::changeEvent(event);
}

void ListBox::keyboardSearch(const QString& search) {
  // Qt's own view calls it for text it was left, with modifiers held that
  // the controller judges.
  controller_.OnText(search.toStdU16String(),
                     marrowick::qt::HeldOf(QGuiApplication::keyboardModifiers()),
                     elapsed_.elapsed());
}

int ListBox::SelectedRow() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void ListBox::SelectRow(int row) {
  if (row < 0 || row >= model_->rowCount()) {
    return;
  }
  const QModelIndex index = model_->index(row);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  scrollTo(index);
}

std::optional<marrowick::ScreenPoint> ListBox::RowCentre(int row) const {
  const QRect line = visualRect(model_->index(row));
  if (!viewport()->rect().contains(line.center())) {
    return std::nullopt;
  }
  const QPoint centre = viewport()->mapToGlobal(line.center());
  return marrowick::ScreenPoint{centre.x(), centre.y()};
}

marrowick::ScreenPoint ListBox::Corner() const {
  const QPoint corner = viewport()->mapToGlobal(QPoint(0, 0));
  return {corner.x(), corner.y()};
}

std::optional<marrowick::ListCommand> ListBox::ShowMenu(const marrowick::ListMenu& entries,
                                                        marrowick::ScreenPoint at) {
  QMenu menu(this);
  // Taken from the entry's signal, which a screen reader's action on the
  // entry raises too; run once the menu is gone.
  std::optional<marrowick::ListCommand> chosen;
  // A choice that can't be made now still takes the highlight, so a screen
  // reader names it, as unavailable, rather than skipping it unheard.
  auto* style = new MenuStyle;
  style->setParent(&menu);
  menu.setStyle(style);
  for (const marrowick::ListMenuEntry& entry : entries.entries) {
    QAction* action = menu.addAction(
        QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
    connect(action, &QAction::triggered, &menu,
            [&chosen, command = entry.command] { chosen = command; });
    if (entry.copy_key) {
      action->setShortcut(QKeySequence::Copy);
    }
    action->setEnabled(entry.enabled);
  }
  if (entries.highlighted >= 0) {
    // Once the desktop has moved the keyboard to the menu: screen readers
    // then hear of the window again, and the highlight must come after that.
    const auto start = [&menu, action = menu.actions().at(entries.highlighted)] {
      if (menu.activeAction() == nullptr) {
        menu.setActiveAction(action);
      }
    };
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, &menu, start, Qt::QueuedConnection);
    constexpr int kSettleMs = 150;  // for a desktop that says nothing
    QTimer::singleShot(kSettleMs, &menu, start);
  }
  menu.exec(QPoint(at.x, at.y));
  return chosen;
}

marrowick::ClipboardText& ListBox::Clipboard() {
  static SystemClipboard clipboard;
  return clipboard;
}

marrowick::CommandHost& ListBox::Host() {
  return Application::Host();
}

void ListBox::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    controller_.OnMenu(std::nullopt);
  } else {
    controller_.OnMenu(marrowick::ScreenPoint{event->globalPos().x(), event->globalPos().y()});
  }
  event->accept();
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  if (controller_.OnKey(marrowick::qt::KeyOf(event->key()),
                        marrowick::qt::HeldOf(event->modifiers()), event->text().toStdU16String(),
                        elapsed_.elapsed())) {
    event->accept();
    return;
  }
  QAbstractItemView::keyPressEvent(event);
}
