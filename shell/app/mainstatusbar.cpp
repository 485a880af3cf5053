/*
 * Fills the two-row strip at the bottom of the window and keeps its index lines and newest market
 * event up to date. Index pushes run from slotSubIndexArrived through indexText and storeIndexLine
 * into m_indexFullTexts; fitIndexLines then picks how much of each line its label shows.
 * afterActive starts the subscriptions and afterDeactive ends them, and showEvent runs both in
 * turn. createWg builds the cells and has to run before there is anything to show; until then,
 * null pointers and an empty m_panels turn most updates into no-ops. Clicks on an index or on the
 * event leave as page-switch messages to the root frame.
 */
#include "mainstatusbar.h"

#include "componentdialogs.h"
#include "datacontroller/datacontroller.h"
#include "datacontroller/monitorrecords.h"
#include "datacontroller/snapshotrecords.h"
#include "localtimewidget.h"
#include "searchedit.h"
#include "smallcontrols.h"
#include "statusbarindexmgr.h"
#include "stockinfopanel.h"
#include "stockquotelistparam.h"
#include "vornline.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>

#include <cfloat>

namespace {

constexpr int kDetailPage = 3;
constexpr int kIndexListType = 6;
// Newest single event of the whole market.
constexpr int32_t kMotionClientTotal = 1;

const QString kRootFrame = QStringLiteral("root_frame");

// A missing figure arrives as one fixed marker value; indexText shows it as "--" rather than as a
// number.
bool isSet(double v)
{
    return v != VornData::kUnsetDouble;
}

// Style sheet rules that select on a dynamic property are not applied again when the property
// changes. Unpolishing and polishing makes the new "updown" or "state" value take effect.
void repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

} // namespace

const QVector<MainStatusBar::IndexRow> &MainStatusBar::indexRows()
{
    static const QVector<IndexRow> rows = {
        {"sh000001", "上证指数"}, {"sz399001", "深证成指"}, {"sz399005", "中小板指"},
        {"sz399006", "创业板指"}, {"sh000016", "上证50"},   {"sh000300", "沪深300"},
    };
    return rows;
}

MainStatusBar::MotionType MainStatusBar::motionType(int type)
{
    // The position in the table is the type number: type 4 is 高台跳水 with the state "fall". A row
    // put in the middle would shift the meaning of each type after it.
    static const MotionType table[] = {
        {"机构吃货", "rise"}, {"有大买盘", "rise"}, {"火箭发射", "rise"}, {"快速反弹", "rise"},
        {"高台跳水", "fall"}, {"加速下跌", "fall"}, {"大笔买入", "rise"}, {"大笔卖出", "fall"},
        {"有大卖盘", "fall"}, {"封涨停板", "rise"}, {"封跌停板", "fall"}, {"打开涨停", "fall"},
        {"打开跌停", "rise"}, {"机构买单", "rise"}, {"机构卖单", "fall"}, {"机构吐货", "fall"},
        {"买入新单", "rise"}, {"卖出新单", "fall"},
    };
    constexpr int count = int(sizeof(table) / sizeof(table[0]));
    // Types 0 to 17 have a row. The -1 that onShortMotionInfo passes for an empty answer ends here
    // on purpose.
    if (type < 0 || type >= count)
        return {"", "default"};
    return table[type];
}

QString MainStatusBar::indexText(const VornData::SLStock &stock, int *updown)
{
    const double price = stock.lastPrice;
    const double change = stock.riseFall;
    const double percent = stock.riseFallRate;

    const QString priceText = isSet(price) ? QString::number(price, 'f', 2) : QStringLiteral("--");
    QString arrow;
    // The arrow follows the percent before rounding and is left out for zero or a missing percent.
    if (isSet(percent) && !(percent >= -DBL_EPSILON && percent <= DBL_EPSILON))
        arrow = percent < -DBL_EPSILON ? QStringLiteral("↓") : QStringLiteral("↑");
    const QString changeText = isSet(change) ? QString::number(change, 'f', 2) : QStringLiteral("--");
    const QString percentText =
        isSet(percent) ? QStringLiteral("%1%").arg(percent, 0, 'f', 2) : QStringLiteral("--");

    int state = 0;
    if (isSet(percent) && isSet(change)) {
        // The colour follows the change as shown, so -0.004 is flat.
        const double shown = changeText.toDouble();
        if (shown > DBL_EPSILON)
            state = 1;
        else if (shown < -DBL_EPSILON)
            state = 2;
    }
    if (updown)
        *updown = state;
    // One space between the parts: with wider gaps the six lines do not fit
    // the default window width of 1360.
    const QString gap = QStringLiteral(" ");
    // A price of 3120.5 with a change of 12.34 and a percent of 0.4 gives "3120.50↑ 12.34 0.40%".
    // The arrow is joined to the price without a space, so the line has exactly three parts;
    // shownText relies on that when it cuts from the end.
    return priceText + arrow + gap + changeText + gap + percentText;
}

// The clock exists from here on, though without a parent, so activation and link changes can reach
// it before createWg has placed it. The index manager is a child of the bar and goes with it.
MainStatusBar::MainStatusBar(QWidget *parent, const QString &path)
    : StatusBar(parent, path)
    , m_indexMgr(new StatusBarIndexMgr(this))
    , m_clock(new LocalTimeWidget(nullptr))
{
    setFixedHeight(kHeight);
    connect(m_indexMgr, &StatusBarIndexMgr::subStockArrived, this, &MainStatusBar::slotSubIndexArrived);
}

MainStatusBar::~MainStatusBar()
{
    // The subscription is ended by its id; the guarded pointer in the callback only drops a push
    // that comes too late.
    cancelMotionSub();
    // Not placed yet when createWg never ran.
    if (!m_clock->parent())
        delete m_clock;
}

void MainStatusBar::createIndexPanels()
{
    VornData::ReqOptionalDynaInfo request;
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(12, 0, 0, 0);
    layout->setSpacing(kIndexSpacing);
    const auto &rows = indexRows();
    for (int i = 0; i < rows.size(); ++i) {
        const QString code = QString::fromUtf8(rows[i].code);
        request.codes.push_back(code.toStdString());
        auto *panel = new StockInfoPanel(QString::fromUtf8(rows[i].name), this);
        layout->addWidget(panel);
        m_indexLabels.insert(code, panel->valueLabel());
        // The label's first text counts as the whole line until a push or a lost link replaces it.
        m_indexFullTexts.insert(code, panel->valueLabel()->text());
        panel->setStockCode(code);
        m_indexCodes.append(code);
        m_panels.append(panel);
        // Has to come after the inserts above: the tool tip is put together from the panel, the
        // code and the full text found at this index.
        updateIndexToolTip(i);
        if (i + 1 < rows.size()) {
            auto *line = new VornLine(Qt::Vertical, this);
            layout->addWidget(line);
            m_separators.append(line);
        }
        connect(panel, &StockInfoPanel::clicked, this, &MainStatusBar::onLabelClicked);
    }
    // Spare width stays after the last index instead of opening gaps
    // inside the panels.
    layout->addStretch(1);
    QWidget *cell = widgetAtPosition(0, 0);
    // Installing the layout makes the cell the parent of the panels and separators, which were
    // created on the bar. The fitting code depends on this: it finds the cell as the first panel's
    // parentWidget().
    cell->setLayout(layout);
    // The row's width is the bar's; what the lines show is fitted to it
    // (fitIndexLines), so their natural width must not widen the bar.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cell->installEventFilter(this);
    m_indexMgr->setRequest(request);
}

void MainStatusBar::createWg()
{
    // The search field doubles as the mark that the bar is built, so a second call adds no second
    // set of widgets.
    if (m_searchEdit)
        return;
    createIndexPanels();

    auto *opinion = new QPushButton(QStringLiteral("留言"));
    opinion->setObjectName(QStringLiteral("opinion"));
    auto *opinionLayout = new QHBoxLayout(widgetAtPosition(1, 0));
    opinionLayout->setSpacing(0);
    opinionLayout->setContentsMargins(0, 0, 0, 0);
    opinionLayout->addWidget(opinion, 0, Qt::AlignLeft);
    connect(opinion, &QPushButton::clicked, this, [this] {
        // The dialog's event loop can outlast the bar that owns it; the guarded pointer keeps the
        // delete from running on a dialog already gone.
        QPointer<FeedbackDialog> dlg = new FeedbackDialog(this);
        dlg->exec();
        delete dlg;
    });

    m_marquee = new MarqueePanel(nullptr, QString());
    auto *marqueeLayout = new QHBoxLayout(widgetAtPosition(1, 2));
    marqueeLayout->setSpacing(0);
    marqueeLayout->setContentsMargins(0, 0, 0, 0);
    marqueeLayout->addWidget(m_marquee);
    // The marquee takes the row's spare width; the cells right of it keep
    // their own and end at the bar's right edge.
    setCellStretch(1, 2, 1);

    m_motionLabel = new ActivityLabel(QString());
    m_motionLabel->setObjectName(QStringLiteral("secondCol"));
    m_motionLabel->setCursor(Qt::PointingHandCursor);
    m_moreBtn = new QPushButton;
    m_moreBtn->setObjectName(QStringLiteral("more"));
    m_moreBtn->setCursor(Qt::PointingHandCursor);
    auto *motionLayout = new QFormLayout(widgetAtPosition(1, 3));
    motionLayout->setContentsMargins(0, 0, 0, 0);
    motionLayout->setFormAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    motionLayout->addRow(m_motionLabel, m_moreBtn);
    motionLayout->setAlignment(m_moreBtn, Qt::AlignRight);
    connect(m_motionLabel, &ActivityLabel::clicked, this, &MainStatusBar::openMotionStock);
    connect(m_moreBtn, &QPushButton::clicked, this, &MainStatusBar::onBtnMoreClicked);

    m_searchEdit = new SearchEdit(nullptr, QStringLiteral("SearchEdit"));
    m_searchEdit->setOwner(this);
    m_searchEdit->setFixedWidth(160);
    auto *searchLayout = new QHBoxLayout(widgetAtPosition(1, 4));
    searchLayout->setContentsMargins(0, 0, 0, 1);
    searchLayout->addWidget(m_searchEdit);

    auto *clockLayout = new QHBoxLayout(widgetAtPosition(1, 5));
    clockLayout->setSpacing(0);
    clockLayout->setContentsMargins(0, 0, 0, 0);
    // Gives the clock a parent, so the destructor leaves it to the normal deletion of child
    // widgets.
    clockLayout->addWidget(m_clock);
}

void MainStatusBar::afterActive()
{
    m_indexMgr->subIndex();
    subShortMotion();
    m_clock->afterActive();
    if (m_marquee)
        m_marquee->afterActive();
}

void MainStatusBar::afterDeactive()
{
    m_indexMgr->cancel();
    cancelMotionSub();
    m_clock->afterDeactive();
}

void MainStatusBar::onNetIoReady(bool ready)
{
    // A lost link blanks the figures at once, but a restored one brings nothing back here: the
    // lines wait for the first push in slotSubIndexArrived.
    StatusBar::onNetIoReady(ready);
    m_clock->setConnected(ready);
    if (!ready)
        showIndexesNotLive();
    if (m_searchEdit)
        m_searchEdit->onNetIoReady(ready);
}

void MainStatusBar::showEvent(QShowEvent *event)
{
    // Stopping first means that a show following an earlier activation does not leave a second
    // index subscription running beside the first.
    afterDeactive();
    afterActive();
    StatusBar::showEvent(event);
}

void MainStatusBar::resizeEvent(QResizeEvent *event)
{
    // Nothing is fitted here. The width that counts is that of the index cell, and eventFilter
    // watches it.
    event->accept();
}

bool MainStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // A new width of the row, or new natural widths of its lines (a skin
    // with other fonts).
    if (!m_panels.isEmpty() && watched == m_panels.first()->parentWidget()
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest
            || event->type() == QEvent::Show))
        fitIndexLines();
    // The event goes on after the fit, so the cell still handles its own resize and layout.
    return StatusBar::eventFilter(watched, event);
}

// Each step takes one part off one line, starting at the right. With six indexes, step 1 cuts the
// percent of index 5 and step 6 that of index 0; step 7 cuts the change of index 5 and step 12
// that of index 0. At step 3, indexes 3 to 5 show two parts and the others three.
int MainStatusBar::shownParts(int index, int step) const
{
    const int n = m_panels.size();
    if (step >= 2 * n - index)
        return 1;
    if (step >= n - index)
        return 2;
    return 3;
}

QString MainStatusBar::shownText(int index, int step) const
{
    const QString full = m_indexFullTexts.value(m_indexCodes.value(index));
    // With two parts allowed, "3120.50↑ 12.34 0.40%" becomes "3120.50↑ 12.34". The placeholder
    // kNoFigures has three parts as well, so it is cut in the same way.
    return full.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, shownParts(index, step)).join(QLatin1Char(' '));
}

namespace {

int textWidth(const QLabel *label, const QString &text)
{
    const QFontMetrics fm(label->font());
    // The box is far wider than an index line, so the text is measured unwrapped. Current and
    // candidate texts must be measured alike, because indexRowWidth works with their difference.
    return fm.boundingRect(QRect(0, 0, 10000, 1000), int(label->alignment()) | Qt::TextExpandTabs, text).width();
}

} // namespace

// The natural width of the index row at a fitting step, from the widgets'
// own size hints with the value labels' texts of that step.
int MainStatusBar::indexRowWidth(int step, bool widestFigures) const
{
    const QMargins margins = m_panels.first()->parentWidget()->layout()->contentsMargins();
    int width = margins.left() + margins.right();
    int items = 0;
    for (int i = 0; i < m_panels.size(); ++i) {
        if (i > 0) {
            width += m_separators.at(i - 1)->sizeHint().width();
            ++items;
        }
        const QLabel *value = m_panels.at(i)->valueLabel();
        int shownWidth = textWidth(value, shownText(i, step));
        if (widestFigures)
            shownWidth = qMax(shownWidth, textWidth(value, QStringLiteral("88888.88↓")));
        // Swaps the current text for the candidate and keeps whatever else the label needs. A
        // label hint of 90 with a text of 80 leaves 10; a candidate of 50 then gives 60. The next
        // line does the same for the panel: a hint of 150 becomes 150 - 90 + 60 = 120. The result
        // therefore does not hang on the text shown now, which the fitting itself changes.
        const int valueWidth = value->sizeHint().width() - textWidth(value, value->text()) + shownWidth;
        width += m_panels.at(i)->sizeHint().width() - value->sizeHint().width() + valueWidth;
        ++items;
    }
    // Spacing lies between neighbours only: six panels and five separators are 11 items with ten
    // gaps, 40 pixels at a spacing of 4.
    return width + kIndexSpacing * qMax(0, items - 1);
}

int MainStatusBar::minimumIndexRowWidth() const
{
    // For any figure an index reaches (five digits before the point), not
    // only for the ones shown now.
    return m_panels.isEmpty() ? 0 : indexRowWidth(lastFitStep(), true);
}

QSize MainStatusBar::minimumSizeHint() const
{
    // The index row is the bar's whole first row; the second row's cells
    // give their own minimum.
    const QSize cells = StatusBar::minimumSizeHint();
    // The cell's Ignored width policy keeps its lines out of the layout's reckoning, so their
    // least width has to be brought in here.
    return QSize(qMax(cells.width(), minimumIndexRowWidth()), cells.height());
}

void MainStatusBar::fitIndexLines()
{
    if (m_panels.isEmpty())
        return;
    QWidget *cell = m_panels.first()->parentWidget();
    int step = 0;
    // Unshown, the bar has no width of its own yet: whole lines.
    if (isVisible() && cell->width() > 0) {
        // Starts from whole lines every time, so a bar grown wider gets its parts back. If the row
        // needs 1100, 1050 and 990 at steps 0 to 2 and the cell has 1000, step 2 is taken and the
        // last two indexes lose their percents. When even the last step is too wide, that step is
        // used anyway.
        while (step < lastFitStep() && indexRowWidth(step) > cell->width())
            ++step;
    }
    m_indexFitStep = step;
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels.at(i)->valueLabel()->setText(shownText(i, step));
}

// What the line cannot show is in the index's tool tip: its name and its
// whole line, or that the figures are not live.
void MainStatusBar::updateIndexToolTip(int index)
{
    StockInfoPanel *panel = m_panels.at(index);
    const QString code = m_indexCodes.value(index);
    panel->setToolTip(m_quoteLive ? panel->indexName() + QLatin1Char(' ') + m_indexFullTexts.value(code)
                                  : panel->indexName() + QStringLiteral("：行情服务器未连接，不是实时行情"));
}

// The link is down: the last figures would pass for live ones.
void MainStatusBar::showIndexesNotLive()
{
    // Cleared before the loop because the tool tips choose their wording by this flag.
    m_quoteLive = false;
    for (int i = 0; i < m_panels.size(); ++i) {
        storeIndexLine(m_indexCodes.at(i), QString::fromLatin1(kNoFigures), 0);
        updateIndexToolTip(i);
    }
    fitIndexLines();
}

void MainStatusBar::slotSubIndexArrived(char *data, int count)
{
    if (!data || count <= 0)
        return;
    // The count is in records, not bytes. The texts are built during this call and no pointer into
    // the buffer is kept.
    const auto *records = reinterpret_cast<const VornData::SLStock *>(data);
    // The first push after the link came back: live figures again.
    m_quoteLive = true;
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        int updown = 0;
        const QString text = indexText(records[i], &updown);
        // The call stands left of the || so that it runs for every record; the other way round,
        // the first success would keep the remaining records from being stored.
        changed = storeIndexLine(QString::fromStdString(records[i].code), text, updown) || changed;
    }
    // One fit for the whole push: each fit measures every line.
    if (changed)
        fitIndexLines();
}

// The label gets its colour here but not its text, so a caller has to run fitIndexLines afterwards
// or the old figures stay on screen.
bool MainStatusBar::storeIndexLine(const QString &code, const QString &text, int updown)
{
    QLabel *label = m_indexLabels.value(code);
    if (!label)
        return false;
    label->setProperty("updown", QVariant(updown));
    repolish(label);
    m_indexFullTexts.insert(code, text);
    // The code is sure to be found: createIndexPanels enters it in m_indexLabels and m_indexCodes
    // together, and a code without a label has already returned.
    updateIndexToolTip(m_indexCodes.indexOf(code));
    return true;
}

void MainStatusBar::updateIndexLabel(const QString &code, const QString &text, int updown)
{
    if (storeIndexLine(code, text, updown))
        fitIndexLines();
}

void MainStatusBar::onLabelClicked(const QString &code)
{
    StockQuoteListParam param;
    param.listType = kIndexListType;
    param.stockList = m_indexCodes.toVector();
    // The list is handed over before the message goes out, so it is in place when the page switch
    // is handled.
    setDetailStockListParam(param);
    sendMessage(kRootFrame,
                {{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                 {QStringLiteral("page_id"), QString::number(kDetailPage)},
                 {QStringLiteral("stock_id"), code},
                 {QStringLiteral("stock_left_list_type"), QStringLiteral("0")},
                 {QStringLiteral("stock_left_list_type_name"), QStringLiteral("大盘")},
                 {QStringLiteral("stock_nav_quote_list_param"), QStringLiteral("1")}},
                getGlobalPageId() != kDetailPage);
}

void MainStatusBar::cancelMotionSub()
{
    if (m_motionSubId != kNoSub) {
        DataController::instance()->cancelSub(m_motionSubId);
        // Forgetting the id makes a repeated cancel do nothing, which the destructor,
        // afterDeactive and subShortMotion all count on.
        m_motionSubId = kNoSub;
    }
}

void MainStatusBar::subShortMotion()
{
    // At most one motion subscription is held: a new one would overwrite the id needed to cancel
    // the old one.
    cancelMotionSub();
    VornData::ReqShortMotionInfo request;
    request.clientType = kMotionClientTotal;
    request.isDesc = true;
    request.index = -1;
    request.count = 1;
    // The callback is held outside the bar and may be called after the bar is gone, so it captures
    // a guarded pointer instead of this.
    QPointer<MainStatusBar> self(this);
    m_motionSubId = DataController::instance()->subShortMotionInfo(
        request, [self](uint32_t id, const VornData::ShortMotionInfo &info, int32_t err) {
            if (self)
                self->onShortMotionInfo(id, info, err);
        });
}

// An error keeps the last event on screen, while an empty answer replaces it. Before createWg
// there is no label and the push is dropped, code included.
void MainStatusBar::onShortMotionInfo(unsigned reqId, const VornData::ShortMotionInfo &info, int err)
{
    Q_UNUSED(reqId)
    if (err != 0 || !m_motionLabel)
        return;
    if (info.items.isEmpty()) {
        // With the code cleared, a click on the placeholder text opens no stock page.
        m_motionCode.clear();
        m_motionLabel->setText(QStringLiteral(" 暂无数据 "));
        // No event type: the neutral state.
        setMotionState(-1, m_motionLabel);
        return;
    }
    const VornData::ShortMotionItem &item = info.items.first();
    m_motionCode = QString::fromStdString(item.stockCode);
    // A type without a row in the table adds no text, so the stock's name stands alone.
    m_motionLabel->setText(QStringLiteral("  ") + QString::fromStdString(item.stockName) + QLatin1Char(' ')
                           + QString::fromUtf8(motionType(item.shortType).text));
    setMotionState(item.shortType, m_motionLabel);
}

void MainStatusBar::setMotionState(int type, QWidget *label)
{
    if (!label)
        return;
    label->setProperty("state", QString::fromUtf8(motionType(type).state));
    repolish(label);
    label->update();
}

void MainStatusBar::openMotionStock()
{
    if (m_motionCode.isEmpty())
        return;
    sendMessage(kRootFrame,
                {{QStringLiteral("vorn_cmd"), QStringLiteral("root_switch_page")},
                 {QStringLiteral("page_id"), QString::number(kDetailPage)},
                 {QStringLiteral("stock_id"), m_motionCode}},
                getGlobalPageId() != kDetailPage);
}

// The button serves only as a condition, not as an anchor: null means no dialog. A show_dxyd_dlg
// message that comes before createWg therefore does nothing.
void MainStatusBar::openMotionDialog(QPushButton *button)
{
    if (!button)
        return;
    // Not placed by hand: a dialog opens centred on the window it belongs
    // to, wherever that window is and however large.
    QPointer<ShortTermChangeDialog> dlg = new ShortTermChangeDialog(this);
    dlg->exec();
    delete dlg;
}

void MainStatusBar::onBtnMoreClicked()
{
    // sender() is set only while a signal is being delivered; called directly, this slot gets null
    // and opens nothing.
    openMotionDialog(qobject_cast<QPushButton *>(sender()));
}

void MainStatusBar::onMessage(const QString &sender, const std::map<QString, QString> &msg)
{
    Q_UNUSED(sender)
    const auto it = msg.find(QStringLiteral("vorn_cmd"));
    if (it != msg.end() && it->second == QLatin1String("show_dxyd_dlg"))
        openMotionDialog(m_moreBtn);
}
