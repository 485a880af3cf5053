/*
 * Holds the rows behind the history list and hands them to the view through the display role.
 * Pictures go through two stores: they are filed by day in m_dayMap, and rebuildDays sorts each
 * day and copies the map into m_days, the list that rowCount and data read. Any change to the map
 * therefore needs rebuildDays before endResetModel. Text rows skip this and stay in the order they
 * were given.
 */
#include "historynavigative/historychatrecordmodel.h"

#include <QDateTime>

#include <algorithm>

void registerHistoryRecordMetaTypes()
{
    // Qt refuses a second converter for the same pair of types and warns, and each model
    // constructor comes through here.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Display data stays readable as text for generic views and checkers.
    QMetaType::registerConverter<RecordTextData, QString>([](const RecordTextData &record) {
        return record.content;
    });
    QMetaType::registerConverter<QList<RecordImgData>, QString>([](const QList<RecordImgData> &day) {
        return day.isEmpty() ? QString()
                             : QDateTime::fromSecsSinceEpoch(day.first().msgtime).toString(QStringLiteral("yyyy/MM/dd"));
    });
    qRegisterMetaType<RecordTextData>("RecordTextData");
    qRegisterMetaType<QVector<RecordTextData>>("QVector<RecordTextData>");
    qRegisterMetaType<RecordImgData>("RecordImgData");
    qRegisterMetaType<QList<RecordImgData>>("QList<RecordImgData>");
    qRegisterMetaType<QList<QList<RecordImgData>>>("QList<QList<RecordImgData>>");
}

HistoryChatRecordModel::HistoryChatRecordModel(int mode)
    : m_mode(mode)
{
    registerHistoryRecordMetaTypes();
}

qint64 HistoryChatRecordModel::dayKey(uint msgtime)
{
    // Local time decides the day: 5 March 2024 gives -20240305 and 6 March gives -20240306, which
    // sorts before it in the ascending map.
    const QDate day = QDateTime::fromSecsSinceEpoch(msgtime).date();
    return -static_cast<qint64>(day.toString(QStringLiteral("yyyyMMdd")).toLongLong());
}

int HistoryChatRecordModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    switch (m_mode) {
    case TextMode:
        return m_texts.size();
    case ImageMode:
        return m_days.size();
    default:
        return 0;
    }
}

QVariant HistoryChatRecordModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    if (m_mode == TextMode)
        return QVariant::fromValue(m_texts.at(index.row()));
    if (m_mode == ImageMode)
        return QVariant::fromValue(m_days.at(index.row()));
    return {};
}

void HistoryChatRecordModel::setRecords(const QVariant &rows)
{
    beginResetModel();
    if (m_mode == TextMode) {
        m_texts = rows.value<QVector<RecordTextData>>();
    } else if (m_mode == ImageMode) {
        // The day map follows the rows, so that later pages still join their day.
        m_dayMap.clear();
        for (const QList<RecordImgData> &day : rows.value<QList<QList<RecordImgData>>>()) {
            // An empty day has no first picture to take a key from. Two rows of the same date are
            // joined under one key.
            if (!day.isEmpty())
                m_dayMap[dayKey(day.first().msgtime)] += day;
        }
        rebuildDays();
    }
    endResetModel();
}

void HistoryChatRecordModel::appendImages(const QList<RecordImgData> &images)
{
    beginResetModel();
    for (const RecordImgData &image : images) {
        QList<RecordImgData> &day = m_dayMap[dayKey(image.msgtime)];
        // A picture can come both from a history page and from a newly stored message; the id
        // keeps it to one entry, and the one already there stays.
        const bool known = std::any_of(day.cbegin(), day.cend(), [&](const RecordImgData &each) {
            return each.svrmsgid == image.svrmsgid;
        });
        if (!known)
            day.append(image);
    }
    rebuildDays();
    endResetModel();
}

void HistoryChatRecordModel::appendTextRecords(const QVector<RecordTextData> &records)
{
    beginResetModel();
    m_texts += records;
    endResetModel();
}

void HistoryChatRecordModel::clear()
{
    beginResetModel();
    m_texts.clear();
    m_dayMap.clear();
    m_days.clear();
    endResetModel();
}

void HistoryChatRecordModel::rebuildDays()
{
    // Newest first within a day too, also for a picture that joins its day
    // after the page it belongs to (ids grow with time).
    for (QList<RecordImgData> &day : m_dayMap) {
        // With equal times the larger id comes first: ids 7 and 9 stored in the same second are
        // shown as 9, 7.
        std::stable_sort(day.begin(), day.end(), [](const RecordImgData &a, const RecordImgData &b) {
            return a.msgtime != b.msgtime ? a.msgtime > b.msgtime : a.svrmsgid > b.svrmsgid;
        });
    }
    m_days = m_dayMap.values();
}
