/*
 * Hosts the label panels in one stack. The constructor registers a creator per page number, and
 * the panels' own signals then drive slotsSwitchPage and slotsReBack. Activation calls on the
 * window are passed on to the current panel, if there is one. The detail page also needs a label
 * id, which reaches it through m_takeLabel.
 */
#include "maillist/tagmainwnd.h"

#include "tag/tagbuildpanel.h"
#include "tag/taglistpanel.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace Imx {

TagMainWnd::TagMainWnd(QWidget *parent, const QString &name)
    : BaseWidget(parent, name)
    , m_stack(this)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stack.stack());
    m_stack.setDefaultId(0);
    addPanel<TagListPanel>(0);
    addPanel<TagDetailPanel>(kDetailPanel, std::function<void(TagDetailPanel *, quint64)>(
                                               [](TagDetailPanel *panel, quint64 label) { panel->setTagId(label); }));
    addPanel<TagBatchDeletePanel>(2);
    addPanel<TagBuildPanel>(3);
}

void TagMainWnd::afterActive()
{
    if (VornObject *child = m_stack.current().object)
        child->afterActive();
}

void TagMainWnd::afterDeactive()
{
    if (VornObject *child = m_stack.current().object)
        child->afterDeactive();
}

void TagMainWnd::slotsReBack()
{
    m_stack.switchTo(0, true);
}

void TagMainWnd::slotsSwitchPage(int id, quint64 *data)
{
    if (id != kDetailPanel) {
        m_stack.switchTo(id, true);
        return;
    }
    if (!data)
        return;
    const quint64 label = *data;
    // The switch comes first because creating the panel is what sets m_takeLabel; reactivate waits
    // until the label is in place.
    m_stack.switchTo(kDetailPanel, false);
    if (m_takeLabel)
        m_takeLabel(label);
    m_stack.reactivate(true);
}

} // namespace Imx
