/*
 * Serves the list's lines to Qt's views as rows without children. A row's bytes are converted each
 * time data() is asked for them, in one form for drawing and another for screen readers, and no
 * converted text is kept here.
 */
#include "qt/listbox/line_model.h"

#include <utility>

#include "text/codepage.h"

namespace marrowick {

namespace {

QString Converted(void (CodePage::*write)(std::string_view, char16_t*) const,
                  std::string_view bytes) {
  // One UTF-16 unit a byte, left uninitialised: `write` has to fill all bytes.size() of them.
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  (RoomCodePage().*write)(bytes, reinterpret_cast<char16_t*>(text.data()));
  return text;
}

}  // namespace

QString LineText(std::string_view bytes) {
  return Converted(&CodePage::WriteLineText, bytes);
}

QString DrawnText(std::string_view bytes) {
  return Converted(&CodePage::WriteDrawnText, bytes);
}

LineModel::LineModel(QObject* parent, LineList::Headroom headroom)
    : QAbstractListModel(parent), rules_(*this, std::move(headroom)) {}

int LineModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Lines().Shown();
}

QVariant LineModel::data(const QModelIndex& index, int role) const {
  // Roles such as font or icon get an empty value, which leaves them to the view's defaults.
  if (!index.isValid() || index.row() >= Lines().Shown() ||
      (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
    return {};
  }
  const std::string_view line = Lines().Line(index.row());
  return role == Qt::DisplayRole ? DrawnText(line) : LineText(line);
}

Qt::ItemFlags LineModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) {
    return Qt::NoItemFlags;
  }
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace marrowick
