#pragma once

// Every record that DataController hands to its callers or takes from them.
#include "datacontroller/abnormalrecords.h"
#include "datacontroller/alertrecords.h"
#include "datacontroller/chiprecords.h"
#include "datacontroller/expertblockrecords.h"
#include "datacontroller/klinebar.h"
#include "datacontroller/monitorrecords.h"
#include "datacontroller/moneyrecords.h"
#include "datacontroller/pushrecords.h"
#include "datacontroller/quoterecords.h"
#include "datacontroller/recordsentinels.h"
#include "datacontroller/selectionrecords.h"
#include "datacontroller/servicetype.h"
#include "datacontroller/snapshotcopy.h"
#include "datacontroller/snapshotrecords.h"
