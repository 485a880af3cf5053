#pragma once

#include "vornim_global.h"
#include "emoji/impaintpixmap.h"

#include <QFrame>

class QGridLayout;
class QScrollArea;
class QVBoxLayout;

// The emoji picker: a scroll area around the emoji grid. The message input
// puts it into a drop-down menu; the callback gets the picked picture's path
// and code. GUI thread only.
class VORNIM_EXPORT IMEmojiWnd : public QFrame
{
    Q_OBJECT

public:
    explicit IMEmojiWnd(EmojiSelectCallback callback, QWidget *parent = nullptr);
    ~IMEmojiWnd() override;

    QHash<QString, EmojiItem> getEmojiMap() const;

    IMPaintPixmap *paintPixmap() const { return m_paintPixmap; }
    QScrollArea *scrollArea() const { return m_scrollArea; }

private:
    void setupForm();

    QGridLayout *m_gridLayout = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_scrollAreaWidgetContents = nullptr;
    QGridLayout *m_gridLayout2 = nullptr;
    QVBoxLayout *m_v = nullptr;
    IMPaintPixmap *m_paintPixmap = nullptr;
};
