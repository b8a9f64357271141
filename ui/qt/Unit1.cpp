#include "ui/qt/Unit1.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : Form(parent) {
  setupUi(this);
  FitStoredLayout();
  TakeFiles(*Edit2, *Button1);
  Button1->OnClick = [this] { Button1Click(); };
  // Focus on the button when the window first becomes active, so Enter or
  // Space reads the initial path at once.
  Button1->setFocus();
}

void TForm1::Button1Click() {
  Read(ListBox1->Lines());
}
