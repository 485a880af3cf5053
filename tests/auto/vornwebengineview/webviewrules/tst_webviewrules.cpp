// Rules of the web program that need no page: navigation filter, where the
// token may go, crash-reload pacing, what a finished download may open.
#include "client/clientwebenginepage.h"
#include "client/downloadpanel.h"
#include "client/renderresume.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <utility>
#include <vector>

// Checks the rules by calling them directly with URLs, names and small files in temporary
// directories. Qt Test calls the private slots; a slot ending in _data fills a table first, and
// its namesake then runs once per row, fetching the columns by name and type, so both halves must
// agree on them. The slots share no members: interceptors, hooks, throttle and handler are built
// afresh as locals. What can outlast a slot is process-wide, the environment variables and the
// active interceptor, so the slots that set these reset them at the end.
class tst_WebViewRules : public QObject
{
    Q_OBJECT
private slots:
    void filter_data();
    void filter();
    void tokenOrigins_data();
    void tokenOrigins();
    void trustedOriginsFromFileAndEnvironment();
    void resumePacing();
    void downloadTarget_data();
    void downloadTarget();
    void downloadName_data();
    void downloadName();
    void downloadNameNeverOverwrites();
    void tokenFollowsTheDocument_data();
    void tokenFollowsTheDocument();
    void trustedPagesReachOnlyListedOrigins_data();
    void trustedPagesReachOnlyListedOrigins();
    void programMarksAreTakenOnce();
    void onlyAFreshGetTakesAMark_data();
    void onlyAFreshGetTakesAMark();
    void onlyPageAndFrameLoadsCarryTheToken_data();
    void onlyPageAndFrameLoadsCarryTheToken();
    void channelTextSentEveryTime();
};

// The index column is the place, in the comma-split list, of the first entry found in the URL,
// ignoring case; -1 means that none was found.
void tst_WebViewRules::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("index");
    QTest::newRow("capitals match lower case") << "BLOCKED" << "http://127.0.0.1/blocked.html" << 0;
    // Both entries occur in the URL, and "blocked" even stands earlier in it. The result is still
    // 0, because the order of the list decides and not the position in the URL.
    QTest::newRow("first of two reported") << "html,blocked" << "http://h/blocked.html" << 0;
    QTest::newRow("second only") << "nothing,blocked" << "http://h/blocked.html" << 1;
    // Splitting keeps empty parts, so the list is "a", "", "b". There is no "a" in the URL, and an
    // empty string is contained in any string, hence index 1.
    QTest::newRow("double comma empty entry matches all") << "a,,b" << "http://h/x" << 1;
    // Splitting an empty text gives a list with one empty entry, not an empty list. A caller who
    // wants no filtering therefore can't pass the split of an empty text: it matches every URL at
    // index 0.
    QTest::newRow("empty filter text is one empty entry") << "" << "http://h/x" << 0;
    QTest::newRow("no match") << "ads,track" << "http://h/page.html" << -1;
}

void tst_WebViewRules::filter()
{
    QFETCH(QString, filter);
    QFETCH(QString, url);
    QFETCH(int, index);
    QCOMPARE(matchNavigationFilter(filter.split(QLatin1Char(',')), url), index);
}

// Scheme, host and port must all equal those of a trusted entry; path and query play no part. The
// rows vary one of these at a time against the list set in tokenOrigins().
void tst_WebViewRules::tokenOrigins_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("carries");
    QTest::newRow("trusted, default port") << "https://trusted.example/a?b" << true;
    // QUrl lowers the case of scheme and host, and a written :443 has to count the same as no
    // port, since 443 is the https default.
    QTest::newRow("trusted, explicit default port, capitals") << "HTTPS://Trusted.Example:443/x" << true;
    QTest::newRow("trusted host, other port") << "https://trusted.example:8443/" << false;
    QTest::newRow("trusted loopback with port") << "https://127.0.0.1:9443/p" << true;
    QTest::newRow("plain http to a trusted host") << "http://trusted.example/" << false;
    // The trusted name is only the beginning of this host, so comparing origins as string prefixes
    // would wrongly accept it.
    QTest::newRow("lookalike suffix") << "https://trusted.example.evil.test/" << false;
    // Everything before the @ is a user name; the host that would receive the request is
    // evil.test.
    QTest::newRow("userinfo trick") << "https://trusted.example@evil.test/" << false;
    QTest::newRow("other host") << "https://evil.test/" << false;
    // The token goes with https only, so even a secure web socket to the trusted host is refused
    // here. The blocking rule further down treats the same kind of URL differently and lets it
    // through.
    QTest::newRow("websocket") << "wss://trusted.example/" << false;
}

void tst_WebViewRules::tokenOrigins()
{
    QFETCH(QString, url);
    QFETCH(bool, carries);
    ClientWebEngineUrlRequestInterceptor interceptor;
    // The second entry has spaces around it on purpose: entries are trimmed, otherwise the
    // loopback row would fail.
    interceptor.setTrustedOrigins({QStringLiteral("https://trusted.example"),
                                   QStringLiteral(" https://127.0.0.1:9443 "),
                                   // never trusted: the token must not travel in clear
                                   QStringLiteral("http://evil.test")});
    QCOMPARE(interceptor.carriesToken(QUrl(url)), carries);

    // With no origins set, the answer is no for every row, including those that are true above. An
    // unconfigured program sends no token.
    ClientWebEngineUrlRequestInterceptor empty;
    QVERIFY(!empty.carriesToken(QUrl(url)));
}

// Walks one path through its states in order: valid file, missing file, broken JSON, then the
// environment over the broken file. The steps build on each other, since the same file is
// rewritten between them.
void tst_WebViewRules::trustedOriginsFromFileAndEnvironment()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("webtrust.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The number 5 among the strings must be skipped without losing its neighbours: both addresses
    // come back, in file order.
    file.write(R"({"trustedOrigins": ["https://a.test", 5, "https://b.test:444"]})");
    file.close();

    // A value inherited from the shell that runs the test would take the place of the file, so it
    // is removed before the first read.
    qunsetenv("VORN_WEB_TRUSTED_ORIGINS");
    QCOMPARE(ClientWebEngineUrlRequestInterceptor::loadTrustedOrigins(path),
             QStringList({QStringLiteral("https://a.test"), QStringLiteral("https://b.test:444")}));
    QVERIFY(ClientWebEngineUrlRequestInterceptor::loadTrustedOrigins(dir.filePath(QStringLiteral("none"))).isEmpty());

    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{broken");
    file.close();
    // JSON that can't be parsed yields an empty list, the same as a file that does not exist, so a
    // damaged file means that no origin is trusted.
    QVERIFY(ClientWebEngineUrlRequestInterceptor::loadTrustedOrigins(path).isEmpty());

    qputenv("VORN_WEB_TRUSTED_ORIGINS", "https://c.test,https://d.test:1");
    // The file still holds the broken text, so both entries can only come from the variable, which
    // is split at commas.
    QCOMPARE(ClientWebEngineUrlRequestInterceptor::loadTrustedOrigins(path),
             QStringList({QStringLiteral("https://c.test"), QStringLiteral("https://d.test:1")}));
    qunsetenv("VORN_WEB_TRUSTED_ORIGINS");

    // The resource origins sit beside them, and are read the same way.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Both keys are now in one file, and the non-string true is skipped as the 5 was. The two
    // reads that follow show that neither list leaks into the other.
    file.write(R"({"trustedOrigins": ["https://a.test"], "resourceOrigins": ["https://cdn.test", true]})");
    file.close();
    qunsetenv("VORN_WEB_RESOURCE_ORIGINS");
    QCOMPARE(ClientWebEngineUrlRequestInterceptor::loadResourceOrigins(path), QStringList({QStringLiteral("https://cdn.test")}));
    QCOMPARE(ClientWebEngineUrlRequestInterceptor::loadTrustedOrigins(path), QStringList({QStringLiteral("https://a.test")}));
    qputenv("VORN_WEB_RESOURCE_ORIGINS", "https://e.test");
    // The file still lists cdn.test, yet only e.test comes back: the variable replaces the list
    // from the file and does not add to it.
    QCOMPARE(ClientWebEngineUrlRequestInterceptor::loadResourceOrigins(path), QStringList({QStringLiteral("https://e.test")}));
    qunsetenv("VORN_WEB_RESOURCE_ORIGINS");
}

// The caller passes the time in, so the pacing can be checked without waiting. A refused tick is
// not an error; the crash stays pending and the next tick asks again.
void tst_WebViewRules::resumePacing()
{
    // Twelve crashes in a row, one timer tick a second.
    RenderResumeThrottle throttle;
    const qint64 t0 = 1'700'000'000;
    QList<qint64> reloads;
    // The upper limit ends the loop even if the throttle never allows another reload; the list
    // would then be too short and the comparison fails.
    for (qint64 t = t0; t < t0 + 20; ++t) {
        if (throttle.tryReload(t))
            reloads << t - t0;
        if (reloads.size() == 13)
            break;
    }
    // Eleven reloads a second apart, a pause until 3 s after the last, then a new run.
    QCOMPARE(reloads, (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14}));
    // The count covers the current run only. Thirteen reloads were allowed in all, but the pause
    // after second 10 started a new run, which holds those at 13 and 14.
    QCOMPARE(throttle.reloadCount(), 2);
}

// A file opens directly only when its name, its content and its permissions all agree with a
// document. Rows with folderOnly true fail at least one of these.
void tst_WebViewRules::downloadTarget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executableBit");
    QTest::addColumn<bool>("folderOnly");
    QTest::newRow("text file with spaces") << "a report.txt" << QByteArray("hello\n") << false << false;
    QTest::newRow("pdf") << "r.pdf" << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n") << false << false;
    QTest::newRow("shell script by name") << "run.sh" << QByteArray("#!/bin/sh\ntouch marker\n") << false << true;
    QTest::newRow("shell script disguised") << "notes.dat" << QByteArray("#!/bin/sh\ntouch marker\n") << false << true;
    QTest::newRow("desktop entry") << "x.desktop"
                                   << QByteArray("[Desktop Entry]\nType=Application\nExec=touch m\n") << false << true;
    // The length is given because the bytes include zeros, at which the constructor without a
    // length would stop. The literal is split after \x7f because the E would otherwise be read as
    // another hex digit.
    QTest::newRow("ELF") << "tool" << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0", 18) << false << true;
    // Name and content are those of a plain text file; the executable bit alone is enough to fall
    // back to the folder.
    QTest::newRow("executable bit") << "plain.txt" << QByteArray("hello\n") << true << true;
    // Documents open; everything else, installers and scripts of any kind
    // among them, opens only its folder.
    const QByteArray zip("PK\x03\x04\x14\0\0\0\x08\0", 10);
    // Used for both old.doc, which opens, and setup.msi, which does not, again with identical
    // content.
    const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    QTest::newRow("picture") << "chart.png" << png << false << false;
    QTest::newRow("photo") << "photo.jpg" << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01", 12) << false << false;
    QTest::newRow("csv") << "prices.csv" << QByteArray("code,price\n600000,10.5\n") << false << false;
    QTest::newRow("word document") << "letter.docx" << zip << false << false;
    QTest::newRow("spreadsheet") << "sheet.xlsx" << zip << false << false;
    QTest::newRow("old word document") << "old.doc" << ole << false << false;
    // Same name as the real picture above but other bytes, so the answer changes to the folder. A
    // check by extension alone would open it.
    QTest::newRow("picture name, script inside") << "chart.png" << QByteArray("#!/bin/sh\ntouch m\n") << false << true;
    QTest::newRow("text name, script inside") << "read me.txt" << QByteArray("#!/bin/sh\ntouch m\n") << false << true;
    QTest::newRow("java web start") << "app.jnlp" << QByteArray("<?xml version=\"1.0\"?>\n<jnlp codebase=\"https://x.test\"></jnlp>\n") << false << true;
    QTest::newRow("windows installer") << "setup.msi" << ole << false << true;
    QTest::newRow("debian package") << "tool.deb" << QByteArray("!<arch>\ndebian-binary   ") << false << true;
    QTest::newRow("rpm package") << "tool.rpm" << QByteArray("\xED\xAB\xEE\xDB\x03\0\0\0", 8) << false << true;
    QTest::newRow("flatpak reference") << "app.flatpakref" << QByteArray("[Flatpak Ref]\nName=org.x.App\n") << false << true;
    QTest::newRow("browser extension") << "ext.xpi" << zip << false << true;
    QTest::newRow("internet shortcut") << "go.url" << QByteArray("[InternetShortcut]\nURL=file:///bin/sh\n") << false << true;
    QTest::newRow("visual basic script") << "run.vbs" << QByteArray("MsgBox \"x\"\r\n") << false << true;
    QTest::newRow("php") << "page.php" << QByteArray("<?php system('id'); ?>\n") << false << true;
    QTest::newRow("batch file") << "run.bat" << QByteArray("@echo off\r\ndel x\r\n") << false << true;
    QTest::newRow("command script") << "run.cmd" << QByteArray("@echo off\r\ndel x\r\n") << false << true;
    QTest::newRow("powershell") << "run.ps1" << QByteArray("Remove-Item x\r\n") << false << true;
    // Harmless text, but no extension to place it among the documents. What is not recognised
    // falls to the folder, so a new file type must be added on purpose before it opens.
    QTest::newRow("no extension") << "README" << QByteArray("hello\n") << false << true;
}

void tst_WebViewRules::downloadTarget()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executableBit);
    QFETCH(bool, folderOnly);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the content to disk; the rule looks at the bytes of the file and would
    // otherwise find it empty.
    file.close();
    if (executableBit)
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    // The answer is a URL for the desktop to open: the file itself, or the folder that contains
    // it. It must be a local file URL in both cases.
    const QUrl target = downloadOpenTarget(path);
    QVERIFY(target.isLocalFile());
    QCOMPARE(target.toLocalFile(), folderOnly ? QFileInfo(path).absolutePath() : QFileInfo(path).absoluteFilePath());
}

// Only the last path component of the proposed name survives. An empty result means that no usable
// name was left, and freeDownloadPath() answers an empty name with an empty path.
void tst_WebViewRules::downloadName_data()
{
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "report 2024.pdf" << "report 2024.pdf";
    QTest::newRow("parent") << "../x" << "x";
    QTest::newRow("autostart") << "../../.config/autostart/x.desktop" << "x.desktop";
    QTest::newRow("absolute") << "/etc/cron.d/job" << "job";
    // Backslashes separate folders too, on every platform, although they are ordinary characters
    // in a Linux file name.
    QTest::newRow("backslashes") << "..\\..\\evil.bat" << "evil.bat";
    // The part after the last slash is empty, and the result stays empty rather than going back to
    // "dir".
    QTest::newRow("trailing slash") << "dir/" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("dot") << "." << "";
    QTest::newRow("dot dot") << ".." << "";
    // A name made up of nothing but dots and spaces is dropped as a whole, while a leading dot
    // before real text is kept, as the next row shows.
    QTest::newRow("dots and spaces") << " . .. " << "";
    QTest::newRow("hidden name stays") << ".profile" << ".profile";
    // Each control character becomes one underscore: tab, newline and \x01 give the three in
    // a_b_c_.txt.
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x01.txt") << "a_b_c_.txt";
    // The override character makes the text after it display from right to left, so txt.exe would
    // look like exe.txt. With an underscore in its place, the true ending shows.
    QTest::newRow("right-to-left override") << QString::fromUtf8("invoice\u202Etxt.exe") << "invoice_txt.exe";
    QTest::newRow("NUL") << QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b") << "a_b";
}

void tst_WebViewRules::downloadName()
{
    QFETCH(QString, proposed);
    QFETCH(QString, name);
    QCOMPARE(confinedDownloadName(proposed), name);
}

// Covers two steps that belong together: confinedDownloadName() limits the length, then
// freeDownloadPath() finds a name that is not taken in the folder.
void tst_WebViewRules::downloadNameNeverOverwrites()
{
    // Too long for a file system: shortened, extension kept, whole characters.
    const QString longAscii = QString(300, QLatin1Char('a')) + QStringLiteral(".txt");
    const QString shortAscii = confinedDownloadName(longAscii);
    QVERIFY(shortAscii.endsWith(QLatin1String(".txt")));
    // The limit counts UTF-8 bytes, not characters, because file systems commonly limit names in
    // bytes.
    QVERIFY(shortAscii.toUtf8().size() <= 200);
    QString wide;
    // Each round adds 3 + 4 = 7 bytes but only 3 UTF-16 units, so 120 rounds make 840 bytes in 360
    // units. Cutting by QString length would leave the name too long.
    for (int i = 0; i < 120; ++i)
        wide += QString::fromUtf8("\xe6\x96\x87\xf0\x9f\x98\x80"); // a CJK character and an emoji
    const QString shortWide = confinedDownloadName(wide + QStringLiteral(".pdf"));
    QVERIFY(shortWide.endsWith(QLatin1String(".pdf")));
    QVERIFY(shortWide.toUtf8().size() <= 200);
    // Half a surrogate pair has no valid UTF-8 form and would come back from the round trip as
    // another character.
    QCOMPARE(QString::fromUtf8(shortWide.toUtf8()), shortWide); // no half surrogate pair

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(freeDownloadPath(dir.path(), QStringLiteral("a.tar.gz")), dir.filePath(QStringLiteral("a.tar.gz")));
    // Opening for writing creates the files, and each is closed again when f goes out of scope.
    // With "a.tar (1).gz" taken as well, the search has to go past its first candidate.
    for (const char *taken : {"a.tar.gz", "a.tar (1).gz", "noext", "%2 odd.txt"}) {
        QFile f(dir.filePath(QString::fromUtf8(taken)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The number goes before the last suffix only, so it is "a.tar (2).gz" and not "a (2).tar.gz".
    QCOMPARE(freeDownloadPath(dir.path(), QStringLiteral("a.tar.gz")), dir.filePath(QStringLiteral("a.tar (2).gz")));
    QCOMPARE(freeDownloadPath(dir.path(), QStringLiteral("noext")), dir.filePath(QStringLiteral("noext (1)")));
    // The %2 in the name must come through as it is. If the path were built with chained
    // QString::arg calls, a name inserted first would have its own %2 replaced by the number.
    QCOMPARE(freeDownloadPath(dir.path(), QStringLiteral("%2 odd.txt")), dir.filePath(QStringLiteral("%2 odd (1).txt")));
    // A dangling link counts as taken: writing to it would land elsewhere.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere/x")), dir.filePath(QStringLiteral("link.txt"))));
    // QFile::exists() follows links and reports false for this one, so the search must also look
    // at the link itself.
    QCOMPARE(freeDownloadPath(dir.path(), QStringLiteral("link.txt")), dir.filePath(QStringLiteral("link (1).txt")));
    QVERIFY(freeDownloadPath(dir.path(), QString()).isEmpty());
}

// A page's request carries the token when the target and the initiator are trusted and the top
// document is trusted or about:blank. For a load started by the program itself, the initiator may
// be empty.
void tst_WebViewRules::tokenFollowsTheDocument_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("firstParty");
    QTest::addColumn<QString>("initiator");
    QTest::addColumn<bool>("byProgram");
    QTest::addColumn<bool>("carries");
    const QString t = QStringLiteral("https://trusted.example");
    QTest::newRow("the program loads a trusted page") << t + "/p" << t + "/p" << "" << true << true;
    QTest::newRow("a fresh window") << t + "/p" << "" << "" << true << true;
    // A new pop-up still shows about:blank as its top document, so the trust comes from the
    // initiator, the page that opened it.
    QTest::newRow("a pop-up of a trusted page") << t + "/pop" << "about:blank" << t << false << true;
    QTest::newRow("frame of a trusted page") << t + "/frame" << t + "/p" << t << false << true;
    QTest::newRow("untrusted page asks the trusted origin") << t + "/api" << "http://evil.test/" << "http://evil.test" << false << false;
    QTest::newRow("untrusted page's link to a trusted page") << t + "/p" << "http://evil.test/" << "http://evil.test" << false << false;
    // This row and the next are mirror images: once the frame is trusted and the top page is not,
    // once the reverse. Either one alone is not enough.
    QTest::newRow("trusted frame in an untrusted page") << t + "/api" << "https://evil.test/" << t << false << false;
    QTest::newRow("untrusted frame in a trusted page") << t + "/api" << t + "/p" << "https://evil.test" << false << false;
    QTest::newRow("trusted document, untrusted target") << "https://evil.test/x" << t + "/p" << t << false << false;
    QTest::newRow("top document over plain http") << t + "/api" << "http://trusted.example/" << t << false << false;
    // Documents of an opaque origin (sandboxed, srcdoc, data: frames) come
    // with no initiator; that alone is not the program.
    QTest::newRow("sandboxed frame posts a form to the top") << t + "/order" << "" << "" << false << false;
    // First party and initiator are empty, exactly as for the fresh window above. Only the
    // byProgram flag separates the two, which is why the caller has to pass in who started the
    // load.
    QTest::newRow("sandboxed frame navigates the top") << t + "/x" << "" << "" << false << false;
    QTest::newRow("sandboxed or data: frame opens a pop-up") << t + "/pop" << "about:blank" << "" << false << false;
    QTest::newRow("sandboxed frame in an untrusted page asks") << t + "/api" << "http://evil.test/" << "" << false << false;
    QTest::newRow("sandboxed frame in a trusted page asks") << t + "/api" << t + "/p" << "" << false << false;
}

void tst_WebViewRules::tokenFollowsTheDocument()
{
    QFETCH(QString, url);
    QFETCH(QString, firstParty);
    QFETCH(QString, initiator);
    QFETCH(bool, byProgram);
    QFETCH(bool, carries);
    ClientWebEngineUrlRequestInterceptor interceptor;
    interceptor.setTrustedOrigins({QStringLiteral("https://trusted.example")});
    using Starter = ClientWebEngineUrlRequestInterceptor::Starter;
    QCOMPARE(interceptor.carriesToken(QUrl(url), QUrl(firstParty), QUrl(initiator),
                                      byProgram ? Starter::Program : Starter::Page),
             carries);
}

// The restriction depends on the page that asks: a trusted one may reach its own origin and the
// listed resource origins, any other page is left alone.
void tst_WebViewRules::trustedPagesReachOnlyListedOrigins_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("firstParty");
    QTest::addColumn<bool>("blocked");
    const QString t = QStringLiteral("https://trusted.example");
    QTest::newRow("own origin") << t + "/api" << t + "/p" << false;
    QTest::newRow("listed resource origin") << "https://cdn.example/lib.js" << t + "/p" << false;
    QTest::newRow("listed host over plain http") << "http://cdn.example/lib.js" << t + "/p" << true;
    QTest::newRow("other https origin") << "https://evil.test/x" << t + "/p" << true;
    // This address is in the list given to setResourceOrigins(), but as plain http, so the entry
    // has no effect and the request is blocked.
    QTest::newRow("plain http") << "http://127.0.0.1:8080/x" << t + "/p" << true;
    QTest::newRow("trusted host, other port") << "https://trusted.example:8443/x" << t + "/p" << true;
    // A wss URL is compared as if it were https, so a trusted page can keep a live connection to
    // its own server.
    QTest::newRow("web socket to its own origin") << "wss://trusted.example/feed" << t + "/p" << false;
    QTest::newRow("web socket elsewhere") << "wss://evil.test/feed" << t + "/p" << true;
    QTest::newRow("ftp") << "ftp://evil.test/x" << t + "/p" << true;
    QTest::newRow("data URL stays local") << "data:text/plain,hi" << t + "/p" << false;
    // The same target that is blocked above for a trusted page; only the first party differs.
    QTest::newRow("untrusted page, anywhere") << "http://127.0.0.1:8080/x" << "http://evil.test/" << false;
    QTest::newRow("fresh window, anywhere") << "https://evil.test/x" << "" << false;
}

void tst_WebViewRules::trustedPagesReachOnlyListedOrigins()
{
    QFETCH(QString, url);
    QFETCH(QString, firstParty);
    QFETCH(bool, blocked);
    ClientWebEngineUrlRequestInterceptor interceptor;
    interceptor.setTrustedOrigins({QStringLiteral("https://trusted.example")});
    // A plain-http resource origin is never listed.
    interceptor.setResourceOrigins({QStringLiteral("https://cdn.example"), QStringLiteral("http://127.0.0.1:8080")});
    QCOMPARE(interceptor.blocksRequest(QUrl(url), QUrl(firstParty)), blocked);
}

// A mark notes that the program itself started a load. It belongs to one hook and is used up by
// the first request that takes it.
void tst_WebViewRules::programMarksAreTakenOnce()
{
    ClientWebEngineUrlRequestInterceptor interceptor;
    interceptor.setTrustedOrigins({QStringLiteral("https://trusted.example")});
    interceptor.setToken(QStringLiteral("tk"));
    ClientWebEngineUrlRequestInterceptor::setActive(&interceptor);
    const auto typed = QWebEngineUrlRequestInfo::NavigationTypeTyped;
    PageLoadHook hook, other;
    hook.markProgramLoad(QUrl(QStringLiteral("http://plain.example/"))); // never marked
    hook.markProgramLoad(QUrl(QStringLiteral("https://trusted.example/a")));
    // Another page's hook has no mark of its own.
    QVERIFY(!other.takeProgramLoad(QUrl(QStringLiteral("https://trusted.example/a")), typed, "GET"));
    // The mark was made for /a and is taken by a request for /b on the same origin, so the path
    // need not match. The repeat on the next line finds nothing left.
    QVERIFY(hook.takeProgramLoad(QUrl(QStringLiteral("https://trusted.example/b")), typed, "GET"));
    QVERIFY(!hook.takeProgramLoad(QUrl(QStringLiteral("https://trusted.example/b")), typed, "GET"));
    QVERIFY(!hook.takeProgramLoad(QUrl(QStringLiteral("http://plain.example/")), typed, "GET"));
    hook.markProgramLoad(QUrl(QStringLiteral("https://trusted.example/a")));
    other.markProgramLoad(QUrl(QStringLiteral("https://trusted.example/a")));
    other.clearProgramLoads();
    QVERIFY(!other.takeProgramLoad(QUrl(QStringLiteral("https://trusted.example/a")), typed, "GET"));
    // A redirect refused in one page clears that page's marks only.
    QVERIFY(hook.takeProgramLoad(QUrl(QStringLiteral("https://trusted.example/a")), typed, "GET"));
    hook.markProgramLoad(QUrl(QStringLiteral("https://trusted.example/a")));
    hook.clearProgramLoads();
    QVERIFY(!hook.takeProgramLoad(QUrl(QStringLiteral("https://trusted.example/a")), typed, "GET"));
    // The interceptor is a local of this slot, so the static pointer is cleared before the object
    // is destroyed.
    ClientWebEngineUrlRequestInterceptor::setActive(nullptr);
}

// Both conditions are needed, a typed navigation and the GET method; the rows break one or the
// other. Enum values travel as int, which Qt's metatype system knows without a declaration.
void tst_WebViewRules::onlyAFreshGetTakesAMark_data()
{
    QTest::addColumn<int>("navigation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the program's load") << int(QWebEngineUrlRequestInfo::NavigationTypeTyped) << QByteArray("GET") << true;
    QTest::newRow("a reload") << int(QWebEngineUrlRequestInfo::NavigationTypeReload) << QByteArray("GET") << false;
    QTest::newRow("a reposted form") << int(QWebEngineUrlRequestInfo::NavigationTypeReload) << QByteArray("POST") << false;
    QTest::newRow("a typed POST") << int(QWebEngineUrlRequestInfo::NavigationTypeTyped) << QByteArray("POST") << false;
    QTest::newRow("history") << int(QWebEngineUrlRequestInfo::NavigationTypeBackForward) << QByteArray("GET") << false;
    QTest::newRow("a form") << int(QWebEngineUrlRequestInfo::NavigationTypeFormSubmitted) << QByteArray("POST") << false;
    QTest::newRow("a link") << int(QWebEngineUrlRequestInfo::NavigationTypeLink) << QByteArray("GET") << false;
    QTest::newRow("other") << int(QWebEngineUrlRequestInfo::NavigationTypeOther) << QByteArray("GET") << false;
    QTest::newRow("a redirect") << int(QWebEngineUrlRequestInfo::NavigationTypeRedirect) << QByteArray("GET") << false;
}

void tst_WebViewRules::onlyAFreshGetTakesAMark()
{
    QFETCH(int, navigation);
    QFETCH(QByteArray, method);
    QFETCH(bool, taken);
    ClientWebEngineUrlRequestInterceptor interceptor;
    interceptor.setTrustedOrigins({QStringLiteral("https://trusted.example")});
    ClientWebEngineUrlRequestInterceptor::setActive(&interceptor);
    PageLoadHook hook;
    const QUrl url(QStringLiteral("https://trusted.example/order"));
    hook.markProgramLoad(url);
    // A new hook with a single mark is used for each row, so the result depends on this one
    // request and not on earlier rows.
    QCOMPARE(hook.takeProgramLoad(url, QWebEngineUrlRequestInfo::NavigationType(navigation), method), taken);
    // A request that did not take the mark leaves it for the program's.
    if (!taken)
        QVERIFY(hook.takeProgramLoad(url, QWebEngineUrlRequestInfo::NavigationTypeTyped, "GET"));
    ClientWebEngineUrlRequestInterceptor::setActive(nullptr);
}

// Being sent to a trusted origin is not enough; the kind of request counts too. The frame types
// carry the token, and whatever a page loads afterwards does not.
void tst_WebViewRules::onlyPageAndFrameLoadsCarryTheToken_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("carries");
    using I = QWebEngineUrlRequestInfo;
    QTest::newRow("page") << int(I::ResourceTypeMainFrame) << true;
    QTest::newRow("frame") << int(I::ResourceTypeSubFrame) << true;
    // The expected answer is the same for all of these, so they share one loop. A resource type
    // added to the list needs only its name and value.
    for (const auto &row : std::vector<std::pair<const char *, I::ResourceType>>{
             {"style sheet", I::ResourceTypeStylesheet}, {"script", I::ResourceTypeScript},
             {"picture", I::ResourceTypeImage}, {"font", I::ResourceTypeFontResource},
             {"sub-resource", I::ResourceTypeSubResource}, {"object", I::ResourceTypeObject},
             {"media", I::ResourceTypeMedia}, {"worker", I::ResourceTypeWorker},
             {"shared worker", I::ResourceTypeSharedWorker}, {"prefetch", I::ResourceTypePrefetch},
             {"favicon", I::ResourceTypeFavicon}, {"XHR and fetch", I::ResourceTypeXhr},
             {"beacon and ping", I::ResourceTypePing}, {"service worker", I::ResourceTypeServiceWorker},
             {"CSP report", I::ResourceTypeCspReport}, {"plugin", I::ResourceTypePluginResource},
             {"navigation preload, page", I::ResourceTypeNavigationPreloadMainFrame},
             {"navigation preload, frame", I::ResourceTypeNavigationPreloadSubFrame},
             {"unknown", I::ResourceTypeUnknown}})
        QTest::newRow(row.first) << int(row.second) << false;
}

void tst_WebViewRules::onlyPageAndFrameLoadsCarryTheToken()
{
    QFETCH(int, type);
    QFETCH(bool, carries);
    // The check is static and sees the type alone, so trusted origins have no influence on this
    // result.
    QCOMPARE(ClientWebEngineUrlRequestInterceptor::tokenKind(QWebEngineUrlRequestInfo::ResourceType(type)), carries);
}

// Repeating a message to the page is meaningful and must emit again, while setting the text
// property to its present value must stay silent. The spies count from their creation, so the
// numbers are running totals.
void tst_WebViewRules::channelTextSentEveryTime()
{
    ClientWebMessageHander handler;
    QSignalSpy sent(&handler, &ClientWebMessageHander::sendText);
    QSignalSpy calls(&handler, &ClientWebMessageHander::webChannelCall);
    handler.sendToPage(QStringLiteral("same"));
    handler.sendToPage(QStringLiteral("same"));
    QCOMPARE(sent.count(), 2);
    handler.setText(QStringLiteral("same")); // a script writing the same value
    QCOMPARE(sent.count(), 2);
    // A changed value does go out through the same signal, which brings the total from 2 to 3.
    handler.setText(QStringLiteral("other"));
    QCOMPARE(sent.count(), 3);
    handler.infoMessageCallback(QString());
    // An empty message is dropped. The zero also shows that the sends above did not raise
    // webChannelCall, which is for the opposite direction, from the page.
    QCOMPARE(calls.count(), 0);
    handler.infoMessageCallback(QStringLiteral("{\"a\":1}"));
    QCOMPARE(calls.count(), 1);
}

// This main creates only a QCoreApplication, so the test runs without a display, and code that
// needs a GUI application can't be added here. The .moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_WebViewRules)
#include "tst_webviewrules.moc"
