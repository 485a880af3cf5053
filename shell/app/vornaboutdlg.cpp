/*
 * Builds a fixed-size about box and fills its version rows. VornAboutDlgForm creates the labels
 * and layouts inside the dialog's central widget, and VornAboutDlg keeps that form and writes the
 * values through setInfo. setupUi has to run before setInfo or any styling, because the label
 * pointers are null until then. Captions and values stand in two separate columns that match by
 * position only, so a row added or moved in one must be changed in the other as well.
 */
#include "vornaboutdlg.h"

#include "basewidget.h"
#include "titlebar.h"
#include "windowcontrolbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr auto kFormWidth = 396;
constexpr auto kFormHeight = 310;
// In points, unlike the pixel sizes above: the heading grows with the font resolution of the
// screen while the box does not.
constexpr auto kProductPointSize = 23;

} // namespace

// Builds and keeps the layouts and labels of the about box.
class VornAboutDlgForm
{
public:
    void setupUi(QWidget *form)
    {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("VornAboutDlg"));
        // Equal minimum and maximum sizes keep the user and the layouts from resizing the form.
        form->resize(kFormWidth, kFormHeight);
        form->setMinimumSize(kFormWidth, kFormHeight);
        form->setMaximumSize(kFormWidth, kFormHeight);

        gridLayout_2 = new QGridLayout(form);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout_2->setSpacing(0);
        gridLayout_2->setContentsMargins(0, 0, 0, 0);

        // The inner layouts are made without a parent; each addLayout call below hands one to its
        // enclosing layout, which then owns it.
        verticalLayout_5 = new QVBoxLayout();
        verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
        verticalLayout_5->setSpacing(20);

        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        // This expanding spacer and its twin after the text column take equal shares of the spare
        // width, which centres the heading.
        horizontalLayout_3->addItem(new QSpacerItem(78, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(7);
        lab_max_font = label(form, "lab_max_font");
        // Changing a copy of the label's own font keeps its family and weight and alters the size
        // alone.
        QFont big = lab_max_font->font();
        big.setPointSize(kProductPointSize);
        lab_max_font->setFont(big);
        lab_max_font->setAlignment(Qt::AlignCenter);
        verticalLayout_3->addWidget(lab_max_font);
        lab_min_font = label(form, "lab_min_font");
        lab_min_font->setAlignment(Qt::AlignCenter);
        verticalLayout_3->addWidget(lab_min_font);
        horizontalLayout_3->addLayout(verticalLayout_3);
        horizontalLayout_3->addItem(new QSpacerItem(78, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_5->addLayout(horizontalLayout_3);

        verticalLayout_4 = new QVBoxLayout();
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        {
            // Only the left margin is replaced, by 12; the other three keep what the layout
            // reports.
            const QMargins m = horizontalLayout_2->contentsMargins();
            horizontalLayout_2->setContentsMargins(12, m.top(), m.right(), m.bottom());
        }
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(6);
        for (const char *name : {"label_2", "label_3", "label_4", "label_5"}) {
            QLabel *caption = label(form, name);
            // Every line starts at the same place: the shorter 版本号 is not
            // pushed in against the four-character captions.
            caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            verticalLayout->addWidget(caption);
            // The append order fixes the indexes used for the texts below: captions[0] is label_2
            // and captions[3] is label_5.
            captions.append(caption);
        }
        horizontalLayout_2->addLayout(verticalLayout);
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(6);
        lab_version = label(form, "lab_version");
        lab_releasetime = label(form, "lab_releasetime");
        lab_productname = label(form, "lab_productname");
        lab_versioninfo = label(form, "lab_versioninfo");
        // Same order as the captions: version, release date, product name, version information.
        // The spacing of 6 equals the caption column's, which helps the rows line up.
        for (QLabel *value : {lab_version, lab_releasetime, lab_productname, lab_versioninfo})
            verticalLayout_2->addWidget(value);
        horizontalLayout_2->addLayout(verticalLayout_2);
        // Item 1 is the value column; the captions keep factor 0, so spare width goes to the
        // values.
        horizontalLayout_2->setStretch(1, 10);
        verticalLayout_4->addLayout(horizontalLayout_2);
        verticalLayout_4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        // Items 0 and 2 are the spacers around the rows; their equal factors leave as much space
        // above the rows as below them.
        verticalLayout_4->setStretch(0, 2);
        verticalLayout_4->setStretch(2, 2);
        verticalLayout_5->addLayout(verticalLayout_4);

        gridLayout_2->addLayout(verticalLayout_5, 0, 0, 1, 1);
        gridLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0, 1, 1);

        lab_max_font->setText(QStringLiteral("青禾理财"));
        captions[0]->setText(QStringLiteral("版本号："));
        captions[1]->setText(QStringLiteral("发布日期："));
        captions[2]->setText(QStringLiteral("产品名称："));
        captions[3]->setText(QStringLiteral("版权信息："));
    }

    // Borrowed pointers, null until setupUi has run: the widget given to setupUi owns the layouts
    // and labels through Qt's parent chain.
    QGridLayout *gridLayout_2 = nullptr;
    QVBoxLayout *verticalLayout_5 = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QVBoxLayout *verticalLayout_4 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QLabel *lab_max_font = nullptr;
    QLabel *lab_min_font = nullptr;
    QList<QLabel *> captions;
    QLabel *lab_version = nullptr;
    QLabel *lab_releasetime = nullptr;
    QLabel *lab_productname = nullptr;
    QLabel *lab_versioninfo = nullptr;

private:
    static QLabel *label(QWidget *form, const char *name)
    {
        auto *l = new QLabel(form);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    }
};

VornAboutDlg::VornAboutDlg(QWidget *parent)
    : PopupTwinkleFrameDialog(parent, QString())
    , m_form(new VornAboutDlgForm)
{
    setTitleFlags(WindowControlBox::CloseButton);
    createWg();
    // The window's own title too: the window manager and window lists name it.
    setWindowTitle(QStringLiteral("关于我们"));
    // The title bar may be null; the window title set above does not depend on it.
    if (TitleBar *titleBar = getTilte())
        titleBar->setWinTitle(QStringLiteral("关于我们"), Qt::AlignLeft | Qt::AlignVCenter);
    m_form->setupUi(getCentralWidget());
    setInfo(QVariantMap{{QStringLiteral("version"), QStringLiteral("1.1.2")},
                        {QStringLiteral("productname"), QStringLiteral("青禾理财PC客户端")},
                        {QStringLiteral("releasetime"), QStringLiteral("2018-08-17")},
                        {QStringLiteral("versioninfo"), QStringLiteral("beta 20180817010102")}});
    m_form->lab_min_font->setStyleSheet(QStringLiteral("color:#b08324;"));
}

VornAboutDlg::~VornAboutDlg()
{
    // Frees only the holder of the pointers; the labels and layouts go with the widget that owns
    // them, so nothing is deleted twice.
    delete m_form;
}

void VornAboutDlg::setInfo(const QVariant &info)
{
    if (info.isNull())
        return;
    // Values are replaced, not merged: a map with only version set to 2.0 shows 2.0 and clears the
    // other three rows. An empty map, or a value that does not convert to a map, is not null and
    // clears all four.
    const QVariantMap map = info.toMap();
    m_form->lab_version->setText(map.value(QStringLiteral("version")).toString());
    m_form->lab_productname->setText(map.value(QStringLiteral("productname")).toString());
    m_form->lab_releasetime->setText(map.value(QStringLiteral("releasetime")).toString());
    m_form->lab_versioninfo->setText(map.value(QStringLiteral("versioninfo")).toString());
}
