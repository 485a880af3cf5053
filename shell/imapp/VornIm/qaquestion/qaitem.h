#pragma once

// One prepared question of the smart-question card: the record is the one
// the question service hands out.

#include "qaquestion/qaquestion.h"
