#pragma once

#include "vorncore_global.h"

#include <QMap>
#include <QObject>
#include <QString>

// Process-wide skin manager: registers the resource file of a skin, applies
// the style sheets it carries to the application and tells windows through
// sigStyleChanged. GUI thread only.
class VORNCORE_EXPORT CStyleSheet : public QObject
{
    Q_OBJECT

public:
    // Fixed underlying type: the manager records 2 before any skin is applied.
    enum EStyleSheet : int {
        Black = 0,
        White = 1,
    };
    Q_ENUM(EStyleSheet)

    static CStyleSheet *GetInstance();

    ~CStyleSheet() override;

    // Switches to style and records it; does nothing when style is already recorded.
    void SetStyle(EStyleSheet style);
    // Switches the resource file and the sheet but keeps the recorded code.
    void ChangeStyle(EStyleSheet style);
    EStyleSheet getEStyleSheet() const;

signals:
    void sigStyleChanged();

private:
    explicit CStyleSheet(QObject *parent = nullptr);

    QString loadStyle(const QString &folder);
    void registerCurrentAndApply(int sheetKey);

    EStyleSheet m_eStyleSheet;
    QString m_currentRccPath;
    QString m_blackRccPath;
    QString m_whiteRccPath;
    QMap<int, QString> m_styleSheets;
};
