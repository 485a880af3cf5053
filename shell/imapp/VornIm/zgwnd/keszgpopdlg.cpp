/*
 * Builds the fixed-size diagnosis form, checks what was typed and hands the result back.
 * KesZGPopFrame creates the widgets inside a frame; KesZGPopDlg holds that object in m_form and
 * connects the signals, so that edits and the stock field's verdict drive the single error line.
 * The commit button runs onCommit, which accepts the dialog once its checks pass. getZGMsg stores
 * nothing in between: it reads the widgets again, so the dialog object must still exist when it is
 * called.
 */
#include "keszgpopdlg.h"

#include "keszginputedit.h"

#include "basewidget.h"
#include "titlebar.h"

#include <QCoreApplication>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr int kFormSize = 400;
constexpr int kStockEditWidth = 212;
constexpr int kPriceEditWidth = 184;
constexpr int kEditHeight = 30;
constexpr int kButtonWidth = 148;
constexpr int kButtonHeight = 30;
constexpr double kMaxPrice = 999999.99;
constexpr int kPriceDecimals = 2;
// Minimise, maximise and close.
constexpr int kAllTitleButtons = 11;

// Untranslated source texts; they go through tr only when one of them is shown.
const char kErrNoStock[] = "股票代码不能为空!";
const char kErrBadStock[] = "请输入正确股票名称或代码！";
const char kErrNoPrice[] = "价格不能为空!";
const char kErrNoPosition[] = "仓位/股数不能为空!";

// KesZGPopFrame is no QObject and has no tr of its own, so its texts are looked up here. Inside
// KesZGPopDlg the name tr finds the class's own function instead, so the error messages are
// translated in that class's context.
QString tr(const char *text)
{
    return QCoreApplication::translate("KesZGPopFrame", text);
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The layout that receives the item takes ownership, so every place needs a fresh one; an item
// must not be added twice.
QSpacerItem *expanding() { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

} // namespace

// The widgets of the form, built into the frame "ZGUIFrame".
class KesZGPopFrame
{
public:
    // Creates the widgets as children of the frame, which deletes them; this object only keeps
    // pointers and must not delete them itself.
    explicit KesZGPopFrame(QFrame *frame);

    QLabel *title = nullptr;
    KesZGInputEdit *stock = nullptr;
    QLineEdit *price = nullptr;
    QLineEdit *position = nullptr;
    QLabel *error = nullptr;
    QPushButton *commit = nullptr;
    QPushButton *cancel = nullptr;
};

KesZGPopFrame::KesZGPopFrame(QFrame *frame)
{
    frame->setObjectName(QStringLiteral("ZGUIFrame"));
    frame->setWindowTitle(tr("Dialog"));
    frame->setMinimumSize(kFormSize, kFormSize);
    frame->setMaximumSize(kFormSize, kFormSize);

    // One column, rows 0 to 7: title, gap, fields, error, gap, buttons, tips, and an expanding
    // spacer that takes up the height left over.
    auto *grid = new QGridLayout(frame);

    auto *titleRow = new QHBoxLayout;
    title = label(frame, "m_lbTitleText", tr("诊股"));
    titleRow->addItem(expanding());
    titleRow->addWidget(title);
    titleRow->addItem(expanding());
    grid->addLayout(titleRow, 0, 0);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);

    stock = new KesZGInputEdit(frame);
    stock->setObjectName(QStringLiteral("le_stk"));
    stock->setFixedSize(kStockEditWidth, kEditHeight);
    price = new QLineEdit(frame);
    price->setObjectName(QStringLiteral("le_price"));
    price->setFixedSize(kPriceEditWidth, kEditHeight);
    position = new QLineEdit(frame);
    position->setObjectName(QStringLiteral("le_stknum"));
    position->setFixedSize(kStockEditWidth, kEditHeight);

    // Labels and inputs are two separate columns that match by order alone, so a new field needs
    // an entry at the same position in both.
    auto *labels = new QVBoxLayout;
    auto *inputs = new QVBoxLayout;
    const QList<QLabel *> rows = {label(frame, "label_2", tr("股票名称/代码：")), label(frame, "label_3", tr("成本价：")),
                                  label(frame, "label_4", tr("仓位/股数："))};
    for (QLabel *row : rows) {
        auto *line = new QHBoxLayout;
        line->addItem(expanding());
        line->addWidget(row);
        labels->addLayout(line);
    }
    inputs->addWidget(stock);
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(price);
    priceRow->addWidget(label(frame, "label_6", tr("元")));
    inputs->addLayout(priceRow);
    inputs->addWidget(position);
    auto *fields = new QHBoxLayout;
    fields->addItem(expanding());
    fields->addLayout(labels);
    fields->addLayout(inputs);
    fields->addItem(expanding());
    grid->addLayout(fields, 2, 0);

    error = label(frame, "lb_err", QString());
    error->setAlignment(Qt::AlignCenter);
    // Plain text keeps a message that contains markup characters from being rendered as rich text.
    error->setTextFormat(Qt::PlainText);
    grid->addWidget(error, 3, 0);
    grid->addItem(new QSpacerItem(20, 60, QSizePolicy::Minimum, QSizePolicy::Fixed), 4, 0);

    commit = new QPushButton(tr("提交"), frame);
    commit->setObjectName(QStringLiteral("btn_commit"));
    commit->setMinimumSize(kButtonWidth, kButtonHeight);
    cancel = new QPushButton(tr("取消"), frame);
    cancel->setObjectName(QStringLiteral("btn_cancle"));
    cancel->setMinimumSize(kButtonWidth, kButtonHeight);
    auto *buttons = new QHBoxLayout;
    buttons->addItem(expanding());
    buttons->addWidget(commit);
    buttons->addItem(expanding());
    buttons->addWidget(cancel);
    buttons->addItem(expanding());
    grid->addLayout(buttons, 5, 0);

    auto *tips = new QVBoxLayout;
    tips->addWidget(label(frame, "lb_tips", tr("提交成功后，诊股报告将发送在\"诊股\"对话框")), 0, Qt::AlignHCenter);
    tips->addWidget(label(frame, "lb_tips2", tr("注意查收！")), 0, Qt::AlignHCenter);
    grid->addLayout(tips, 6, 0);
    grid->addItem(new QSpacerItem(24, 21, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 0);
}

KesZGPopDlg::KesZGPopDlg(QWidget *parent)
    : PopupTwinkleFrameDialog(parent, QString())
{
    setTitleFlag(WindowControlBox::ControlFlag(kAllTitleButtons), false);
    createWg();
    if (TitleBar *titleBar = getTilte()) {
        titleBar->setFixedHeight(0);
        titleBar->setWinTitle(QString(), Qt::AlignCenter);
    }

    BaseWidget *central = getCentralWidget();
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(central);
    layout->addWidget(frame);
    // The frame has to exist first, because the form's constructor fills it. The connections below
    // use the pointers that this sets.
    m_form = std::make_unique<KesZGPopFrame>(frame);
    central->setContentsMargins(0, 0, 0, 0);

    // Owned by the price field. It limits typing to 0 through 999999.99 with two decimals, so the
    // third decimal of "12.345" is refused.
    auto *validator = new QDoubleValidator(0, kMaxPrice, kPriceDecimals, m_form->price);
    // Without this the default scientific notation would let exponents such as "1e5" be typed.
    validator->setNotation(QDoubleValidator::StandardNotation);
    m_form->price->setValidator(validator);

    // The second argument tells the fields apart: 1 is the stock field, 0 the price and the
    // position.
    connect(m_form->stock, &QLineEdit::textChanged, this, [this](const QString &text) { slotTipDis(text, 1); });
    // Despite the signal's name its argument is true for a valid stock, which empties the error
    // line; false puts the message there.
    connect(m_form->stock, &KesZGInputEdit::signalInvalidInput, this, [this](bool valid) {
        setErrString(valid ? QString() : tr(kErrBadStock));
    });
    connect(m_form->price, &QLineEdit::textChanged, this, [this](const QString &text) { slotTipDis(text, 0); });
    connect(m_form->position, &QLineEdit::textChanged, this, [this](const QString &text) { slotTipDis(text, 0); });
    connect(m_form->cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_form->commit, &QPushButton::clicked, this, &KesZGPopDlg::onCommit);
}

// Defined here because unique_ptr needs the complete KesZGPopFrame to delete it, and the header
// only declares that class.
KesZGPopDlg::~KesZGPopDlg() = default;

// The accessors return widgets that the dialog still owns; the pointers are good only as long as
// the dialog is.
KesZGInputEdit *KesZGPopDlg::stockEdit() const { return m_form->stock; }
QLineEdit *KesZGPopDlg::priceEdit() const { return m_form->price; }
QLineEdit *KesZGPopDlg::positionEdit() const { return m_form->position; }
QLabel *KesZGPopDlg::errorLabel() const { return m_form->error; }

void KesZGPopDlg::setErrString(const QString &text)
{
    m_form->error->setText(text);
}

void KesZGPopDlg::slotTipDis(const QString &text, int field)
{
    if (m_form->error->text() == text)
        m_form->error->clear();
    // A stock that is already known to be valid takes down whatever message is showing, even one
    // about another field.
    if (field == 1 && m_form->stock->isValidInput())
        m_form->error->clear();
}

// Checks stock, price and position in that order and shows only the first failure, leaving the
// dialog open. With a valid stock and both other fields empty, the price message appears; the
// position message follows once a price is there. The position only has to be non-empty; its text
// is not parsed.
void KesZGPopDlg::onCommit()
{
    bool priceIsNumber = false;
    // Only the success flag matters here; getZGMsg converts the text again. A price of "0" parses
    // and therefore passes.
    m_form->price->text().toFloat(&priceIsNumber);
    const char *failure = nullptr;
    if (m_form->stock->text().isEmpty())
        failure = kErrNoStock;
    else if (!m_form->stock->isValidInput())
        failure = kErrBadStock;
    // The validator lets an unfinished number such as "." through; it is no
    // price either.
    else if (m_form->price->text().isEmpty() || !priceIsNumber)
        failure = kErrNoPrice;
    else if (m_form->position->text().isEmpty())
        failure = kErrNoPosition;
    if (failure) {
        setErrString(tr(failure));
        return;
    }
    accept();
}

// Fills the caller's variables from the form. A text such as "A B sh600000" is split at its last
// blank into the name "A B" and the code "sh600000", which ends as "600000". When a text without a
// blank matches no entry, stockName keeps the value the caller passed in, so pass empty strings to
// recognise that case.
void KesZGPopDlg::getZGMsg(QString &stockName, QString &stockCode, float &costPrice, QString &position)
{
    const QString stock = m_form->stock->text();
    // The code is the last word: a name may hold blanks itself.
    const int blank = stock.lastIndexOf(QLatin1Char(' '));
    if (blank >= 0) {
        stockName = stock.left(blank);
        stockCode = stock.mid(blank + 1);
    } else {
        // A bare name or code: the entry of the search that it names.
        for (const QString &entry : m_form->stock->entries()) {
            // For an entry without a blank split is -1; left(-1) and mid(0) both give the whole
            // entry, so name and code are the same.
            const int split = entry.lastIndexOf(QLatin1Char(' '));
            const QString name = entry.left(split);
            const QString code = entry.mid(split + 1);
            // The bare form is compared too, so "600000" finds an entry ending in "sh600000". The
            // first match in entry order wins.
            if (stock == name || stock == code || stock == KesZGInputEdit::withoutMarketPrefixes(code)) {
                stockName = name;
                stockCode = code;
                break;
            }
        }
    }
    // Runs for both branches, so the caller gets the code without its market prefix however the
    // stock was typed.
    stockCode = KesZGInputEdit::withoutMarketPrefixes(stockCode);
    // Gives 0 for text that is no number; after onCommit has accepted, the text is known to parse.
    costPrice = m_form->price->text().toFloat();
    position = m_form->position->text();
}
