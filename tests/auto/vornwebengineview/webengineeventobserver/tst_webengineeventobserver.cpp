#include "server/webengineeventobserver.h"

#include <QtTest>

namespace {
class View : public WebEngineEventObserver
{
public:
    View(const QString &token, const QString &channel)
    {
        m_token = token;
        m_channelName = channel;
    }
    QString cmdPath() const { return m_cmdPath; }
};
} // namespace

class tst_WebEngineEventObserver : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void switchTokenOnlyChangesTheToken();
    void copyCarriesAllTexts();
};

void tst_WebEngineEventObserver::defaults()
{
    WebEngineEventObserver observer;
    QCOMPARE(observer.getToken(), QString());
    QCOMPARE(observer.getChannelName(), QString());
    const QRect rect = observer.getViewRect();
    QVERIFY(rect.isNull());
    QCOMPARE(rect.right(), -1);
    QCOMPARE(rect.bottom(), -1);
}

void tst_WebEngineEventObserver::switchTokenOnlyChangesTheToken()
{
    View view(QStringLiteral("a"), QStringLiteral("chan"));
    view.setCmdPath(QStringLiteral("prog?"));
    view.switchToken(QStringLiteral("b"));
    QCOMPARE(view.getToken(), QStringLiteral("b"));
    QCOMPARE(view.getChannelName(), QStringLiteral("chan"));
    QCOMPARE(view.cmdPath(), QStringLiteral("prog?"));
}

void tst_WebEngineEventObserver::copyCarriesAllTexts()
{
    View source(QStringLiteral("tok"), QStringLiteral("chan"));
    source.setCmdPath(QStringLiteral("prog?"));
    const View copy(source);
    View assigned{QString(), QString()};
    assigned = source;
    for (const View *view : std::initializer_list<const View *>{&copy, &assigned}) {
        QCOMPARE(view->getToken(), QStringLiteral("tok"));
        QCOMPARE(view->getChannelName(), QStringLiteral("chan"));
        QCOMPARE(view->cmdPath(), QStringLiteral("prog?"));
    }
}

QTEST_APPLESS_MAIN(tst_WebEngineEventObserver)
#include "tst_webengineeventobserver.moc"
