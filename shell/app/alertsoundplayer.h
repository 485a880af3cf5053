#pragma once

#include <QString>

#include <functional>

// Plays a short sound file. Tests replace the player to count plays without
// an audio device. GUI thread only.
class AlertSoundPlayer
{
public:
    using Player = std::function<void(const QString &path)>;

    static void play(const QString &path);
    // Null brings the system player back.
    static void setPlayer(Player player);
};
