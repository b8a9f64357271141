// The rule that fits the stored layout to the screen's density.
#include <QTest>

#include "components/scaling.h"

class TestScaling : public QObject {
  Q_OBJECT

 private slots:
  void mulDiv_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 305 << 14 << 14 << 305;
    QTest::newRow("half rounds up") << 11 << 144 << 96 << 17;           // 16.5
    QTest::newRow("below half rounds down") << 257 << 15 << 14 << 275;  // 275.36
    QTest::newRow("a third rounds down") << 1 << 1 << 3 << 0;
    QTest::newRow("two thirds round up") << 1 << 2 << 3 << 1;
    QTest::newRow("negative half rounds away") << -11 << 144 << 96 << -17;
    QTest::newRow("no overflow") << 2'000'000'000 << 3 << 4 << 1'500'000'000;
  }
  void mulDiv() {
    QFETCH(int, number);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, expected);
    QCOMPARE(marrowick::MulDiv(number, numerator, denominator), expected);
  }

  // A platform that measures text 9% taller than the layout's own: at 96 dpi
  // that difference must not scale anything.
  void computeScale_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<QRect>("listBox");
    QTest::addColumn<QRect>("button");
    const QRect list(0, 0, 305, 257);
    const QRect button(200, 264, 105, 21);
    QTest::newRow("96 dpi keeps the stored layout") << 96 << 11 << 14 << list << button;
    QTest::newRow("120 dpi") << 120 << 14 << 18 << QRect(0, 0, 392, 330)
                             << QRect(257, 339, 135, 27);
    QTest::newRow("144 dpi") << 144 << 17 << 21 << QRect(0, 0, 458, 386)
                             << QRect(300, 396, 158, 32);
    QTest::newRow("192 dpi") << 192 << 22 << 28 << QRect(0, 0, 610, 514)
                             << QRect(400, 528, 210, 42);
    QTest::newRow("72 dpi") << 72 << 8 << 10 << QRect(0, 0, 218, 184) << QRect(143, 189, 75, 15);
  }
  void computeScale() {
    QFETCH(int, dpi);
    QFETCH(int, fontHeight);
    QFETCH(int, textHeight);
    QFETCH(QRect, listBox);
    QFETCH(QRect, button);
    const marrowick::Scale scale =
        marrowick::ComputeScale(dpi, 11, 14, [](int height) { return height * 1.09 + 0.3; });
    QCOMPARE(scale.font_height, fontHeight);
    QCOMPARE(scale.text_height, textHeight);
    QCOMPARE(scale.Changes(), dpi != 96);
    QCOMPARE(scale.Apply(QRect(0, 0, 305, 257)), listBox);
    QCOMPARE(scale.Apply(QRect(200, 264, 105, 21)), button);
  }

  // Right and bottom edges are scaled like left and top, so neighbours that
  // touch still touch after scaling.
  void edgesScaleTogether() {
    const marrowick::Scale scale{16, 21, 14};
    const QRect left = scale.Apply(QRect(0, 264, 193, 22));
    const QRect right = scale.Apply(QRect(193, 264, 112, 22));
    QCOMPARE(left.x() + left.width(), right.x());
    // At 1.5: edges at 1 and 2 go to 2 and 3, so the width is 1, although a
    // width of 1 scaled alone would be 2.
    QCOMPARE(scale.Apply(QRect(1, 1, 1, 1)), QRect(2, 2, 1, 1));
  }
};

QTEST_APPLESS_MAIN(TestScaling)
#include "tst_scaling.moc"
