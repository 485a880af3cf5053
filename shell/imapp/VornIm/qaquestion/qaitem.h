#pragma once

// One prepared question of the smart-question card.

#include <QString>

namespace MessageDef {

struct QAItem
{
    int id = 0;
    QString question;
};

} // namespace MessageDef
