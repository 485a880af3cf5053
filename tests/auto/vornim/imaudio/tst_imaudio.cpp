// The shared recorder and converter. Conversions run Debian's real ffmpeg and
// are checked with ffprobe and Python's wave module; the exact argument
// lists are checked with a fake converter that logs its argv. Recording runs
// through the input-device seam.
#include "fakeaudioinput.h"

#include "audio/imaudio.h"
#include "privatefiles.h"
#include "smalldisk.h"
#include "vornuserdatamgr.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QtTest>

#include <cmath>

#include <sys/stat.h>

namespace {

// Bounds the checking tools, so that one that hangs fails the test instead of stopping the run.
constexpr int kToolTimeoutMs = 30000;

// Makes raw mono samples of 16 bits at the recorder's rate. Two seconds at 8000 samples a second
// give 16000 samples, or 32000 bytes. The amplitude of 12000 stays well below the limit of 32767.
QByteArray tone(double seconds, double hz)
{
    const int n = int(seconds * IMAudio::kSampleRate);
    QByteArray pcm(n * 2, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        const qint16 v = qint16(std::lround(12000.0 * std::sin(2.0 * M_PI * hz * i / IMAudio::kSampleRate)));
        // The low byte goes first whatever the machine's own byte order, as the s16le format given
        // to the converter demands.
        pcm[2 * i] = char(v & 0xff);
        pcm[2 * i + 1] = char((v >> 8) & 0xff);
    }
    return pcm;
}

// Creates the missing folders of the path first, so tests can name files in folders that do not
// exist yet. False when the file cannot be opened or not all bytes are taken.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a comparison with expected contents fails
// without a separate check.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the standard output, or nothing when the tool fails. Its error output goes straight to
// the test's own, where a failed Python assertion can be read.
QByteArray runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    // The wait also fails when the program could not be started. A tool still running here is
    // killed when the QProcess is destroyed.
    if (!p.waitForFinished(kToolTimeoutMs) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

// Runs one conversion and hands back what its callback received. The callback writes to local
// variables by reference, which works because the converter calls it before returning.
AudioSwitchingInfo convert(const QString &op, const QString &input, int *calls = nullptr)
{
    // The code 99 and this text survive when the callback is not called, so a test sees that
    // instead of an empty success.
    AudioSwitchingInfo got{99, QStringLiteral("not called"), QString()};
    int count = 0;
    auto cb = [&](const AudioSwitchingInfo &info) { got = info; ++count; };
    IMAudio *audio = IMAudio::instance();
    if (op == QLatin1String("pcm2Amr"))
        audio->pcm2Amr(input, cb);
    else if (op == QLatin1String("pcm2Wav"))
        audio->pcm2Wav(input, cb);
    else
        audio->amr2Wav(input, cb);
    // Lets a test check that the callback came exactly once, which the result alone cannot show.
    if (calls)
        *calls = count;
    return got;
}

// Stands in for ffmpeg and logs how it was called. The empty loop leaves the last argument, the
// output path, in "last". A line on standard input would be logged as STDIN; at the end of input
// the read fails and nothing is logged. With a sleep set, exec replaces the shell, so killing the
// process ends the sleeper as well. The output is written before the exit code is returned, so a
// failing run leaves a file too.
const char kFakeConverter[] = R"(#!/bin/sh
log="$FAKE_CONVERTER_LOG"
for last; do :; done
[ -e "$last" ] && echo "OUTPUT EXISTED" >> "$log"
if read -r answer; then echo "STDIN $answer" >> "$log"; fi
for a; do printf 'ARG %s\n' "$a" >> "$log"; done
[ -n "$FAKE_CONVERTER_SLEEP" ] && exec sleep "$FAKE_CONVERTER_SLEEP"
printf 'converted' > "$last"
exit "${FAKE_CONVERTER_EXIT:-0}"
)";

} // namespace

// All tests work on the one shared IMAudio, so init() sets its converter and time limit afresh and
// cleanup() ends any recording. The slots run in this order, and realFfmpegAmrToWavKeepsThePitch()
// needs the file its predecessor made.
class tst_IMAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void realFfmpegPcmToAmr();
    void realFfmpegAmrToWavKeepsThePitch();
    void realFfmpegPcmToWavKeepsTheSamples();
    void outputNeverReplacesTheInput_data();
    void outputNeverReplacesTheInput();

    void argumentLists_data();
    void argumentLists();
    void existingOutputIsReplaced();
    void folderAtOutputPathIsNeverOverwritten();
    void missingInput();
    void emptyCallbackConvertsNothing();
    void converterOutcomes_data();
    void converterOutcomes();
    void emptyPathMeansTheRecording();

    void recordingKeepsWhatWasCaptured();
    void twoClipsInOneSecondBothArrive();
    void refusedStarts_data();
    void refusedStarts();
    void nearestFormatStillRecords();
    void keptCopyThatFailsIsReported();
    void recordingOnAFullDiskIsNotKept_data();
    void recordingOnAFullDiskIsNotKept();
    void voiceFilesAreTheUsersOnly();

private:
    QString work(const QString &name) const { return m_work.filePath(name); }
    QStringList loggedArgs() const;
    QString log() const { return QString::fromUtf8(readFile(m_log)); }

    // Base folder of the user data, where the recorder keeps its own files; m_work holds the
    // inputs and outputs of the conversions.
    QTemporaryDir m_base;
    QTemporaryDir m_work;
    QString m_fake;
    QString m_log;
    // Passed from one test to the next; empty when the test that makes it has failed.
    QString m_amr;
    QByteArray m_tone;
};

void tst_IMAudio::initTestCase()
{
    QVERIFY(m_base.isValid());
    QVERIFY(m_work.isValid());
    // Has to come before init(), which settles the audio folder below this base.
    VornUserDataMgr::getInstance()->setBaseDir(m_base.path());
    IMAudio::instance()->init();
    QVERIFY(IMAudio::instance()->audioDir().startsWith(m_base.path()));
    QVERIFY(QFileInfo(IMAudio::instance()->audioDir()).isDir());

    m_fake = work(QStringLiteral("fake-ffmpeg"));
    QVERIFY(writeFile(m_fake, kFakeConverter));
    // The script must be executable for its owner, or it could not be started as a program.
    QVERIFY(QFile::setPermissions(m_fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_log = work(QStringLiteral("converter.log"));
    // The converter inherits this environment, which is how the script learns where to log.
    qputenv("FAKE_CONVERTER_LOG", QFile::encodeName(m_log));
    m_tone = tone(2.0, 1000.0);
}

void tst_IMAudio::init()
{
    // With the old log gone, the mere absence of the file later proves that the converter did not
    // run.
    QFile::remove(m_log);
    qunsetenv("FAKE_CONVERTER_EXIT");
    qunsetenv("FAKE_CONVERTER_SLEEP");
    IMAudio::instance()->setConverterPath(m_fake);
    // converterOutcomes() shortens the limit for itself; later tests need the usual one back.
    IMAudio::instance()->setConversionLimitMs(IMAudio::kConversionLimitMs);
}

void tst_IMAudio::cleanup()
{
    // Ends a recording that a failed test left running, without keeping it, while its fake device
    // is still installed.
    IMAudio::instance()->stopRecord(false);
    // The recorder owns the fake, so a pointer obtained from installFakeInput() must not be used
    // after this.
    IMAudio::instance()->setInputSeam(nullptr);
}

// The script logs one argument per line, so an argument with blanks stays one entry: "ARG my
// clip.pcm" gives "my clip.pcm".
QStringList tst_IMAudio::loggedArgs() const
{
    QStringList args;
    for (const QString &line : log().split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("ARG ")))
            args << line.mid(4);
    }
    return args;
}

void tst_IMAudio::realFfmpegPcmToAmr()
{
    IMAudio::instance()->setConverterPath(QString()); // ffmpeg from the PATH
    // The blank in the folder name shows that the path reaches ffmpeg as one argument.
    const QString pcm = work(QStringLiteral("real tone/tone.pcm"));
    QVERIFY(writeFile(pcm, m_tone));
    const AudioSwitchingInfo info = convert(QStringLiteral("pcm2Amr"), pcm);
    QCOMPARE(info.msg, QStringLiteral("successful"));
    QCOMPARE(info.code, 0);
    QCOMPARE(info.file, work(QStringLiteral("real tone/tone.amr")));
    QVERIFY(readFile(info.file).startsWith("#!AMR\n"));

    const QByteArray probe = runTool(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_name,sample_rate,channels,duration"), QStringLiteral("-of"), QStringLiteral("json"),
         info.file});
    // If the tool gave nothing, this chain yields an empty object, and the comparisons fail
    // without a crash.
    const QJsonObject stream = QJsonDocument::fromJson(probe).object().value("streams").toArray().at(0).toObject();
    QCOMPARE(stream.value("codec_name").toString(), QStringLiteral("amr_nb"));
    // ffprobe writes the rate and the duration as strings but the channel count as a number, hence
    // the different conversions.
    QCOMPARE(stream.value("sample_rate").toString(), QStringLiteral("8000"));
    QCOMPARE(stream.value("channels").toInt(), 1);
    const double duration = stream.value("duration").toString().toDouble();
    // AMR works in frames of 20 ms and may add a little at the ends, so the two seconds are
    // checked with a tolerance of a tenth.
    QVERIFY2(std::abs(duration - 2.0) < 0.1, qPrintable(QString::number(duration)));
    // Set last, so that the next test does not start from a file that failed a check.
    m_amr = info.file;
}

void tst_IMAudio::realFfmpegAmrToWavKeepsThePitch()
{
    QVERIFY2(!m_amr.isEmpty(), "needs the AMR file of realFfmpegPcmToAmr");
    IMAudio::instance()->setConverterPath(QString());
    const AudioSwitchingInfo info = convert(QStringLiteral("amr2Wav"), m_amr);
    QCOMPARE(info.code, 0);
    // The name gets "wav.wav" in place of ".amr", so it cannot meet the "tone.wav" that pcm2Wav
    // would make from the same recording.
    QCOMPARE(info.file, work(QStringLiteral("real tone/tonewav.wav")));

    // Two zero crossings per period.
    const QByteArray out = runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, wave, array
w = wave.open(sys.argv[1], "rb")
assert w.getsampwidth() == 2 and w.getnchannels() == 1
rate = w.getframerate()
s = array.array("h", w.readframes(w.getnframes()))
if sys.byteorder == "big": s.byteswap()
s = s[rate // 10 : len(s) - rate // 10]
crossings = sum(1 for a, b in zip(s, s[1:]) if (a < 0) != (b < 0))
print(crossings / 2 / (len(s) / rate))
)"), info.file});
    const double hz = out.trimmed().toDouble();
    // A rate wrong by a factor of two would give 500 or 2000 Hz. No output from the script counts
    // as 0 and fails as well.
    QVERIFY2(hz > 950 && hz < 1050, out.constData());
}

void tst_IMAudio::realFfmpegPcmToWavKeepsTheSamples()
{
    IMAudio::instance()->setConverterPath(QString());
    const QString pcm = work(QStringLiteral("real tone/plain.pcm"));
    QVERIFY(writeFile(pcm, m_tone));
    const AudioSwitchingInfo info = convert(QStringLiteral("pcm2Wav"), pcm);
    QCOMPARE(info.code, 0);
    const QByteArray out = runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, wave
w = wave.open(sys.argv[1], "rb")
data = w.readframes(w.getnframes())
print(w.getnchannels(), w.getsampwidth(), w.getframerate(), data == open(sys.argv[2], "rb").read())
)"), info.file, pcm});
    // One channel, two bytes per sample, 8000 samples a second, and the very bytes of the input: a
    // WAV file merely puts a header before them.
    QCOMPARE(out.trimmed(), QByteArray("1 2 8000 True"));
}

void tst_IMAudio::outputNeverReplacesTheInput_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("output");
    // A received voice file is named by its sender; "x.pcm.wav" is played
    // through pcm2Wav, whose usual output name would be the file itself.
    QTest::newRow("pcm2Wav, clip.pcm.wav") << "pcm2Wav" << "clip.pcm.wav" << QString() << "clip.pcm.wav.wav";
    // Replacing the suffix would give the input's own name here, so the suffix is added instead.
    QTest::newRow("pcm2Amr, clip.pcm.amr") << "pcm2Amr" << "clip.pcm.amr" << QString() << "clip.pcm.amr.amr";
    // The input is a link whose target has the output's usual name.
    QTest::newRow("pcm2Wav, link to v.wav") << "pcm2Wav" << "v.wav" << "v.pcm" << "v.pcm.wav";
}

void tst_IMAudio::outputNeverReplacesTheInput()
{
    QFETCH(QString, op);
    QFETCH(QString, input);
    QFETCH(QString, link);
    QFETCH(QString, output);
    IMAudio::instance()->setConverterPath(QString()); // ffmpeg from the PATH
    const QString folder = QStringLiteral("same name/");
    QVERIFY(writeFile(work(folder + input), m_tone));
    QString given = work(folder + input);
    if (!link.isEmpty()) {
        given = work(folder + link);
        // The link v.pcm points to v.wav, the very file that the usual output name would
        // overwrite. Comparing the two names alone would not reveal that.
        QVERIFY(QFile::link(work(folder + input), given));
    }

    const AudioSwitchingInfo info = convert(op, given);
    QCOMPARE(info.msg, QStringLiteral("successful"));
    QCOMPARE(info.code, 0);
    QCOMPARE(info.file, work(folder + output));
    // The heart of the test: the input still holds its bytes after the conversion.
    QCOMPARE(readFile(work(folder + input)), m_tone);
    if (op == QLatin1String("pcm2Wav")) {
        const QByteArray out = runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, wave
w = wave.open(sys.argv[1], "rb")
print(w.getframerate(), w.readframes(w.getnframes()) == open(sys.argv[2], "rb").read())
)"), info.file, work(folder + input)});
        QCOMPARE(out.trimmed(), QByteArray("8000 True"));
    } else {
        QVERIFY(readFile(info.file).startsWith("#!AMR\n"));
    }
    QVERIFY(QFile::remove(info.file));
}

void tst_IMAudio::argumentLists_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("pcmInput");

    QTest::newRow("pcm2Amr, blanks in the path") << "pcm2Amr" << "with blanks/my clip.pcm" << "with blanks/my clip.amr" << true;
    // Just the last suffix is exchanged: "a.b.pcm" becomes "a.b.amr", not "a.amr".
    QTest::newRow("pcm2Amr keeps inner dots") << "pcm2Amr" << "a.b.pcm" << "a.b.amr" << true;
    QTest::newRow("pcm2Wav") << "pcm2Wav" << "a.b.pcm" << "a.b.wav" << true;
    QTest::newRow("amr2Wav") << "amr2Wav" << "x.amr" << "xwav.wav" << false;
    QTest::newRow("pcm2Wav of a name ending in .wav") << "pcm2Wav" << "x.pcm.wav" << "x.pcm.wav.wav" << true;
}

void tst_IMAudio::argumentLists()
{
    QFETCH(QString, op);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, pcmInput);

    QVERIFY(writeFile(work(input), "in"));
    // This is the name that cutting at the first dot of "a.b.pcm" would produce, so such a mistake
    // would destroy its contents.
    const QString bystander = work(QStringLiteral("a.amr"));
    QVERIFY(writeFile(bystander, "keep me"));

    int calls = 0;
    const AudioSwitchingInfo info = convert(op, work(input), &calls);
    QCOMPARE(calls, 1);
    QCOMPARE(info.code, 0);
    QCOMPARE(info.msg, QStringLiteral("successful"));
    QCOMPARE(info.file, work(output));

    QStringList expected;
    // Raw samples carry no header, so the format, the rate and the channel count have to be told.
    // They stand before "-i" because ffmpeg applies options to the file that follows them.
    if (pcmInput)
        expected << "-f" << "s16le" << "-ar" << "8000" << "-ac" << "1";
    else
        expected << "-f" << "amr";
    expected << "-i" << work(input) << work(output);
    QCOMPARE(loggedArgs(), expected);
    // ffmpeg may ask questions on its standard input. With that input at its end it cannot wait
    // for an answer.
    QVERIFY2(!log().contains(QLatin1String("STDIN")), "the converter's input was not at its end");
    QCOMPARE(readFile(work(output)), QByteArray("converted"));
    QCOMPARE(readFile(bystander), QByteArray("keep me"));
    QFile::remove(work(output));
}

void tst_IMAudio::existingOutputIsReplaced()
{
    QVERIFY(writeFile(work(QStringLiteral("old.pcm")), "in"));
    // The arguments hold no option to overwrite, and ffmpeg would then ask or refuse, so the old
    // output has to be gone before the converter starts.
    QVERIFY(writeFile(work(QStringLiteral("old.amr")), "stale"));
    const AudioSwitchingInfo info = convert(QStringLiteral("pcm2Amr"), work(QStringLiteral("old.pcm")));
    QCOMPARE(info.code, 0);
    QVERIFY2(!log().contains(QLatin1String("OUTPUT EXISTED")), "the converter met the old output");
    QCOMPARE(readFile(info.file), QByteArray("converted"));
}

void tst_IMAudio::folderAtOutputPathIsNeverOverwritten()
{
    QVERIFY(writeFile(work(QStringLiteral("dir.pcm")), "in"));
    // writeFile() creates the missing folders, so "dir.amr" becomes a folder exactly where the
    // output should go.
    QVERIFY(writeFile(work(QStringLiteral("dir.amr/inside.txt")), "x"));
    const AudioSwitchingInfo info = convert(QStringLiteral("pcm2Amr"), work(QStringLiteral("dir.pcm")));
    QCOMPARE(info.code, -1);
    QCOMPARE(info.msg, QStringLiteral("exist file remove failed"));
    QVERIFY(info.file.isEmpty());
    // The conversion must give up before starting the converter, since the obstacle cannot be
    // removed.
    QVERIFY2(!QFile::exists(m_log), "the converter ran");
    QCOMPARE(readFile(work(QStringLiteral("dir.amr/inside.txt"))), QByteArray("x"));
}

void tst_IMAudio::missingInput()
{
    const AudioSwitchingInfo info = convert(QStringLiteral("amr2Wav"), work(QStringLiteral("nowhere.amr")));
    QCOMPARE(info.code, -1);
    QCOMPARE(info.msg, QStringLiteral("file not exist!"));
    QVERIFY(info.file.isEmpty());
    // The input is checked first, so no converter is started for a file that is not there.
    QVERIFY(!QFile::exists(m_log));
}

void tst_IMAudio::emptyCallbackConvertsNothing()
{
    QVERIFY(writeFile(work(QStringLiteral("quiet.pcm")), "in"));
    // With nobody to receive the result the conversion is not even begun, whether the path names a
    // file, is empty or has the wrong type.
    IMAudio::instance()->pcm2Amr(work(QStringLiteral("quiet.pcm")), IMAudio::Callback());
    IMAudio::instance()->pcm2Wav(QString(), IMAudio::Callback());
    IMAudio::instance()->amr2Wav(work(QStringLiteral("quiet.pcm")), IMAudio::Callback());
    QVERIFY(!QFile::exists(m_log));
    QVERIFY(!QFile::exists(work(QStringLiteral("quiet.amr"))));
}

void tst_IMAudio::converterOutcomes_data()
{
    QTest::addColumn<QString>("converter");
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QByteArray>("sleep");
    QTest::addColumn<int>("code");

    // A converter that ran and failed hands on its own exit code; one that cannot be started gives
    // -2, and one stopped at the time limit -1.
    QTest::newRow("exit code passed on") << QString() << QByteArray("3") << QByteArray() << 3;
    QTest::newRow("missing converter") << QStringLiteral("/nonexistent/imaudio/ffmpeg") << QByteArray() << QByteArray() << -2;
    QTest::newRow("killed at the limit") << QString() << QByteArray() << QByteArray("20") << -1;
}

void tst_IMAudio::converterOutcomes()
{
    QFETCH(QString, converter);
    QFETCH(QByteArray, exitCode);
    QFETCH(QByteArray, sleep);
    QFETCH(int, code);

    if (!converter.isEmpty())
        IMAudio::instance()->setConverterPath(converter);
    if (!exitCode.isEmpty())
        qputenv("FAKE_CONVERTER_EXIT", exitCode);
    if (!sleep.isEmpty())
        qputenv("FAKE_CONVERTER_SLEEP", sleep);
    // Short enough for a quick test, and long enough for the script's normal run.
    IMAudio::instance()->setConversionLimitMs(800);

    QVERIFY(writeFile(work(QStringLiteral("outcome.pcm")), "in"));
    QElapsedTimer clock;
    clock.start();
    int calls = 0;
    const AudioSwitchingInfo info = convert(QStringLiteral("pcm2Wav"), work(QStringLiteral("outcome.pcm")), &calls);
    // The bound lies between the limit of 0.8 seconds and the script's sleep of 20, so passing it
    // proves that the process was killed.
    QVERIFY2(clock.elapsed() < 5000, "the conversion outlived its limit");
    QCOMPARE(calls, 1);
    QCOMPARE(info.code, code);
    QCOMPARE(info.msg, QStringLiteral("process error"));
    // In the row with exit code 3 the script has already written its output; the path is withheld
    // all the same.
    QVERIFY(info.file.isEmpty());
}

void tst_IMAudio::emptyPathMeansTheRecording()
{
    IMAudio *audio = IMAudio::instance();
    QVERIFY(writeFile(audio->recordFilePath(), "pcm"));
    const AudioSwitchingInfo info = convert(QStringLiteral("pcm2Wav"), QString());
    QCOMPARE(info.code, 0);
    QCOMPARE(info.file, audio->audioDir() + QStringLiteral("/hh.wav"));
    // Skips the six format arguments, "-f s16le -ar 8000 -ac 1", which argumentLists() checks.
    QCOMPARE(loggedArgs().mid(6), (QStringList{"-i", audio->recordFilePath(), info.file}));
}

void tst_IMAudio::recordingKeepsWhatWasCaptured()
{
    FakeAudioInput *fake = installFakeInput();
    IMAudio *audio = IMAudio::instance();
    // A kept recording is announced by two signals, one with the id given to startRecord() and one
    // with the path alone; both must name the same file.
    QSignalSpy kept(audio, &IMAudio::recentStopRecordFileForId);
    QSignalSpy plain(audio, &IMAudio::recentStopRecordFile);

    audio->startRecord(41);
    QVERIFY(audio->isRecording());
    QCOMPARE(fake->startedWith, IMAudio::recordFormat());
    QCOMPARE(fake->startedWith.sampleRate(), 8000);
    QCOMPARE(fake->startedWith.channelCount(), 1);
    QCOMPARE(fake->startedWith.sampleSize(), 16);
    // 1600 bytes are 800 samples, a tenth of a second.
    QVERIFY(fake->feed(m_tone.left(1600)));
    audio->stopRecord(true);
    QVERIFY(!audio->isRecording());
    QCOMPARE(fake->stops, 1);

    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0][0].toULongLong(), quint64(41));
    const QString file = kept[0][1].toString();
    QCOMPARE(plain.size(), 1);
    QCOMPARE(plain[0][0].toString(), file);
    QVERIFY(file.startsWith(audio->mediaDir() + QLatin1Char('/')));
    // The name is a number of seconds, with a second number after a hyphen when the plain name is
    // taken.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+(-\\d+)?\\.pcm$")).match(QFileInfo(file).fileName()).hasMatch());
    QCOMPARE(readFile(file), m_tone.left(1600));

    // Cancelled: nothing kept, the media folder still there.
    QVERIFY(QDir(audio->mediaDir()).removeRecursively());
    // The media folder has just been deleted, so this recording also shows that it is made anew,
    // even when the clip is then cancelled.
    audio->startRecord(42);
    QVERIFY(fake->feed("xx"));
    audio->stopRecord(false);
    // Still the one signal from the first clip: cancelling announces nothing.
    QCOMPARE(kept.size(), 1);
    QVERIFY(QFileInfo(audio->mediaDir()).isDir());
    QVERIFY(QDir(audio->mediaDir()).entryList(QDir::Files).isEmpty());
}

void tst_IMAudio::twoClipsInOneSecondBothArrive()
{
    FakeAudioInput *fake = installFakeInput();
    IMAudio *audio = IMAudio::instance();
    QVERIFY(QDir(audio->mediaDir()).removeRecursively());
    // Names already taken for this second and the next: each clip must find
    // a free name of its own.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Two seconds are covered because the clock may move on while the test runs.
    for (qint64 s = now; s <= now + 1; ++s)
        QVERIFY(writeFile(audio->mediaDir() + QStringLiteral("/%1.pcm").arg(s), "taken"));

    QSignalSpy kept(audio, &IMAudio::recentStopRecordFileForId);
    audio->startRecord(1);
    QVERIFY(fake->feed("first"));
    audio->stopRecord(true);
    audio->startRecord(2);
    QVERIFY(fake->feed("second"));
    audio->stopRecord(true);

    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept[0][0].toULongLong(), quint64(1));
    QCOMPARE(kept[1][0].toULongLong(), quint64(2));
    // Both clips may fall into the same second, so the second one must also avoid the name that
    // the first has just received.
    QVERIFY(kept[0][1].toString() != kept[1][1].toString());
    QCOMPARE(readFile(kept[0][1].toString()), QByteArray("first"));
    QCOMPARE(readFile(kept[1][1].toString()), QByteArray("second"));
    // The files that held the names before must be untouched; a free name has to be searched, not
    // made by overwriting.
    for (qint64 s = now; s <= now + 1; ++s)
        QCOMPARE(readFile(audio->mediaDir() + QStringLiteral("/%1.pcm").arg(s)), QByteArray("taken"));
}

void tst_IMAudio::refusedStarts_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("msg");

    QTest::newRow("busy") << true << 0 << QStringLiteral("Record:Current is Recording");
    QTest::newRow("no device") << false << 1 << QStringLiteral("Record:Current No Record Device");
}

void tst_IMAudio::refusedStarts()
{
    QFETCH(bool, busy);
    QFETCH(int, type);
    QFETCH(QString, msg);

    FakeAudioInput *fake = installFakeInput();
    IMAudio *audio = IMAudio::instance();
    // The recording that makes the device busy starts before the spies exist, so they count the
    // refusal of number 8 alone.
    if (busy)
        audio->startRecord(7);
    else
        fake->devices = 0;
    QSignalSpy plain(audio, &IMAudio::errerString);
    QSignalSpy tagged(audio, &IMAudio::errerStringForId);
    audio->startRecord(8);

    QCOMPARE(plain.size(), 1);
    QCOMPARE(plain[0][0].toInt(), type);
    QCOMPARE(plain[0][1].toString(), msg);
    QCOMPARE(tagged.size(), 1);
    QCOMPARE(tagged[0][0].toULongLong(), quint64(8));
    // True marks an error that prevented the recording. nearestFormatStillRecords() sees false for
    // a mere warning.
    QCOMPARE(tagged[0][3].toBool(), true);
    // A refused start must not disturb the recording already running: it goes on under its own id.
    QCOMPARE(audio->isRecording(), busy);
    QCOMPARE(fake->starts, busy ? 1 : 0);
    if (busy)
        QCOMPARE(audio->recordingId(), quint64(7));
}

void tst_IMAudio::nearestFormatStillRecords()
{
    FakeAudioInput *fake = installFakeInput();
    fake->supported = false;
    fake->nearest = IMAudio::recordFormat();
    // Differs from the wanted format in the rate alone, so the rate seen by the fake tells which
    // of the two was used.
    fake->nearest.setSampleRate(16000);
    IMAudio *audio = IMAudio::instance();
    QSignalSpy tagged(audio, &IMAudio::errerStringForId);
    audio->startRecord(9);
    QCOMPARE(tagged.size(), 1);
    QCOMPARE(tagged[0][1].toInt(), 1);
    QCOMPARE(tagged[0][2].toString(), QStringLiteral("Default format not supported, trying to use the nearest."));
    // False, because this is a warning: the recording goes on in the device's format.
    QCOMPARE(tagged[0][3].toBool(), false);
    QVERIFY(audio->isRecording());
    QCOMPARE(fake->startedWith.sampleRate(), 16000);
}

void tst_IMAudio::keptCopyThatFailsIsReported()
{
    FakeAudioInput *fake = installFakeInput();
    IMAudio *audio = IMAudio::instance();
    QVERIFY(QDir(audio->mediaDir()).removeRecursively());
    // A plain file under the folder's name makes it impossible to create the folder, so keeping
    // the clip must fail.
    QVERIFY(writeFile(audio->mediaDir(), "a file where the folder belongs"));
    QSignalSpy kept(audio, &IMAudio::recentStopRecordFile);
    QSignalSpy tagged(audio, &IMAudio::errerStringForId);
    audio->startRecord(11);
    QVERIFY(fake->feed("lost?"));
    audio->stopRecord(true);
    QCOMPARE(kept.size(), 0);
    QCOMPARE(tagged.size(), 1);
    QCOMPARE(tagged[0][0].toULongLong(), quint64(11));
    QCOMPARE(tagged[0][2].toString(), QStringLiteral("Record:Keep Recording Failed"));
    QVERIFY(!audio->isRecording());
    // The obstacle has to go, or later recordings could not be kept either.
    QVERIFY(QFile::remove(audio->mediaDir()));
}

void tst_IMAudio::recordingOnAFullDiskIsNotKept_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("fillFirst");
    QTest::addColumn<QStringList>("left");
    // Nothing fits: the recording itself cannot be written.
    QTest::newRow("full before the recording") << 1600 << true << QStringList();
    // The recording fits, its kept copy does not.
    QTest::newRow("room for the recording only") << 600 * 1024 << false << QStringList{QStringLiteral("hh.pcm")};
}

// A recording that did not reach the disk whole is not kept (it would be
// sent cut): the failure is reported, and neither folder holds a cut file.
void tst_IMAudio::recordingOnAFullDiskIsNotKept()
{
    QFETCH(int, bytes);
    QFETCH(bool, fillFirst);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared after dir and so destroyed before it, while the folder it is mounted in still
    // exists.
    SmallDisk disk;
    const QString root = dir.filePath(QStringLiteral("disk"));
    if (!disk.mount(root, 1024))
        QSKIP(qPrintable(QStringLiteral("no small disk of the test's own: %1").arg(disk.errorString())));
    VornUserDataMgr *users = VornUserDataMgr::getInstance();
    users->setBaseDir(root);
    IMAudio *audio = IMAudio::instance();
    // Declared after the disk, so it runs first on every way out, a failed check included, and
    // points the shared recorder back to the usual folder before the disk goes.
    const auto restore = qScopeGuard([&] {
        audio->stopRecord(false);
        users->setBaseDir(m_base.path());
        audio->init();
    });
    audio->init();
    QVERIFY(audio->recordFilePath().startsWith(root + QLatin1Char('/')));
    // Made while there is still room, so that in the full case the failure comes from writing and
    // not from a missing folder.
    QVERIFY(QDir().mkpath(audio->mediaDir()));
    if (fillFirst)
        QVERIFY2(disk.setState(SmallDisk::Full), qPrintable(disk.errorString()));

    FakeAudioInput *fake = installFakeInput();
    QSignalSpy kept(audio, &IMAudio::recentStopRecordFileForId);
    QSignalSpy tagged(audio, &IMAudio::errerStringForId);
    audio->startRecord(61);
    // Starting succeeds even on a full disk; the loss is reported when the recording is stopped.
    QVERIFY(audio->isRecording());
    // Turns bytes into seconds at two bytes a sample: 1600 bytes give 0.1 seconds, 614,400 give
    // 38.4.
    const QByteArray samples = tone(bytes / 2.0 / IMAudio::kSampleRate, 440.0);
    fake->feed(samples); // may fail on the full disk: the samples are lost there
    audio->stopRecord(true);

    QCOMPARE(kept.size(), 0);
    QCOMPARE(tagged.size(), 1);
    QCOMPARE(tagged[0][0].toULongLong(), quint64(61));
    QCOMPARE(tagged[0][2].toString(), QStringLiteral("Record:Keep Recording Failed"));
    // Hidden entries are listed too, so a partial copy under a hidden name would also be found.
    QCOMPARE(QDir(audio->mediaDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(audio->audioDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), left);
}

// Under the program's mask, every folder and file of a recording, its kept
// copy and its conversions (made by the converter) is its owner's only as
// soon as it exists.
void tst_IMAudio::voiceFilesAreTheUsersOnly()
{
    // Starts from a mask that lets others read, so that just applyProgramMask() can account for
    // the private modes checked below.
    const mode_t previousMask = ::umask(022);
    PrivateFiles::applyProgramMask();
    // Mask, user id and recorder are shared by the whole process and must be put back even when a
    // check fails.
    const auto restore = qScopeGuard([previousMask] {
        ::umask(previousMask);
        VornUserDataMgr::getInstance()->setCurrentUserId(QString());
        IMAudio::instance()->init();
    });
    VornUserDataMgr *users = VornUserDataMgr::getInstance();
    users->setCurrentUserId(QStringLiteral("20077"));
    const QString user = users->getCurrUserDir();
    // Everything left from before is removed, so that each file examined was created under the
    // mask.
    QVERIFY(QDir(user).removeRecursively());
    FakeAudioInput *fake = installFakeInput();
    IMAudio *audio = IMAudio::instance();
    audio->init();
    QVERIFY(audio->audioDir().startsWith(user + QLatin1Char('/')));
    // The real ffmpeg creates its output itself; as a child process it inherits the mask.
    audio->setConverterPath(QStringLiteral("ffmpeg"));
    QSignalSpy kept(audio, &IMAudio::recentStopRecordFileForId);
    audio->startRecord(51);
    QVERIFY(fake->feed(m_tone));
    audio->stopRecord(true);
    QCOMPARE(kept.size(), 1);
    QString amr;
    audio->pcm2Amr(kept[0][1].toString(), [&amr](const AudioSwitchingInfo &info) { amr = info.file; });
    QVERIFY(QFileInfo(amr).isFile());
    QString wav;
    audio->amr2Wav(amr, [&wav](const AudioSwitchingInfo &info) { wav = info.file; });
    QVERIFY(QFileInfo(wav).isFile());

    QStringList seen;
    QStringList wrong;
    QDirIterator it(user, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info;
        // lstat() describes an entry itself and does not follow links.
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &info) == 0);
        // The mask 07777 keeps the special bits beside the permissions, so a stray one also counts
        // as wrong.
        const int mode = int(info.st_mode & 07777);
        const int wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
        seen << QDir(user).relativeFilePath(path);
        // Wrong entries are collected and reported together, with their modes in octal, instead of
        // stopping at the first.
        if (mode != wanted)
            wrong << QStringLiteral("%1 %2").arg(QDir(user).relativeFilePath(path)).arg(mode, 0, 8);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    // Without this, an empty or misplaced folder would pass: the walk must have met the recording
    // and both conversions.
    QVERIFY2(seen.contains(QStringLiteral("imaudio/hh.pcm")) && seen.contains(QDir(user).relativeFilePath(amr))
                 && seen.contains(QDir(user).relativeFilePath(wav)),
             qPrintable(seen.join(QStringLiteral(", "))));
}

// Needs no display: this macro creates a QCoreApplication, which is enough for processes, files
// and signals.
QTEST_GUILESS_MAIN(tst_IMAudio)
#include "tst_imaudio.moc"
