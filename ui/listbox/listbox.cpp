#include "ui/listbox/listbox.h"

#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/listbox/line_model.h"
#include "ui/listbox/line_order.h"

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

}  // namespace

ListBox::ListBox(QWidget* parent) : QListView(parent), model_(new marrowick::LineModel(this)) {
  setModel(model_);
  setItemDelegate(new RowDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  // A reset replaces every line; the view keeps its old scroll position unless
  // told, which would land a new list anywhere.
  connect(model_, &QAbstractItemModel::modelReset, this,
          [this] { verticalScrollBar()->setValue(verticalScrollBar()->minimum()); });
  elapsed_.start();
  clock_ = [this] { return elapsed_.elapsed(); };
}

ListBox::~ListBox() = default;

void ListBox::Clear() {
  model_->Clear();
  typed_.clear();
}

void ListBox::Add(std::string_view line) {
  model_->Add(line);
}

void ListBox::SetSorted(bool sorted) {
  model_->SetSorted(sorted);
}

bool ListBox::Sorted() const {
  return model_->Sorted();
}

int ListBox::Count() const {
  return model_->Count();
}

std::string_view ListBox::Line(int row) const {
  return model_->Line(row);
}

qsizetype ListBox::Capacity() const {
  return model_->Capacity();
}

void ListBox::SetCapacity(qsizetype capacity) {
  model_->SetCapacity(capacity);
}

std::size_t ListBox::AllocatedBytes() const {
  return model_->AllocatedBytes();
}

int ListBox::RowHeight(const QFont& font) {
  const QFontMetricsF metrics(font);
  return static_cast<int>(std::ceil(metrics.ascent()) + std::ceil(metrics.descent()));
}

void ListBox::SetClock(std::function<qint64()> clock) {
  clock_ = std::move(clock);
}

void ListBox::keyboardSearch(const QString& search) {
  const qint64 now = clock_();
  if (typed_.isEmpty() || now - last_key_ms_ >= kTypeAheadPauseMs) {
    typed_ = search;
  } else {
    typed_ += search;
  }
  last_key_ms_ = now;
  SelectTyped();
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  const bool command =
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
  if (event->key() == Qt::Key_Backspace && !command) {
    const qint64 now = clock_();
    // After a pause there is no prefix left to take a key back from; the key
    // then goes on as any other.
    if (!typed_.isEmpty() && now - last_key_ms_ < kTypeAheadPauseMs) {
      typed_.chop(1);
      last_key_ms_ = now;
      SelectTyped();
      event->accept();
      return;
    }
  }
  const QString text = event->text();
  const bool printable =
      !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
  if (printable && !command) {
    keyboardSearch(text);
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void ListBox::SelectTyped() {
  model_->EndBatch();  // rows to select must be known to the view
  const auto prefix = marrowick::FoldTyped(typed_);
  if (!prefix) {
    return;
  }
  const int row = model_->FindPrefix(*prefix);
  if (row < 0) {
    return;
  }
  const QModelIndex index = model_->index(row);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  scrollTo(index);
}
