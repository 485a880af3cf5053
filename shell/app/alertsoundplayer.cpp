/*
 * Plays a sound through one process-wide function slot: setPlayer fills it, and play falls back to
 * QSound while it is empty.
 */
#include "alertsoundplayer.h"

#include <QSound>

namespace {
AlertSoundPlayer::Player &player()
{
    static AlertSoundPlayer::Player current;
    return current;
}
} // namespace

void AlertSoundPlayer::play(const QString &path)
{
    if (player())
        player()(path);
    else
        QSound::play(path);
}

void AlertSoundPlayer::setPlayer(Player replacement)
{
    player() = std::move(replacement);
}
