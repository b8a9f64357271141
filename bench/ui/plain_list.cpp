// A stock Qt list of N lines ("Room 00: Hall 0" and so on) above a button, as
// Qt's own QListWidget offers it to screen readers, to set beside marrowick
// in tests/ui/e2e/orca_walk.py and screen_reader_bench.py.
// Usage: plain_list N
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 4;
  QWidget window;
  window.setWindowTitle(QStringLiteral("Plain list"));
  auto* layout = new QVBoxLayout(&window);
  auto* list = new QListWidget;
  list->setAccessibleName(QStringLiteral("Rooms"));
  list->setUniformItemSizes(true);
  QStringList lines;
  lines.reserve(count);
  for (int i = 0; i < count; ++i) {
    lines << QStringLiteral("Room %1: Hall %2").arg(i % 100, 2, 10, QLatin1Char('0')).arg(i % 997);
  }
  list->addItems(lines);
  layout->addWidget(list);
  auto* button = new QPushButton(QStringLiteral("Read room names"));
  layout->addWidget(button);
  window.resize(305, 289);
  window.show();
  button->setFocus();
  return QApplication::exec();
}
