/*
 * Checks the compiled protobuf schema from three sides: reflection over the descriptors linked
 * into the program, the protoc program run as a separate process, and Python modules generated
 * from the same .proto files. The table of files drives the structural tests and the Python run,
 * while text files in the data folder hold the expected schema and the sample messages. For the
 * wire tests, text goes through protoc to bytes and the generated classes must read or write those
 * same bytes. The tests share constants and helper functions but no changing data, apart from the
 * log handler that is switched off before the first one.
 */
#include "wirebuilders.h"

#include "bidding.pb.h"
#include "cpgj.pb.h"
#include "expert_block.pb.h"
#include "fsld.pb.h"
#include "im_msg.pb.h"
#include "public_message.pb.h"
#include "ret_base.pb.h"
#include "short_motion.pb.h"
#include "stock_basinfo.pb.h"
#include "user.pb.h"
#include "warn.pb.h"
#include "zhubi.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace gp = google::protobuf;

namespace {

// runTool applies a time limit to the start and to the finish separately, so one run can take up
// to twice this long.
constexpr auto kProtocTimeoutMs = 30 * 1000;
constexpr auto kPythonTimeoutMs = 60 * 1000;
// A change to the schema has to be carried through to these totals, the table in schemaFiles(),
// schema.txt and the line expected from Python, which spells the same four numbers out.
constexpr auto kSchemaFiles = 29;
constexpr auto kSchemaMessages = 422;
constexpr auto kSchemaEnums = 38;
constexpr auto kSchemaFields = 1567;

// Type names are passed around without the package, and the helpers put it in front: "Ret" becomes
// "QuoteProto.Ret".
const QString kPackage = QStringLiteral("QuoteProto");

QString protoDir()
{
    return QStringLiteral(VORN_SOURCE_DIR "/shell/vorndatalayer/proto");
}

QString imProtoDir()
{
    return QStringLiteral(VORN_SOURCE_DIR "/shell/vorndatalayer/improto");
}

QString dataDir()
{
    return QStringLiteral(VORN_TEST_SOURCE_DIR "/data");
}

// An exit code of -1 stands for a tool that did not start, ran out of time or crashed, so
// comparing with 0 covers those cases too.
struct ProtocResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs one tool to its end: feeds it the whole input, waits, then collects both output streams. It
// reports failure through the exit code alone, so callers check that before they look at the
// output.
ProtocResult runTool(const QString &program, const QStringList &args, const QByteArray &input, int timeoutMs)
{
    ProtocResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs))
        return r;
    p.write(input);
    // The end of input has to be signalled, since a tool that reads stdin to its end would
    // otherwise wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed. Its
        // partial output is dropped and the exit code stays -1.
        p.waitForFinished();
        return r;
    }
    // After a crash exitCode() has no meaning, so the exit status is asked first.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Both schema folders are given as import roots. That lets a file be named without its folder, and
// lets files in one folder import files from the other by bare name.
ProtocResult runProtoc(const QStringList &args, const QByteArray &input)
{
    QStringList all{QStringLiteral("-I") + protoDir(), QStringLiteral("-I") + imProtoDir()};
    all << args;
    return runTool(QStringLiteral(VORN_PROTOC), all, input, kProtocTimeoutMs);
}

// protoc complains on stderr about the missing syntax line and unused imports
// of these files; only the other lines say something about the bytes.
QStringList meaningfulProtocErrors(const QByteArray &err)
{
    QStringList lines;
    for (const QByteArray &line : err.split('\n')) {
        // Splitting at line ends leaves an empty last piece when the text ends with one; it is
        // dropped along with the two kinds of expected complaint.
        if (line.trimmed().isEmpty() || line.contains("No syntax specified") || line.contains("is unused"))
            continue;
        lines << QString::fromUtf8(line);
    }
    return lines;
}

// Looks in the pool of types compiled into this program, not in the .proto files on disk. Gives
// null for a name the pool does not hold.
const gp::Descriptor *messageType(const QString &name)
{
    return gp::DescriptorPool::generated_pool()->FindMessageTypeByName((kPackage + QLatin1Char('.') + name).toStdString());
}

// protoc needs the file that declares a type as well as the type's name. Taking it from the
// descriptor spares the tests from naming it; an unknown type gives an empty string.
QString fileOf(const QString &type)
{
    const gp::Descriptor *d = messageType(type);
    return d ? QString::fromStdString(d->file()->name()) : QString();
}

// Creates an empty message of a class known just by its name at run time. The prototype belongs to
// the factory and must not be deleted; the object from New() belongs to the caller. Unknown types
// give null.
std::unique_ptr<gp::Message> newGenerated(const QString &type)
{
    const gp::Descriptor *d = messageType(type);
    if (!d)
        return nullptr;
    const gp::Message *prototype = gp::MessageFactory::generated_factory()->GetPrototype(d);
    return std::unique_ptr<gp::Message>(prototype ? prototype->New() : nullptr);
}

// Turns protobuf text format into wire bytes, found in the result's out member.
ProtocResult encodeWithProtoc(const QString &type, const QByteArray &text)
{
    return runProtoc({QStringLiteral("--encode=") + kPackage + QLatin1Char('.') + type, fileOf(type)}, text);
}

// The way back: wire bytes in, text format out. Fields the type does not know are printed by
// number, which unknownEnumValues() relies on.
ProtocResult decodeWithProtoc(const QString &type, const QByteArray &bytes)
{
    return runProtoc({QStringLiteral("--decode=") + kPackage + QLatin1Char('.') + type, fileOf(type)}, bytes);
}

// Copies by pointer and length, as does toStd(), so zero bytes inside a message do not cut it
// short.
QByteArray toBytes(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

std::string toStd(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}

// What one .proto file should declare. The imports are in the order of the import statements, and
// the counts cover top-level types, which are all there are because filesRegisterUnderBareNames()
// refuses nested ones.
struct FileRow
{
    const char *name;
    QStringList imports;
    int messages;
    int enums;
};

const QVector<FileRow> &schemaFiles()
{
    const QString ret = QStringLiteral("ret_base.proto");
    const QString pub = QStringLiteral("public_message.proto");
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Each name serves both as a test row's tag and as the key for looking up the file.
    static const QVector<FileRow> files = {
        {"base_news.proto", {}, 3, 1},
        {"bidding.proto", {ret, pub}, 12, 2},
        {"inner_svr.proto", {pub}, 5, 0},
        {"kline.proto", {ret, pub}, 4, 0},
        {"public_message.proto", {}, 32, 13},
        {"publish.proto", {ret, pub}, 3, 1},
        {"rank.proto", {pub}, 9, 0},
        {"ret_base.proto", {}, 1, 0},
        {"search.proto", {ret}, 3, 1},
        {"stock_basinfo.proto", {ret, pub}, 49, 2},
        {"stock_code.proto", {ret, pub}, 2, 0},
        {"user.proto", {ret, pub}, 7, 1},
        {"zhubi.proto", {ret, pub}, 4, 0},
        {"rise_fall_monitor.proto", {ret, pub}, 12, 2},
        {"short_motion.proto", {ret, pub}, 2, 0},
        {"broadcast.proto", {ret, pub}, 1, 0},
        {"zhibiao.proto", {ret, pub}, 12, 2},
        {"mid_abnormal.proto", {ret, pub}, 4, 0},
        {"warn.proto", {ret}, 39, 4},
        {"push.proto", {}, 2, 0},
        {"cpgj.proto", {ret, pub}, 3, 1},
        {"xuanguadd.proto", {ret}, 61, 1},
        {"sighting.proto", {ret, pub}, 6, 0},
        {"money_line.proto", {ret}, 3, 0},
        {"cost_winner.proto", {ret}, 17, 1},
        {"expert_block.proto", {ret, pub}, 38, 6},
        {"fsld.proto", {ret, pub}, 35, 0},
        {"im_msg.proto", {ret}, 26, 0},
        {"im_user.proto", {ret}, 27, 0},
    };
    return files;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot ending in _data supplies the
// rows for the one it is named after.
class tst_Schema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filesRegisterUnderBareNames_data();
    void filesRegisterUnderBareNames();
    void schemaTotals();
    void schemaMatchesContract();
    void everyReplyCarriesItsResult();

    void wireSamplesAgreeWithProtoc_data();
    void wireSamplesAgreeWithProtoc();
    void parseOutcome_data();
    void parseOutcome();
    void exactBytes_data();
    void exactBytes();
    void malformedBodiesFailCleanly_data();
    void malformedBodiesFailCleanly();
    void unknownEnumValues();
    void unsetEnumsReadFirstListedValue();
    void resultRecord();
    void sessionKeyTravelsAsRawBytes();
    void pythonPeerReadsTheSchema();
};

void tst_Schema::initTestCase()
{
    // Failed parses are expected here by the dozen; the runtime's log lines about them are noise.
    gp::SetLogHandler(nullptr);
}

void tst_Schema::filesRegisterUnderBareNames_data()
{
    QTest::addColumn<QStringList>("imports");
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("enums");
    // The file name is the row's tag, and the test reads it back from there, so it needs no column
    // of its own.
    for (const FileRow &f : schemaFiles())
        QTest::newRow(f.name) << f.imports << f.messages << f.enums;
}

void tst_Schema::filesRegisterUnderBareNames()
{
    QFETCH(QStringList, imports);
    QFETCH(int, messages);
    QFETCH(int, enums);
    const gp::FileDescriptor *file = gp::DescriptorPool::generated_pool()->FindFileByName(QTest::currentDataTag());
    QVERIFY2(file, "file is not registered under its bare name");
    QCOMPARE(QString::fromStdString(file->package()), kPackage);
    // The rest of the tests lean on proto2 rules: required fields, a record of which fields were
    // set, and strings that are not checked as UTF-8 when parsed.
    QCOMPARE(file->syntax(), gp::FileDescriptor::SYNTAX_PROTO2);
    QStringList deps;
    for (int i = 0; i < file->dependency_count(); ++i)
        deps << QString::fromStdString(file->dependency(i)->name());
    // The order counts as well: a file listed with ret_base.proto first and public_message.proto
    // second fails if it imports them the other way round.
    QCOMPARE(deps, imports);
    QCOMPARE(file->message_type_count(), messages);
    QCOMPARE(file->enum_type_count(), enums);
    QCOMPARE(file->service_count(), 0);
    QCOMPARE(file->extension_count(), 0);
    // An options message of zero bytes has nothing set, so this one check covers every known
    // option at once. The same is done below for messages and fields.
    QCOMPARE(file->options().ByteSizeLong(), size_t(0));
    for (int m = 0; m < file->message_type_count(); ++m) {
        const gp::Descriptor *d = file->message_type(m);
        const QByteArray where = QByteArray::fromStdString(d->full_name());
        // The other tests visit top-level types and do not descend. A nested type would escape the
        // totals and the comparison with schema.txt.
        QVERIFY2(d->nested_type_count() == 0 && d->enum_type_count() == 0, where);
        QVERIFY2(d->extension_range_count() == 0 && d->oneof_decl_count() == 0, where);
        QVERIFY2(d->options().ByteSizeLong() == 0, where);
        for (int i = 0; i < d->field_count(); ++i) {
            const gp::FieldDescriptor *f = d->field(i);
            const QByteArray field = QByteArray::fromStdString(f->full_name());
            // With no explicit defaults, an unset number reads as 0, an unset string as empty and
            // an unset enum as its first listed value.
            QVERIFY2(!f->has_default_value(), field);
            // Unpacked repeated numbers carry a key in front of each value. Packing would change
            // the bytes that exactBytes_data() spells out.
            QVERIFY2(!f->is_packed(), field);
            QVERIFY2(f->options().ByteSizeLong() == 0, field);
            // Field numbers must rise in the order of declaration, though gaps are allowed.
            // MsgData, for example, has fields 5 and 7 in its sample bytes.
            if (i > 0)
                QVERIFY2(d->field(i - 1)->number() < f->number(), field);
        }
    }
}

// Adds up what the pool really holds for the files in the table. A type moved from one file to
// another leaves these sums alone but fails the per-file counts.
void tst_Schema::schemaTotals()
{
    const gp::DescriptorPool *pool = gp::DescriptorPool::generated_pool();
    int messages = 0;
    int enums = 0;
    int fields = 0;
    for (const FileRow &f : schemaFiles()) {
        const gp::FileDescriptor *file = pool->FindFileByName(f.name);
        QVERIFY2(file, f.name);
        enums += file->enum_type_count();
        for (int m = 0; m < file->message_type_count(); ++m) {
            ++messages;
            fields += file->message_type(m)->field_count();
        }
        // A file compiled with the parent folder as its root would be registered with the folder
        // in its name. Imports by bare name would then not refer to it.
        QVERIFY2(!pool->FindFileByName(std::string("proto/") + f.name), f.name);
        QVERIFY2(!pool->FindFileByName(std::string("improto/") + f.name), f.name);
    }
    // The table's own length is checked too, so a lost row shows up as such and not merely as
    // smaller totals.
    QCOMPARE(schemaFiles().size(), kSchemaFiles);
    QCOMPARE(messages, kSchemaMessages);
    QCOMPARE(enums, kSchemaEnums);
    QCOMPARE(fields, kSchemaFields);
}

void tst_Schema::schemaMatchesContract()
{
    // One line per message, field, enum and enum value, as the schema is meant
    // to be on the wire; every line is rendered again from the compiled pool.
    QFile contract(dataDir() + QStringLiteral("/schema.txt"));
    QVERIFY(contract.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList expected;
    while (!contract.atEnd()) {
        // Trimming removes the line end, and blank lines are skipped, so the contract may be
        // spaced out freely.
        const QString line = QString::fromUtf8(contract.readLine()).trimmed();
        if (!line.isEmpty())
            expected << line;
    }

    const gp::DescriptorPool *pool = gp::DescriptorPool::generated_pool();
    QStringList compiled;
    for (const FileRow &f : schemaFiles()) {
        const gp::FileDescriptor *file = pool->FindFileByName(f.name);
        QVERIFY2(file, f.name);
        const QString prefix = QString::fromLatin1(f.name);
        for (int m = 0; m < file->message_type_count(); ++m) {
            const gp::Descriptor *d = file->message_type(m);
            // This head begins the message's own line and each of its field lines, which keeps
            // every line complete by itself.
            const QString head = prefix + QStringLiteral(" message ") + QString::fromStdString(d->name());
            compiled << head;
            for (int i = 0; i < d->field_count(); ++i) {
                const gp::FieldDescriptor *field = d->field(i);
                // Scalars keep the type name protobuf gives them, such as int32. For messages and
                // enums that would be just the kind of type, so the name of the type itself
                // replaces it below.
                QString type = QString::fromLatin1(field->type_name());
                if (field->message_type() || field->enum_type()) {
                    const std::string full =
                        field->message_type() ? field->message_type()->full_name() : field->enum_type()->full_name();
                    // Searching backwards from position 0 can match at the start alone, so this is
                    // a starts-with test. It makes sure the cut below removes the package and
                    // nothing else.
                    QVERIFY2(full.rfind("QuoteProto.", 0) == 0, full.c_str());
                    // The package name has 10 characters and the dot makes 11, so "QuoteProto.Ret"
                    // becomes "Ret".
                    type = QString::fromStdString(full).mid(kPackage.size() + 1);
                }
                const char *label = field->is_required() ? "required" : field->is_repeated() ? "repeated" : "optional";
                // The order is head, number, name, label, type: the result code field gives its
                // head followed by "1 err_code required int32". The last three are filled in by
                // one call, so a percent sign in one could not be taken for a place marker of the
                // next.
                compiled << QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(head)
                                .arg(field->number())
                                .arg(QString::fromStdString(field->name()), QLatin1String(label), type);
            }
        }
        for (int e = 0; e < file->enum_type_count(); ++e) {
            const gp::EnumDescriptor *d = file->enum_type(e);
            const QString head = prefix + QStringLiteral(" enum ") + QString::fromStdString(d->name());
            compiled << head;
            // Enum values have the name before the number, the reverse of field lines.
            for (int i = 0; i < d->value_count(); ++i)
                compiled << QStringLiteral("%1 %2 %3").arg(head, QString::fromStdString(d->value(i)->name())).arg(d->value(i)->number());
        }
    }
    // Compared as ordered lists, so moving a message, field or value inside a file needs the same
    // move in schema.txt.
    QCOMPARE(compiled, expected);

    // And by name: every message and enum resolves in the package.
    int messages = 0;
    int enums = 0;
    for (const QString &line : expected) {
        const QStringList parts = line.split(QLatin1Char(' '));
        // Lines that introduce a message or enum have exactly three words: file, kind and name.
        // Enum values have five and fields seven, so the count is enough to tell them apart.
        if (parts.size() != 3)
            continue;
        const std::string full = (kPackage + QLatin1Char('.') + parts[2]).toStdString();
        if (parts[1] == QLatin1String("message")) {
            QVERIFY2(pool->FindMessageTypeByName(full), full.c_str());
            ++messages;
        } else {
            QVERIFY2(pool->FindEnumTypeByName(full), full.c_str());
            ++enums;
        }
    }
    // These counts come from the contract file, unlike those in schemaTotals(), which come from
    // the pool.
    QCOMPARE(messages, kSchemaMessages);
    QCOMPARE(enums, kSchemaEnums);
}

void tst_Schema::everyReplyCarriesItsResult()
{
    // In these replies the result may be missing, so code that reads them has to ask has_ret()
    // first. A new reply with an optional result must be added here, or it fails as one that
    // should be required.
    const QSet<QString> optionalResult = {
        QStringLiteral("NewBatchRFMonitorResponse"), QStringLiteral("NewRFMonitorNumOptResponse"),
        QStringLiteral("RFMonitorNumInfoOptionalResponse"), QStringLiteral("BatchRFMonitorResponse"),
        QStringLiteral("RFMGroupTypesResponse"), QStringLiteral("CostPriceVipResponse"),
        QStringLiteral("GetFSLDResponse"), QStringLiteral("GetFSLDDetailResponse"),
        QStringLiteral("GetFSLDCCResponse"), QStringLiteral("GetFSLDCCDetailResponse"),
        QStringLiteral("GetFSLDHisBkRes"), QStringLiteral("GetFSLDHisResponse"),
        QStringLiteral("GetFSLDBkDetailResponse")};
    // These two match the naming test for replies below but have no result field.
    const QSet<QString> withoutResult = {QStringLiteral("MsgResponse"), QStringLiteral("MsgResponseData")};
    const gp::Descriptor *retType = messageType(QStringLiteral("Ret"));
    QVERIFY(retType);

    int replies = 0;
    int required = 0;
    int optional = 0;
    for (const FileRow &f : schemaFiles()) {
        const gp::FileDescriptor *file = gp::DescriptorPool::generated_pool()->FindFileByName(f.name);
        QVERIFY(file);
        for (int m = 0; m < file->message_type_count(); ++m) {
            const gp::Descriptor *d = file->message_type(m);
            const QString name = QString::fromStdString(d->name());
            const gp::FieldDescriptor *ret = d->FindFieldByName("ret");
            // "Response" may stand anywhere in the name, which takes in GetCbfbResponseNew; "Res"
            // has to be at the end, as in GetFSLDHisBkRes.
            const bool isReply = name.contains(QLatin1String("Response")) || name.endsWith(QLatin1String("Res"));
            if (!isReply || withoutResult.contains(name)) {
                // This works in the other direction: a message that is not treated as a reply may
                // not have a field called ret at all.
                QVERIFY2(!ret, qPrintable(name));
                continue;
            }
            ++replies;
            // A pool holds one descriptor per type, so comparing pointers is enough to prove that
            // the field's type is Ret.
            QVERIFY2(ret && ret->number() == 1 && ret->message_type() == retType, qPrintable(name));
            if (optionalResult.contains(name)) {
                QVERIFY2(ret->is_optional(), qPrintable(name));
                ++optional;
            } else {
                QVERIFY2(ret->is_required(), qPrintable(name));
                ++required;
            }
        }
    }
    QCOMPARE(replies, 120);
    QCOMPARE(required, 107);
    // The 120 replies are 107 required and 13 optional. Comparing with the size of the set also
    // catches a name listed there that no longer matches any message.
    QCOMPARE(optional, optionalResult.size());

    const gp::FieldDescriptor *code = retType->FindFieldByNumber(1);
    const gp::FieldDescriptor *text = retType->FindFieldByNumber(2);
    QVERIFY(code && code->name() == "err_code" && code->type() == gp::FieldDescriptor::TYPE_INT32 && code->is_required());
    // The message text is declared as bytes and not as a string, which is what lets resultRecord()
    // pass text that is not valid UTF-8.
    QVERIFY(text && text->name() == "err_msg" && text->type() == gp::FieldDescriptor::TYPE_BYTES && text->is_optional());
}

void tst_Schema::wireSamplesAgreeWithProtoc_data()
{
    QTest::addColumn<QString>("fixture");
    const QDir dir(dataDir() + QStringLiteral("/wire"));
    const QStringList fixtures = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    QSet<QString> types;
    for (const QString &file : fixtures) {
        // The file name without ".txt" is the message type, so a file called Ret.txt would give
        // the row "Ret".
        const QString type = file.chopped(4);
        types.insert(type);
        QTest::newRow(qPrintable(type)) << dir.filePath(file);
    }
    // A builder without its fixture would go untested; make that row fail.
    for (const auto &builder : wireBuilders()) {
        // The empty path is the mark that the test checks first.
        if (!types.contains(QString::fromStdString(builder.first)))
            QTest::newRow(builder.first.c_str()) << QString();
    }
}

// Ties three things together for each type: the fixture text, the bytes our builder makes and the
// bytes protoc makes. Going both ways matters, because a wrong field number shared by builder and
// parser would not show in a round trip through our own classes.
void tst_Schema::wireSamplesAgreeWithProtoc()
{
    QFETCH(QString, fixture);
    const QString type = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY2(!fixture.isEmpty(), "builder without a fixture");
    const auto builder = wireBuilders().find(type.toStdString());
    // Together with the empty-path check above, this keeps fixtures and builders in one-to-one
    // step.
    QVERIFY2(builder != wireBuilders().end(), "fixture without a builder");

    QFile file(fixture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QByteArray ours = toBytes(builder->second());

    // Our bytes, read by protoc, give back the fixture text exactly.
    const ProtocResult decoded = decodeWithProtoc(type, ours);
    QCOMPARE(decoded.exitCode, 0);
    QCOMPARE(meaningfulProtocErrors(decoded.err), QStringList());
    // The comparison is exact down to spaces and line ends, so a fixture has to be written just as
    // protoc prints it, in field order.
    QCOMPARE(QString::fromUtf8(decoded.out), QString::fromUtf8(text));

    // protoc's bytes for the fixture are the same bytes, and parse in our class.
    const ProtocResult encoded = encodeWithProtoc(type, text);
    QCOMPARE(encoded.exitCode, 0);
    QCOMPARE(meaningfulProtocErrors(encoded.err), QStringList());
    // Hex with spaces makes a mismatch readable, where raw bytes would show as odd characters.
    QCOMPARE(encoded.out.toHex(' '), ours.toHex(' '));
    std::unique_ptr<gp::Message> parsed = newGenerated(type);
    QVERIFY(parsed);
    QVERIFY(parsed->ParseFromString(toStd(encoded.out)));
    QVERIFY(parsed->IsInitialized());
    // Writing the parsed message out again proves that nothing was lost or reordered on the way
    // in.
    QCOMPARE(toBytes(parsed->SerializeAsString()).toHex(' '), ours.toHex(' '));
}

// Each row is a body in text form and whether a full parse must accept it. Many rows come in pairs
// that differ in one field, which pins down that field as required or optional.
void tst_Schema::parseOutcome_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parses");

    // The trailing space lets rows append more fields directly.
    const QByteArray ok = "ret { err_code: 0 } ";
    // Holds 19 of the 20 fields of a five-level order book; sell_volume5 is missing and is added
    // by the row that must parse.
    const QByteArray mmpWithoutLastAsk =
        "buy_price1: 1 buy_price2: 1 buy_price3: 1 buy_price4: 1 buy_price5: 1 "
        "buy_volume1: 1 buy_volume2: 1 buy_volume3: 1 buy_volume4: 1 buy_volume5: 1 "
        "sell_price1: 1 sell_price2: 1 sell_price3: 1 sell_price4: 1 sell_price5: 1 "
        "sell_volume1: 1 sell_volume2: 1 sell_volume3: 1 sell_volume4: 1";
    // Ten fields of a K-line bar without avg_price, which the passing row adds.
    const QByteArray barWithoutAvg =
        "trading_day: 1 update_time: 1 upsert_time: 1 high_price: 1 open_price: 1 low_price: 1 "
        "close_price: 1 volume: 1 turnover: 1 pre_close_price: 1";
    const QByteArray warnDoneWithoutUrl =
        "uid: 1 idtype: 1 stock_code: \"a\" stock_name: \"b\" warn_type: WarnType_Price "
        "warn_direction: WarnDirection_Rise warn_value: 1 msgtype: 1 content: \"c\" related_id: 1 "
        "lastprice: 1 turnover: 1 volume: 1 update_time: 1 abtime: 1 abrate: 1 id: 1";

    // No bytes at all are well-formed protobuf. This fails purely because the required result is
    // missing.
    QTest::newRow("empty body, required result") << "BatchGetStockResponse" << QByteArray() << false;
    QTest::newRow("result alone, search") << "QueryCodeResponse" << ok << true;
    QTest::newRow("result without code") << "Ret" << QByteArray("err_msg: \"x\"") << false;
    QTest::newRow("result code 0 only") << "Ret" << QByteArray("err_code: 0") << true;
    QTest::newRow("login reply without uid") << "UserLoginResponse" << ok << false;
    QTest::newRow("notice without type") << "CmsInfoMsg" << QByteArray("info_msg: \"x\"") << false;
    QTest::newRow("empty push notify") << "PushNotify" << QByteArray() << true;
    // One missing required field deep inside is enough to make the parse of the whole reply fail,
    // not just that of the nested record.
    QTest::newRow("order book missing a level")
        << "StockOptionalResponse" << ok + "stk { stk_mmp { " + mmpWithoutLastAsk + " } }" << false;
    QTest::newRow("order book complete")
        << "StockOptionalResponse" << ok + "stk { stk_mmp { " + mmpWithoutLastAsk + " sell_volume5: 1 } }" << true;
    QTest::newRow("bar without avg_price") << "KLine" << barWithoutAvg << false;
    QTest::newRow("bar without optional tail") << "KLine" << barWithoutAvg + " avg_price: 1" << true;
    QTest::newRow("empty K-line answer") << "GetKLineResponse" << ok << true;
    QTest::newRow("mid abnormal without total") << "MidAbnormalResponse" << ok << false;
    // The counterpart to the first row: the result is optional here, so an empty body is a
    // complete message.
    QTest::newRow("limit monitor without result") << "BatchRFMonitorResponse" << QByteArray() << true;
    QTest::newRow("fired alert without contenturl")
        << "WarnDoneQueryResponse" << ok + "pricewarnstocks { " + warnDoneWithoutUrl + " }" << false;
    // An empty string that is present satisfies a required field, because presence counts and not
    // content.
    QTest::newRow("fired alert complete")
        << "WarnDoneQueryResponse" << ok + "pricewarnstocks { " + warnDoneWithoutUrl + " contenturl: \"\" }" << true;
    QTest::newRow("indicator without ztype") << "GetZhibiaoResponse" << ok << false;
    QTest::newRow("indicator without rows") << "GetZhibiaoResponse" << ok + "ztype: RAVO" << true;
    QTest::newRow("column without low") << "ColumnResult" << QByteArray("color_type: 1 upserttime_time: 2 high: 3") << true;
    QTest::newRow("history row without morrowrate")
        << "JingXuanPoolsResponse" << ok + "allitem { code: \"a\" costprice: 1 }" << false;
    QTest::newRow("vip cost without result") << "CostPriceVipResponse" << QByteArray() << true;
    QTest::newRow("chips without count and code") << "GetCbfbResponse" << ok << false;
    // The gap sits three levels down, in cost_list inside cbfblist, and still fails the outer
    // reply.
    QTest::newRow("chips cost range without concentration")
        << "GetCbfbResponse"
        << ok + "count: 1 stock_code: \"a\" cbfblist { tradingday: 1 cost_list { costrate: 1 low_price: 1 high_price: 2 } }"
        << false;
    // The same body fails for GetCbfbResponse above, so the two chip replies cannot be swapped for
    // each other.
    QTest::newRow("new chips result alone") << "GetCbfbResponseNew" << ok << true;
    QTest::newRow("linkage empty body") << "GetFSLDResponse" << QByteArray() << true;
    QTest::newRow("linkage rises only")
        << "GetFSLDCCResponse" << QByteArray("data { rows { rises { bkname: \"a\" } } }") << true;
    QTest::newRow("chat fetch without totalnum") << "GetMsgResponse" << ok << false;
    QTest::newRow("chat send result alone") << "ProcessMsgResponse" << ok << true;
    QTest::newRow("read receipt without type") << "MsgReadedNotice" << QByteArray("suid: 1 msgid: 2") << false;
    QTest::newRow("customer without userinfo") << "GetAllCustomersResponse" << ok + "customers { valid: 1 }" << false;
    QTest::newRow("customer userinfo without uid")
        << "GetAllCustomersResponse" << ok + "customers { userinfo { name: \"n\" } }" << false;
    QTest::newRow("staff identity without staff") << "GetStaffIdentityResponse" << ok << false;
    QTest::newRow("list request without filter_detail")
        << "BatchGetStockRequest"
        << QByteArray("filter: MarketAll sort_field: volume is_desc: true index: 0 count_range: 10") << false;
    // The filter detail has to be sent even when there is nothing to filter by; the mask may be
    // left out.
    QTest::newRow("list request, empty filter_detail, no mask")
        << "BatchGetStockRequest"
        << QByteArray("filter: MarketAll filter_detail: \"\" sort_field: volume is_desc: true index: 0 count_range: 10")
        << true;
}

void tst_Schema::parseOutcome()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, text);
    QFETCH(bool, parses);

    // protoc writes partial messages too (with a warning), which gives bodies
    // that lack required fields without hand-made bytes.
    const ProtocResult encoded = encodeWithProtoc(type, text);
    // The exit code alone is checked, since the warning about missing required fields is expected
    // on stderr here.
    QCOMPARE(encoded.exitCode, 0);
    std::unique_ptr<gp::Message> message = newGenerated(type);
    QVERIFY(message);
    // ParseFromString returns false both for broken bytes and for missing required fields. These
    // bytes come from protoc and are well formed, so false means a missing field.
    QCOMPARE(message->ParseFromString(toStd(encoded.out)), parses);
    if (!parses) {
        // What could be read stays readable.
        QVERIFY(message->ParsePartialFromString(toStd(encoded.out)));
        // Getting the input back byte for byte shows that the partial parse kept everything it was
        // given.
        QCOMPARE(toBytes(message->SerializePartialAsString()).toHex(' '), encoded.out.toHex(' '));
    }
}

// Expected bytes are written out by hand. A key is the field number times 8 plus the wire type: 08
// is field 1 as a varint, and 1a is 26, so field 3 with a length in front. The login row therefore
// reads uid 5, then one byte of token, 74 for "t", and the unset password leaves no trace.
void tst_Schema::exactBytes_data()
{
    QTest::addColumn<QByteArray>("ours");
    QTest::addColumn<QByteArray>("hex");

    {
        QuoteProto::UserLoginRequest m;
        m.set_uid(5);
        m.set_token("t");
        QTest::newRow("login: uid and token, no password") << toBytes(m.SerializeAsString()) << QByteArray("08 05 1a 01 74");
    }
    {
        // The keys 29 and 39 are fields 5 and 7 with wire type 1, eight bytes each. The lowest
        // byte comes first, so 08 leads and 01 ends the first id.
        QuoteProto::MsgData m;
        m.set_climsgid(0x0102030405060708ULL);
        m.set_svrmsgid(1);
        QTest::newRow("fixed64 ids, little-endian")
            << toBytes(m.SerializeAsString())
            << QByteArray("29 08 07 06 05 04 03 02 01 39 01 00 00 00 00 00 00 00");
    }
    {
        // Each id has its own key 28, field 5. The value 300 is 2 * 128 + 44, sent as 44 with the
        // continuation bit, ac, and then 02.
        QuoteProto::ProcessMsgRequest m;
        m.set_device(1);
        m.add_touids(1);
        m.add_touids(2);
        m.add_touids(300);
        QTest::newRow("touids unpacked") << toBytes(m.SerializeAsString()) << QByteArray("08 01 28 01 28 02 28 ac 02");
    }
    {
        QuoteProto::GetMsgTimeRequest m;
        m.set_suid(1);
        m.add_tuids(2);
        m.add_tuids(3);
        QTest::newRow("tuids unpacked") << toBytes(m.SerializeAsString()) << QByteArray("08 01 10 02 10 03");
    }
    {
        // False and zero are still written when they were set, as in 10 00 18 00 20 00, because
        // proto2 records presence and not just a differing value. SellNew goes out as 11, which is
        // 17.
        QuoteProto::BatchShortMotionRequest m;
        m.set_short_type(QuoteProto::SMCT_Money);
        m.set_is_desc(false);
        m.set_index(0);
        m.set_count_range(0);
        m.add_typelist(QuoteProto::RocketLaunch);
        m.add_typelist(QuoteProto::SellNew);
        QTest::newRow("typeList unpacked")
            << toBytes(m.SerializeAsString()) << QByteArray("08 02 10 00 18 00 20 00 28 02 28 11");
    }
    {
        // The flags are 100, 101 and 201. The last one needs two bytes, c9 01, since it is above
        // 127.
        QuoteProto::ExpertBlockInfoRequest m;
        m.add_flags(QuoteProto::BlockIndustry);
        m.add_flags(QuoteProto::BlockConcept);
        m.add_flags(QuoteProto::IndexSZ);
        QTest::newRow("three filter flags, three keys")
            << toBytes(m.SerializeAsString()) << QByteArray("08 64 08 65 08 c9 01");
    }
    {
        // A nested message is a key, a length and its own bytes: 1a for field 3, 02 for two bytes,
        // then mask 1 as 08 01.
        QuoteProto::MoneyOptionalRequest m;
        m.add_stock_code("a");
        m.mutable_msg_mask()->set_mask(1);
        QTest::newRow("fund request mask in field 3")
            << toBytes(m.SerializeAsString()) << QByteArray("0a 01 61 1a 02 08 01");
    }
    {
        // A negative int32 is widened to 64 bits before it is sent. Nine bytes of seven bits hold
        // 63 of them, and the tenth byte, 01, holds the last.
        QuoteProto::GetZhubiRequest m;
        m.set_stock_code("a");
        m.set_update_time(-1);
        m.set_count(0);
        m.set_is_desc(true);
        QTest::newRow("negative int32 as ten-byte varint")
            << toBytes(m.SerializeAsString())
            << QByteArray("0a 01 61 10 ff ff ff ff ff ff ff ff ff 01 18 00 20 01");
    }
    // Requests with nothing set have a body of zero length, which is a valid message and not a
    // failure to serialise.
    QTest::newRow("time request empty") << toBytes(QuoteProto::GetTimeRequest().SerializeAsString()) << QByteArray();
    QTest::newRow("base config request empty")
        << toBytes(QuoteProto::GetBaseConfigInfoRequest().SerializeAsString()) << QByteArray();
    QTest::newRow("linkage request empty") << toBytes(QuoteProto::GetFSLDRequest().SerializeAsString()) << QByteArray();
}

void tst_Schema::exactBytes()
{
    QFETCH(QByteArray, ours);
    QFETCH(QByteArray, hex);
    // toHex gives lower-case digits, so the expected text has to use lower case and single spaces.
    QCOMPARE(ours.toHex(' '), hex);
}

void tst_Schema::malformedBodiesFailCleanly_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("hex");

    // The byte ff says that another one follows, but the body ends there.
    QTest::newRow("truncated varint") << "Ret" << QByteArray("08 ff");
    // Field 2 announces five bytes and one is left.
    QTest::newRow("length past the end") << "Ret" << QByteArray("08 00 12 05 61");
    // The length decodes to 4294967295, far more than the body holds; it must be refused and not
    // used as an amount to read.
    QTest::newRow("huge length") << "Ret" << QByteArray("08 00 12 ff ff ff ff 0f");
    // Field 1 arrives with a length where a varint belongs. The parser sets it aside as unknown,
    // so the parse fails because the required code is then missing.
    QTest::newRow("code with the wrong wire type") << "Ret" << QByteArray("0a 00");
    QTest::newRow("stray group end") << "GetTimeResponse" << QByteArray("08 00 0c");
    // Zero is not a legal field number, so the key 00 is an error even for a type that accepts an
    // empty body.
    QTest::newRow("field number zero") << "PushNotify" << QByteArray("00 01");
    // The nested result claims four bytes but two follow, so the inner length runs past the end of
    // the outer message.
    QTest::newRow("nested result cut short") << "UserLoginResponse" << QByteArray("0a 04 08 00");
    // Three of the eight bytes of a fixed64 value are present.
    QTest::newRow("fixed64 id cut short") << "MsgData" << QByteArray("29 01 02 03");
}

void tst_Schema::malformedBodiesFailCleanly()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, hex);
    std::unique_ptr<gp::Message> message = newGenerated(type);
    QVERIFY(message);
    QVERIFY(!message->ParseFromString(toStd(QByteArray::fromHex(hex))));
}

void tst_Schema::unknownEnumValues()
{
    // SightingResult has the fields of CpgjResult with a plain int32 kind,
    // so protoc can write a kind that CpgjType does not know.
    const QByteArray sighting = "ret { err_code: 0 } sighting_data { ztype: %1 upserttime: 1 position: 0.5 }";

    // The template is copied first because replace() changes the array it is called on, and the
    // second case needs the marker again.
    const ProtocResult known = encodeWithProtoc(QStringLiteral("GetSightingResponse"), QByteArray(sighting).replace("%1", "4"));
    QCOMPARE(known.exitCode, 0);
    QuoteProto::GetCpgjResponse cpgj;
    QVERIFY(cpgj.ParseFromString(toStd(known.out)));
    QCOMPARE(cpgj.cpgj_data_size(), 1);
    QCOMPARE(cpgj.cpgj_data(0).ztype(), QuoteProto::CLEAR);

    const ProtocResult unknown = encodeWithProtoc(QStringLiteral("GetSightingResponse"), QByteArray(sighting).replace("%1", "9"));
    QCOMPARE(unknown.exitCode, 0);
    // The value 9 is put with the unknown fields, which leaves the required kind unset, so the
    // whole reply is refused. A server that adds a new kind thus makes such a reply unreadable to
    // this schema.
    QVERIFY(!cpgj.ParseFromString(toStd(unknown.out)));

    // An optional enum field with a value it does not know reads as unset and
    // keeps the value as an unknown field.
    const ProtocResult reverse =
        encodeWithProtoc(QStringLiteral("ExpertReverseBlock"), "blockCode: \"BK1\" stype: 15 close: 0.5");
    QCOMPARE(reverse.exitCode, 0);
    QuoteProto::ExpertBlockMotionInfo motion;
    QVERIFY(motion.ParseFromString(toStd(reverse.out)));
    QCOMPARE(motion.blockcode(), std::string("BK1"));
    QVERIFY(!motion.has_type());
    // The getter still returns the first listed value, which looks like a real one. has_type() is
    // what tells the two apart.
    QCOMPARE(motion.type(), QuoteProto::expertMotionType_highOpen);
    QCOMPARE(motion.rate(), 0.5f);
    const ProtocResult again = decodeWithProtoc(QStringLiteral("ExpertBlockMotionInfo"), toBytes(motion.SerializeAsString()));
    QCOMPARE(again.exitCode, 0);
    // protoc knows no name for the value either and prints the bare field number, which proves
    // that the 15 survived reading and writing.
    QVERIFY2(again.out.contains("3: 15"), again.out.constData());

    // The same for a repeated enum: the known values stay, in order.
    QuoteProto::BatchShortMotionRequest filter;
    // Field 5 occurs three times here, with 2, 63 in hex (99) and 11 in hex (17). The 99 is not in
    // the enum, so it leaves the list and two entries remain.
    QVERIFY(filter.ParseFromString(toStd(QByteArray::fromHex("08 01 10 00 18 00 20 0a 28 02 28 63 28 11"))));
    QCOMPARE(filter.typelist_size(), 2);
    QCOMPARE(filter.typelist(0), QuoteProto::RocketLaunch);
    QCOMPARE(filter.typelist(1), QuoteProto::SellNew);
}

// In proto2 an unset enum reads as the value listed first in its declaration, whatever its number.
// Reordering an enum would therefore change what readers see for missing fields.
void tst_Schema::unsetEnumsReadFirstListedValue()
{
    QuoteProto::BatchGetBiddingRequest bidding;
    // The bytes set fields 2, 3 and 4 to zero and leave the sort field out. A partial parse is
    // used so that missing required fields do not matter.
    QVERIFY(bidding.ParsePartialFromString(toStd(QByteArray::fromHex("10 00 18 00 20 00"))));
    QVERIFY(!bidding.has_sort_field());
    QCOMPARE(bidding.sort_field(), QuoteProto::bid_fund);

    QuoteProto::WarnItem warn;
    QVERIFY(warn.ParseFromString(toStd(QByteArray::fromHex("0a 01 61"))));
    QCOMPARE(warn.warn_type(), QuoteProto::WarnType_Price);
    QCOMPARE(warn.warn_direction(), QuoteProto::WarnDirection_Rise);

    QuoteProto::ShortMotionMsg motion;
    QVERIFY(motion.ParseFromString(std::string()));
    QCOMPARE(motion.short_type(), QuoteProto::OrganizationEat);

    QuoteProto::GetZhubiResponse ticks;
    // Just the result with code 0: key 0a, two bytes long, and 08 00 inside.
    QVERIFY(ticks.ParseFromString(toStd(QByteArray::fromHex("0a 02 08 00"))));
    QCOMPARE(ticks.zb_type(), QuoteProto::zhubi_type_total);

    QuoteProto::GetFSLDResponse linkage;
    QVERIFY(linkage.ParseFromString(std::string()));
    QVERIFY(!linkage.has_ret());
    // Reading a missing result gives a default record whose code 0 looks like success, so
    // has_ret() must be asked where the difference matters. Missing nested data likewise reads as
    // an empty list without a null check.
    QCOMPARE(linkage.ret().err_code(), 0);
    QCOMPARE(linkage.data().rows_size(), 0);
}

void tst_Schema::resultRecord()
{
    QuoteProto::Ret ret;
    QVERIFY(ret.ParseFromString(toStd(QByteArray::fromHex("08 00"))));
    QCOMPARE(ret.err_code(), 0);
    QVERIFY(!ret.has_err_msg());
    QVERIFY(ret.err_msg().empty());

    // err_msg is bytes: text that is not valid UTF-8 still parses and is kept as it came.
    const QByteArray odd = QByteArray::fromHex("08 7f 12 03 ff fe 41");
    // The same object is used again without clearing it, because ParseFromString clears it first.
    // The key 12 and length 03 precede the three bytes of text.
    QVERIFY(ret.ParseFromString(toStd(odd)));
    QCOMPARE(ret.err_code(), 127);
    QCOMPARE(toBytes(ret.err_msg()), QByteArray::fromHex("ff fe 41"));

    // Fields the schema does not know are carried along and ignored.
    QVERIFY(ret.ParseFromString(toStd(QByteArray::fromHex("08 03 48 05 52 01 78"))));
    QCOMPARE(ret.err_code(), 3);
    QVERIFY(!ret.has_err_msg());
}

void tst_Schema::sessionKeyTravelsAsRawBytes()
{
    // aeskey is a string field but carries 16 random bytes; proto2 keeps them as they are.
    const QByteArray key = QByteArray::fromHex("ff 00 80 c3 28 a0 a1 e2 82 28 f0 90 28 bc 0a 7f");
    QuoteProto::FirstConnectRequest request;
    request.set_aeskey(toStd(key));
    const QByteArray body = toBytes(request.SerializeAsString());
    // The 16 key bytes plus one byte for the field key and one for the length. The zero in second
    // place would end a C string, so the full size also shows that nothing was cut off.
    QCOMPARE(body.size(), 18);
    QCOMPARE(body.left(2).toHex(' '), QByteArray("0a 10"));
    QCOMPARE(body.mid(2), key);

    QuoteProto::FirstConnectRequest back;
    QVERIFY(back.ParseFromString(toStd(body)));
    QCOMPARE(toBytes(back.aeskey()), key);

    const ProtocResult decoded = decodeWithProtoc(QStringLiteral("FirstConnectRequest"), body);
    QCOMPARE(decoded.exitCode, 0);
    // protoc prints unprintable bytes as three octal digits, so ff becomes 377 and 7f becomes 177.
    // A printable byte such as 28 stays a bracket, and 0a becomes the usual line-end escape.
    QCOMPARE(decoded.out, QByteArray("aeskey: \"\\377\\000\\200\\303(\\240\\241\\342\\202(\\360\\220(\\274\\n\\177\"\n"));
}

void tst_Schema::pythonPeerReadsTheSchema()
{
    const QString python = QStringLiteral("/usr/bin/python3");
    // Without this interpreter the test is reported as skipped, not failed.
    if (!QFile::exists(python))
        QSKIP("Debian's python3 is not installed");
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // All modules are generated by one protoc run into one temporary folder, so they can import
    // each other, and the folder goes away with the object.
    QStringList args{QStringLiteral("--python_out=") + out.path()};
    for (const FileRow &f : schemaFiles())
        args << QString::fromLatin1(f.name);
    const ProtocResult generated = runProtoc(args, QByteArray());
    QCOMPARE(generated.exitCode, 0);
    QCOMPARE(meaningfulProtocErrors(generated.err), QStringList());

    QuoteProto::ProcessMsgRequest request;
    request.set_device(1);
    // The top bit is set, so the number would be negative if either side treated it as signed.
    // Python has to print the same positive hex value.
    request.mutable_msg_info()->set_climsgid(0x8877665544332211ULL);
    // The length is given since the first byte is zero; the text alone would make an empty string.
    request.mutable_msg_info()->set_msg(std::string("\x00\xff", 2));
    request.add_touids(7);
    request.add_touids(8);

    QStringList modules;
    // Dropping the six characters of ".proto" and adding the suffix of generated modules turns
    // zhubi.proto into zhubi_pb2.
    for (const FileRow &f : schemaFiles())
        modules << QString::fromLatin1(f.name).chopped(6) + QStringLiteral("_pb2");
    // The script puts the output folder first in the search path, so these modules win over others
    // of the same name. It imports them all, counts what they declare, parses a request from stdin
    // and prints one line for the test to compare.
    const QString script = QStringLiteral(
        "import sys, importlib\n"
        "sys.path.insert(0, %1)\n"
        "mods = [importlib.import_module(n) for n in %2]\n"
        "msgs = sum(len(m.DESCRIPTOR.message_types_by_name) for m in mods)\n"
        "enums = sum(len(m.DESCRIPTOR.enum_types_by_name) for m in mods)\n"
        "fields = sum(len(d.fields) for m in mods for d in m.DESCRIPTOR.message_types_by_name.values())\n"
        "import im_msg_pb2\n"
        "r = im_msg_pb2.ProcessMsgRequest()\n"
        "r.ParseFromString(sys.stdin.buffer.read())\n"
        "print(len(mods), msgs, enums, fields, hex(r.msg_info.climsgid), r.msg_info.msg.hex(), list(r.touids))\n")
        .arg(QStringLiteral("'") + out.path() + QStringLiteral("'"),
             QStringLiteral("['") + modules.join(QStringLiteral("','")) + QStringLiteral("']"));
    const ProtocResult run = runTool(python, {QStringLiteral("-c"), script}, toBytes(request.SerializeAsString()),
                                     kPythonTimeoutMs);
    // On failure the message is Python's own error output, which names the import or parse step
    // that went wrong.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The first four numbers match the constants at the top. The rest shows that the 64-bit id,
    // the raw bytes 00 ff and both recipients arrived unchanged.
    QCOMPARE(QString::fromUtf8(run.out).trimmed(),
             QStringLiteral("29 422 38 1567 0x8877665544332211 00ff [7, 8]"));
}

// Nothing here draws, so the test runs without a display or a GUI application object.
QTEST_GUILESS_MAIN(tst_Schema)
#include "tst_schema.moc"
