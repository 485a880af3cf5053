#pragma once

#include "vorndatalayer_global.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

// Which fields a quote or money request asks the server for when the caller
// gave no mask, and how the server's security-kind text becomes a number.
// The tables are filled before the library can be used and never change;
// any thread may read them.

// Record types of quote requests.
enum QuoteRecordType : int {
    QuoteRecordFull = 0,
    QuoteRecordCodeName = 1,
    QuoteRecordStockList = 2,
    QuoteRecordStock = 3,
    QuoteRecordBlock = 4,
    QuoteRecordIndex = 5,
    QuoteRecordFieldValues = 100,
};

// Record types of money requests.
enum MoneyRecordType : int {
    MoneyRecordCodeName = 0,
    MoneyRecordFull = 1,
    MoneyRecordLeaderMoney = 2,
    MoneyRecordFullByFieldList = 100,
};

VORNDATALAYER_EXPORT const QHash<int, quint64> &quoteDefaultMasks();
VORNDATALAYER_EXPORT const QHash<int, quint64> &moneyDefaultMasks();
VORNDATALAYER_EXPORT const QHash<QString, int> &securityKindMap();

// 0 for a record type that has no entry.
VORNDATALAYER_EXPORT qint64 defaultMaskForRecordType(int recordType);
VORNDATALAYER_EXPORT qint64 defaultMoneyMaskForRecordType(int recordType);
// The mask of record type 100 does not depend on the ids asked for.
VORNDATALAYER_EXPORT qint64 fixedFieldListMask(const QList<int> &fieldIds);
// Case-sensitive; 0 for any text that is not a key.
VORNDATALAYER_EXPORT int securityKindOf(const QString &kind);
