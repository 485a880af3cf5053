/*
 * Exercises the base widget classes through observable results: pixels grabbed from a widget,
 * entries on the message bus, parameters handed to a page, and the geometry of a separator line. A
 * small page subclass records what it receives so that a test can read it back. Each test builds
 * its own widgets, but the bus is reached through a static member and is therefore common to them
 * all. Functions ending in _data supply the rows for the test of the same name.
 */
#include "basecontrol.h"
#include "basedialog.h"
#include "basepage.h"
#include "basewidget.h"
#include "internalmsgobj.h"
#include "vornline.h"

#include <QApplication>
#include <QImage>
#include <QtTest>

namespace {

class Page : public BasePage
{
public:
    using BasePage::BasePage;
    void recvParam(const DetailPageParam &param, bool activate) override
    {
        // The copy is stored before afterActive() runs, so code reached from there already finds
        // the new values in received.
        received = param;
        if (activate)
            afterActive();
    }
    void onMessage(const QString &sender, const std::map<QString, QString> &) override { lastSender = sender; }

    QWidget *constructedParent() const { return m_parent; }

    DetailPageParam received;
    QString lastSender;
};

QColor centrePixel(QWidget *widget)
{
    // grab() renders the widget without it being shown. The centre is computed from the image's
    // own size, not the widget's, so it stays right when the pixmap has a device pixel ratio above
    // 1.
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class tst_BaseWidget : public QObject
{
    Q_OBJECT

private slots:
    void styleSheetBackgroundIsPainted_data();
    void styleSheetBackgroundIsPainted();
    void pathIsNotObjectName();
    void leavesBusBeforeQtPart();
    void pageKeepsParentAndParams();
    void detailPageParamDefaults();
    void vornLine_data();
    void vornLine();
};

void tst_BaseWidget::styleSheetBackgroundIsPainted_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("widget") << false;
    QTest::newRow("dialog") << true;
}

void tst_BaseWidget::styleSheetBackgroundIsPainted()
{
    QFETCH(bool, dialog);
    std::unique_ptr<QWidget> widget;
    if (dialog)
        widget = std::make_unique<BaseDialog>(nullptr, QStringLiteral("d"));
    else
        widget = std::make_unique<BaseWidget>(nullptr, QStringLiteral("w"));
    // The #probe selector matches on object name, so the name must be set as well as the style
    // sheet; the string given to the constructor does not serve for this.
    widget->setObjectName(QStringLiteral("probe"));
    // Qt does not paint a style sheet background for a plain QWidget subclass unless the class
    // draws it or asks for a styled background, so finding this colour at the centre proves that
    // step is done.
    widget->setStyleSheet(QStringLiteral("#probe { background: #123456; }"));
    widget->resize(40, 30);
    QCOMPARE(centrePixel(widget.get()), QColor(QStringLiteral("#123456")));
}

void tst_BaseWidget::pathIsNotObjectName()
{
    BaseWidget widget(nullptr, QStringLiteral("root_frame"));
    QCOMPARE(widget.getPath(), QStringLiteral("root_frame"));
    QVERIFY(widget.objectName().isEmpty());
    // The event is null, so the filter has to return false without dereferencing it.
    QVERIFY(!widget.preProceEventFilter(&widget, nullptr));
}

void tst_BaseWidget::leavesBusBeforeQtPart()
{
    // The parent lives on the heap because deleting it is the trigger: ~QWidget destroys the
    // child, which must take its bus entry with it.
    auto *parent = new QWidget;
    auto *child = new Page(parent, QStringLiteral("page"));
    child->attachMessageBus(true);
    QVERIFY(VornObject::m_sMsgBus->registered(QStringLiteral("page")) == child);
    delete parent;
    // child is dangling by now, so the lookup goes by name only.
    QVERIFY(!VornObject::m_sMsgBus->registered(QStringLiteral("page")));
}

void tst_BaseWidget::pageKeepsParentAndParams()
{
    // Declared before page so that page is destroyed first and detaches itself; in the other order
    // the parent would delete a stack object.
    QWidget parent;
    Page page(&parent, QStringLiteral("page"));
    QVERIFY(page.constructedParent() == &parent);

    DetailPageParam param;
    param.stockId = QStringLiteral("sz000001");
    param.params[QStringLiteral("user_uid")] = QStringLiteral("77");
    page.recvParam(param, true);
    QCOMPARE(page.received.stockId, QStringLiteral("sz000001"));
    QCOMPARE(page.received.params.at(QStringLiteral("user_uid")), QStringLiteral("77"));

    page.attachMessageBus(true);
    BaseWidget sender(nullptr, QStringLiteral("root_frame"));
    sender.sendMessage(QStringLiteral("page"), {{QStringLiteral("k"), QStringLiteral("v")}});
    // No event loop runs between sending and this check, so delivery has to be synchronous. The
    // reported sender is the path given to the sending widget's constructor.
    QCOMPARE(page.lastSender, QStringLiteral("root_frame"));
    baseControl a;
    baseControl b(a);
    a = b;
}

void tst_BaseWidget::detailPageParamDefaults()
{
    const DetailPageParam p;
    QVERIFY(p.stockId.isEmpty());
    QVERIFY(p.winnersListId.isEmpty());
    QCOMPARE(p.periodType, -1);
    QCOMPARE(p.childWndId, -1);
    QCOMPARE(p.thirdChildWndId, -1);
    // QCOMPARE needs the same type on both sides, hence the qint64 wrapper around -1.
    QCOMPARE(p.timeNumber, qint64(-1));
    QCOMPARE(p.fromChildWndId, -1);
    QCOMPARE(p.reserved, -1);
    QVERIFY(p.params.empty());
}

void tst_BaseWidget::vornLine_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("horizontal") << int(Qt::Horizontal);
    QTest::newRow("vertical") << int(Qt::Vertical);
}

void tst_BaseWidget::vornLine()
{
    QFETCH(int, orientation);
    const bool horizontal = orientation == Qt::Horizontal;
    QWidget host;
    // The QWidget rule also matches VornLine, which overrides only the colour, giving a black line
    // on white that the lightness test below can separate.
    host.setStyleSheet(QStringLiteral("QWidget { background: white; } VornLine { color: black; }"));
    host.resize(20, 20);
    VornLine line(Qt::Orientation(orientation), &host, QStringLiteral("sep"));
    QCOMPARE(line.objectName(), QStringLiteral("sep"));
    QCOMPARE(line.frameShape(), horizontal ? QFrame::HLine : QFrame::VLine);
    // The fixed policy applies to the thickness: vertical for a horizontal line, horizontal for a
    // vertical one.
    QCOMPARE(horizontal ? line.sizePolicy().verticalPolicy() : line.sizePolicy().horizontalPolicy(),
             QSizePolicy::Fixed);
    QCOMPARE(horizontal ? line.maximumHeight() : line.maximumWidth(), 1);

    line.setVornlineWidth(3);
    // setGeometry() clamps to the maximum size, so a thickness of 3 is reachable only if
    // setVornlineWidth() raised the earlier limit of 1. The drawn line width stays 1.
    line.setGeometry(0, 0, horizontal ? 20 : 3, horizontal ? 3 : 20);
    QCOMPARE(horizontal ? line.height() : line.width(), 3);
    QCOMPARE(line.lineWidth(), 1);

    // One dark row (or column) across the 3-pixel box.
    const QImage image = line.grab().toImage();
    int dark = 0;
    for (int i = 0; i < 3; ++i) {
        // Samples halfway along the 20-pixel length and steps across the thickness, so i = 0, 1, 2
        // covers the whole box and just one sample may be dark.
        const QColor c = horizontal ? image.pixelColor(10, i) : image.pixelColor(i, 10);
        if (c.lightness() < 128)
            ++dark;
    }
    QCOMPARE(dark, 1);

    VornLine unnamed;
    QVERIFY(unnamed.objectName().isEmpty());
    QCOMPARE(unnamed.frameShape(), QFrame::HLine);
}

QTEST_MAIN(tst_BaseWidget)
#include "tst_basewidget.moc"
