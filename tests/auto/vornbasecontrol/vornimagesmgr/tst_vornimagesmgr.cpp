#include "vornimagesmgr.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void writePng(const QString &path, const QColor &colour)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

QColor colourOf(const QPixmap &pixmap)
{
    return pixmap.toImage().pixelColor(0, 0);
}

} // namespace

class tst_VornImagesMgr : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void singleton();
    void emptyAndMissing_data();
    void emptyAndMissing();
    void cachedCopyShared();
    void failureNotRemembered();
    void replacedFileKeepsOldUntilCleared();
    void pathIsExactKey();

private:
    QTemporaryDir m_dir;
};

void tst_VornImagesMgr::init()
{
    VornImagesMgr::instance()->unint();
}

void tst_VornImagesMgr::singleton()
{
    QVERIFY(VornImagesMgr::instance() == VornImagesMgr::instance());
    VornImagesMgr::instance()->init();
    QCOMPARE(VornImagesMgr::instance()->count(), 0);
}

void tst_VornImagesMgr::emptyAndMissing_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("not a picture") << QStringLiteral("garbage");
}

void tst_VornImagesMgr::emptyAndMissing()
{
    QFETCH(QString, content);
    QString path;
    if (content == QLatin1String("missing")) {
        path = m_dir.filePath(QStringLiteral("nothing.png"));
    } else if (content == QLatin1String("garbage")) {
        path = m_dir.filePath(QStringLiteral("garbage.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\nbroken");
    }
    QVERIFY(VornImagesMgr::instance()->getPixmap(path).isNull());
    QCOMPARE(VornImagesMgr::instance()->count(), 0);
}

void tst_VornImagesMgr::cachedCopyShared()
{
    const QString path = m_dir.filePath(QStringLiteral("shared.png"));
    writePng(path, Qt::red);
    const QPixmap first = VornImagesMgr::instance()->getPixmap(path);
    QVERIFY(!first.isNull());
    QVERIFY(QFile::remove(path));
    const QPixmap second = VornImagesMgr::instance()->getPixmap(path);
    QVERIFY(!second.isNull());
    QCOMPARE(second.cacheKey(), first.cacheKey());
    QCOMPARE(colourOf(second), QColor(Qt::red));
    QCOMPARE(VornImagesMgr::instance()->count(), 1);
}

void tst_VornImagesMgr::failureNotRemembered()
{
    const QString path = m_dir.filePath(QStringLiteral("late.png"));
    QVERIFY(VornImagesMgr::instance()->getPixmap(path).isNull());
    writePng(path, Qt::blue);
    QCOMPARE(colourOf(VornImagesMgr::instance()->getPixmap(path)), QColor(Qt::blue));
}

void tst_VornImagesMgr::replacedFileKeepsOldUntilCleared()
{
    const QString path = m_dir.filePath(QStringLiteral("replaced.png"));
    writePng(path, Qt::red);
    const QPixmap held = VornImagesMgr::instance()->getPixmap(path);
    writePng(path, Qt::green);
    QCOMPARE(colourOf(VornImagesMgr::instance()->getPixmap(path)), QColor(Qt::red));

    VornImagesMgr::instance()->unint();
    QCOMPARE(VornImagesMgr::instance()->count(), 0);
    QCOMPARE(colourOf(held), QColor(Qt::red));
    QCOMPARE(colourOf(VornImagesMgr::instance()->getPixmap(path)), QColor(Qt::green));
}

void tst_VornImagesMgr::pathIsExactKey()
{
    writePng(m_dir.filePath(QStringLiteral("twice.png")), Qt::yellow);
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QPixmap plain = VornImagesMgr::instance()->getPixmap(QStringLiteral("twice.png"));
    const QPixmap dotted = VornImagesMgr::instance()->getPixmap(QStringLiteral("./twice.png"));
    QVERIFY(!plain.isNull());
    QVERIFY(!dotted.isNull());
    QCOMPARE(VornImagesMgr::instance()->count(), 2);
    QVERIFY(plain.cacheKey() != dotted.cacheKey());
}

QTEST_MAIN(tst_VornImagesMgr)
#include "tst_vornimagesmgr.moc"
