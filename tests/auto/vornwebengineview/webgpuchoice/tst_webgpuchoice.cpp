// Whether the web program tells its engine to draw without a GPU: only when
// no render node of a GPU can be used, and never against the user's own
// choice of the engine's GPU options.
#include "gpuchoice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Table-driven: each row gets a fresh temporary folder in place of the system's device folder, so
// the outcome does not depend on the machine's real GPU.
class tst_WebGpuChoice : public QObject
{
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
};

void tst_WebGpuChoice::choice_data()
{
    // Names of the files to create in the device folder. A lone "-" means the folder itself is
    // absent, while an empty list means it exists but holds nothing.
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("added");
    const QStringList none;
    const QStringList software{QStringLiteral("--disable-gpu")};
    const QStringList program{QStringLiteral("vornWebengine"), QStringLiteral("/tmp/link")};
    QTest::newRow("no device folder") << QStringList{QStringLiteral("-")} << program << QString() << software;
    QTest::newRow("no render node") << none << program << QString() << software;
    // A card node alone does not count as a usable GPU, so the software switch is still expected.
    QTest::newRow("only a card node") << QStringList{QStringLiteral("card0")} << program << QString() << software;
    QTest::newRow("render node") << QStringList{QStringLiteral("card0"), QStringLiteral("renderD128")} << program
                                 << QString() << none;
    // The switch is already among the user's flags, so it must not be added a second time.
    QTest::newRow("user chose software in the flags")
        << none << program << QStringLiteral("--foo --disable-gpu") << none;
    QTest::newRow("user chose a GL in the flags") << none << program << QStringLiteral("--use-gl=swiftshader") << none;
    QTest::newRow("user chose GPU rasterization")
        << none << program << QStringLiteral("--enable-gpu-rasterization") << none;
    // Here the flags are empty and the choice stands only in the arguments, so both sources have
    // to be searched.
    QTest::newRow("user chose on the command line")
        << none << (program + QStringList{QStringLiteral("--ignore-gpu-blocklist")}) << QString() << none;
    QTest::newRow("other flags only") << none << program << QStringLiteral("--lang=zh-CN --no-sandbox") << software;
}

void tst_WebGpuChoice::choice()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, arguments);
    QFETCH(QString, flags);
    QFETCH(QStringList, added);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.filePath(QStringLiteral("dri"));
    // The marker must be handled before the loop, which would otherwise create a file named "-".
    if (devices == QStringList{QStringLiteral("-")}) {
        folder = dir.filePath(QStringLiteral("missing"));
    } else {
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : devices) {
            // An empty regular file stands in for the device node. A check that insisted on a real
            // character device would fail the "render node" row.
            QFile node(folder + QLatin1Char('/') + name);
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
    }
    QCOMPARE(WebGpuChoice::extraArguments(arguments, flags, folder), added);
}

QTEST_GUILESS_MAIN(tst_WebGpuChoice)
#include "tst_webgpuchoice.moc"
