// The Qt program's command line: answers and usage errors before any window
// opens, Qt's own options taken first. The rules are window_rules'.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

const QByteArray kNoDisplay(
    "marrowick: no display: DISPLAY is not set and no Wayland compositor answers\n");

class TestArguments : public QObject {
  Q_OBJECT

 private slots:
  // The real program: answers and refusals come before any window, so they
  // work with no display at all.
  void program_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: marrowick [FILE]\n")
                            << QByteArray();
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QByteArray("marrowick " MARROWICK_VERSION "\n") << QByteArray();
    QTest::newRow("two files") << QStringList{"a.srb", "b.srb"} << 2 << QByteArray()
                               << QByteArray("marrowick: more than one FILE\nUsage:");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QByteArray()
                                    << QByteArray("marrowick: unknown option '--bogus'\n");
    // Qt takes its options first, then the rest is read as without them.
    QTest::newRow("two files after Qt's options")
        << QStringList{"-platform", "offscreen", "a.srb", "b.srb"} << 2 << QByteArray()
        << QByteArray("marrowick: more than one FILE\n");
    // Where no display answers Qt would abort: the program says so in one
    // line, and a usage error is still one.
    QTest::newRow("a single-dash option, no display")
        << QStringList{"-x"} << 2 << QByteArray() << QByteArray("marrowick: unknown option '-x'\n");
    QTest::newRow("nothing, no display") << QStringList{} << 1 << QByteArray() << kNoDisplay;
    QTest::newRow("a file, no display") << QStringList{"a.srb"} << 1 << QByteArray() << kNoDisplay;
    QTest::newRow("a file after Qt's options, no display")
        << QStringList{"-platform", "xcb", "a.srb"} << 1 << QByteArray() << kNoDisplay;
    QTest::newRow("an X display that does not answer")
        << QStringList{"-display", ":93", "a.srb"} << 1 << QByteArray()
        << QByteArray("marrowick: cannot open display :93\n");
  }
  void program() {
    QFETCH(QStringList, words);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QProcess process;
    const QTemporaryDir runtime;  // Qt complains on stderr without one
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    // No display: only what is answered before the application object
    // exists can succeed, and a usage error must be one of those.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MARROWICK_BINARY), words);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    const QByteArray printed = process.readAllStandardOutput();
    const QByteArray said = process.readAllStandardError();
    QVERIFY2(printed.startsWith(out), printed.constData());
    QVERIFY2(said.startsWith(err), said.constData());
    QCOMPARE(printed.isEmpty(), out.isEmpty());
    QCOMPARE(said.isEmpty(), err.isEmpty());
    if (status == 1) {
      QCOMPARE(said, err);  // that one line and nothing else
    }
  }

  // With a FILE it starts as usual: here on a platform without X, where the
  // window manager's hints are left out.
  void startsWithAFile() {
    const QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MARROWICK_BINARY), {runtime.filePath("missing.srb")});
    QVERIFY(process.waitForStarted());
    QVERIFY2(!process.waitForFinished(1500), process.readAllStandardError().constData());
    process.kill();
    process.waitForFinished();
  }
};

QTEST_APPLESS_MAIN(TestArguments)
#include "tst_arguments.moc"
