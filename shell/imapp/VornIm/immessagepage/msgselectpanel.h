#pragma once

#include "basewidget.h"
#include "emoji/impaintpixmap.h"
#include "vornim_global.h"

class QMenu;
class QPushButton;
class QWidgetAction;

namespace Imx {

// The tool row above a message input: emoji, picture file, voice and, for
// customers, the smart-question button.
class VORNIM_EXPORT MsgSelectPanel : public BaseWidget
{
    Q_OBJECT

public:
    MsgSelectPanel(QWidget *parent, QString name, bool showSmartQuestion);
    ~MsgSelectPanel() override;

    // The emoji picker's table, for the display to draw received emoji.
    QHash<QString, EmojiItem> emojiTable() const;

    QMenu *emojiMenu() const { return m_emojiMenu; }

signals:
    void signalExpression(const QString &filename, const QString &code);
    void signalImgSelected(const QString &path);
    void signalStartRecordVoice();
    void signalSmartQuestion();

public slots:
    void slotClickedExpressionButton();
    void slotClickedImgButton();
    void slotClickedRecordButton();
    void slotSmartQuestion();

private:
    void showEmojiMenu();
    void onEmojiPicked(const QString &filename, const QString &code);

    QMenu *m_emojiMenu = nullptr;
    QPushButton *m_emojiButton = nullptr;
    QWidgetAction *m_emojiAction = nullptr;
    QWidget *m_emojiPicker = nullptr;
};

} // namespace Imx
