#pragma once

#include "statusbar.h"

#include <QMap>
#include <QStringList>

#include <cstdint>

class ActivityLabel;
class LocalTimeWidget;
class MarqueePanel;
class QLabel;
class QPushButton;
class SearchEdit;
class StatusBarIndexMgr;
class StockInfoPanel;

namespace VornData {
struct SLStock;
struct ShortMotionInfo;
} // namespace VornData

// The strip along the bottom of the main window: six live indexes, feedback,
// the marquee, the newest short-term motion, keyboard search and the clock.
class MainStatusBar : public StatusBar
{
    Q_OBJECT

public:
    // Two rows: the index line above the feedback, marquee, motion, search
    // and clock line, each tall enough for its text and buttons. No taller:
    // at the default 1360x840 the page area keeps its 1280x720 unscrolled.
    static constexpr int kHeight = 42;
    // Between neighbouring index panels, on each side of their separator:
    // at the default width of 1360 all six value lines stand whole.
    static constexpr int kIndexSpacing = 4;
    static constexpr uint32_t kNoSub = uint32_t(-1);
    // An index's line before its first figures and while they are not live.
    static constexpr const char *kNoFigures = "-- -- --";

    struct IndexRow
    {
        const char *code;
        const char *name;
    };
    static const QVector<IndexRow> &indexRows();

    struct MotionType
    {
        const char *text;
        const char *state;
    };
    // Text and colour state of a motion type; an unknown type has no text
    // and the state "default".
    static MotionType motionType(int type);

    // The value line of one pushed record and its "updown" (0 flat, 1 up,
    // 2 down).
    static QString indexText(const VornData::SLStock &stock, int *updown);

    explicit MainStatusBar(QWidget *parent = nullptr, const QString &path = QString());
    ~MainStatusBar() override;

    void createWg();

    void afterActive() override;
    void afterDeactive() override;
    void onNetIoReady(bool ready) override;
    void onMessage(const QString &sender, const std::map<QString, QString> &msg) override;

    void updateIndexLabel(const QString &code, const QString &text, int updown);
    // Where the six whole lines do not fit the bar, the ticker shows whole
    // parts only: first the percents go, from the last index to the first,
    // then the changes in the same order; every index keeps its name and
    // its figure, and its tool tip holds the whole line. The step taken, 0
    // when every line is whole.
    int indexFitStep() const { return m_indexFitStep; }
    // The width of the index row when each index shows its name and figure
    // only: the narrowest bar that shows every index.
    int minimumIndexRowWidth() const;
    // False from a loss of the quote link until the next push: the indexes
    // show no figures then and say why in their tool tips.
    bool quoteLive() const { return m_quoteLive; }
    // The whole line of an index, whatever part of it is shown.
    QString indexFullText(const QString &code) const { return m_indexFullTexts.value(code); }
    void subShortMotion();
    void onShortMotionInfo(unsigned reqId, const VornData::ShortMotionInfo &info, int err);
    void setMotionState(int type, QWidget *label);
    void openMotionStock();

    // For tests and the main window.
    QLabel *indexLabel(const QString &code) const { return m_indexLabels.value(code); }
    ActivityLabel *motionLabel() const { return m_motionLabel; }
    QPushButton *moreButton() const { return m_moreBtn; }
    LocalTimeWidget *clock() const { return m_clock; }
    SearchEdit *searchEdit() const { return m_searchEdit; }
    StatusBarIndexMgr *indexMgr() const { return m_indexMgr; }
    uint32_t motionSubId() const { return m_motionSubId; }
    QString motionCode() const { return m_motionCode; }
    QStringList indexCodes() const { return m_indexCodes; }

public slots:
    void onLabelClicked(const QString &code);
    void onBtnMoreClicked();
    void slotSubIndexArrived(char *data, int count);

    // No narrower than every index's name and figure.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createIndexPanels();
    // Stores an index's whole line and colour without fitting; false for a
    // code the bar does not show.
    bool storeIndexLine(const QString &code, const QString &text, int updown);
    void fitIndexLines();
    int indexRowWidth(int step, bool widestFigures = false) const;
    int shownParts(int index, int step) const;
    int lastFitStep() const { return 2 * m_panels.size(); }
    void updateIndexToolTip(int index);
    void showIndexesNotLive();
    QString shownText(int index, int step) const;
    void openMotionDialog(QPushButton *button);
    void cancelMotionSub();

    MarqueePanel *m_marquee = nullptr;
    uint32_t m_motionSubId = kNoSub;
    StatusBarIndexMgr *m_indexMgr;
    QMap<QString, QLabel *> m_indexLabels;
    ActivityLabel *m_motionLabel = nullptr;
    QString m_motionCode;
    SearchEdit *m_searchEdit = nullptr;
    LocalTimeWidget *m_clock;
    QPushButton *m_moreBtn = nullptr;
    QStringList m_indexCodes;
    QVector<StockInfoPanel *> m_panels;
    // m_separators[i] stands before m_panels[i + 1].
    QVector<QWidget *> m_separators;
    QMap<QString, QString> m_indexFullTexts;
    int m_indexFitStep = 0;
    bool m_quoteLive = false;
};
