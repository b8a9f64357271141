// A bare Qt window of the main window's size and caption, nothing in it: what
// start-up costs any Qt Widgets program, for startup_bench.py to compare with.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare window"));
  window.setFixedSize(305, 289);
  window.move(194, 118);
  window.show();
  return QApplication::exec();
}
