/*
 * Declares a tab bar whose buttons are reached by integer id. Buttons may be added singly, with a
 * line and flags, or as a list numbered by position; -1 as the current id means no tab. The bar
 * owns its buttons as child widgets, so callers must not keep the returned pointers past clear().
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

#include <QMap>
#include <QPoint>
#include <QStringList>
#include <QVector>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;
class VornLine;

class VORNBASECONTROL_EXPORT CSubTab : public BaseWidget
{
    Q_OBJECT
public:
    enum CSubTabType {
        DefaultType = 0,
        NavigatorType = 1,
        CalendarType = 2,
    };
    Q_ENUM(CSubTabType)

    enum StretchLastType {
        /* Nothing is placed after the tabs. */
        NoStretch = 0,
        /* Empty stretch takes the leftover width. */
        StretchAfter = 1,
        /* A disabled button takes the leftover width. */
        FillAfter = 2,
    };
    Q_ENUM(StretchLastType)

    explicit CSubTab(QWidget *parent = nullptr, QString path = QString());

    QPushButton *addButton(const QString &text, const int &id, VornLine *line = nullptr, int flags = 0);
    void addButtons(const QStringList &texts);
    void setButtons(const QStringList &texts);
    void addLine(int width, int height);
    void clear();

    int currentButton() const;
    /* Checks the button without emitting currentButtonChanged. */
    void setCurrentButton(const int &id);
    void setAllUnCheck();

    QPushButton *getButton(int id) const;
    VornLine *getLine(int id) const;
    QMap<int, QPushButton *> getAllButton() const;
    bool isEmpty() const;

    void setExclusiveEx(bool exclusive);
    void setPacing(const int &spacing);
    void setContentsMargins(int left, int top, int right, int bottom);
    void setStretchLastType(StretchLastType type);
    /* Emits csubTypeChanged even when the type stays the same. */
    void setCSubTabType(CSubTabType type);
    CSubTabType csubTabType() const;

signals:
    void currentButtonChanged(int id);
    void csubTypeChanged(CSubTab::CSubTabType type);
    void rightKeyClicked(int id, QPoint globalPos);

public slots:
    void buttonToggled(int id, bool checked);
    void slotsButtonClicked(int id);
    void onRightkeyClicked();
    void switchBack();
    void switchForward();

private:
    QPushButton *createTabButton(const QString &text);

    /* Lines from addButton() and addLine(), kept so that clear() can remove them. */
    QVector<QWidget *> m_separators;
    /* Holds the lines passed to addButton(), under the button's key; those from addLine() have no
       id and are not here. */
    QMap<int, VornLine *> m_lines;
    QMap<int, QPushButton *> m_buttons;
    QButtonGroup *m_group = nullptr;
    QHBoxLayout *m_outerLayout = nullptr;
    QHBoxLayout *m_innerLayout = nullptr;
    CSubTabType m_type = DefaultType;
    int m_current = -1;
    StretchLastType m_stretchType = NoStretch;
};
