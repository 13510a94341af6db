/*
 * Passes banner requests to the plugged-in handler, or else to ADManager.
 */
#include "gameplay/RunLink.h"

#include "services/ADManager.h"

void RunLink::ShowBanner(bool show) {
    if (showBanner) showBanner(show);
    else ADManager::Instance()->ShowBanner(show);
}
