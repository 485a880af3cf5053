/*
 * Gives pages empty handlers for parameters and activation, so a subclass overrides just what it
 * needs.
 */
#include "basepage.h"

BasePage::BasePage(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
    , m_parent(parent)
{
}

BasePage::~BasePage() = default;

void BasePage::recvParam(const DetailPageParam &, bool)
{
}

void BasePage::afterActive()
{
}

void BasePage::afterDeactive()
{
}
