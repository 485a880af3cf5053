/*
 * Checks the shared test helpers against real Qt calls: a dialog's exec, message boxes, menus,
 * file dialogs, desktop URLs, a private X server and a memory measurement. The modal tests all
 * follow one order. A helper is armed with answerNextModal, then the blocking call runs, and the
 * pointer that came back tells whether the helper acted. Arming must come first, because the
 * blocking call does not return until something ends it. The X server test is skipped where its
 * tools are missing.
 */
#include "basedialog.h"
#include "modalhelpers.h"
#include "picturecost.h"
#include "urlcapture.h"
#include "xvfbsession.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace ModalHelpers;

class tst_TestHelpers : public QObject
{
    Q_OBJECT

private slots:
    void execHookAnswersAndRestores();
    void messageBoxAnswered_data();
    void messageBoxAnswered();
    void menuEntryChosen_data();
    void menuEntryChosen();
    void fileDialogAnswered_data();
    void fileDialogAnswered();
    void urlsCaptured();
    void xvfbWindowsKeysAndPixels();
    void pictureCostMeasuresThePeak();
    void pictureCostFailsWithoutAFreshPeak_data();
    void pictureCostFailsWithoutAFreshPeak();
};

void tst_TestHelpers::execHookAnswersAndRestores()
{
    {
        // The hook's return value becomes the result of exec(), so neither dialog waits for a
        // user. seen() gets one entry per exec() in call order, duplicates included, which is why
        // two dialogs of one class give the same name twice.
        ExecHookScope scope([](BaseDialog *) { return 3; });
        BaseDialog a;
        BaseDialog b;
        QCOMPARE(a.exec(), 3);
        QCOMPARE(b.exec(), 3);
        QCOMPARE(scope.seen(), (QStringList{"BaseDialog", "BaseDialog"}));
    }
    // Out of scope the real loop runs again: a zero timer ends it.
    BaseDialog c;
    // Armed before exec(), which blocks until done(5) ends it and makes 5 its result. The cast to
    // QDialog holds because the one modal window up is the dialog below.
    auto answered = answerNextModal([](QWidget *w) { static_cast<QDialog *>(w)->done(5); });
    QCOMPARE(c.exec(), 5);
    QVERIFY(*answered);
}

void tst_TestHelpers::messageBoxAnswered_data()
{
    QTest::addColumn<int>("button");
    // With both buttons tried, a helper that pressed the same button whatever it was asked for
    // would fail one of the rows.
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
}

void tst_TestHelpers::messageBoxAnswered()
{
    QFETCH(int, button);
    auto answered = answerNextModal(clickMessageBox(QMessageBox::StandardButton(button)));
    const auto result = QMessageBox::question(nullptr, QStringLiteral("系统提示"), QStringLiteral("继续？"),
                                              QMessageBox::Yes | QMessageBox::No);
    QVERIFY(*answered);
    QCOMPARE(int(result), button);
}

void tst_TestHelpers::menuEntryChosen_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("second entry") << QStringLiteral("乙") << QStringLiteral("乙");
    // A null entry asks the helper to close the menu without a choice, and the expected text is
    // then empty.
    QTest::newRow("dismissed") << QString() << QString();
}

void tst_TestHelpers::menuEntryChosen()
{
    QFETCH(QString, entry);
    QFETCH(QString, chosen);
    QMenu menu;
    menu.addAction(QStringLiteral("甲"));
    menu.addAction(QStringLiteral("乙"));
    auto answered = answerNextModal(chooseMenuEntry(entry));
    // exec() returns the chosen action, or null when the menu was dismissed. The comparison below
    // turns null into an empty string so that both rows share it.
    QAction *action = menu.exec(QPoint(10, 10));
    QVERIFY(*answered);
    QCOMPARE(action ? action->text() : QString(), chosen);
}

void tst_TestHelpers::fileDialogAnswered_data()
{
    QTest::addColumn<bool>("pick");
    QTest::newRow("picked") << true;
    QTest::newRow("cancelled") << false;
}

void tst_TestHelpers::fileDialogAnswered()
{
    QFETCH(bool, pick);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picked.txt"));
    // The file has to exist before the dialog opens, since getOpenFileName accepts existing files
    // only.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A null path asks the helper to cancel, for which getOpenFileName returns a null string.
    auto answered = answerNextModal(pickFile(pick ? path : QString()));
    // The dialog has to be Qt's own: a native one is not made of Qt widgets, and a helper working
    // on a QWidget could not reach its parts.
    const QString got = QFileDialog::getOpenFileName(nullptr, QStringLiteral("打开"), dir.path(), QString(), nullptr,
                                                     QFileDialog::DontUseNativeDialog);
    QVERIFY(*answered);
    QCOMPARE(got, pick ? path : QString());
}

void tst_TestHelpers::urlsCaptured()
{
    {
        UrlCapture capture;
        // openUrl is true only when something took the address. Here that is the capture, so no
        // browser has to exist on the machine.
        QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("https://example.invalid/page?x=1"))));
        QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("http://127.0.0.1:9/"))));
        QCOMPARE(capture.urls(), (QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/page?x=1")),
                                              QUrl(QStringLiteral("http://127.0.0.1:9/"))}));
    }
    // Nothing stays registered once the capture is gone.
    UrlCapture again({QStringLiteral("https")});
    // The second capture has a list of its own and does not show the two addresses taken above.
    QVERIFY(again.urls().isEmpty());
}

void tst_TestHelpers::xvfbWindowsKeysAndPixels()
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("missing: ") + missing.join(QLatin1Char(' '))));
    if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
        QSKIP("xmessage (x11-utils) is missing");

    XvfbSession x;
    QVERIFY2(x.start(QSize(800, 600)), qPrintable(x.errorString()));

    // Declared after the session, so it is destroyed before it: an early return ends the probe
    // while its X server is still up.
    QProcess probe;
    // This points the probe at the session's display instead of the tester's own, and must be set
    // before start().
    probe.setProcessEnvironment(x.environment());
    // The geometry asks for 300 by 120 pixels, 50 from the left and 60 from the top. The default
    // button is what Return presses further down.
    probe.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), QStringLiteral("helper-probe"),
                                              QStringLiteral("-geometry"), QStringLiteral("300x120+50+60"),
                                              QStringLiteral("-default"), QStringLiteral("okay"),
                                              QStringLiteral("probe")});
    QVERIFY(probe.waitForStarted(5000));
    // As long as the window tests wait: a busy machine maps windows late.
    const QStringList ids = x.waitForWindows(QStringLiteral("^helper-probe$"), XvfbSession::kWindowTimeoutMs);
    QCOMPARE(ids.size(), 1);
    // Polled, because the window may reach its final size some time after it is first seen.
    QTRY_COMPARE_WITH_TIMEOUT(x.windowGeometry(ids.first()).size(), QSize(300, 120), XvfbSession::kWindowTimeoutMs);

    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    QVERIFY(x.screenshot(shot));
    QCOMPARE(QImage(shot).size(), QSize(800, 600));
    QCOMPARE(XvfbSession::differingPixels(shot, shot, 1.0), 0);

    // A changed block is seen, and hidden again by a mask over it.
    QImage changed(shot);
    // The block spans columns 700 to 729 and rows 500 to 519, 30 * 20 = 600 pixels, well away from
    // the probe window. The mask used below spans 690 to 739 and 490 to 529 and so covers it
    // whole.
    for (int y = 500; y < 520; ++y)
        for (int x2 = 700; x2 < 730; ++x2)
            changed.setPixelColor(x2, y, QColor(255, 0, 255));
    const QString other = dir.filePath(QStringLiteral("other.png"));
    QVERIFY(changed.save(other));
    QCOMPARE(XvfbSession::differingPixels(shot, other, 1.0), 600);
    QCOMPARE(XvfbSession::differingPixels(shot, other, 1.0, {QRect(690, 490, 50, 40)}), 0);

    QVERIFY(x.key(ids.first(), QStringLiteral("Return")));
    QVERIFY(probe.waitForFinished(10000));
    // xmessage exits with 0 for its plain okay button, so the code shows that the key reached the
    // window and pressed it.
    QCOMPARE(probe.exitCode(), 0);
}

// 64 MiB touched within the work: the peak grows by about as much.
void tst_TestHelpers::pictureCostMeasuresThePeak()
{
    // 64 << 20 is 67108864 bytes, or 65536 KiB. That fits an int, so the casts below lose nothing.
    constexpr qint64 kBytes = qint64(64) << 20;
    const PictureCost::Cost cost = PictureCost::measure([] {
        // The fill writes each byte, which makes the pages resident. Memory merely reserved would
        // not raise the peak.
        QByteArray block(int(kBytes), '\x5a');
        QVERIFY(block.at(int(kBytes) - 1) == '\x5a');
    });
    QVERIFY2(cost.measured(), qPrintable(cost.error));
    // A tenth of slack is allowed: 65536 * 9 / 10 gives 58982 KiB as the least growth accepted.
    QVERIFY2(cost.peakGrowthKiB >= kBytes / 1024 * 9 / 10, QByteArray::number(cost.peakGrowthKiB));
    QVERIFY(cost.elapsedMs >= 0);
}

void tst_TestHelpers::pictureCostFailsWithoutAFreshPeak_data()
{
    QTest::addColumn<QString>("clearRefs");
    // The two rows fail differently: one path does not exist, the other exists but is a folder and
    // cannot be opened for writing.
    QTest::newRow("no such file") << QStringLiteral("/nonexistent-folder/clear_refs");
    QTest::newRow("a folder") << QStringLiteral("/");
}

// When the kernel's peak mark cannot be reset the cost says so, and no
// bound holds for its figure (an older peak would pass any of them); the
// work is still done, for the caller's other checks.
void tst_TestHelpers::pictureCostFailsWithoutAFreshPeak()
{
    QFETCH(QString, clearRefs);
    bool ran = false;
    const PictureCost::Cost cost = PictureCost::measure([&] { ran = true; }, clearRefs);
    QVERIFY(!cost.measured());
    QVERIFY2(cost.error.contains(clearRefs), qPrintable(cost.error));
    QVERIFY(ran);
    QCOMPARE(cost.peakGrowthKiB, std::numeric_limits<qint64>::max());
}

QTEST_MAIN(tst_TestHelpers)
#include "tst_testhelpers.moc"
