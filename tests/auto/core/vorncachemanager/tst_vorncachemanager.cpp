/*
 * Tests the process-wide store of JSON objects behind VornCacheManager::instance, where taking an
 * object also removes it. Since the tests share that one store, init empties the keys they use
 * before each test; a new test that stores under another key has to add it there.
 */
#include "cachemanager/vorncachemanager.h"

#include <QtTest>

class tst_VornCacheManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void takeRemovesTheObject();
    void setReplaces();
    void emptyObjectCountsAsPresent();
    void keysAreCaseSensitive();
    void orgMonitorKey();
    void copyIsIndependent();
};

void tst_VornCacheManager::init()
{
    VornCacheManager *cache = VornCacheManager::instance();
    for (const char *key : {"k", "K", "param", "empty"})
        cache->takeJsonCache(QString::fromLatin1(key));
}

void tst_VornCacheManager::takeRemovesTheObject()
{
    VornCacheManager *cache = VornCacheManager::instance();
    QCOMPARE(VornCacheManager::instance(), cache);
    const QJsonObject object{{"stock_id", "sh600000"}, {"page", 3}};
    cache->setJsonCache("param", object);
    QVERIFY(cache->hasJsonCache("param"));
    QCOMPARE(cache->takeJsonCache("param"), object);
    QVERIFY(!cache->hasJsonCache("param"));
    // An absent key yields an empty object, the same result as a stored empty one, so hasJsonCache
    // is needed to tell the two apart.
    QCOMPARE(cache->takeJsonCache("param"), QJsonObject());
    QCOMPARE(cache->takeJsonCache("never-set"), QJsonObject());
}

void tst_VornCacheManager::setReplaces()
{
    VornCacheManager *cache = VornCacheManager::instance();
    cache->setJsonCache("k", QJsonObject{{"a", 1}});
    // The second object replaces the first as a whole; a is gone, not merged with b.
    cache->setJsonCache("k", QJsonObject{{"b", 2}});
    QCOMPARE(cache->takeJsonCache("k"), (QJsonObject{{"b", 2}}));
}

void tst_VornCacheManager::emptyObjectCountsAsPresent()
{
    VornCacheManager *cache = VornCacheManager::instance();
    QVERIFY(!cache->hasJsonCache("empty"));
    cache->setJsonCache("empty", QJsonObject());
    QVERIFY(cache->hasJsonCache("empty"));
    QCOMPARE(cache->takeJsonCache("empty"), QJsonObject());
    QVERIFY(!cache->hasJsonCache("empty"));
}

void tst_VornCacheManager::keysAreCaseSensitive()
{
    VornCacheManager *cache = VornCacheManager::instance();
    cache->setJsonCache("k", QJsonObject{{"lower", true}});
    QVERIFY(!cache->hasJsonCache("K"));
    cache->setJsonCache("K", QJsonObject{{"upper", true}});
    QCOMPARE(cache->takeJsonCache("k"), (QJsonObject{{"lower", true}}));
    QCOMPARE(cache->takeJsonCache("K"), (QJsonObject{{"upper", true}}));
}

void tst_VornCacheManager::orgMonitorKey()
{
    QCOMPARE(VornCacheManager::createGotoOrgMonitorParamKey(), QStringLiteral("switch_page_orgmonitor_param"));
}

void tst_VornCacheManager::copyIsIndependent()
{
    VornCacheManager *cache = VornCacheManager::instance();
    cache->setJsonCache("k", QJsonObject{{"a", 1}});
    // Taking from the copy must not remove the entry from the singleton. That entry stays behind
    // after the test, which is the kind of leftover init clears.
    VornCacheManager copy(*cache);
    QCOMPARE(copy.takeJsonCache("k"), (QJsonObject{{"a", 1}}));
    QVERIFY(cache->hasJsonCache("k"));
}

QTEST_GUILESS_MAIN(tst_VornCacheManager)
#include "tst_vorncachemanager.moc"
