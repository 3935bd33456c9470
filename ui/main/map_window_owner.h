// What the map window needs of the main window. Called on the user-interface thread, except InMapReplayMode,
// which the route replay's worker polls.
#pragma once

class MapWindowOwner {
public:
    virtual ~MapWindowOwner() = default;

    // The read-outs drawn again after the map moved on.
    virtual void RedrawOverlay() = 0;
    // A route replay starts over that many points: the position slider spans them and playback counts as running.
    virtual void BeginRouteReplay(int points) = 0;
    // The replay shows that point: the position slider moves there.
    virtual void ShowRouteReplayPoint(int index) = 0;
    // Whether the map stands in for the record list, which a route replay runs in; safe from any thread.
    virtual bool InMapReplayMode() const = 0;
};
