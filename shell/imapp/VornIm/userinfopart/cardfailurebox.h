#pragma once

class QString;
class QWidget;

// Shows a "系统提示" box with the text on `parent` once the current reply
// handler has returned (never a modal loop inside a reply callback). Nothing
// is shown when the parent is gone by then.
void showCardFailureBox(QWidget *parent, const QString &text);
