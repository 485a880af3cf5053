#pragma once

#include "basewidget.h"
#include "maillist/childwndstack.h"
#include "vornim_global.h"

#include <QtGlobal>

namespace Imx {

// The label side of the contacts page: a stack of label panels that switch
// among themselves by signals. Panels join with addPanel.
class VORNIM_EXPORT TagMainWnd : public BaseWidget
{
    Q_OBJECT

public:
    // Which panel receives the label id of a switch to the detail panel.
    static constexpr int kDetailPanel = 1;

    explicit TagMainWnd(QWidget *parent = nullptr, const QString &name = QString());

    ChildWndStack *childStack() { return &m_stack; }

    // Registers panel `id`, created on its first display with this window as
    // parent and an empty name. Its signalReBack() and
    // signalSwitchPage(int, quint64*) drive the stack; the switch signal
    // carries a pointer to the sender's local variable, so it is connected
    // directly and read before the sender's frame ends.
    template<typename Panel>
    void addPanel(int id, std::function<void(Panel *, quint64)> takeLabel = {})
    {
        m_stack.registerCreator(id, [this, id, takeLabel]() {
            auto *panel = new Panel(this, QString());
            connect(panel, &Panel::signalReBack, this, &TagMainWnd::slotsReBack);
            connect(panel, &Panel::signalSwitchPage, this, &TagMainWnd::slotsSwitchPage, Qt::DirectConnection);
            if (id == kDetailPanel && takeLabel)
                m_takeLabel = [panel, takeLabel](quint64 label) { takeLabel(panel, label); };
            return ChildWndItem{panel, panel};
        });
    }

    void afterActive() override;
    void afterDeactive() override;

public slots:
    void slotsSwitchPage(int id, quint64 *data);
    void slotsReBack();

private:
    ChildWndStack m_stack;
    std::function<void(quint64)> m_takeLabel;
};

} // namespace Imx
