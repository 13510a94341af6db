#include "app/PlayFlag.h"

#include "gameplay/GameCtrl.h"
#include "gameplay/GameLinks.h"
#include "gameplay/PracticeLoop.h"
#include "gameplay/MySongsManager.h"
#include "services/ConfigData.h"

void PlayFlag::Step() {
    if (id_ == Imported && !started_) {
        MySongsManager& mine = MySongsManager::Instance();
        if (mine.LastFailed() && !mine.Busy()) {
            started_ = true;   // nothing to play (the tip says why)
            return;
        }
        if (mine.LastImported() < 0) return;
        id_ = mine.LastImported();
    }
    if (id_ < 0 || started_) return;
    GameCtrl& ctrl = GameCtrl::Instance();
    if (!asked_) {
        if (!ConfigData::Instance().Loaded()) return;   // the song table arrives in the first frames
        // One of the player's songs joins the table a frame later, on a start without --import too.
        if (id_ >= mysongs::FirstId && !MySongsManager::Instance().Listed()) return;
        asked_ = true;
        if (practice_)
            PracticeLoop::Instance().Begin(id_, {from_, to_, speed_});
        else
            ctrl.GameReady(id_);
        return;
    }
    if (ctrl.GameState != GameState::GameReady) {
        started_ = true;   // the run could not start (logged); nothing to press
        return;
    }
    if (!ctrl.IsReadyToStart()) return;
    if (!GameLinks::PressStart()) ctrl.OnHandleGameState(GameState::GameStart);
    started_ = true;
}

bool PlayFlag::Waiting() const { return (id_ >= 0 || id_ == Imported) && !started_; }
