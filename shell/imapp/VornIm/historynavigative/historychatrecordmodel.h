#pragma once

#include "vornim_global.h"
#include "historynavigative/historyrecords.h"

#include <QAbstractListModel>
#include <QMap>

// Rows of the history list: text results (mode 0) or one row per day of
// pictures, newest day first (mode 1). Every change resets the model.
class VORNIM_EXPORT HistoryChatRecordModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Mode { TextMode = 0, ImageMode = 1 };

    explicit HistoryChatRecordModel(int mode);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Mode 0: a QVector<RecordTextData>; mode 1: a QList<QList<RecordImgData>>.
    void setRecords(const QVariant &rows);
    void appendImages(const QList<RecordImgData> &images);
    void appendTextRecords(const QVector<RecordTextData> &records);
    void clear();

    int mode() const { return m_mode; }
    const QVector<RecordTextData> &textRecords() const { return m_texts; }
    const QList<QList<RecordImgData>> &dayRows() const { return m_days; }

    // Negated local yyyyMMdd, so that ascending keys put the newest day first.
    static qint64 dayKey(uint msgtime);

private:
    void rebuildDays();

    int m_mode;
    QVector<RecordTextData> m_texts;
    QList<QList<RecordImgData>> m_days;
    QMap<qint64, QList<RecordImgData>> m_dayMap;
};
